/*
 * Turns patterns into JSON text and back. Reading goes from the tokenizer's tree of Wert nodes
 * through small typed readers into a fresh Pattern, and the first bad value ends it with an error
 * text. A holder is touched only after the whole text has passed, through apply, which also fills
 * in the margins that the text does not carry. Writer and reader share the convention that an
 * absent "x" member means its default, so the name lists on both sides have to stay in step.
 */
#include "PatternJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include "Tokenizer.h"

namespace moffraseq
{
namespace
{

// Parses straight into T, so a float is rounded once from the text and not by way of double. The
// whole token has to be consumed and the result finite; on failure aus keeps its value, which lets
// callers pass a field that holds its default.
template <typename T>
bool gleitLesen(const Wert* w, T& aus)
{
    if (w == nullptr || w->art != Wert::Art::zahl)
        return false;
    const char* a = w->text.data();
    const char* e = a + w->text.size();
    T v {};
    const auto r = std::from_chars(a, e, v);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
        return false;
    aus = v;
    return true;
}

// Takes plain digits only, so "-1", "1.0" and "1e3" are refused although they are JSON numbers.
bool vorzeichenlosLesen(const Wert* w, uint32_t& aus)
{
    if (w == nullptr || w->art != Wert::Art::zahl || w->text.empty())
        return false;
    uint64_t v = 0;
    for (char c : w->text)
    {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (uint64_t) (c - '0');
        // Tested after each digit: v is then at most 32 bits wide before the next multiplication,
        // so the 64-bit sum cannot wrap however long the text is.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    aus = (uint32_t) v;
    return true;
}

bool ganzLesen(const Wert* w, int32_t& aus)
{
    double v;
    if (!gleitLesen(w, v))
        return false;
    // Clamped before the cast, since converting a double outside the range of int32_t is
    // undefined. Fractions drop toward zero: 2.9 gives 2 and -2.9 gives -2.
    aus = (int32_t) std::trunc(std::clamp(v, -1000000.0, 1000000.0));
    return true;
}

// Reads the members of an "x" object onto x; false when a value cannot be read.
bool werteLesen(const Wert& o, HitVals& x)
{
    // The position in this list is the index given to x.wert, so it must match the list in
    // werteSchreiben; a changed order in one of them would swap values between names.
    static const char* gleitNamen[] = { "tn", "bd", "ht", "mt", "sn", "fm", "dc", "pn", "bl", "sp" };
    for (int j = 0; j < 10; ++j)
        if (const Wert* w = o.glied(gleitNamen[j]); w && !gleitLesen(w, x.wert(j)))
            return false;
    const struct { const char* name; float* ziel; } gleit[] = {
        { "ch", &x.ch }, { "rt", &x.rt }, { "rd", &x.rd }, { "fl", &x.fl }, { "jt", &x.jt } };
    for (const auto& g : gleit)
        if (const Wert* w = o.glied(g.name); w && !gleitLesen(w, *g.ziel))
            return false;
    const struct { const char* name; int32_t* ziel; } ganz[] = {
        { "ra", &x.ra }, { "sk", &x.sk }, { "sw", &x.sw }, { "lk", &x.lk } };
    for (const auto& g : ganz)
        if (const Wert* w = o.glied(g.name); w && !ganzLesen(w, *g.ziel))
            return false;
    if (const Wert* w = o.glied("ws"); w && !vorzeichenlosLesen(w, x.ws))
        return false;
    if (const Wert* w = o.glied("wb"))
    {
        if (w->art != Wert::Art::feld || w->elemente.size() > 12)
            return false;
        // A shorter array is accepted and leaves the remaining entries of x.wb as they were.
        for (size_t k = 0; k < w->elemente.size(); ++k)
            if (!gleitLesen(&w->elemente[k], x.wb[k]))
                return false;
    }
    hitValsSanitize(x);
    return true;
}

// Compares bits, not values: -0.0f counts as different from 0.0f and is written out, and a NaN
// equals itself when its bits are the same.
bool bitGleich(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Appends x as an object that holds only the members differing from a default-constructed HitVals;
// when none differs the result is "{}". The name lambda puts the comma before every member but the
// first, so skipped members leave no stray commas.
void werteSchreiben(std::string& s, const HitVals& x)
{
    const HitVals d;
    bool erstes = true;
    const auto name = [&](const char* n) {
        s += erstes ? "\"" : ",\"";
        erstes = false;
        s += n;
        s += "\":";
    };
    static const char* gleitNamen[] = { "tn", "bd", "ht", "mt", "sn", "fm", "dc", "pn", "bl", "sp" };
    s += '{';
    for (int j = 0; j < 10; ++j)
        if (!bitGleich(x.wert(j), d.wert(j)))
            name(gleitNamen[j]), s += kurzZahl(x.wert(j));
    if (!bitGleich(x.ch, d.ch)) name("ch"), s += kurzZahl(x.ch);
    if (x.ra != d.ra) name("ra"), s += std::to_string(x.ra);
    if (!bitGleich(x.rt, d.rt)) name("rt"), s += kurzZahl(x.rt);
    if (!bitGleich(x.rd, d.rd)) name("rd"), s += kurzZahl(x.rd);
    if (!bitGleich(x.fl, d.fl)) name("fl"), s += kurzZahl(x.fl);
    if (!bitGleich(x.jt, d.jt)) name("jt"), s += kurzZahl(x.jt);
    if (x.sk != d.sk) name("sk"), s += std::to_string(x.sk);
    if (x.sw != d.sw) name("sw"), s += std::to_string(x.sw);
    if (x.lk != d.lk) name("lk"), s += std::to_string(x.lk);
    if (x.ws != d.ws) name("ws"), s += std::to_string(x.ws);
    bool wb = false;
    // One entry that is not zero makes the writer emit all twelve, because an entry's index is
    // given only by its place in the array.
    for (float w : x.wb)
        wb = wb || !bitGleich(w, 0.0f);
    if (wb)
    {
        name("wb");
        s += '[';
        for (int k = 0; k < 12; ++k)
            s += (k ? "," : "") + kurzZahl(x.wb[k]);
        s += ']';
    }
    s += '}';
}

template <typename T>
std::string kurz(T v)
{
    // The shortest form of a double needs at most 24 characters, so the buffer always suffices and
    // r.ec needs no test. to_chars also ignores the locale, which keeps the decimal point a point.
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

} // namespace

std::string kurzZahl(double v) { return kurz(v); }
// The separate float overload keeps the text short: 0.1f is written as 0.1, whereas widened to
// double it would become 0.10000000149011612.
std::string kurzZahl(float v) { return kurz(v); }

std::string schreibeJson(const Pattern& p)
{
    std::string s = "{\"format\":\"vyx-moffra-seq\",\"version\":1,\"globalLen\":" + kurzZahl(p.globalLen)
                     + ",\"nextId\":" + std::to_string(p.nextId) + ",\"tracks\":[";
    for (int t = 0; t < spurZahl; ++t)
    {
        const Track& spur = p.tracks[t];
        s += t ? ",{\"loopLen\":" : "{\"loopLen\":";
        s += kurzZahl(spur.loopLen) + ",\"events\":[";
        for (size_t k = 0; k < spur.events.size(); ++k)
        {
            const Event& e = spur.events[k];
            s += k ? ",{\"id\":" : "{\"id\":";
            s += std::to_string(e.id) + ",\"t\":" + kurzZahl(e.t) + ",\"vel\":" + kurzZahl(e.vel)
                 + ",\"place\":" + kurzZahl(e.place) + ",\"seed\":" + std::to_string(e.seed);
            if (e.x)
            {
                s += ",\"x\":";
                werteSchreiben(s, *e.x);
            }
            s += '}';
        }
        s += "]}";
    }
    s += "]}\n";
    return s;
}

// Builds the pattern in a new object and returns null with fehler set at the first violation, so
// no half-read pattern gets out. The margins vorlaufMs and nachlaufMs are still 0 in the result;
// PatternHolder::apply computes them.
std::shared_ptr<Pattern> leseMuster(std::string_view text, std::string& fehler)
{
    Wert wurzel;
    Tokenizer tok;
    std::string tokFehler;
    if (!tok.lesen(text, wurzel, tokFehler))
    {
        fehler = "JSON: " + tokFehler;
        return nullptr;
    }
    if (wurzel.art != Wert::Art::objekt)
    {
        fehler = "JSON: kein Objekt";
        return nullptr;
    }
    const auto scheitern = [&](const char* t) {
        fehler = t;
        return nullptr;
    };
    const Wert* format = wurzel.glied("format");
    if (format == nullptr || format->art != Wert::Art::text || format->text != "vyx-moffra-seq")
        return scheitern("falsches Format");
    auto p = std::make_shared<Pattern>();
    double g;
    // 0 is allowed as the mark for freely looping tracks; any other length has to lie in
    // 0.25..4096 beats.
    if (!gleitLesen(wurzel.glied("globalLen"), g) || !(g == 0 || (g >= 0.25 && g <= 4096)))
        return scheitern("globalLen");
    p->globalLen = g;
    if (!vorzeichenlosLesen(wurzel.glied("nextId"), p->nextId))
        return scheitern("nextId");
    const Wert* spuren = wurzel.glied("tracks");
    // Five to eight tracks are accepted, but the loop below reads just the first spurZahl of them.
    if (spuren == nullptr || spuren->art != Wert::Art::feld || spuren->elemente.size() < 5 || spuren->elemente.size() > 8)
        return scheitern("tracks");
    // Collected over all tracks, since an id has to be unique in the whole pattern and not only in
    // its track.
    std::vector<uint32_t> ids;
    for (int t = 0; t < spurZahl; ++t)
    {
        const Wert& sw = spuren->elemente[(size_t) t];
        Track& spur = p->tracks[t];
        double l;
        if (sw.art != Wert::Art::objekt || !gleitLesen(sw.glied("loopLen"), l) || l < 1.0 / 64 || l > 256)
            return scheitern("loopLen");
        spur.loopLen = l;
        const Wert* ev = sw.glied("events");
        if (ev == nullptr || ev->art != Wert::Art::feld || ev->elemente.size() > (size_t) maxEreignisse)
            return scheitern("events");
        spur.events.reserve(ev->elemente.size());
        for (const Wert& ew : ev->elemente)
        {
            Event e;
            if (ew.art != Wert::Art::objekt || !vorzeichenlosLesen(ew.glied("id"), e.id) || !gleitLesen(ew.glied("t"), e.t)
                || !gleitLesen(ew.glied("vel"), e.vel) || !gleitLesen(ew.glied("place"), e.place)
                || !vorzeichenlosLesen(ew.glied("seed"), e.seed))
                return scheitern("event");
            // Requiring ids below nextId means that an event which later takes nextId as its id
            // cannot collide with a loaded one. nextId therefore has to be read before the tracks.
            if (e.id == 0 || e.id >= p->nextId || std::find(ids.begin(), ids.end(), e.id) != ids.end())
                return scheitern("event id");
            ids.push_back(e.id);
            if (e.t < 0 || e.vel < 0 || e.vel > 1 || e.place < 0 || e.place > 1)
                return scheitern("event Bereich");
            if (const Wert* xw = ew.glied("x"))
            {
                if (xw->art != Wert::Art::objekt)
                    return scheitern("event x");
                HitVals x;
                if (!werteLesen(*xw, x))
                    return scheitern("event x Werte");
                // An "x" object that spells out only defaults leaves the pointer null, which keeps
                // the rule stated at Event::x.
                if (!x.isDefault())
                    e.x = std::make_shared<const HitVals>(x);
            }
            spur.events.push_back(std::move(e));
        }
        // The text may list events in any order; sorting here restores the order that Track
        // promises.
        ereignisseOrdnen(spur);
    }
    return p;
}

bool leseJson(PatternHolder& holder, std::string_view text, std::string* fehler)
{
    std::string f;
    auto p = leseMuster(text, f);
    if (!p)
    {
        if (fehler != nullptr)
            *fehler = f;
        return false;
    }
    holder.apply(std::move(p));
    return true;
}

bool soundFromJson(std::string_view text, uint32_t seed, uint64_t index, TrefferWerte& aus, bool& traegt)
{
    Wert w;
    Tokenizer tok;
    std::string f;
    if (!tok.lesen(text, w, f) || w.art != Wert::Art::objekt)
        return false;
    HitVals x;
    if (!werteLesen(w, x))
        return false;
    // A ws other than 0 replaces the seed passed in, and a nonzero lk takes the index out of the
    // mix. With ws 7 and lk 1 the sound comes from mix64(7 + phi) for every seed and index.
    const uint64_t f0 = x.ws != 0 ? x.ws : seed;
    const uint64_t g = x.lk ? 0 : mix64(index * phi - 0x61C886466A5F1C3Aull);
    traegt = x.sound(mix64((f0 ^ g) + phi), aus);
    return true;
}

} // namespace moffraseq
