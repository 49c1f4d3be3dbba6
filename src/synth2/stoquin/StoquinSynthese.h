#pragma once
// Per-sample core of the stochastic instrument: four voices of up to three waves each,
// every wave a polygon of breakpoints whose amplitudes and durations walk at random
// from one period to the next. Plain C++, 48 kHz, double precision, no allocation.
#include <cstdint>

namespace vyxquib
{

struct StoquinSkala
{
    int zahl = 12;
    double periode = 1200.0;
    double grundton = 0.0;
    double cent[32] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
};

class StoquinSynthese
{
public:
    static constexpr int stimmenZahl = 4;
    static constexpr int punkteMax = 24;

    // Inputs, written by the engine (parameters once per block, voice values any time).
    double p[39] = {};
    double qualitaet = 1.0;
    double ankerA[24] = {};
    double ankerD[24] = {};
    struct StimmenEingang
    {
        double frequenz = 0.0;
        double gate = 0.0;
        double zaehler = 0.0;
        double druck = 0.0;
    } eingang[stimmenZahl];
    double modRad = 0.0;
    bool hartReset = false;
    double kammerton = 440.0;
    bool laeuft = false;
    double tempo = 120.0;
    double viertelProTakt = 4.0;
    double ganzerSchlag = 0.0;
    double schlagBruch = 0.0;
    StoquinSkala skala;

    StoquinSynthese() { zuruecksetzen(); }
    // Back to the state after construction; the next sample runs the first-sample setup.
    void zuruecksetzen();
    // Recomputes the coefficients that depend only on parameters; call after a change.
    void koeffizienten();
    void sample(double& links, double& rechts);

    int32_t anzeigeWort() const { return anzeigeWortWert; }

private:
    struct Welle
    {
        double amp[punkteMax];
        double amp0Neu;
        double dauer[punkteMax];
        double aWalk[punkteMax];
        double dWalk[punkteMax];
        double laenge[punkteMax];
        int64_t zufall;
        int reseed;
        int index;
        bool kreuzung;
        double endWert, endSteigung, bruch;
    };
    // The four voices' back ends side by side as vector lanes, each row [channel][voice]:
    // oversampled carry, the two half-band stages' rings (each sample written twice, at
    // pos and pos + length, so a window reads in one straight run), DC blocker, the two
    // smoothing stages and the filter. A voice at rest keeps its lanes at zero, so the
    // rings can share one position.
    struct Spuren
    {
        double traeger[8];
        double hist1[2 * 23][8];
        double hist2[2 * 79][8];
        double dcX[8], dcY[8], gl1[8], gl2[8], sv1[8], sv2[8];
        // The filter's G for the inputs it was last taken from: a held note with settled
        // glide and cutoff needs no new tangent per sample.
        double gWert[stimmenZahl], gGlf[stimmenZahl], gLog[stimmenZahl], gKt[stimmenZahl];
        bool gGueltig[stimmenZahl];
        int pos1, pos2;
    };
    // The waves' current segments side by side, [layer][voice]: position and length, the
    // breakpoints the segment's curve reads (before, start, end, after) and, for the step
    // after a crossing, the correction terms. A wave whose bit is set in `faellig[layer]`
    // needs its scalar work first (new period, new segment, crossing correction).
    struct WellenSpuren
    {
        double pos[3][stimmenZahl], len[3][stimmenZahl];
        double ap[3][stimmenZahl], a0[3][stimmenZahl], a1[3][stimmenZahl], an[3][stimmenZahl];
        double korrJetzt[3][stimmenZahl], korrVorher[3][stimmenZahl];
        unsigned faellig[3];
    };
    struct Stimme
    {
        double ziel, gate, glf;
        int stufe;
        double pegel, velLatch, zaehlerGesehen;
        double driftZiel, driftJetzt;
        int64_t driftZaehler, driftZufall;
        double velTerm, chaosExp;
        // 2^chaos for the input it was last taken from.
        bool chaosGueltig;
        double chaosGesehen, chaosMult;
    };

    void ersteInitialisierung();
    void stimmeLeeren(int v);
    void periode(Welle& w, int v, int l, double chaosMult);
    void segmentVorbereiten(int v, int l);
    // The voices as the lanes of one vector, read from any double array.
    typedef double Vier __attribute__((vector_size(stimmenZahl * sizeof(double)), aligned(8), may_alias));
    template <bool kubisch>
    inline unsigned wellenSchritt(int l, Vier* jetzt, Vier* vorher, Vier schritt);
    void anzeige();

    Welle wellen[stimmenZahl * 3];
    Stimme stimmen[stimmenZahl];
    Spuren spuren;
    WellenSpuren ws;
    // Point count and oversampling the segment rows were taken with: a change sends every
    // wave through its scalar work again (new period, new rows, a crossing left over).
    int wsN = 0, wsK = 0;
    bool erstesSample = true;
    int ankerCountdown = 0;
    double ankerKopieA[24] = {}, ankerKopieD[24] = {};
    double zug = 0.0;
    double logCutoff = 0.0, resoGl = 0.0;
    double hubMult = 1.0;
    double freiePhase = 0.0;
    double letzterSlot = -1e9;
    int seedGesehen = 1;
    double letzterBruch = 0.0, schlagZaehler = 0.0, ganzerGesehen = 0.0;
    int anzeigeZaehler = 0, anzeigeIndex = 0, anzeigeStimme = 0;
    int32_t anzeigeWortWert = 0;
    double anzeigeSumme = 0.0;

    // Derived per block.
    int N = 12, L = 2, K = 4;
    bool korrektur = true;
    double b = 1.0, cv = 0, ca = 0, cw = 0;
    double g = 0, rDecay = 0, rRelease = 0, attackSchritt = 0, dd = 0, glA = 0, satK = 0, satNorm = 1;
    int64_t driftIntervall = 1;
    double logCutoffZiel = 0, gainLin = 1;
    int ftyp = 1;
    double pan[3][2][stimmenZahl] = {};   // [layer][channel][voice] pan gains with the layers' 1 / sqrt(L) folded in
};

} // namespace vyxquib
