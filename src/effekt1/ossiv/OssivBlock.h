#pragma once
// The per-sample DSP record of ossiv: four voices of 16 damped partial filters, the
// accent counters with their onset detector and beat clock, and the output stage.
// The engine writes the inputs; schritt() writes only the state.

#include <cmath>
#include <limits>

namespace vyxquib
{

struct OssivStimme
{
    // Inputs.
    double hz = 130.8128;
    double neigung = 0;
    double daempfungsFaktor = 1;
    double pegel = 0;
    double verhaeltnis[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    double stufe = 0;
    double akzentSchritt = 0;

    // State.
    double schrittKopie = 0, vorSchrittKopie = 0;
    double cur = 0, acc = 0;
    double gleitCent = 0;
    double huelle = 0;
    double vorAusgang = 0;
    double tiefAusgang = 0;
    double energie = 0;
    double norm = std::sqrt(1e-9);   // sqrt of the energy, renewed with it
};

struct OssivBlock
{
    static constexpr int teiltoene = 16;

    // Global inputs.
    double mix = 0.5, decay = 600, damp = 0.35, tone = 0.5, point = 0.3, body = 0.3, spread = 0.5;
    double gain = 1, beef = 0, xmod = 0;
    double acc_range = 4, acc_mode = 0, acc_trig = 0, acc_rate = 2, acc_sens = 50, acc_glide = 5;
    double gong_bend = 0, gong_shim = 0;
    double schaltZaehler = 0, laeuft = 0, bpm = 120, viertelProTakt = 4, ganzerSchlag = 0;
    double stufenHoehe[32] = {};
    OssivStimme stimme[4];

    // Smoothed controls.
    double gMix = 0.5, gGain = 1, gBody = 0.3, gSpread = 0.5, gTone = 0.5, gBeef = 0, gXmod = 0;
    double gPegel[4] = {1, 0, 0, 0};

    // Control tick and onset detector.
    double zaehler = 0;
    double schnell = 0, langsam = 0, sperre = 0, scharf = 1;
    double schnellAn = 0, schnellAb = 0, langsamAn = 0, langsamAb = 0;
    double schwelle = 1, wiederScharf = 1, huelleAn = 0, huelleAb = 0, gleitK = 0;

    // Beat clock.
    double erstesGesehen = 0, vorLaeuft = 0, freiPos = 0, vorIndex = 0, vorPos = 0, vorTrig = 0, vorSchalt = 0;

    // Partials, index voice x 16 + partial.
    double c[64] = {}, s[64] = {}, g[64] = {}, winkel[64] = {}, x[64] = {}, y[64] = {};

    // Input and output paths.
    double tonY = 0, hist1 = 0, hist2 = 0;
    double summeVor = 0, lp1L = 0, lp2L = 0, lp1R = 0, lp2R = 0, vVor = 0, wdVor = 0;

    // Derived values of the smoothed tone, spread and mix (-1: not computed yet).
    double cacheTone = -1, cacheToneK = 0, cacheSpread = -1, cacheMix = -1, cacheDg = 1, cacheWg = 0;
    double cacheBias = nie, cacheTanhBias = 0;
    double panL[4] = {}, panR[4] = {};

    // Per-partial values of the last coefficient update, reused while their inputs hold.
    static constexpr double nie = std::numeric_limits<double>::quiet_NaN();
    double merkT[64], merkW[64], merkF[64], merkWinkel[64], merkCos[64], merkSin[64];
    double merkR[64], merkNeigung[64], merkKipp[64];
    double merkPoint = nie, pick[16] = {};
    double merkSens = nie, merkGlide = nie;
    // Per voice, the inputs its partial coefficients were last computed from.
    struct StimmMerker
    {
        double faktor = nie, dauer = nie, damp = nie, point = nie, daempfungsFaktor = nie, neigung = nie;
        double verhaeltnis[16] = {};
    };
    StimmMerker stimmMerker[4];

    OssivBlock();
    void anfangswerte();
    // Smoothed controls straight to their targets (after a reset: no glide from old values).
    void glaettungAufZiel();
    void schritt(double links, double rechts, double schlagBruchteil, double ausgang[2]);

private:
    void koeffizienten();
};

} // namespace vyxquib
