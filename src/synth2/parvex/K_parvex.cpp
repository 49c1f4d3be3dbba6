/*
 * Adapts the singing engine to the host's kernel interface. The lyrics are the whole saved state:
 * a copy is kept here under a mutex and passed on to the engine whenever a restored state or a
 * named message sets it. The remaining calls forward transport, reference pitch and syllable
 * jumps, or read the engine's display values out as JSON.
 */
#include "K_parvex.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstring>
#include "modul/JsonText.h"

namespace vyxvst
{

K_parvex::K_parvex() : KernInstrumentT(vyxquib::parvexErzeugen()) {}

std::string K_parvex::zustand()
{
    std::lock_guard<std::mutex> l(textSperre);
    return liedtext;
}

void K_parvex::liedtextSetzen(const std::string& text)
{
    {
        // The lock covers only the copy and is released before the engine is called, so zustand
        // need not wait for the engine to take the text.
        std::lock_guard<std::mutex> l(textSperre);
        liedtext = text;
    }
    dsp->setzeLiedtext(text);
}

void K_parvex::ladeZustand(const std::string& text) { liedtextSetzen(text); }

void K_parvex::setzeTransport(double, bool laeuft) { dsp->setzeLaeuft(laeuft); }

bool K_parvex::istVerborgen(int index)
{
    const ParamInfo* p = dsp->paramInfo(index);
    // Hides ids made of "tx" and digits alone: "tx12" is hidden, "tx" and "tx1a" are not.
    if (!p || !p->id || std::strncmp(p->id, "tx", 2) != 0 || p->id[2] == '\0') return false;
    for (const char* s = p->id + 2; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

bool K_parvex::istGanzzahlig(int index)
{
    const ParamInfo* p = dsp->paramInfo(index);
    return p && p->id && (std::strcmp(p->id, "follow") == 0 || std::strcmp(p->id, "eco") == 0);
}

// Only the reference pitch is used; the scale arguments are ignored.
void K_parvex::setzeSkala(int, const float*, int, float, double a4Hz) { dsp->setzeKammerton(a4Hz); }

std::string K_parvex::anzeigeJson()
{
    float f1 = 0, f2 = 0, f3 = 0, pegel = 0;
    int phase = 0;
    dsp->formantAnzeige(&f1, &f2, &f3, &pegel, &phase);
    namespace json = vyxquib::json;
    std::string s = "{\"formanten\":[";
    json::fest(s, f1, 1);
    s += ',';
    json::fest(s, f2, 1);
    s += ',';
    json::fest(s, f3, 1);
    s += "],\"pegel\":";
    json::fest(s, pegel, 6);
    s += ",\"phase\":";
    json::ganz(s, phase);
    s += ",\"silbe\":";
    json::ganz(s, dsp->silbe());
    s += ",\"naechste\":";
    json::ganz(s, dsp->naechste());
    s += ",\"gehalten\":";
    json::ganz(s, dsp->gehalten());
    s += '}';
    if (s.size() > 255) s.resize(255);
    return s;
}

void K_parvex::extra(const std::string& name, const std::string& wert)
{
    if (name == "text") liedtextSetzen(wert);
    else if (name == "springe")
    {
        // atoi: leading blanks and sign, digits up to the first other character, 0 for none.
        size_t i = 0;
        while (i < wert.size() && std::strchr(" \t\n\v\f\r", wert[i])) ++i;
        long long n = 0;
        // from_chars accepts a minus but no plus, so a plus is stepped over first. "12abc" gives
        // 12, and text without digits leaves n at 0.
        const auto r = std::from_chars(wert.data() + i + (i < wert.size() && wert[i] == '+'), wert.data() + wert.size(), n);
        if (r.ec == std::errc::result_out_of_range) n = 0;
        // Limited while still 64 bits wide, so the cast to int cannot overflow: 3000000000 becomes
        // 1000000000.
        dsp->springeZuSilbe((int) std::clamp<long long>(n, -1000000000LL, 1000000000LL));
    }
    else if (name == "panik") dsp->panik();
}

std::unique_ptr<Kern> parvexKernErzeugen() { return std::make_unique<K_parvex>(); }

} // namespace vyxvst
