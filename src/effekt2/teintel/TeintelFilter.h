#pragma once
// Trapezoidal state-variable filter sections and the Linkwitz-Riley pairs built from them.
#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace teintel
{

// Coefficients of one section: frequency clamped to 10..21600 Hz, damping k = 1/Q.
struct SvfKoeffizienten
{
    float k = 1.4142f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;

    // Coefficients for f Hz at 48 kHz with damping k (Q at least 0.05).
    static SvfKoeffizienten mache(double f, double k)
    {
        SvfKoeffizienten c;
        const double g = std::tan(3.14159265358979323846 * std::clamp(f, 10.0, 21600.0) / 48000.0);
        k = std::min(k, 20.0);
        c.k = (float) k;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        c.a1 = (float) a1;
        c.a2 = (float) (g * a1);
        c.a3 = (float) (g * g * a1);
        return c;
    }
};

constexpr double butterworthK = 1.4142135623730951;

// The two states of one section.
struct Svf
{
    float s1 = 0.0f, s2 = 0.0f;

    // One sample; writes band and low outputs.
    void rechne(const SvfKoeffizienten& c, float x, float& band, float& tief)
    {
        const float d = x - s2;
        band = c.a1 * s1 + c.a2 * d;
        tief = s2 + c.a2 * s1 + c.a3 * d;
        s1 = 2.0f * band - s1;
        s2 = 2.0f * tief - s2;
    }
    float tiefpass(const SvfKoeffizienten& c, float x)
    {
        float b, t;
        rechne(c, x, b, t);
        return t;
    }
    float bandpass(const SvfKoeffizienten& c, float x)
    {
        float b, t;
        rechne(c, x, b, t);
        return b;
    }
    float hochpass(const SvfKoeffizienten& c, float x)
    {
        float b, t;
        rechne(c, x, b, t);
        return x - c.k * b - t;
    }
    void leeren() { s1 = s2 = 0.0f; }
};

// Two Butterworth sections in series (24 dB per octave).
struct Lr4
{
    Svf a, b;
    float tief(const SvfKoeffizienten& c, float x) { return b.tiefpass(c, a.tiefpass(c, x)); }
    float hoch(const SvfKoeffizienten& c, float x) { return b.hochpass(c, a.hochpass(c, x)); }
    void leeren() { a.leeren(); b.leeren(); }
};

// A crossover pair on one signal; its sum is the all-pass of the same frequency.
struct Weiche
{
    Lr4 t, h;
    void teile(const SvfKoeffizienten& c, float x, float& tief, float& hoch)
    {
        tief = t.tief(c, x);
        hoch = h.hoch(c, x);
    }
    float allpass(const SvfKoeffizienten& c, float x) { return t.tief(c, x) + h.hoch(c, x); }
    void leeren() { t.leeren(); h.leeren(); }
};

// Both channels' crossover pairs on one frequency as four lanes (left low, right low, left
// high, right high), each lane the same operations in the same order as Weiche::teile.
struct WeicheLanes
{
    alignas(16) float s1a[4] = {}, s2a[4] = {}, s1b[4] = {}, s2b[4] = {};

    void teile(const SvfKoeffizienten& c, float x0, float x1, float* aus)
    {
        const __m128 a1 = _mm_set1_ps(c.a1), a2 = _mm_set1_ps(c.a2), a3 = _mm_set1_ps(c.a3);
        const __m128 k = _mm_set1_ps(c.k), zwei = _mm_set1_ps(2.0f);
        auto stufe = [&](float* z1, float* z2, __m128 x) {
            const __m128 s1 = _mm_load_ps(z1), s2 = _mm_load_ps(z2);
            const __m128 d = _mm_sub_ps(x, s2);
            const __m128 band = _mm_add_ps(_mm_mul_ps(a1, s1), _mm_mul_ps(a2, d));
            const __m128 tief = _mm_add_ps(_mm_add_ps(s2, _mm_mul_ps(a2, s1)), _mm_mul_ps(a3, d));
            _mm_store_ps(z1, _mm_sub_ps(_mm_mul_ps(zwei, band), s1));
            _mm_store_ps(z2, _mm_sub_ps(_mm_mul_ps(zwei, tief), s2));
            const __m128 hoch = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k, band)), tief);
            return _mm_shuffle_ps(tief, hoch, _MM_SHUFFLE(3, 2, 1, 0));
        };
        const __m128 x = _mm_setr_ps(x0, x1, x0, x1);
        _mm_storeu_ps(aus, stufe(s1b, s2b, stufe(s1a, s2a, x)));
    }
    void leeren() { *this = WeicheLanes(); }
};

} // namespace teintel
