/*
 * Passes scale, reference pitch and status between the host side and the engine; the reference
 * pitch becomes an offset in cents, and playing without a leader clears both scale and offset.
 */
#include "K_quessa.h"

#include "modul/JsonText.h"
#include "modul/SkalaForm.h"

namespace vyxvst
{

K_quessa::K_quessa() : KernInstrumentT(quessa::quessaErzeugen()) {}

bool K_quessa::istGanzzahlig(int i)
{
    using namespace quessa;
    // The engine rounds tune, swell rate, swell shape, scrub size and seed to whole numbers and
    // splits freeze at 0.5, so values between steps would add nothing.
    return i == pOsc2Tune || i == pVoices || i == pSwellRate || i == pSwellShape || i == pScrubSize || i == pScrubFreeze || i == pScrubSeed;
}

void K_quessa::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    dsp->setzeSkala(grundtonNote, stufenCent, stufenZahl, periodeCent);
    dsp->setzeKammertonCent(vyxquib::a4VersatzCent(a4Hz));
}

void K_quessa::setzeFolgeGrundton(bool, int)
{
    // Without a leader the keys play as struck: no scale, no detune.
    dsp->setzeSkala(60, nullptr, 0, 0.0f);
    dsp->setzeKammertonCent(0.0);
}

std::string K_quessa::anzeigeJson()
{
    namespace json = vyxquib::json;
    std::string s = "{\"v\":";
    json::ganz(s, dsp->gehalteneStimmen());
    s += ",\"sw\":";
    json::fest(s, dsp->schwellPegelAnzeige(), 3);
    s += ",\"sc\":";
    json::ganz(s, dsp->scrubZustand());
    s += '}';
    return s;
}

std::unique_ptr<Kern> quessaKernErzeugen() { return std::make_unique<K_quessa>(); }

} // namespace vyxvst
