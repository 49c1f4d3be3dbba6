/*
 * Translates host calls into engine calls and the engine's state into JSON. Scales come in
 * directly or from a followed root note, outlines come from presets or text commands, and input
 * that cannot be used leaves the engine as it was.
 */
#include "K_glimmet.h"

#include <cstring>
#include "synth3/gemeinsam/SkalaWeitergabe.h"
#include "synth3/gemeinsam/ZustandZahlen.h"
#include "modul/JsonText.h"
#include "modul/TextZahl.h"

namespace vyxvst
{

K_glimmet::K_glimmet() : KernInstrumentT(glimmet::glimmetErzeugen()) {}

void K_glimmet::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    const auto s = vyxquib::skalaWeitergabe(stufenCent, stufenZahl, periodeCent, a4Hz);
    if (s.anzahl == 0) return;
    dsp->setzeSkala(grundtonNote, s.stufen, s.anzahl, s.verstimmungCent);
}

void K_glimmet::setzeFolgeGrundton(bool folgen, int grundton)
{
    // Root 2 becomes note 62. Not following passes a null list, which the engine builds as twelve
    // equal steps on note 60.
    if (folgen) setzeSkala(grundton + 60, vyxquib::durStufen, 7, 1200.0f, 440.0);
    else dsp->setzeSkala(60, nullptr, 0, 0.0);
}

void K_glimmet::presetGewaehlt(int index)
{
    if (index < 0 || index >= dsp->presetAnzahl()) return;
    const auto* z = dsp->presetInfo(index);
    // Both outlines lie back to back in kurven. A row without any returns to the default ones, so
    // none linger from the previous preset.
    if (z && z->kurven)
    {
        dsp->setzeKurve(0, z->kurven);
        dsp->setzeKurve(1, z->kurven + glimmet::kurvenPunkte);
    }
    else dsp->kurvenVorgabe();
}

std::string K_glimmet::anzeigeJson()
{
    namespace json = vyxquib::json;
    std::string s = "{\"kv\":";
    json::ganz(s, dsp->kurvenVersion());
    s += ",\"v\":";
    json::ganz(s, dsp->aktiveStimmen());
    s += ",\"form\":[";
    // The values arrive as float bit patterns in int32_t, so they are copied back byte for byte,
    // not converted.
    int32_t bits[glimmet::anzeigePunkte];
    const int n = dsp->anzeigeWerte(bits, glimmet::anzeigePunkte);
    for (int i = 0; i < n; ++i)
    {
        float v;
        std::memcpy(&v, &bits[i], 4);
        if (i) s += ',';
        json::fest(s, v, 3);
    }
    s += "],\"k\":[";
    for (int k = 0; k < 2; ++k)
    {
        float p[glimmet::kurvenPunkte];
        dsp->kurve(k, p);
        s += k ? ",[" : "[";
        for (int i = 0; i < glimmet::kurvenPunkte; ++i)
        {
            if (i) s += ',';
            json::fest(s, p[i], 3);
        }
        s += ']';
    }
    s += "]}";
    return s;
}

void K_glimmet::extra(const std::string& name, const std::string& wert)
{
    if (name == "kurven_vorgabe")
    {
        dsp->kurvenVorgabe();
        return;
    }
    if (name != "kurve") return;
    const size_t doppel = wert.find(':');
    if (doppel == std::string::npos) return;
    // The part before the colon selects the outline. It must parse to exactly 0 or 1, so 0.5 is
    // refused rather than cut to 0.
    double index = -1;
    if (!vyxquib::zahlLesen(std::string_view(wert).substr(0, doppel), index) || (index != 0.0 && index != 1.0)) return;
    float p[glimmet::kurvenPunkte];
    if (!vyxquib::feldZahlen(std::string_view(wert).substr(doppel + 1), p, glimmet::kurvenPunkte)) return;
    dsp->setzeKurve((int) index, p);
}

std::unique_ptr<Kern> glimmetKernErzeugen() { return std::make_unique<K_glimmet>(); }

} // namespace vyxvst
