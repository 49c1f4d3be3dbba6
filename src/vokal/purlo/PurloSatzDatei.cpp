/*
 * Turns vocal set data into compact JSON text and reads such text back into a checked SatzDaten.
 * For reading, satzLesen has JsonLeser parse the whole text into a tree of JsonWert nodes, then
 * copies members out of it one by one and stops at the first fatal fault. The parser works with a
 * cursor and an ok flag that stays false once cleared, so each step tests the flag. For writing,
 * satzJsonBauen joins the text by hand, with jsonZahl for fractional numbers and jsonZitat for
 * singer names. Parser and jsonZahl share zahlPraefix, so a written number is tried with the code
 * that will read it.
 */
#include "PurloSatzDatei.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <charconv>
#include <string_view>
#include <system_error>

#include "modul/JsonTiefe.h"

namespace vyxquib
{
namespace
{
struct JsonWert;
struct JsonFeld;

// One node of the parsed tree. Code that uses a node has to test art first: a text or list leaves
// zahl at 0, which must not pass for a number in the file. felder keeps members in file order,
// duplicates included.
struct JsonWert
{
    int32_t art = 0;   // 0 null, 1 number, 2 text, 3 list, 4 object, 5 truth value
    double zahl = 0.0;
    std::string text;
    std::vector<JsonWert> liste;
    std::vector<std::pair<std::string, JsonWert>> felder;

    // Linear search by exact name. The first of several equal names wins and null means that the
    // member is absent. The pointer leads into felder, so it holds only while the tree lives
    // unchanged.
    const JsonWert* feld(const char* name) const
    {
        for (const auto& f : felder)
            if (f.first == name) return &f.second;
        return nullptr;
    }
};

// Reads the longest number prefix with a full stop, whatever the process locale says.
bool zahlPraefix(const char* p, size_t n, double& wert, size_t& gelesen)
{
    double v = 0.0;
    const auto r = std::from_chars(p, p + n, v, std::chars_format::general);
    // Without a number at the start, wert and gelesen keep their old contents; callers must look
    // at the return value first.
    if (r.ec == std::errc::invalid_argument || r.ptr == p) return false;
    wert = v;   // out of range: from_chars leaves v; the caller's finiteness checks decide
    if (r.ec == std::errc::result_out_of_range)
    {
        // Too small rounds to zero, too large to infinity, as the C conversion does.
        const std::string_view t(p, (size_t) (r.ptr - p));
        // The sign of the exponent tells the two cases apart: 1e-400 becomes 0, 1e400 infinity and
        // -1e400 minus infinity.
        const bool klein = t.find("e-") != std::string_view::npos || t.find("E-") != std::string_view::npos;
        wert = klein ? 0.0 : ((p[0] == '-') ? -HUGE_VAL : HUGE_VAL);
    }
    gelesen = (size_t) (r.ptr - p);
    return true;
}

// Writes c as one to three UTF-8 bytes, enough because four hex digits end at 0xFFFF. Example
// 0xE9, middle branch: 0xC0 | 3 gives 0xC3, 0x80 | 0x29 gives 0xA9.
void utf8Anhaengen(std::string& aus, unsigned c)
{
    if (c < 0x80) aus += (char) c;
    else if (c < 0x800)
    {
        aus += (char) (0xC0 | (c >> 6));
        aus += (char) (0x80 | (c & 0x3F));
    }
    else
    {
        aus += (char) (0xE0 | (c >> 12));
        aus += (char) (0x80 | ((c >> 6) & 0x3F));
        aus += (char) (0x80 | (c & 0x3F));
    }
}

// Recursive descent over the bytes from p up to ende, which it does not own and which need no
// closing zero, as reads are bounded by ende. After a success p stands just behind what was taken;
// after a fault the values built so far are incomplete.
struct JsonLeser
{
    const char* p;
    const char* ende;
    bool ok = true;

    void leerUeberspringen()
    {
        while (p < ende && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    }
    // Moves p only on a full match. The character after the word is not looked at: in "truex" the
    // x stays behind and fails where the caller wants a comma, a bracket or the end.
    bool wortLesen(const char* wort)
    {
        const size_t n = std::strlen(wort);
        if ((size_t) (ende - p) >= n && std::memcmp(p, wort, n) == 0)
        {
            p += n;
            return true;
        }
        return false;
    }
    // Expects p just after the opening quote and leaves it just after the closing one. If the
    // input ends first, ok is cleared and the part read so far comes back.
    std::string textLesen()
    {
        std::string aus;
        while (true)
        {
            if (p >= ende)
            {
                ok = false;
                return aus;
            }
            const char c = *p++;
            if (c == '"') return aus;
            if (c == '\\')
            {
                if (p >= ende)
                {
                    aus += '\\';
                    ok = false;
                    return aus;
                }
                const char e = *p++;
                switch (e)
                {
                case 'n': aus += '\n'; break;
                case 't': aus += '\t'; break;
                case 'r': aus += '\r'; break;
                case 'b': aus += '\b'; break;
                case 'f': aus += '\f'; break;
                case 'u':
                {
                    // Digits are shifted in from the left, so 00e9 gives 0xE9. If the input ends
                    // within them, the next turn of the outer loop finds no closing quote and
                    // clears ok.
                    unsigned v = 0;
                    for (int i = 0; i < 4 && p < ende; ++i, ++p)
                    {
                        const char h = *p;
                        unsigned d = 0;
                        if (h >= '0' && h <= '9') d = (unsigned) (h - '0');
                        else if (h >= 'a' && h <= 'f') d = (unsigned) (h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F') d = (unsigned) (h - 'A' + 10);
                        v = v * 16 + d;
                    }
                    utf8Anhaengen(aus, v);
                    break;
                }
                // Quote, backslash and slash arrive here and stand for themselves, as does a
                // character after a backslash that has no case of its own.
                default: aus += e;
                }
                continue;
            }
            aus += c;
        }
    }
    // tiefe: the arrays and objects around this value.
    void wertLesen(JsonWert& w, int tiefe)
    {
        leerUeberspringen();
        if (p >= ende)
        {
            ok = false;
            return;
        }
        // Each nested array or object costs one more recursion, so this limit bounds the stack
        // use. Plain values do not recurse and are accepted at the limit too.
        if ((*p == '{' || *p == '[') && tiefe >= json::tiefeMax)
        {
            ok = false;
            return;
        }
        if (*p == '{')
        {
            ++p;
            w.art = 4;
            leerUeberspringen();
            if (p < ende && *p == '}')
            {
                ++p;
                return;
            }
            while (ok)
            {
                // Also reached after a comma, where another name has to follow; {"a":1,} therefore
                // fails here.
                leerUeberspringen();
                if (p >= ende || *p != '"')
                {
                    ok = false;
                    return;
                }
                ++p;
                std::string name = textLesen();
                if (!ok) return;
                leerUeberspringen();
                if (p >= ende || *p != ':')
                {
                    ok = false;
                    return;
                }
                ++p;
                JsonWert v;
                wertLesen(v, tiefe + 1);
                if (!ok) return;
                w.felder.emplace_back(std::move(name), std::move(v));
                leerUeberspringen();
                if (p < ende && *p == ',')
                {
                    ++p;
                    continue;
                }
                if (p < ende && *p == '}')
                {
                    ++p;
                    return;
                }
                ok = false;
            }
            return;
        }
        if (*p == '[')
        {
            ++p;
            w.art = 3;
            leerUeberspringen();
            if (p < ende && *p == ']')
            {
                ++p;
                return;
            }
            while (ok)
            {
                // Read into a local value and moved in only on success. For [1,] the call meets
                // the closing bracket, finds no number there and clears ok.
                JsonWert v;
                wertLesen(v, tiefe + 1);
                if (!ok) return;
                w.liste.push_back(std::move(v));
                leerUeberspringen();
                if (p < ende && *p == ',')
                {
                    ++p;
                    continue;
                }
                if (p < ende && *p == ']')
                {
                    ++p;
                    return;
                }
                ok = false;
            }
            return;
        }
        if (*p == '"')
        {
            ++p;
            w.art = 2;
            w.text = textLesen();
            return;
        }
        if (wortLesen("true"))
        {
            w.art = 5;
            w.zahl = 1.0;
            return;
        }
        if (wortLesen("false"))
        {
            w.art = 5;
            w.zahl = 0.0;
            return;
        }
        if (wortLesen("null"))
        {
            w.art = 0;
            return;
        }
        // The window keeps the number reader inside the buffer near the end of the text. 40
        // characters leave room for what jsonZahl writes, at most 24 with sign, point and
        // exponent.
        const size_t n = std::min<size_t>(40, (size_t) (ende - p));
        double v = 0.0;
        size_t gelesen = 0;
        if (!zahlPraefix(p, n, v, gelesen))
        {
            ok = false;
            return;
        }
        p += gelesen;
        w.art = 1;
        w.zahl = v;
    }
};

// Accepts null, so the result of feld can be passed straight in and a missing member reads as "not
// given". The finiteness test is needed because zahlPraefix can deliver infinity. Truth values
// have art 5 and do not count as numbers.
bool endlicheZahl(const JsonWert* w) { return w && w->art == 1 && std::isfinite(w->zahl); }

// Drops the fraction and clamps to the 32-bit range, since converting a larger double directly is
// undefined. A NaN would slip past both comparisons, so callers check for finite values first.
int32_t ganz32(double v)
{
    const double t = std::trunc(v);
    if (t >= 2147483647.0) return 2147483647;
    if (t <= -2147483648.0) return (int32_t) -2147483647 - 1;
    return (int32_t) t;
}

void ganzAnhaengen(std::string& s, long long v) { s += std::to_string(v); }
} // namespace

std::string jsonZahl(double v)
{
    if (!std::isfinite(v)) return "null";
    if (v == 0.0) return "0";
    char puffer[64];
    // 17 significant digits bring back every double, and trying fewer first finds the shortest
    // text. For -11.86 the tries are -1e+01, -12, -11.9 and then -11.86, which reads back equal.
    for (int g = 1; g <= 17; ++g)
    {
        std::snprintf(puffer, sizeof puffer, "%.*g", g, v);
        // snprintf follows the C locale, which this library never changes; keep a full stop anyway.
        for (char* c = puffer; *c; ++c)
            if (*c == ',') *c = '.';
        double zurueck = 0.0;
        size_t gelesen = 0;
        if (zahlPraefix(puffer, std::strlen(puffer), zurueck, gelesen) && zurueck == v) return puffer;
    }
    std::snprintf(puffer, sizeof puffer, "%.17g", v);
    return puffer;
}

std::string jsonZitat(const std::string& s)
{
    std::string aus = "\"";
    for (unsigned char c : s)
    {
        if (c == '"') aus += "\\\"";
        else if (c == '\\') aus += "\\\\";
        else if (c == '\n') aus += "\\n";
        else if (c == '\r') aus += "\\r";
        else if (c == '\t') aus += "\\t";
        else if (c < 0x20)
        {
            char h[8];
            std::snprintf(h, sizeof h, "\\u%04x", c);
            aus += h;
        }
        else aus += (char) c;
    }
    aus += '"';
    return aus;
}

std::map<int, std::pair<int, int>> tastenKarteAusNoten(const std::vector<int>& notenMitToenen)
{
    std::map<int, std::pair<int, int>> karte;
    bool hat[128] = {};
    int lo = 128, hi = -1;
    for (int n : notenMitToenen)
        if (n >= 0 && n < 128)
        {
            hat[n] = true;
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
    // No usable note, so the map stays empty; lo and hi still hold their start values and must not
    // be used as a range.
    if (hi < 0) return karte;
    for (int k = lo - 2; k <= hi + 2; ++k)
    {
        if (k >= 0 && k < 128 && hat[k])
        {
            karte[k] = { k, 0 };
            continue;
        }
        // The offset is key minus note, tried nearest first and, at equal distance, with the lower
        // note first. With tones at 60 and 64, key 61 gives {60, 1}, key 62 gives {60, 2} and key
        // 63 gives {64, -1}. A key with no tone within two semitones gets no entry.
        for (int o : { 1, -1, 2, -2 })
        {
            const int q = k - o;
            if (q >= 0 && q < 128 && hat[q])
            {
                karte[k] = { q, o };
                break;
            }
        }
    }
    return karte;
}

std::string satzJsonBauen(int64_t frames, const std::vector<SatzTonEintrag>& toene,
                          const std::map<int, std::pair<int, int>>& karte, const std::vector<std::string>& saenger,
                          double zielRmsDbfs, const int32_t* kons)
{
    std::string s = "{\"sr\":48000,\"frames\":";
    ganzAnhaengen(s, frames);
    s += ",\"toene\":[";
    bool erster = true;
    for (const auto& t : toene)
    {
        if (!erster) s += ',';
        erster = false;
        s += "{\"n\":";
        ganzAnhaengen(s, t.note);
        s += ",\"a\":";
        ganzAnhaengen(s, t.anfang);
        s += ",\"l\":";
        ganzAnhaengen(s, t.laenge);
        s += ",\"s\":";
        ganzAnhaengen(s, t.schleifenStart);
        s += ",\"q\":\"" + t.quelle + "\",\"v\":";
        ganzAnhaengen(s, t.vokal);
        s += ",\"p\":" + jsonZahl(t.periode) + ",\"k\":";
        ganzAnhaengen(s, t.saenger);
        if (t.klasse >= 0)
        {
            s += ",\"g\":";
            ganzAnhaengen(s, t.klasse);
        }
        s += '}';
    }
    s += "],\"noten\":{";
    erster = true;
    // The map is ordered, so keys come out ascending and equal input gives equal text. Each entry
    // is the key as text with the pair note, offset, the order satzLesen expects.
    for (const auto& [taste, ziel] : karte)
    {
        if (!erster) s += ',';
        erster = false;
        s += '"' + std::to_string(taste) + "\":[";
        ganzAnhaengen(s, ziel.first);
        s += ',';
        ganzAnhaengen(s, ziel.second);
        s += ']';
    }
    s += "},\"vokale\":[\"u\",\"o\",\"a\",\"e\",\"i\"],\"saenger\":[";
    erster = true;
    for (const auto& n : saenger)
    {
        if (!erster) s += ',';
        erster = false;
        s += jsonZitat(n);
    }
    s += "],\"ziel_rms_dbfs\":" + jsonZahl(zielRmsDbfs);
    // A given kons must point to at least four values; null leaves the member out.
    if (kons)
    {
        s += ",\"kons\":[";
        for (int i = 0; i < 4; ++i)
        {
            if (i) s += ',';
            ganzAnhaengen(s, kons[i]);
        }
        s += ']';
    }
    s += '}';
    return s;
}

bool satzLesen(const std::string& json, int64_t frames, SatzDaten& aus, std::string& fehler)
{
    // Clears what an earlier call left. On a later failure aus can be partly filled, so it is only
    // usable after a return of true.
    aus = SatzDaten {};
    JsonLeser l { json.data(), json.data() + json.size() };
    JsonWert wurzel;
    l.wertLesen(wurzel, 0);
    l.leerUeberspringen();
    // Anything but white space after the root object is a fault as well, so two objects in a row
    // are refused.
    if (!l.ok || l.p != l.ende || wurzel.art != 4)
    {
        fehler = "set file unreadable (json)";
        return false;
    }
    const JsonWert* toene = wurzel.feld("toene");
    if (!toene || toene->art != 3 || toene->liste.empty())
    {
        fehler = "set has no tones";
        return false;
    }
    // Tone numbers are kept as int16_t in the key and note tables, which caps the count.
    if (toene->liste.size() > 32767)
    {
        fehler = "set has too many tones";
        return false;
    }
    if (frames <= 0)
    {
        fehler = "set audio missing";
        return false;
    }
    // A missing rate, or one outside this range, leaves the default of 48000, so the division
    // below cannot meet zero.
    if (const auto* sr = wurzel.feld("sr"); endlicheZahl(sr) && sr->zahl >= 8000.0 && sr->zahl <= 192000.0)
        aus.abtastrate = (int32_t) std::trunc(sr->zahl);
    // The bound keeps the conversion within int64_t. The value is only stored; the tone checks use
    // the decoded count passed in as frames.
    if (const auto* f = wurzel.feld("frames"); endlicheZahl(f))
        aus.frames = std::fabs(f->zahl) < 9.2e18 ? (int64_t) std::trunc(f->zahl) : 0;
    if (const auto* z = wurzel.feld("ziel_rms_dbfs"); endlicheZahl(z)) aus.zielRmsDbfs = z->zahl;

    // Positions count frames at the file's rate; the audio is at 48 kHz, so compare there.
    const double nachFrames = 48000.0 / aus.abtastrate;
    for (const auto& e : toene->liste)
    {
        const JsonWert* n = e.art == 4 ? e.feld("n") : nullptr;
        const JsonWert* a = e.art == 4 ? e.feld("a") : nullptr;
        const JsonWert* len = e.art == 4 ? e.feld("l") : nullptr;
        if (!endlicheZahl(n) || !endlicheZahl(a) || !endlicheZahl(len))
        {
            fehler = "set has a broken tone entry";
            return false;
        }
        double s = 0.0;
        if (const auto* sw = e.feld("s"); endlicheZahl(sw)) s = sw->zahl;
        // Start and length are truncated and scaled separately. At a rate of 24000, nachFrames is
        // 2, so a = 1000 and l = 500 end at 2000 + 1000 = 3000, which frames must reach.
        const double ende = std::floor(std::trunc(a->zahl) * nachFrames) + std::floor(std::trunc(len->zahl) * nachFrames);
        if (n->zahl < 0.0 || n->zahl > 127.0 || a->zahl < 0.0 || len->zahl < 1.0 || s < 0.0
            || (nachFrames == 1.0 ? a->zahl + len->zahl > (double) frames : ende > (double) frames)
            || a->zahl > 2000000000.0 || s > 2000000000.0)
        {
            fehler = "set tones lie outside the audio file";
            return false;
        }
        SatzTon t;
        t.note = (int32_t) std::trunc(n->zahl);
        t.anfang = (int32_t) std::trunc(a->zahl);
        t.laenge = (int32_t) std::min(std::trunc(len->zahl), 2147483647.0);
        t.schleifenStart = (int32_t) std::trunc(s);
        if (const auto* v = e.feld("v"); endlicheZahl(v))
        {
            // Truncated before the range test, so 4.7 counts as 4. A value outside -1 to 4 becomes
            // -1 instead of failing the set.
            const double tv = std::trunc(v->zahl);
            t.vokal = (tv >= -1.0 && tv <= 4.0) ? (int32_t) tv : -1;
        }
        if (const auto* p = e.feld("p"); endlicheZahl(p)) t.periode = p->zahl;
        if (const auto* k = e.feld("k"); endlicheZahl(k)) t.saenger = ganz32(k->zahl);
        if (const auto* g = e.feld("g"); endlicheZahl(g)) t.klasse = ganz32(g->zahl);
        aus.toene.push_back(t);
    }
    if (const auto* karte = wurzel.feld("noten"); karte && karte->art != 0)
    {
        if (karte->art != 4)
        {
            fehler = "set has a broken key map";
            return false;
        }
        for (const auto& [name, wert] : karte->felder)
        {
            // Four digits at most keep taste below 10000, so the sum cannot overflow before the
            // test against 127. An empty name would otherwise pass as key 0.
            bool gut = !name.empty() && name.size() <= 4;
            int taste = 0;
            for (size_t i = 0; gut && i < name.size(); ++i)
            {
                if (name[i] < '0' || name[i] > '9') gut = false;
                else taste = taste * 10 + (name[i] - '0');
            }
            gut = gut && taste <= 127 && wert.art == 3 && wert.liste.size() >= 2 && endlicheZahl(&wert.liste[0])
                  && endlicheZahl(&wert.liste[1]) && wert.liste[0].zahl >= 0.0 && wert.liste[0].zahl <= 127.0
                  && wert.liste[1].zahl >= -127.0 && wert.liste[1].zahl <= 127.0;
            if (!gut)
            {
                fehler = "set has a broken key map";
                return false;
            }
            aus.noten.push_back({ taste, (int32_t) std::trunc(wert.liste[0].zahl), (int32_t) std::trunc(wert.liste[1].zahl) });
        }
    }
    // An entry that is not text still takes its place as "?", so the names after it keep their
    // positions.
    if (const auto* sg = wurzel.feld("saenger"); sg && sg->art == 3)
        for (const auto& e : sg->liste) aus.saenger.push_back(e.art == 2 ? e.text : "?");
    if (const auto* teile = wurzel.feld("teile"); teile && teile->art == 3)
        for (const auto& e : teile->liste)
        {
            if (e.art != 4) continue;
            SatzTeil t;
            if (const auto* n = e.feld("name"); n && n->art == 2) t.name = n->text;
            if (const auto* s = e.feld("saenger"); s && s->art == 3)
                for (const auto& i : s->liste)
                    if (i.art == 1 && std::isfinite(i.zahl)) t.saenger.push_back(ganz32(i.zahl));
            if (const auto* z = e.feld("ziel_rms_dbfs"); endlicheZahl(z)) t.zielRmsDbfs = z->zahl;
            aus.teile.push_back(std::move(t));
        }
    // A broken entry becomes 0 rather than being skipped, again to keep positions.
    if (const auto* k = wurzel.feld("kons"); k && k->art == 3)
        for (const auto& e : k->liste) aus.kons.push_back(endlicheZahl(&e) ? ganz32(e.zahl) : 0);
    return true;
}

} // namespace vyxquib
