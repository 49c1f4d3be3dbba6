#pragma once
// The reverb's whole signal path: parameter smoothing, pre-delay, input diffusion,
// shimmer, the delay-line network and the output stages, one stereo sample per call.
// All delay memory is one zeroed array allocated with the block, never while processing.
#include <cstdint>
#include <limits>
#include <memory>
#include "LorrowLinie.h"
#include "Tabelle.h"

namespace vyxquib
{

class LorrowZustand
{
public:
    static constexpr int32_t speicherGroesse = 2383872;
    static constexpr int paramZahl = 31;
    static constexpr int glattZahl = 22;

    LorrowZustand();
    LorrowZustand(const LorrowZustand&) = delete;
    LorrowZustand& operator=(const LorrowZustand&) = delete;

    // Back to the initial state with the delay memory zeroed; param stays. Memory that no
    // sample has touched since it was last zeroed is left as it is: the host clears every
    // module right after preparing it, and 19 MB written again there would cost the first
    // audio block one to two blocks' budget.
    void leeren();
    // How often leeren() had to zero the delay memory.
    int speicherLeerungen() const { return leerungen; }
    // One sample; [0] left, [1] right.
    void rechne(const double eingang[2], double ausgang[2]);
    // A block in place; a non-finite input sample enters as silence, a non-finite output leaves as 0.
    void verarbeite(float* links, float* rechts, int n);

    double param[paramZahl] = {};   // parameter inputs by DSP index

private:
    // The output stage's values that follow from the controls alone.
    struct AusWerte
    {
        double gain = 1, cl = 0, ch = 0, breite = 0, nass = 0, duck = 0;
        bool tief = false, hoch = false, begrenzen = false;
    };

    void anfang();
    void zieleHolen();
    void schritt(const double eingang[2], double ausgang[2]);
    // The pieces of one sample, in their order: the controls (steps 1 to 4), pre-delay and
    // diffusion, the shimmer, the network's reads, the rest of the network, the taps and the
    // output stages.
    void steuern();
    void vorstufe(double xL, double xR, double& sL, double& sR);
    void schimmer(double& eL, double& eR);
    void schimmerSchreiben();
    void linienVerstaerkung();
    void netzLesen(double schreib, double* x);
    void netzRest(double eL, double eR, double* x);
    void abgriff(double& wetL, double& wetR);
    AusWerte ausWerte();
    void ausgangsStufe(const AusWerte& a, double xL, double xR, double wetL, double wetR, double ausgang[2]);
    void weiter();
    void stufe(int art, double menge, double ringHz, double* ringPhase, double* rect, double* schiebPhase,
               double schiebBasis, bool hochpass, double* x);

    // While no control moves (the smoothing rests, no LFO, no shimmer), a stretch of samples
    // runs in three passes: the inputs and the network's reads of every sample, then the
    // network sample by sample, then the output stages. Each pass is a loop of its own whose
    // samples do not wait for one another, instead of one long chain of steps a sample.
    // The reads may run ahead only while none of them reaches a value the stretch writes:
    // ruhigeStrecke() gives how many samples that allows (0: take the next one alone).
    int ruhigeStrecke(int rest) const;
    void strecke(float* links, float* rechts, int n);
    static constexpr int streckeMax = 128;

    double bereit = 0;
    double schreibIndex = 0;
    double vorIndex = 0;
    double schiebIndex = 0;
    double glatt[glattZahl] = {};
    double glattZiel[glattZahl] = {};   // the smoothed controls' inputs, taken from param once a block
    bool glattRuht = false;             // the last smoothing step moved none of them
    double lfoPhase = 0;
    double schimmerPhase = 0;
    double rueckL = 0, rueckR = 0;
    double allpassIndex = 0;
    double huelle = 0;
    double schnitt[8] = {};          // per channel: low-cut 1, high-cut 1, low-cut 2, high-cut 2
    LorrowLinien linien;

    // Control values of the current sample, handed from the frame to the network.
    struct Steuer
    {
        int c = 8;
        double j = 0, t60 = 1, a = 0, schritt = 0, f = 0, g = 0, i = 0, k = 0;
        double ring1 = 0, ring2 = 0, q = 0, h = 0, modTiefe = 0;
        double lfoSchritt = 0, schimmerSchritt = 0;   // phase steps of the global LFO and the shimmer
        int m1 = 0, m2 = 0;
        bool householder = false;
    } st;
    // Values of the smoothed controls alone, taken again after one of them moved.
    struct Fest
    {
        double lfoTiefe = 0, groesse = 0, vor = 0, diffusion = 0, schimmer = 0, nass = 0;
    } fest;
    // The tap and matrix normalisation of the line count normC.
    int normC = 0;
    double tapNorm = 0, netzNorm = 0;
    double aus[lorrowNetz::linienZahl] = {};
    int stilleAb = lorrowNetz::linienZahl;   // lines from here on hold cleared state
    int beschrieben = 0;                      // lines that wrote since the memory was zeroed
    // Per line the zeros it wrote in a row since it fell silent; from linienLaenge on its
    // ring holds nothing else.
    int32_t nullen[lorrowNetz::linienZahl] = {};

    // Derived coefficients are recomputed only when their input moved; once the smoothing
    // has settled most samples need no transcendental functions at all.
    struct Merker
    {
        double ein = std::numeric_limits<double>::quiet_NaN();
        double aus = 0;
        template <class F> double operator()(double x, F f)
        {
            if (x != ein) { ein = x; aus = f(x); }
            return aus;
        }
    };
    Merker mGain, mLfo, mT60, mTon, mShift, mSchimmer, mTief, mHoch, mDuck;
    // The lines' loop gains, renewed when the size factor, the decay or the line count moved.
    double linieGain[lorrowNetz::linienZahl] = {};
    double gainJ = std::numeric_limits<double>::quiet_NaN(), gainT60 = 0;
    int gainC = 0;

    // A stretch's values handed from pass to pass.
    struct Strecke
    {
        alignas(64) double x[streckeMax][lorrowNetz::linienZahl];   // the lines' reads
        double xL[streckeMax], xR[streckeMax];     // the input samples
        double eL[streckeMax], eR[streckeMax];     // the network's inputs
        double wetL[streckeMax], wetR[streckeMax]; // the taps
    };
    std::unique_ptr<Strecke> streckeDaten;

    std::unique_ptr<double[]> speicherDaten;
    Tabelle speicher;
    bool speicherSauber = true;   // no sample has run since the memory was zeroed
    int leerungen = 0;
};

} // namespace vyxquib
