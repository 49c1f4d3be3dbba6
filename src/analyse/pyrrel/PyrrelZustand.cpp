// pyrrel's status JSON for the page and its state text: the own scale and, once a sample
// was analysed, the whole user source, so a project reopens with the same sound.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "PyrrelMotor.h"
#include "bibliothek/HexFloats.h"
#include "modul/JsonText.h"
#include "modul/TextZahl.h"

namespace vyxpyrrel
{
namespace
{
const char* const tonNamen[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
// Each float is written as 8 hex digits.
constexpr size_t hexLaenge = (size_t) quellenFloats * 8;

// The order here is the stored format: f0Hz, frames, partialVersatz, huelle, anschlag. ausFloats
// reads it back by position, so the two must change together, and the total must stay
// quellenFloats or saved projects fail the length check.
std::vector<float> alsFloats(const PyrrelQuelle& q)
{
    std::vector<float> v;
    v.reserve(quellenFloats);
    v.push_back(q.f0Hz);
    for (const auto& r : q.rahmen) v.insert(v.end(), r, r + partialZahl);
    v.insert(v.end(), q.partialVersatz, q.partialVersatz + partialZahl);
    v.insert(v.end(), q.huelle, q.huelle + baenderZahl);
    v.insert(v.end(), q.anschlag, q.anschlag + anschlagLaenge);
    return v;
}

bool imBereich(const float* v, int n, float lo, float hi)
{
    // isfinite is needed for NaN, which compares false against both limits and would otherwise
    // pass.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]) || v[i] < lo || v[i] > hi) return false;
    return true;
}

// The decoded floats as a source; false when any value lies outside what an analysis gives.
bool ausFloats(const std::vector<float>& v, PyrrelQuelle& q)
{
    // z walks through the values in the order alsFloats wrote them. Nothing checks the length
    // here; v must already hold quellenFloats values.
    const float* z = v.data();
    q.f0Hz = *z++;
    for (auto& r : q.rahmen)
    {
        std::memcpy(r, z, sizeof r);
        z += partialZahl;
    }
    std::memcpy(q.partialVersatz, z, sizeof q.partialVersatz);
    z += partialZahl;
    std::memcpy(q.huelle, z, sizeof q.huelle);
    z += baenderZahl;
    std::memcpy(q.anschlag, z, sizeof q.anschlag);
    // The check comes after the copy, so q is already overwritten when this returns false.
    // ladeZustand therefore passes a local source and drops it on failure.
    return imBereich(&q.f0Hz, 1, 45.0f, 600.0f) && imBereich(&q.rahmen[0][0], rahmenZahl * partialZahl, 0.0f, 1.0f)
           && imBereich(q.partialVersatz, partialZahl, -0.05f, 0.05f) && imBereich(q.huelle, baenderZahl, 0.18f, 1.95f)
           && imBereich(q.anschlag, anschlagLaenge, -4.0f, 4.0f);
}

// Starts with a comma, so it can only follow an earlier member of the object. k goes in unescaped
// and must be a plain key.
void feld(std::string& s, const char* k, const float* v, int n, int stellen)
{
    s += ",\"";
    s += k;
    s += "\":[";
    for (int i = 0; i < n; ++i)
    {
        if (i) s += ',';
        vyxquib::json::fest(s, v[i], stellen);
    }
    s += ']';
}
} // namespace

// Gathers the load status, the pending source's name and the scale label first, then writes one
// flat object. quellenSperre is held just long enough to copy the name, not while the text is
// built.
std::string PyrrelMotor::anzeigeJson()
{
    namespace j = vyxquib::json;
    const int status = ladeStatus.load();
    bool nutzerGueltig;
    std::string nutzerName;
    {
        std::lock_guard<std::mutex> l(quellenSperre);
        nutzerGueltig = neueQuelle.gueltig;
        // In states 1 and 3 the load text stands in place of the name; otherwise a valid user
        // source shows its own name and an invalid one the drop prompt.
        nutzerName = status == 1 || status == 3 ? ladeText : nutzerGueltig ? std::string(neueQuelle.name) : std::string("DROP WAV");
    }
    nutzerName.erase(std::remove_if(nutzerName.begin(), nutzerName.end(), [](char c) { return c == '"' || c == '\\'; }), nutzerName.end());
    // Clamped because it indexes the twelve tonNamen.
    const int g = std::clamp(grundton.load(), 0, 11);
    std::string label = tonNamen[g];
    label += ' ';
    if (leiterAktiv.load())
        label += std::abs(periodeCent.load() - 1200.0f) > 1.5f ? "MICRO" : stufenZahl.load() == 12 ? "CHROMATIC" : "TESSICK";
    else
        label += pyrrelSkala(skala.load()).name;

    const PyrrelAnzeige a = letzteAnzeige();
    std::string s;
    s.reserve(4600);
    auto fest = [&s](const char* k, float v, int n) {
        s += k;
        j::fest(s, v, n);
    };
    auto ganz = [&s](const char* k, long long v) {
        s += k;
        j::ganz(s, v);
    };
    // This key carries the opening brace and no comma, so it has to stay first; each later entry
    // brings its own leading comma.
    fest("{\"f0\":", a.f0, 2);
    ganz(",\"note\":", a.note);
    ganz(",\"vox\":", a.vox);
    fest(",\"focusZ\":", a.focusZ, 2);
    fest(",\"tameDb\":", a.tameDb, 2);
    fest(",\"scanPos\":", a.scanPos, 3);
    fest(",\"sweepPh\":", a.sweepPh, 3);
    fest(",\"fltCut\":", a.fltCut, 1);
    fest(",\"envNow\":", a.envNow, 3);
    fest(",\"corr\":", a.corr, 2);
    ganz(",\"capOn\":", a.capOn);
    fest(",\"capHead\":", a.capHead, 3);
    ganz(",\"lat\":", a.lat);
    ganz(",\"fbScale\":", skala.load());
    ganz(",\"scRoot\":", g);
    s += ",\"scLabel\":";
    j::text(s, label);
    ganz(",\"userValid\":", nutzerGueltig ? 1 : 0);
    ganz(",\"loadState\":", status);
    s += ",\"userName\":";
    j::text(s, nutzerName);
    feld(s, "ceps", a.ceps, 32, 3);
    feld(s, "spec", a.spec, 64, 1);
    feld(s, "tame", a.tame, 64, 3);
    feld(s, "sweep", a.sweep, 64, 3);
    feld(s, "stem", a.stem, 64, 3);
    feld(s, "lissL", a.lissL, 32, 3);
    feld(s, "lissR", a.lissR, 32, 3);
    s += '}';
    return s;
}

// Writes fields separated by semicolons, for example "PYR4;sc=3;uv=0"; with a valid user source,
// uv is 1 and un (name) and ud (hex floats) follow. The source is copied under the lock, and the
// slow hex conversion runs on the copy.
std::string PyrrelMotor::zustand()
{
    PyrrelQuelle q;
    {
        std::lock_guard<std::mutex> l(quellenSperre);
        // The pending copy is always the newest source (the audio thread's is taken from it).
        q = neueQuelle;
    }
    std::string s = "PYR4;sc=" + std::to_string(skala.load()) + ";uv=" + (q.gueltig ? "1" : "0");
    if (q.gueltig)
    {
        std::string name = nameFiltern(q.name, 24);
        if (name.empty()) name = "USER";
        s += ";un=" + name + ";ud=" + vyxbib::floatsAlsHex(alsFloats(q));
    }
    return s;
}

// Returns an empty string on success, otherwise the reason. Parsing and checking work on locals,
// and members are written only after the last possible error return, so a refused text leaves the
// current sound alone.
std::string PyrrelMotor::ladeZustand(const std::string& text)
{
    if (text.size() < 5 || (text.compare(0, 5, "PYR4;") != 0 && text.compare(0, 5, "PYR3;") != 0 && text.compare(0, 5, "PYR2;") != 0
                            && text.compare(0, 5, "PYR1;") != 0))
        return "not a pyrrel state";
    int sc = 0;
    bool uv = false;
    std::string un = "USER", ud;
    size_t a = 5;
    // At the last field e is the text's size, so a becomes size + 1 and the loop ends. Fields
    // without '=' (such as the empty one after a trailing semicolon) and unknown keys are skipped;
    // a repeated key overwrites the earlier value.
    while (a <= text.size())
    {
        const size_t e = std::min(text.find(';', a), text.size());
        const std::string f = text.substr(a, e - a);
        a = e + 1;
        const size_t gl = f.find('=');
        if (gl == std::string::npos) continue;
        const std::string k = f.substr(0, gl), v = f.substr(gl + 1);
        if (k == "sc")
        {
            double x = 0;
            if (!vyxquib::zahlLesen(v, x)) return "scale index is not a number";
            // Clamped while still a double, because converting a huge number to int first would be
            // undefined. 3.9 becomes 3 and -2 becomes 0.
            sc = (int) std::clamp(std::trunc(x), 0.0, (double) skalenZahl - 1);
        }
        else if (k == "uv")
            uv = v == "1";
        else if (k == "un")
            un = v;
        else if (k == "ud")
            ud = v;
    }
    PyrrelQuelle q;
    if (uv)
    {
        // Compared before decoding, so the vector of quellenFloats values matches the text
        // exactly.
        if (ud.size() != hexLaenge) return "user source data has the wrong length";
        std::vector<float> werte(quellenFloats);
        if (!vyxbib::floatsAusHex(ud, werte)) return "user source data is not lower-case hex";
        if (!ausFloats(werte, q)) return "user source data out of range";
        std::string name = nameFiltern(un, 24);
        q.setzeName(name.empty() ? "USER" : name);
        q.gueltig = true;
    }
    else
    {
        // Without a user source the pending copy still gets complete data, that of the first
        // built-in source, but is marked invalid so that zustand writes uv=0.
        q = quellen[0];
        q.gueltig = false;
        q.setzeName("DROP WAV");
    }
    // Taken whole: the scale goes to the audio thread through the ring, the source as the
    // pending copy.
    skala.store(sc);
    befehlEinreihen(6, 0, 0);
    {
        std::lock_guard<std::mutex> l(quellenSperre);
        neueQuelle = q;
        ladeText = q.name;
    }
    // Neither 2 nor 0 selects the load text in anzeigeJson, so the page goes back to the source's
    // own name or the prompt.
    ladeStatus.store(uv ? 2 : 0);
    // Raised last, once the copy is in place, so a thread that sees the flag finds the new source
    // behind it.
    neueQuelleDa.store(true);
    return {};
}

} // namespace vyxpyrrel
