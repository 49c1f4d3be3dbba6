/*
 * Translates page commands, presets and scale changes into calls on the engine behind dsp, and
 * reports the engine's state back as JSON. Commands arrive in extra by name. Those that roll or
 * reset something call merken first, so that undo can bring back the mask together with mode and
 * seed. The mask goes straight to the engine, while mode and seed leave through parameterEcho,
 * which may be unset and is tested before use.
 */
#include "K_caddrow.h"

#include <chrono>
#include <cmath>
#include "modul/JsonText.h"
#include "synth3/gemeinsam/SkalaWeitergabe.h"
#include "synth3/gemeinsam/ZustandZahlen.h"

namespace vyxvst
{
using namespace caddrow;

K_caddrow::K_caddrow() : KernInstrumentT(caddrowErzeugen()) { undo.reserve(17); }

// Index 4 to 13 is one closed run, the others are single rows; an index outside the list, negative
// ones included, gives false.
bool K_caddrow::istGanzzahlig(int i)
{
    return i == 0 || i == 1 || (i >= 4 && i <= 13) || i == 15 || i == 17 || i == 22 || i == 38 || i == 44 || i == 45 || i == 48;
}

void K_caddrow::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    const auto s = vyxquib::skalaWeitergabe(stufenCent, stufenZahl, periodeCent, a4Hz);
    // A result without steps leaves the engine's present scale standing, so this path cannot clear
    // a scale.
    if (s.anzahl == 0) return;
    dsp->setzeSkala(grundtonNote, s.stufen, s.anzahl, s.verstimmungCent);
}

void K_caddrow::setzeFolgeGrundton(bool folgen, int grundton)
{
    if (folgen)
    {
        setzeSkala(grundton + 60, vyxquib::durStufen, 7, 1200.0f, 440.0);
        return;
    }
    // Goes to the engine directly because setzeSkala above returns early on an empty scale; the
    // chord and its step mode are cleared too.
    dsp->setzeSkala(60, nullptr, 0, 0.0);
    dsp->setzeStufenAkkord(false);
    dsp->setzeAkkord(nullptr, 0, 0);
}

void K_caddrow::presetGewaehlt(int index)
{
    if (index < 0 || index >= dsp->presetAnzahl()) return;
    const auto* z = dsp->presetInfo(index);
    // A preset without its own mask gets the default one, otherwise the previous preset's mask
    // would stay.
    if (z && z->maske) dsp->setzeMaske(z->maske);
    else dsp->maskeVorgabe();
}

uint32_t K_caddrow::wuerfelZahl()
{
    const auto t = (uint32_t) std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Mixing in the clock makes the sequence differ between runs; the unsigned arithmetic wraps,
    // and the last shift leaves at most 28 bits.
    zufall = t + zufall * 1664525u + 1013904223u;
    return ((zufall >> 8) * 2654435761u) >> 4;
}

void K_caddrow::merken()
{
    MaskeStand m{};
    dsp->maske(m.maske);
    dsp->leseParam(pMode, &m.modus);
    dsp->leseParam(pSeed, &m.saat);
    undo.push_back(m);
    // The seventeenth entry pushes out the oldest, and the 17 places reserved in the constructor
    // mean this never reallocates.
    if (undo.size() > 16) undo.erase(undo.begin());
}

void K_caddrow::extra(const std::string& name, const std::string& wert)
{
    if (name == "mask")
    {
        float m[16];
        if (vyxquib::feldZahlen(wert, m, 16)) dsp->setzeMaske(m);
    }
    else if (name == "mask_vorgabe")
    {
        merken();
        dsp->maskeVorgabe();
    }
    else if (name == "dice_pattern")
    {
        merken();
        float m[16];
        wuerfelMaske(wuerfelZahl(), m);
        dsp->setzeMaske(m);
    }
    else if (name == "dice_notes")
    {
        merken();
        float s = 0;
        dsp->leseParam(pSeed, &s);
        const uint32_t r = wuerfelZahl();
        if (!parameterEcho) return;
        parameterEcho(pMode, 4.0f);
        uint32_t n = r % 999 + 1;
        // A roll equal to the current seed moves on by one so the notes do change: 41 becomes 42,
        // and 999 wraps to 1.
        if ((uint32_t) std::floor(s + 0.5f) == n) n = n % 999 + 1;
        parameterEcho(pSeed, (float) n);
    }
    else if (name == "undo")
    {
        if (undo.empty()) return;
        const MaskeStand m = undo.back();
        undo.pop_back();
        dsp->setzeMaske(m.maske);
        if (parameterEcho)
        {
            parameterEcho(pMode, m.modus);
            parameterEcho(pSeed, m.saat);
        }
    }
}

std::string K_caddrow::anzeigeJson()
{
    namespace json = vyxquib::json;
    std::string s = "{\"mv\":";
    json::ganz(s, (uint32_t) dsp->maskenVersion());
    s += ",\"pos\":";
    json::ganz(s, dsp->schritt());
    s += ",\"v\":";
    json::ganz(s, dsp->aktiveStimmen());
    s += ",\"mask\":[";
    float m[16];
    dsp->maske(m);
    for (int i = 0; i < 16; ++i)
    {
        if (i) s += ',';
        json::fest(s, m[i], 3);
    }
    s += "],\"ak\":[";
    float ak[8];
    const int n = dsp->akkordCent(ak, 8);
    for (int i = 0; i < n; ++i)
    {
        if (i) s += ',';
        json::fest(s, ak[i], 1);
    }
    s += "],\"sc\":[";
    float sc[128], f0 = 0, per = 0;
    const int k = dsp->skala(sc, 128, &f0, &per);
    for (int i = 0; i < k; ++i)
    {
        if (i) s += ',';
        json::fest(s, sc[i], 2);
    }
    s += "],\"f0\":";
    json::fest(s, f0, 3);
    s += ",\"per\":";
    json::fest(s, per, 2);
    s += ",\"undo\":";
    json::ganz(s, (long long) undo.size());
    s += '}';
    return s;
}

std::unique_ptr<Kern> caddrowKernErzeugen() { return std::make_unique<K_caddrow>(); }

} // namespace vyxvst
