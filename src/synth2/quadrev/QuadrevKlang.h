#pragma once
// Sound core of the Walsh synth: renders the stereo samples of all eight voices.
// Control work runs on a 32-sample grid, one voice every 4 samples, and is interpolated
// linearly in between. Plain C++, 48 kHz, 64-bit arithmetic throughout.
#include <cstdint>

namespace vyxquib
{

// Writes the core's inputs before each sample of a block (notes, bends, the reset pulse).
class QuadrevZufuhr
{
public:
    // Called before sample i of the block is computed.
    virtual void vorSample(int i) = 0;

protected:
    ~QuadrevZufuhr() = default;
};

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

    // Renders n stereo samples; zufuhr (may be null) writes the inputs before each one.
    void block(double* links, double* rechts, int n, QuadrevZufuhr* zufuhr);
    // One stereo sample: a block of one.
    void sample(double& links, double& rechts) { block(&links, &rechts, 1, nullptr); }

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
    static constexpr int stueck = 128;   // samples per piece of a block

    struct Kanal
    {
        // Harmonic h at index h - 1; zero above the voice's harmonic count and in the padding
        // (read by the rows below).
        alignas(64) double aRe[harmonische + 8];
        alignas(64) double aIm[harmonische + 8];
        alignas(64) double dRe[harmonische + 8];
        alignas(64) double dIm[harmonische + 8];
        // The run's rows k = 0..H + 1 of its Chebyshev sum (see kanalVorbereiten).
        alignas(64) double pa[harmonische + 2];
        alignas(64) double pd[harmonische + 2];
        alignas(64) double qa[harmonische + 2];
        alignas(64) double qd[harmonische + 2];
        int zeilenH;   // the H the rows were built for (0 after a clear), -1 after the raw engine
        double r[slots], q[slots];
    };
    // The 64 slot envelopes side by side, so a control update steps them as vector lanes.
    struct SlotHuellen
    {
        alignas(64) double wert[slots];
        alignas(64) double schritt[slots];
        alignas(64) double ziel[slots];
        alignas(64) double rest[slots];
        int stufe[slots];
    };
    struct Stimme
    {
        bool aktiv = false, gehalten = false, stereo = false;
        double zaehlerAlt = 0, va = 0, serie = 0;
        double ziel = 0, gleit = 0;
        double frequenzAlt = -1;                 // the frequency ziel was taken from
        double gleitAlt = -1e300, f0 = 0;        // f0 = 2^gleitAlt
        double phase = 0, inkrement = 0;
        double ampWert = 0, ampSchritt = 0, ampZiel = 0;
        QuadrevHuelle amp, shift, morph;
        SlotHuellen slot;
        int J = 0, H = 0;
        // Taper times step factor times 0.25 for harmonics 1..faktorH, kept while J, H and
        // f0 stand (a held note without glide or bend).
        double faktorRe[harmonische], faktorIm[harmonische];
        double faktorF0 = -1;
        int faktorJ = -1, faktorH = -1;
        double dyadPos = 0, morphPos = 0;
        double koeff[slots];
        double treppeL[slots];
        Kanal kanal[2];
        double filter[2][2][2];
    };

    // Real part of the sum over harmonics 1..H of (a + m d) e^(i h 2 pi phase) for G groups
    // of samples (x = 2 cos, s = sin of each phase), one or both channels.
    template <class V, int kanaele, int G>
    static void harmonienSumme(const Kanal* const* k, const double* x, const double* s, const double* m, int H,
                               double* const* aus);
    // Plays voice v's samples von..bis-1 of the piece into its mix rows, V the vector type.
    template <class V>
    void laufT(int v, int von, int bis);
    // The instances of laufT, each built for its vector unit; lauf is the one this CPU runs.
    void laufStandard(int v, int von, int bis);
    void laufV3(int v, int von, int bis);
    void laufV4(int v, int von, int bis);
    void (QuadrevKlang::*lauf)(int, int, int) = &QuadrevKlang::laufStandard;

    void stueckRechnen(double* links, double* rechts, int n, QuadrevZufuhr* zufuhr, int versatz);
    void nachziehen(int v, int bis);   // voice v's samples up to bis of the piece are played

    static int bandGrenze(double f0);   // highest harmonic below 21.6 kHz, at most 128
    void tabellenBauen();
    void steuerung(int v);
    void wellenform(Stimme& s, double f0);
    void kanalVorbereiten(Stimme& s, Kanal& k, const double* y, double f0);
    static void zeilenBauen(Kanal& k, int H);   // the run's rows from a and d
    // Y[k] (k = 0..128) of the 64-point DFT of the real y, through one 32-point transform.
    void spektrum(const double* y, double* yRe, double* yIm) const;
    // Taper times step factor times 0.25 for harmonics 1..H, shared by both channels.
    void faktorenBauen(Stimme& s, int J, int H, double f0);
    void schiebe(const double* treppe, double d, double* y) const;
    void slotsSchreiten(Stimme& s);   // one control step of the 64 slot envelopes

    void segment(QuadrevHuelle& h, double ziel, double ms) const;
    bool schritt(QuadrevHuelle& h) const;   // true when the segment just ended
    void ampSchrittGehen(QuadrevHuelle& h, double atk, double dec, double sus);
    void morphSchrittGehen(QuadrevHuelle& h);
    void slotSegment(SlotHuellen& h, int k, double ziel, double ms) const;
    void slotUebergang(SlotHuellen& h, int k);   // slot k's segment just ended
    void slotNachStufe2(SlotHuellen& h, int k);
    static void slotHalten(SlotHuellen& h, int k);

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
    double drehRe[32], drehIm[32];   // e^(-2 pi i j / (2 halb)) at halb + j, for the 32-point stages
    int bitUmkehr5[32];
    double hWert[harmonische];       // h at index h - 1
    double gainDb = -1e300, gainLin = 1;
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    int filterTyp = 0;
    bool filterAn = false;
    // Each voice's share of the mix, per sample of the current piece; the mix adds them in
    // voice order, as one voice after the other per sample would.
    double anteilL[stimmen][stueck], anteilR[stimmen][stueck];
    int stand[stimmen];       // samples of the piece played so far, per voice
    int ordnungVon[slots] = {};   // the slot at each place of the transform (inverse of ordnung)
    int zyklusAnfang = 0;     // cycle counter at the piece's first sample
    double filterCutoff = -1e300, filterReso = -1e300;
};

} // namespace vyxquib
