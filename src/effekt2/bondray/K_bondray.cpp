/*
 * Passes host calls on to the echo engine held in dsp and reports the engine's state back as text
 * for the page. Scale and follow settings go through the folge object, which is handed the engine
 * with each call, while transport and curves go to the engine directly.
 */
#include "K_bondray.h"
#include "effekt2/gemeinsam/KurvenBefehl.h"
#include "modul/JsonText.h"

namespace vyxvst
{

K_bondray::K_bondray() : KernEffektT<bondray::BondrayEffekt>(std::make_unique<bondray::BondrayEffekt>()) {}

void K_bondray::setzeFolgeGrundton(bool folgen, int grundton) { folge.folgeGrundton(*dsp, folgen, grundton); }

void K_bondray::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    folge.skala(*dsp, grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz);
}

void K_bondray::transport(bool laeuft, double bpm, double ppq, double viertelProTakt)
{
    dsp->setzeTransport(laeuft, bpm, ppq, viertelProTakt);
}

// Names the parameters the control tick rounds to an index or tests against 0.5; the others are
// used as continuous values.
bool K_bondray::istGanzzahlig(int i)
{
    using namespace bondray;
    switch (i)
    {
    case pRoute: case pLength: case pGrid: case pHold: case pTime: case pFreeze: case pTaps: case pStepMode: case pReach:
        return true;
    default:
        return false;
    }
}

void K_bondray::presetGewaehlt(int i)
{
    if (i < 0 || i >= dsp->presetAnzahl()) return;
    const auto* p = dsp->presetInfo(i);
    // A preset without curves restores the defaults, so those of the previous preset do not
    // linger.
    if (!p->kurven)
    {
        dsp->kurvenVorgabe();
        return;
    }
    for (int k = 0; k < bondray::kurvenZahl; ++k) dsp->setzeKurve(k, p->kurven + bondray::kurvenStart(k));
}

std::string K_bondray::anzeigeJson()
{
    using vyxquib::json::fest;
    std::string t;
    t.reserve(4400);
    t += "{\"pos\":";
    fest(t, dsp->anzeigePosition(), 4);
    t += ",\"f0\":";
    fest(t, dsp->anzeigeTonhoehe(), 1);
    t += ",\"kv\":";
    vyxquib::json::ganz(t, (long long) dsp->kurvenStand());
    t += ",\"k\":[";
    // Reused for each curve, so it must hold the longest one, 64 points.
    float punkte[64];
    for (int k = 0; k < bondray::kurvenZahl; ++k)
    {
        t += k == 0 ? "[" : ",[";
        dsp->leseKurve(k, punkte);
        for (int p = 0; p < bondray::kurvenPunkte(k); ++p)
        {
            if (p > 0) t += ',';
            fest(t, punkte[p], 3);
        }
        t += ']';
    }
    t += "]}";
    return t;
}

void K_bondray::extra(const std::string& name, const std::string& wert)
{
    kurvenBefehl(*dsp, name, wert, bondray::kurvenZahl, [](int k) { return bondray::kurvenPunkte(k); });
}

} // namespace vyxvst
