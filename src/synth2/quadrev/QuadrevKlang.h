#pragma once
// Sound core of the Walsh synth: one call renders one stereo sample of all eight voices.
// Control work runs on a 32-sample grid, one voice every 4 samples, and is interpolated
// linearly in between. Plain C++, 48 kHz, 64-bit arithmetic throughout.
#include <cstdint>

namespace vyxquib
{

// Indices of the sound parameters (rows 0-32 of the engine's table).
enum QuadrevP : int
{
    qpVelsens, qpVelcurve, qpLoop, qpEnvspeed, qpMorph, qpMt1, qpMt2, qpMt3, qpMloop,
    qpCenter, qpWidth, qpTilt, qpCalsal, qpDyad, qpDmode, qpDdepth, qpDatk, qpDdec, qpDsus,
    qpDrel, qpDrate, qpDshape, qpSpread, qpEngine, qpFtype, qpCutoff, qpReso, qpAatk, qpAdec,
    qpAsus, qpArel, qpGlide, qpGain, qpAnzahl
};

// Linear envelope segment counted in control updates.
struct QuadrevHuelle
{
    double wert = 0, schritt = 0, ziel = 0, rest = -1;
    int stufe = -1;
};

class QuadrevKlang
{
public:
    static constexpr int stimmen = 8;
    static constexpr int slots = 64;
    static constexpr int harmonische = 128;
    static constexpr int anzeigeZahl = 133;

    QuadrevKlang();

    // Inputs, written by the block procedure.
    double param[qpAnzahl];
    double zellen[13 * slots];
    int ordnung[slots];
    int gray[slots];
    double frequenz[stimmen];
    double gate[stimmen];
    double zaehler[stimmen];
    double resetEingang = 0;

    // Outputs.
    double anzeige[anzeigeZahl];

    void sample(double& links, double& rechts);

    bool aktiv(int v) const { return st[v].aktiv; }
    const QuadrevHuelle& ampHuelle(int v) const { return st[v].amp; }
    double tonhoehe(int v) const { return st[v].gleit; }
    // Shifted staircase of voice v's left channel (before output scaling).
    const double* treppe(int v) const { return st[v].treppeL; }
    const double* koeffizienten(int v) const { return st[v].koeff; }

    // 64-point Walsh-Hadamard transform in place, unnormalised.
    static void walshHadamard(double* x);
    // Weight window for slots 0..63 from centre, width, tilt (dB/octave) and cal/sal.
    static void fenster(double center, double width, double tilt, double calsal, double* w);

private:
    struct Kanal
    {
        double aRe[harmonische + 1], aIm[harmonische + 1];
        double dRe[harmonische + 1], dIm[harmonische + 1];
        double r[slots], q[slots];
    };
    struct Stimme
    {
        bool aktiv = false, gehalten = false, stereo = false;
        double zaehlerAlt = 0, va = 0, serie = 0;
        double ziel = 0, gleit = 0;
        double phase = 0, inkrement = 0;
        double ampWert = 0, ampSchritt = 0, ampZiel = 0;
        QuadrevHuelle amp, shift, morph;
        QuadrevHuelle slot[slots];
        int J = 0, H = 0;
        double dyadPos = 0, morphPos = 0;
        double koeff[slots];
        double treppeL[slots];
        Kanal kanal[2];
        double filter[2][2][2];
    };

    // Real part of the sum over harmonics 1..H of (a + m d) e^(i h 2 pi phase), for one or
    // both channels at once (they share the rotation).
    template <int kanaele>
    static void harmonienSumme(const Kanal* const* k, double phase, int H, int m, double* aus);
    // The two instances, each built for the wider vector units where present.
    static void summeMono(const Kanal* const* k, double phase, int H, int m, double* aus);
    static void summeStereo(const Kanal* const* k, double phase, int H, int m, double* aus);

    static int bandGrenze(double f0);   // highest harmonic below 21.6 kHz, at most 128
    void tabellenBauen();
    void steuerung(int v);
    void wellenform(Stimme& s, double f0);
    void kanalVorbereiten(Stimme& s, Kanal& k, const double* y, double f0);
    double lesen(const Stimme& s, const Kanal& k, int m) const;
    void lesenStereo(const Stimme& s, int m, double& l, double& r) const;
    void schiebe(const double* treppe, double d, double* y) const;

    void segment(QuadrevHuelle& h, double ziel, double ms) const;
    bool schritt(QuadrevHuelle& h) const;   // true when the segment just ended
    void ampSchrittGehen(QuadrevHuelle& h, double atk, double dec, double sus);
    void morphSchrittGehen(QuadrevHuelle& h);
    void slotSchrittGehen(QuadrevHuelle& h, int k);
    void slotNachStufe2(QuadrevHuelle& h, int k);

    Stimme st[stimmen];
    int zyklus = 0;
    double lfoPhase = 0, lfoZufall = 0, lfoAus = 0;
    uint32_t zufall = 12345;
    double serienZaehler = 0;
    double resetAlt = 0;
    double w[slots];
    double wInput[4] = {-999, -999, -999, -999};
    bool gebaut = false;

    double cosT[slots], sinT[slots];
    double zRe[harmonische + 1], zIm[harmonische + 1];
    double gainDb = -1e300, gainLin = 1;
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    int filterTyp = 0;
    double filterCutoff = -1e300, filterReso = -1e300;
};

} // namespace vyxquib
