#pragma once
// Small pieces the drum voices share: the voice's xorshift32 random numbers, the band-pass
// biquad, the base frequency of each model and unit-length scaling.
#include <cmath>
#include <cstdint>

namespace moffra
{

constexpr double pi = 3.14159265358979323846;

// One xorshift32 step.
inline uint32_t xorSchritt(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A uniform draw 0..1 (24 bits) after one step.
inline float ziehen(uint32_t& x) { return (float) (xorSchritt(x) >> 8) * (1.0f / 16777216.0f); }

// Mean 0, variance 1 from four draws.
inline float gaussRauschen(uint32_t& x)
{
    const float a = ziehen(x), b = ziehen(x), c = ziehen(x), d = ziehen(x);
    return (a + b + c + d - 2.0f) * 1.7320508f;
}

// The sound-and-track hash finaliser that seeds voice and sound random states.
inline uint32_t saatFinal(uint32_t s)
{
    s ^= s >> 15;
    s *= 0x2C1B3C6Du;
    s ^= s >> 12;
    s *= 0x297A2D39u;
    s ^= s >> 15;
    s *= 0x61C8864Fu;
    uint32_t z = 0x9E3779B9u - s;
    if (z == 0)
        z = 1;
    for (int k = 0; k < 4; ++k)
        xorSchritt(z);
    return z;
}

// Constant 0 dB peak band-pass, transposed direct form II.
struct Bandpass
{
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;

    float operator()(float x)
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Eight floats side by side, and the same at any float address.
using Acht = float __attribute__((vector_size(32)));
using AchtFrei = float __attribute__((vector_size(32), aligned(4), may_alias));

[[gnu::always_inline]] inline const AchtFrei& achtLaden(const float* p) { return *reinterpret_cast<const AchtFrei*>(p); }
[[gnu::always_inline]] inline void achtSpeichern(float* p, const Acht& x) { *reinterpret_cast<AchtFrei*>(p) = x; }

// Up to eight band-passes fed one input, run side by side as lanes; each lane computes what
// Bandpass computes, to the bit. Unused lanes stay zero.
struct BandpassAcht
{
    alignas(32) float b0[8] = {}, b1[8] = {}, b2[8] = {}, a1[8] = {}, a2[8] = {}, s1[8] = {}, s2[8] = {};

    // Lane i takes f's coefficients and state.
    void setzen(int i, const Bandpass& f)
    {
        b0[i] = f.b0;
        b1[i] = f.b1;
        b2[i] = f.b2;
        a1[i] = f.a1;
        a2[i] = f.a2;
        s1[i] = f.s1;
        s2[i] = f.s2;
    }

    // One input sample; the sum of the first zahl lanes' outputs times their weights,
    // added in lane order from 0.
    float gewichtet(float x, const float* gewicht, int zahl)
    {
        const Acht y = achtLaden(b0) * x + achtLaden(s1);
        achtSpeichern(s1, achtLaden(b1) * x - achtLaden(a1) * y + achtLaden(s2));
        achtSpeichern(s2, achtLaden(b2) * x - achtLaden(a2) * y);
        float summe = 0;
        for (int i = 0; i < zahl; ++i)
            summe += y[i] * gewicht[i];
        return summe;
    }
};

// Designs f as a band-pass at hz with quality q for the given rate; clears its state.
inline void bandpassEntwurf(Bandpass& f, double hz, double q, double rate)
{
    const double th = 2.0 * pi * hz / rate;
    const double al = std::sin(th) / (2.0 * q);
    f.b0 = (float) (al / (1.0 + al));
    f.b1 = 0;
    f.b2 = -f.b0;
    f.a1 = (float) (-2.0 * std::cos(th) / (1.0 + al));
    f.a2 = (float) ((1.0 - al) / (1.0 + al));
    f.s1 = f.s2 = 0;
}

// Base frequency of a model from tune 0..1.
inline float modellGrundfrequenz(int modell, float tune)
{
    static const float grenzen[6][2] = { { 32, 120 }, { 55, 520 }, { 150, 400 }, { 180, 1500 }, { 700, 2600 }, { 1500, 7000 } };
    const int m = modell >= 0 && modell < 5 ? modell : 5;
    const float t = std::fmin(std::fmax(tune, 0.0f), 1.0f);
    return grenzen[m][0] * std::pow(grenzen[m][1] / grenzen[m][0], t);
}

// Scales v to unit Euclidean length; an all-but-zero vector stays as it is.
inline void einheitsNorm(float* v, int n)
{
    double q = 0;
    for (int i = 0; i < n; ++i)
        q += (double) v[i] * v[i];
    if (q < 1e-30)
        return;
    const float s = (float) (1.0 / std::sqrt(q));
    for (int i = 0; i < n; ++i)
        v[i] *= s;
}

// tanh through one exp of the magnitude (the library's tanhf costs several times more);
// absolute error below 1e-7.
inline float tanhSchnell(float x)
{
    const float a = std::fabs(x);
    if (a < 0.0005f)
        return x;
    if (a > 9.0f)
        return std::copysign(1.0f, x);
    const float e = std::exp(-2.0f * a);
    return std::copysign((1.0f - e) / (1.0f + e), x);
}

inline float klemme01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

} // namespace moffra
