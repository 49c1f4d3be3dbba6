#pragma once
// The render's shared filter steps at 48 kHz: a trapezoidal state-variable filter (low,
// high, band, notch, high shelf), the band-limited step residual and a four-point Hermite read.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyxpyrrel
{

constexpr float fs = 48000.0f;

struct Svf
{
    float s1 = 0.0f, s2 = 0.0f;
};
// One filter's states of two channels side by side (left, right), for steps that run both
// channels as a pair of lanes.
struct SvfPaar
{
    float s1[2] = {}, s2[2] = {};
};

namespace svf
{
struct Ausgang
{
    float tief, band, k;   // low-pass, raw band (k * band is the unity band-pass)
};

// One filter step with the warped gain g and damping k.
inline Ausgang schrittG(Svf& z, float x, float g, float k)
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1, a3 = g * a2;
    const float e = x - z.s2;
    const float b = a1 * z.s1 + a2 * e;
    const float l = z.s2 + a2 * z.s1 + a3 * e;
    z.s1 = 2.0f * b - z.s1;
    z.s2 = 2.0f * l - z.s2;
    return { l, b, k };
}
// One filter step; fc and q already clamped.
inline Ausgang schritt(Svf& z, float x, float fc, float q)
{
    return schrittG(z, x, std::tan((float) M_PI * fc / fs), 1.0f / q);
}
inline float fcKlemmen(float fc, float unten) { return std::clamp(fc, unten, 0.45f * fs); }
} // namespace svf

// A filter's coefficients for one cutoff and q, worked out once for the samples that share
// them: the steps below give the same bits as the functions that take fc and q.
struct SvfKoeff
{
    float g = 0, k = 1, a1 = 1, a2 = 0, a3 = 0;
    SvfKoeff() = default;
    SvfKoeff(float gWarp, float kDaempf) : g(gWarp), k(kDaempf)
    {
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // The clamps of svfHochpass, and of the low, band and notch filters.
    static SvfKoeff hoch(float fc, float q) { return fuer(svf::fcKlemmen(fc, 16.0f), std::max(q, 0.25f)); }
    static SvfKoeff band(float fc, float q) { return fuer(svf::fcKlemmen(fc, 20.0f), std::max(q, 0.25f)); }

private:
    static SvfKoeff fuer(float fc, float q) { return SvfKoeff(std::tan((float) M_PI * fc / fs), 1.0f / q); }
};

// One filter's coefficients for both channels side by side (left, right), set once for the
// samples that share them, for steps that run the channels as a pair of lanes.
struct SvfKoeffPaar
{
    float a1[2] = {}, a2[2] = {}, a3[2] = {}, k[2] = {};
    SvfKoeffPaar() = default;
    SvfKoeffPaar(const SvfKoeff& l, const SvfKoeff& r) : a1{l.a1, r.a1}, a2{l.a2, r.a2}, a3{l.a3, r.a3}, k{l.k, r.k} {}
    explicit SvfKoeffPaar(const SvfKoeff& c) : SvfKoeffPaar(c, c) {}
};

namespace svf
{
inline Ausgang schrittK(Svf& z, float x, const SvfKoeff& c)
{
    const float e = x - z.s2;
    const float b = c.a1 * z.s1 + c.a2 * e;
    const float l = z.s2 + c.a2 * z.s1 + c.a3 * e;
    z.s1 = 2.0f * b - z.s1;
    z.s2 = 2.0f * l - z.s2;
    return { l, b, c.k };
}
} // namespace svf
inline float svfTiefpass(Svf& z, float x, const SvfKoeff& c) { return svf::schrittK(z, x, c).tief; }
inline float svfHochpass(Svf& z, float x, const SvfKoeff& c)
{
    const auto a = svf::schrittK(z, x, c);
    return x - a.k * a.band - a.tief;
}
inline float svfBandpass(Svf& z, float x, const SvfKoeff& c)
{
    const auto a = svf::schrittK(z, x, c);
    return a.k * a.band;
}
inline float svfKerbe(Svf& z, float x, const SvfKoeff& c)
{
    const auto a = svf::schrittK(z, x, c);
    return x - a.k * a.band;
}

inline float svfTiefpass(Svf& z, float x, float fc, float q)
{
    return svf::schritt(z, x, svf::fcKlemmen(fc, 20.0f), std::max(q, 0.25f)).tief;
}
inline float svfHochpass(Svf& z, float x, float fc, float q)
{
    const auto a = svf::schritt(z, x, svf::fcKlemmen(fc, 16.0f), std::max(q, 0.25f));
    return x - a.k * a.band - a.tief;
}
inline float svfBandpass(Svf& z, float x, float fc, float q)
{
    const auto a = svf::schritt(z, x, svf::fcKlemmen(fc, 20.0f), std::max(q, 0.25f));
    return a.k * a.band;
}
inline float svfKerbe(Svf& z, float x, float fc, float q)
{
    const auto a = svf::schritt(z, x, svf::fcKlemmen(fc, 20.0f), std::max(q, 0.25f));
    return x - a.k * a.band;
}
// High shelf of the same family; x unchanged below 0.05 dB.
inline float hochRegal(Svf& z, float x, float fc, float q, float db)
{
    if (std::abs(db) < 0.05f) return x;
    fc = std::clamp(fc, 40.0f, 0.44f * fs);
    q = std::max(q, 0.3f);
    const float A = std::pow(10.0f, db / 40.0f);
    const auto a = svf::schrittG(z, x, std::tan((float) M_PI * fc / fs) * std::sqrt(A), 1.0f / q);
    return A * A * (x - a.k * a.band - a.tief) + A * a.k * a.band + a.tief;
}

// The high shelf's terms for one cutoff, q and gain (the clamps of hochRegal).
struct RegalKoeff
{
    bool aus = true;
    float A = 1, AA = 1;
    SvfKoeff c;
    RegalKoeff() = default;
    RegalKoeff(float fc, float q, float db) : aus(std::abs(db) < 0.05f)
    {
        if (aus) return;
        fc = std::clamp(fc, 40.0f, 0.44f * fs);
        q = std::max(q, 0.3f);
        A = std::pow(10.0f, db / 40.0f);
        AA = A * A;
        c = SvfKoeff(std::tan((float) M_PI * fc / fs) * std::sqrt(A), 1.0f / q);
    }
};
inline float hochRegal(Svf& z, float x, const RegalKoeff& r)
{
    if (r.aus) return x;
    const auto a = svf::schrittK(z, x, r.c);
    return r.AA * (x - a.k * a.band - a.tief) + r.A * a.k * a.band + a.tief;
}

// Band-limited step residual at phase t with phase step dt (0 outside 0 < dt < 0.5).
inline float polyBlep(double t, double dt)
{
    if (dt <= 0.0 || dt >= 0.5) return 0.0f;
    if (t < dt)
    {
        const double u = t / dt;
        return (float) (2.0 * u - u * u - 1.0);
    }
    if (t > 1.0 - dt)
    {
        const double u = (t - 1.0) / dt;
        return (float) (u * u + 2.0 * u + 1.0);
    }
    return 0.0f;
}

// Four-point third-order Hermite interpolation of y(-1), y(0), y(1), y(2) at t in 0..1.
inline float hermite(float ym1, float y0, float y1, float y2, float t)
{
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

// xorshift32 step, read as a signed value in -1..1.
inline float rauschen(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) ((int32_t) x) * (1.0f / 2147483648.0f);
}

} // namespace vyxpyrrel
