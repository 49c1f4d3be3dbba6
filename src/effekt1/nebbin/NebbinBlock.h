#pragma once
// Per-sample processor of the spectral freeze: a 4096-point analysis spread evenly over
// each hop of 1024 samples, 64 tracked partials held, retuned and thinned, and a bank of
// rotating-phasor sine oscillators. Plain C++, allocation-free once built.
#include <cstdint>

namespace vyxquib
{

struct NebbinSpitze
{
    double frequenz = 0, amplitude = 0, phase = 0;
};

struct NebbinTeilton
{
    double aktiv, frequenz, gehalten, gemessen, letztePhase, phaseGueltig;
    double tonhoehe, glattTon, zielTon, stufe, abstand;
    double gleit1, gleit2, glattVerschmelz, verschmelz;
    double stempel, neu, getroffen;
    double glattAmp;
    double wobbelRate, wobbelPhase;
    double alter, dichteGain, gewichtet;
};

// The oscillators of the 64 partials side by side, so one sample of the bank runs as vector
// steps over the partials: level ramp, the phasor of the tone and the two of its spread.
struct NebbinBank
{
    static constexpr int n = 64;
    alignas(64) double amp[n], ampSchritt[n], klingt[n];
    alignas(64) double p1c[n], p1s[n], r1c[n], r1s[n];
    alignas(64) double panC[n], panS[n];
    alignas(64) double p2c[n], p2s[n], r2c[n], r2s[n];
    alignas(64) double p3c[n], p3s[n], r3c[n], r3s[n];
    uint64_t klingtBits;   // bit i: partial i sounds (klingt[i] is 1)
};

// Tables that depend on nothing but the transform's size: worked out once per process, so
// clearing an instance (which may happen inside an audio block) never builds them again.
struct NebbinTabellen
{
    static constexpr int fftGroesse = 4096;
    // window and ring offset of each transform place (bit-reversed order of the input)
    double platzFenster[fftGroesse];
    int32_t platzVersatz[fftGroesse];
    double stufeKos[fftGroesse - 1], stufeMinusSin[fftGroesse - 1];   // per stage, in butterfly order
    int32_t bandBin[97];      // first bin of each display band
    double maskGewicht[15];   // masking weight of a neighbour 1..14 bins away

    // The process's tables; the first call builds them, so make it before audio runs.
    static const NebbinTabellen& gemeinsam();
};

struct NebbinBlock
{
    static constexpr int ringGroesse = 8192;
    static constexpr int fftGroesse = 4096;
    static constexpr int hop = 1024;
    static constexpr int teiltoene = 64;
    static constexpr int statusGroesse = 2048;
    static constexpr double binHz = 48000.0 / 4096.0;
    static_assert(fftGroesse == NebbinTabellen::fftGroesse);

    // parameter copies, written by the engine at block start
    double frost = 0, raster = 0, glide = 300, mix = 100, skalaVersion = 1, nebel = 0, dichte = 100;
    double lock = 1, pegel = 0, hold = 0, oktave = 0, grundVersatz = 0, fest = 25;
    // scale copy
    double skalaAnzahl = 0, skalaPeriode = 0;
    float skalaStufen[128] = {};

    // analysis
    double ring[ringGroesse];
    // the transform's and the display's fixed tables, shared by every instance
    const NebbinTabellen* tab;
    double re[fftGroesse], im[fftGroesse];
    double betrag[fftGroesse / 2 + 1];
    double kandBin[1024], kandBetrag[1024], kandRe[1024], kandIm[1024];
    double auswahl[64], auswahlBetrag[64];
    NebbinSpitze spitzen[64];
    double kontrolle[32];
    float status[statusGroesse];

    double schreibPos, hopPos, analyseLaeuft, analyseSchritt, startPos, stufeAnalyse, stufenSchritt;
    double kandZahl, cursor, gewaehlt, maximum, schwelle, signalZaehler, frameBereit, seitFrame, baenderLeer;

    // resynthesis
    NebbinTeilton ton[teiltoene];
    NebbinBank bank;
    double frameStufe, framePeaks, frameFrost, frameDecay, lautestes, behalte;
    double summeA, summeB, teiltonZahl, kontrollPhase, statusGeleert, mixWert, trockenGain, nassGain, glattOktave;
    // level and glide the cached gain and glide rates belong to (NaN: none yet)
    double merkPegel, pegelGain, merkGleit;

    void anfangswerte();          // zeroes everything and sets the initial values
    void schritt(float& links, float& rechts);

private:
    void analyse();
    void analyseStufe();
    void frameSchritt(int x);
    void geburt(int j, const NebbinSpitze& s);
    void quantisiere(NebbinTeilton& t, int index);
    void verschmelzGain(int i);
    void kontrollTakt();
    void teiltonKontrolle(int i0);   // partials i0 and i0 + 1
    void setzeKlingt(int i, bool an);
};

} // namespace vyxquib
