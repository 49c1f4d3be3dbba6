#pragma once
// The Snap mode: partials of the excitation followed as sinusoidal tracks in overlapping
// 1920-sample frames every 480 samples, pulled toward the voices' harmonics and resynthesised
// with continuous phase. Output lags the input by 1919 samples. No allocation after construction.
#include <cstdint>
#include <cstring>

namespace teintel
{

constexpr int snapLatenz = 1919;

// What a frame needs of the voices and parameters; the engine refreshes it per sub-block.
struct SnapUmfeld
{
    int stimmen = 0;
    bool aktiv[8] = {};
    float gain[8] = {};
    float frequenz[2][8] = {};
    int partials = 6;
    float odd = 0.0f, tone = 0.0f, decay = 400.0f, detune = 0.0f;
};

struct TeintelSpur
{
    uint8_t aktiv = 0, erneuert = 0;
    float gain = 1.0f, frequenz = 0.0f, omegaMess = 0.0f, omega = 0.0f, amplitude = 0.0f;
    float phaseMess = 0.0f, phase = 0.0f, zufall = 0.0f;
    int32_t zielStimme = -1, zielHarmonische = 0;
};

class TeintelSpektral
{
public:
    static constexpr int N = 4096, rahmenLaenge = 1920, hop = 480, spurZahl = 96, bins = 1367;

    TeintelSpektral();

    // One excitation sample pair in, one output pair out.
    void schritt(float l, float r, float& ausL, float& ausR, const SnapUmfeld& u);
    // Clears rings and tracks; the current Snap amount takes its target.
    void leeren();
    void setzeZiel(float ziel) { mengeZiel = ziel; }
    float menge() const { return mengeAktuell; }

    // Writes the eight dry values and returns them as they were 1919 samples ago. Inline, so
    // the signal chain's clones keep the frame in registers.
    void trockenVerzoegern(const float* jetzt, float* frueher)
    {
        const uint32_t alt = (trockenPos - (uint32_t) snapLatenz) & (N - 1);
        std::memcpy(trocken[trockenPos], jetzt, sizeof trocken[0]);
        std::memcpy(frueher, trocken[alt], sizeof trocken[0]);
        trockenPos = (trockenPos + 1) & (N - 1);
    }
    void trockenLeeren();

    // In-place forward complex transform of the work arrays (exposed for tests).
    void fft();
    float re[N], im[N];
    // Active tracks of a channel (for tests and status).
    int aktiveSpuren(int kanal) const;
    const TeintelSpur& spur(int kanal, int i) const { return spuren[kanal][i]; }

private:
    struct Ziel
    {
        float cent, frequenz, bias;
        int stimme, harmonische;
    };

    void rahmen(const SnapUmfeld& u);
    void kanal(int c, const Ziel* ziele, int zielZahl, float a, float k, float h, const SnapUmfeld& u);
    float zufallsWert();

    float ein[2][N] = {}, aus[2][N] = {};
    uint64_t zaehler = 0;
    float cosT[N / 2], sinT[N / 2];
    // Each stage's twiddles in a row of their own (stage of length 2^s from 2^(s-1) - 1 on),
    // the sine negated, so a stage's butterflies read them in order.
    float stufeCos[N], stufeSin[N];
    uint16_t umkehr[N];
    float analyse[rahmenLaenge], synthese[rahmenLaenge], summe[rahmenLaenge];
    float leistung[2][N / 2 + 1];
    float spekRe[2][bins], spekIm[2][bins];
    TeintelSpur spuren[2][spurZahl];
    float mengeAktuell = 1.0f, mengeZiel = 1.0f;
    uint32_t zufall = 12345u;

    // One frame of the eight dry values a sample, so a sample writes and reads one frame.
    alignas(32) float trocken[N][8] = {};
    uint32_t trockenPos = 0;
};

} // namespace teintel
