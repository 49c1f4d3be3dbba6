#pragma once
// The spectral effect: a stereo short-time Fourier processor with four slots in series,
// each running one stone on the magnitudes, phases and true frequencies of every hop.
// 48 kHz, fixed delay of 4160 samples for every FFT size, no allocation after construction.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include "LucenthFft.h"
#include "LucenthSpektrum.h"
#include "Stein.h"
#include "host/Instrument.h"

namespace lucenth
{

constexpr int paramZahl = 33;
constexpr int kurvenZahl = 5;
constexpr int kurvenPunkte = 64;
constexpr int latenzSamples = 4160;

// A complete set of the five morph curves.
struct KurvenSatz
{
    float k[kurvenZahl][kurvenPunkte];
    // Curves 0..3 linear from s_j to e_j, curve 4 at 0.5.
    static KurvenSatz linear(float s0, float e0, float s1, float e1, float s2, float e2, float s3, float e3);
};

// Preset rows: name, 33 values, and the curve set the row carries (null for the defaults).
int presetZahl();
const vyxquib::PresetInfo& presetZeile(int i);
const KurvenSatz* presetKurven(int i);
const vyxquib::ParamInfo& paramZeile(int i);

class LucenthEffekt : public vyxquib::Effekt
{
public:
    LucenthEffekt();
    ~LucenthEffekt() override;

    const char* name() override { return "Lucenth"; }
    int paramAnzahl() override { return paramZahl; }
    const vyxquib::ParamInfo* paramInfo(int i) override;
    void vorbereiten(int) override { leeren(); }
    // Stores a clamped value; non-finite values and unknown indexes are ignored.
    void setzeParam(int i, float v) override;
    void verarbeite(float* links, float* rechts, int n) override;
    void leeren() override;
    // 96 display values in dB, then the active FFT size.
    int anzeigeWerte(int32_t* ziel, int max) override;
    bool leseParam(int i, float* wert) override;

    int presetAnzahl() { return presetZahl(); }
    const vyxquib::PresetInfo* presetInfo(int i) { return &presetZeile(i); }
    // Curve operations; safe from another thread than the audio thread.
    void kurvenVorgabe();
    void setzeKurve(int kurve, const float* werte);
    void leseKurve(int kurve, float* ziel) const;
    uint32_t kurvenStand() const { return kurvenVersion.load(std::memory_order_acquire); }

    // Steps above the root in cents, the period last; (60, null, -1, 0) is the 12-tone scale on middle C.
    void setzeSkala(int grundtonNote, const float* stufen, int anzahl, double versatzCent);
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    void setzeStufenAkkord(bool stufen) { stufenAkkord.store(stufen, std::memory_order_relaxed); }
    using vyxquib::Effekt::setzeTransport;   // the interface's form does nothing here
    void setzeTransport(bool laeuft, double bpm, double ppq, double viertelProTakt);
    int aktiveGroesse() const { return fftGroesseAktiv; }

private:
    struct Skala
    {
        float hz[1024];
        int32_t hzZahl = 0, stufenZahl = 12;
        float periodeCent = 1200.0f, grundtonHz = 261.63f;
        bool gesetzt = false;
        int32_t grundtonNote = 60;
        float stufenCent[256] = {};
    };

    void rahmen();
    void kanalAnalyse(int c);
    void akkordBauen();
    float aufSkala(float f, const Skala& s) const;
    void traegerSample();
    void traegerAnalyse(int slot);
    void alleSteineLeeren();
    void fensterRechnen();

    float param[paramZahl];
    // Curves are written by page, preset and state threads: relaxed atomics, published by the version.
    std::atomic<float> kurven[kurvenZahl][kurvenPunkte];
    std::atomic<uint32_t> kurvenVersion{0};
    uint32_t kurvenAngewandt = 0;
    int kurvenN = 0;
    float binKurven[kurvenZahl][maxBins];

    Skala skalen[2];
    std::atomic<int> skalaIndex{0};
    double versatzCent = 0.0;

    // Chord input: written on the host's block thread, read per hop.
    std::atomic<bool> stufenAkkord{false};
    std::atomic<int32_t> akkordNoten[8];
    std::atomic<int32_t> akkordEingang{0}, akkordOktave{0};

    double bpm = 120.0, ppq = 0.0, viertelProTakt = 4.0, samplePosition = 0.0;
    bool laeuft = false;
    float lfoTiefe[4] = {};

    bool traegerAktiv = false;
    int32_t traegerTonZahl = 0;
    float traegerHz[8] = {};
    double traegerPhasen[8][2] = {};
    float traegerA = 0.0f;
    uint32_t rauschZustand = 0x1234567;
    float traegerRing[4096] = {};
    float traegerBetrag[maxBins], traegerPhase[maxBins], traegerFrequenz[maxBins], traegerVorPhase[maxBins];

    LucenthFft fft;
    float zeit[4096];

    float analyseRing[2][4096], trockenRing[2][4096], olaRing[2][8192], ausgangRing[2][64];
    int schreibPos = 0, olaPos = 0, ausgangPos = 0, hopZaehler = 0;
    int fftGroesseAktiv = 2048, fftGroesseWunsch = 2048;
    float fenster[4096];

    float betrag[2][maxBins], phase[2][maxBins], frequenz[2][maxBins], vorPhase[2][maxBins], synthPhase[2][maxBins];
    float tiltGain[maxBins];
    int bandVonBin[maxBins];   // display band of each bin at bandN points
    int bandN = 0;
    float tiltTabelle = 1e9f;
    bool tiltUngueltig = true;
    float trockenBetrag[maxBins], trockenPhase[maxBins], trockenFrequenz[maxBins];

    std::unique_ptr<Stein> steine[4][17];
    int slotTyp[4] = {};
    float slotGlatt[4][4] = {};
    float slotA[4] = {};

    Umfeld umfeld;
    uint32_t zufallZustand = 0x9e3779b9u;
    uint64_t rahmenZaehler = 0;

    float driveGain = 1.0f, mixGlatt = 1.0f, ausgangGain = 1.0f, clipZiel = 0.0f, clipMenge = 0.0f;
    float anzeige[96];
};

} // namespace lucenth
