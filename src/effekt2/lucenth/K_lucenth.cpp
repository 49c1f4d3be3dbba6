/*
 * Connects the host-side calls of the effect to the DSP object. Scale and root calls go through
 * the follow helper, which decides whether a root change may replace a leader scale, while chord
 * and transport calls go straight on. The curves travel three ways: as state text, as page JSON
 * and as page commands, and each ends in the curve calls of the DSP object. State text is parsed
 * completely before the first curve is written.
 */
#include "K_lucenth.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "effekt2/gemeinsam/KurvenBefehl.h"
#include "modul/JsonText.h"

namespace vyxvst
{

K_lucenth::K_lucenth() : KernEffektT<lucenth::LucenthEffekt>(std::make_unique<lucenth::LucenthEffekt>()) {}

void K_lucenth::setzeFolgeGrundton(bool folgen, int grundton) { folge.folgeGrundton(*dsp, folgen, grundton); }

void K_lucenth::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    folge.skala(*dsp, grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz);
}

// Bypasses the follow helper's flags, so a scale set here does not count as a leader scale and a
// later followed root change replaces it.
void K_lucenth::skalaAnwenden(int grundtonNote, const float* cent, int anzahl, float periode, double a4Hz)
{
    LeiterFolge<lucenth::LucenthEffekt>::anwenden(*dsp, grundtonNote, cent, anzahl, periode, a4Hz);
}

void K_lucenth::transport(bool laeuft, double bpm, double ppq, double viertelProTakt)
{
    dsp->setzeTransport(laeuft, bpm, ppq, viertelProTakt);
}

bool K_lucenth::istGanzzahlig(int i)
{
    // True for index 20, the slot types at 0, 5, 10 and 15, and the LFO rates at 25, 27, 29 and
    // 31.
    return i == 20 || (i >= 0 && i < 20 && i % 5 == 0) || (i > 24 && i < lucenth::paramZahl && i % 2 == 1);
}

void K_lucenth::presetGewaehlt(int i)
{
    if (i < 0 || i >= dsp->presetAnzahl()) return;
    // The else belongs to this test: a preset without its own curve set puts the default curves
    // back instead of keeping those of the preset before.
    if (const auto* k = lucenth::presetKurven(i))
        for (int j = 0; j < lucenth::kurvenZahl; ++j) dsp->setzeKurve(j, k->k[j]);
    else dsp->kurvenVorgabe();
}

std::string K_lucenth::zustand()
{
    std::string t = "lucenth2;";
    t.reserve(9 + 320 * 7);
    float punkte[lucenth::kurvenPunkte];
    for (int j = 0; j < lucenth::kurvenZahl; ++j)
    {
        dsp->leseKurve(j, punkte);
        for (int p = 0; p < lucenth::kurvenPunkte; ++p)
        {
            if (j > 0 || p > 0) t += ',';
            vyxquib::json::fest(t, punkte[p], 4);
        }
    }
    return t;
}

bool K_lucenth::zahlenLesen(const char* text, float* ziel, int anzahl)
{
    return text && zahlenFolge(text, text + std::strlen(text), ziel, anzahl);
}

bool K_lucenth::zustandLesen(const std::string& text)
{
    int anzahl;
    // Both headers are nine characters long, which the offset below relies on. The older form
    // holds four curves of 64 points, so the fifth keeps the 0.5 filled in beforehand.
    if (text.rfind("lucenth2;", 0) == 0) anzahl = 320;
    else if (text.rfind("lucenth1;", 0) == 0) anzahl = 256;
    else return false;
    float werte[320];
    std::fill(std::begin(werte), std::end(werte), 0.5f);
    if (!zahlenLesen(text.c_str() + 9, werte, anzahl)) return false;
    for (int j = 0; j < lucenth::kurvenZahl; ++j) dsp->setzeKurve(j, werte + 64 * j);
    return true;
}

std::string K_lucenth::anzeigeJson()
{
    int32_t roh[97] = {};
    const int n = dsp->anzeigeWerte(roh, 97);
    float werte[97] = {};
    // The display values arrive as float bits in integer slots, so they are copied bytewise; a
    // numeric conversion would destroy them.
    std::memcpy(werte, roh, sizeof(float) * (size_t) std::clamp(n, 0, 97));
    std::string t;
    t.reserve(3200);
    t += "{\"sp\":[";
    for (int i = 0; i < std::min(n, 96); ++i)
    {
        if (i > 0) t += ',';
        vyxquib::json::fest(t, werte[i], 1);
    }
    t += "],\"n\":";
    vyxquib::json::ganz(t, n >= 97 ? (long long) werte[96] : 0);
    t += ",\"kv\":";
    // The count is read before the points, so a curve change that lands during the copy still
    // shows up as a higher count next time.
    vyxquib::json::ganz(t, (long long) dsp->kurvenStand());
    t += ",\"k\":[";
    float punkte[lucenth::kurvenPunkte];
    for (int j = 0; j < lucenth::kurvenZahl; ++j)
    {
        t += j == 0 ? "[" : ",[";
        dsp->leseKurve(j, punkte);
        for (int p = 0; p < lucenth::kurvenPunkte; ++p)
        {
            if (p > 0) t += ',';
            vyxquib::json::fest(t, punkte[p], 3);
        }
        t += ']';
    }
    t += "]}";
    return t;
}

void K_lucenth::extra(const std::string& name, const std::string& wert)
{
    kurvenBefehl(*dsp, name, wert, lucenth::kurvenZahl, [](int) { return lucenth::kurvenPunkte; });
}

} // namespace vyxvst
