#pragma once
// The spectral processors ("stones") a slot of the spectral effect runs on one channel of
// one hop, their factory and the routines several of them share.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#include "LucenthSpektrum.h"

namespace lucenth
{

constexpr int maxBins = 2049;

class Stein
{
public:
    virtual ~Stein() = default;
    // Sizes and zeroes every buffer for the largest frame; not on the audio thread.
    virtual void vorbereiten() = 0;
    // Back to the starting state without allocating.
    virtual void leeren() = 0;
    // Transforms one frame of one channel in place; a, b, c are clamped to 0..1.
    virtual void rechne(Spektrum& s, float a, float b, float c) = 0;
};

// A new stone of type 1..16, null for any other type.
std::unique_ptr<Stein> macheStein(int typ);

// m when 0 <= m < 1e30, else 0 (NaN included).
inline float sauber(float m) { return (m >= 0.0f && m < 1e30f) ? m : 0.0f; }

// Integer hash spreading every input bit over the output.
inline uint32_t mischHash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Noise in [-1, 1) per hop and bin, the same for both channels of a hop.
inline float binRauschen(uint32_t zufall, int k)
{
    const uint32_t h = mischHash(zufall + (uint32_t) k * 0x9E3779B9u);
    return (float) (h >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

inline uint32_t zufallVon(const Spektrum& s) { return s.umfeld ? s.umfeld->zufall : 1u; }

inline float klemme01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// a where m holds, else b, as bit masks: the compiler keeps each choice a vector blend
// instead of rebuilding a chain of them into branches.
inline float wahl(bool m, float a, float b)
{
    const int32_t maske = -(int32_t) m;
    return std::bit_cast<float>((std::bit_cast<int32_t>(a) & maske) | (std::bit_cast<int32_t>(b) & ~maske));
}

// Wraps a phase into -pi..pi the way the engine does.
inline float phaseWickeln(float x)
{
    constexpr float zweiPi = 6.2831855f, pi = 3.1415927f, zwei31 = 2147483648.0f, zwei63 = 9223372036854775808.0f;
    // The whole turns toward zero as a 64-bit conversion gives them (-2^63 from 2^63 up and
    // for NaN), built from blends and a 32-bit conversion so a loop of it runs as vector
    // steps: from 2^24 up every float is whole already.
    const float q = x / zweiPi, aq = std::fabs(q);
    const bool klein = aq < zwei31;
    const float ganz = wahl(klein, (float) (int32_t) wahl(klein, q, 0.0f), wahl(aq < zwei63, q, -zwei63));
    x -= ganz * zweiPi;
    return wahl(x > pi, x - zweiPi, wahl(x < -pi, x + zweiPi, x));
}

// Deposits of energy moved between bins: summed power, loudest deposit and its frequency.
struct Ablage
{
    std::vector<float> leistung, maxBetrag, zielFrequenz;

    // Sizes the three arrays for the largest frame.
    void vorbereiten();
    // True when the arrays hold at least n bins.
    bool bereit(int n) const { return (int) leistung.size() >= n; }
    // Clears power and maxima of bins 0..n-1.
    void nullen(int n);
    // Adds magnitude m with true frequency f (bins) to bin j of an n-bin frame.
    void ablegen(int j, float m, float f, int n)
    {
        if (j < 0 || j >= n || !(m > 0.0f)) return;
        leistung[(size_t) j] += m * m;
        if (m > maxBetrag[(size_t) j])
        {
            maxBetrag[(size_t) j] = m;
            zielFrequenz[(size_t) j] = f;
        }
    }
    // Writes the deposits back into the frame and marks its frequencies changed.
    void ausgeben(Spektrum& s) const;
};

// Envelope of m: root-mean-square over a window about breite octaves wide around each bin.
void glatteHuelle(const float* m, int n, float breite, float* aus, double* summen);

} // namespace lucenth
