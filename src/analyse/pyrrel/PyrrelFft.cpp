#include "PyrrelFft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The vector types below and the kit's lane functions on them stay inside this file; their
// ABI does not cross it.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxpyrrel
{

namespace
{
typedef float F8 __attribute__((vector_size(32)));
typedef int I8 __attribute__((vector_size(32)));

inline F8 laden(const std::complex<float>* p)
{
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline F8 ladenF(const float* p)
{
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// Four complex values p[0], p[s], p[2 s], p[3 s].
inline F8 ladenSchritt(const std::complex<float>* p, int s)
{
    const F8 v = {p[0].real(), p[0].imag(), p[s].real(), p[s].imag(), p[2 * s].real(), p[2 * s].imag(), p[3 * s].real(), p[3 * s].imag()};
    return v;
}
// The complex values p[0..3] in reverse order, conjugated.
inline F8 ladenUmgekehrtKonjugiert(const std::complex<float>* p)
{
    const F8 konj = {1, -1, 1, -1, 1, -1, 1, -1};
    return __builtin_shuffle(laden(p), I8{6, 7, 4, 5, 2, 3, 0, 1}) * konj;
}
inline F8 paareTauschen(F8 v) { return __builtin_shuffle(v, I8{1, 0, 3, 2, 5, 4, 7, 6}); }
// Two complex values twice over: p, q, p, q.
inline F8 laden2(const std::complex<float>* p, const std::complex<float>* q)
{
    const F8 v = {p->real(), p->imag(), q->real(), q->imag(), p->real(), p->imag(), q->real(), q->imag()};
    return v;
}
inline void speichern(std::complex<float>* p, F8 v) { std::memcpy(static_cast<void*>(p), &v, sizeof v); }
typedef double D4 __attribute__((vector_size(32)));
typedef int64_t L4 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));

// atan(u) for |u| <= tan(pi / 12) by its series to u^11, whose first term left out is below
// 2e-8 of the result; lane by lane in single precision.
VYX_INLINE F8 atanKlein(F8 u)
{
    const F8 w = u * u;
    F8 p = w * (1.0f / 11) - 1.0f / 9;
    p = p * w + 1.0f / 7;
    p = p * w - 1.0f / 5;
    p = p * w + 1.0f / 3;
    return u - u * w * p;
}

constexpr float wurzel3 = 1.7320508f, pi = 3.14159265f;

// atan2(y, x) of eight lanes in single precision, signed zeros as the library has them:
// the smaller part over the larger, brought within tan(pi / 12) by a sixth of a turn.
VYX_INLINE F8 atan2Bahnen(F8 y, F8 x)
{
    constexpr int32_t zeichen = INT32_MIN;
    const F8 ax = (F8) ((I8) x & ~zeichen), ay = (F8) ((I8) y & ~zeichen);
    const I8 xGroesser = ax > ay;
    const F8 gross = xGroesser ? ax : ay, klein = xGroesser ? ay : ax;
    const F8 t = gross > 0.0f ? klein / gross : F8{};
    const I8 weit = t > 0.26794919f;
    const F8 u = weit ? (t * wurzel3 - 1.0f) / (t + wurzel3) : t;
    F8 a = atanKlein(u) + (weit ? F8{} + pi / 6.0f : F8{});
    a = ay > ax ? pi / 2.0f - a : a;
    a = ((I8) x & zeichen) != 0 ? pi - a : a;
    return (F8) (((I8) a & ~zeichen) | ((I8) y & zeichen));
}

// Magnitude and phase of the bins von..bis-1, eight at a time in single precision.
template <bool mitBetrag, bool mitPhase>
VYX_INLINE void polarLauf(const float* x, int von, int bis, float* __restrict betrag, float* __restrict phase)
{
    int k = von;
    const auto acht = [&](int k0) __attribute__((always_inline)) {
        F8 a, b;
        std::memcpy(&a, x + 2 * k0, sizeof a);
        std::memcpy(&b, x + 2 * k0 + 8, sizeof b);
        const F8 re = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        const F8 im = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        if (mitBetrag)
        {
            const F8 q = re * re + im * im;
            F8 m;
            for (int i = 0; i < 8; ++i) m[i] = std::sqrt(q[i]);
            std::memcpy(betrag + k0, &m, sizeof m);
        }
        if (mitPhase)
        {
            const F8 ph = atan2Bahnen(im, re);
            std::memcpy(phase + k0, &ph, sizeof ph);
        }
    };
    for (; k + 8 <= bis; k += 8) acht(k);
    // The last few bins as the tail of a run of eight ending at bis, where that run still
    // starts at von or after; the bins it takes again get the same values.
    if (k < bis && bis - von >= 8) acht(bis - 8);
    else
        for (; k < bis; ++k)
        {
            F8 re = {}, im = {};
            re[0] = x[2 * k];
            im[0] = x[2 * k + 1];
            if (mitBetrag) betrag[k] = std::sqrt(re[0] * re[0] + im[0] * im[0]);
            if (mitPhase) phase[k] = atan2Bahnen(im, re)[0];
        }
}
} // namespace

VYX_KLONE void polarWerte(const std::complex<float>* X, int von, int bis, float* __restrict betrag, float* __restrict phase)
{
    const float* x = reinterpret_cast<const float*>(X);
    if (betrag && phase) polarLauf<true, true>(x, von, bis, betrag, phase);
    else if (betrag) polarLauf<true, false>(x, von, bis, betrag, nullptr);
    else if (phase) polarLauf<false, true>(x, von, bis, nullptr, phase);
}

// The bins' complex values from magnitude and phase, eight at a time: the kit's
// single-precision sine and cosine of the phase's turn.
VYX_KLONE void komplexWerte(const float* betrag, const float* phase, int von, int bis, std::complex<float>* X)
{
    using N = vyxquib::Naeherung;
    constexpr float proUmlauf = (float) (1.0 / (2.0 * M_PI));
    const auto acht = [&](int k0) __attribute__((always_inline)) {
        F8 b, ph;
        std::memcpy(&b, betrag + k0, sizeof b);
        std::memcpy(&ph, phase + k0, sizeof ph);
        const F8 u = N::drehungsRestEinfach(ph * proUmlauf);
        const F8 re = b * N::cosHalbeDrehungEinfach(u), im = b * N::sinHalbeDrehungEinfach(u);
        const F8 lo = __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11), hi = __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
        speichern(X + k0, lo);
        speichern(X + k0 + 4, hi);
    };
    int k = von;
    for (; k + 8 <= bis; k += 8) acht(k);
    if (k < bis && bis - von >= 8) acht(bis - 8);
    else
        for (; k < bis; ++k)
        {
            const float u = N::drehungsRestEinfach(phase[k] * proUmlauf);
            X[k] = std::complex<float>(betrag[k] * N::cosHalbeDrehungEinfach(u), betrag[k] * N::sinHalbeDrehungEinfach(u));
        }
}

PyrrelFft::PyrrelFft()
    : dreh(komplexMax), stufenDreh(komplexMax), teil(reellMax / 2 + 1), arbeit(komplexMax), bins(reellMax / 2 + 1), umkehr(komplexMax)
{
    for (int k = 0; k < komplexMax; ++k)
        for (int b = 0; b < 12; ++b)
            if (k & (1 << b)) umkehr[(size_t) k] |= 1 << (11 - b);
    for (int k = 0; k < komplexMax; ++k)
    {
        const double w = -2.0 * M_PI * k / komplexMax;
        dreh[(size_t) k] = C((float) std::cos(w), (float) std::sin(w));
    }
    for (int laenge = 2; laenge <= komplexMax; laenge <<= 1)
        for (int k = 0; k < laenge / 2; ++k) stufenDreh[(size_t) (laenge / 2 - 1 + k)] = dreh[(size_t) (k * (komplexMax / laenge))];
    drehRe.resize(2 * komplexMax);
    drehImVor.resize(2 * komplexMax);
    drehImRueck.resize(2 * komplexMax);
    for (int k = 0; k < komplexMax; ++k)
        for (int j = 0; j < 2; ++j)
        {
            const float zeichen = j == 0 ? -1.0f : 1.0f;
            drehRe[(size_t) (2 * k + j)] = stufenDreh[(size_t) k].real();
            drehImVor[(size_t) (2 * k + j)] = stufenDreh[(size_t) k].imag() * zeichen;
            drehImRueck[(size_t) (2 * k + j)] = stufenDreh[(size_t) k].imag() * -zeichen;
        }
    for (int b = 0; b <= 12; ++b)
    {
        tauschAb[b] = (int) tausch.size();
        const int n = 1 << b;
        for (int i = 1; i < n; ++i)
        {
            const int j = umkehr[(size_t) i] >> (12 - b);
            if (i < j)
            {
                tausch.push_back(i);
                tausch.push_back(j);
            }
        }
    }
    tauschAb[13] = (int) tausch.size();
    for (int k = 0; k <= reellMax / 2; ++k)
    {
        const double w = -2.0 * M_PI * k / reellMax;
        teil[(size_t) k] = C((float) std::cos(w), (float) std::sin(w));
    }
    for (int s = 0; s < 5; ++s)
    {
        const int n = 512 << s;
        fenster[s].resize((size_t) n);
        for (int i = 0; i < n; ++i)
            fenster[s][(size_t) i] = (float) ((1.0 - std::cos(2.0 * M_PI * i / n)) * 0.5);
    }
}

const float* PyrrelFft::hann(int n) const
{
    for (int s = 0; s < 5; ++s)
        if ((512 << s) == n) return fenster[s].data();
    return fenster[0].data();
}

VYX_KLONE void PyrrelFft::komplex(C* d, int n, bool invers) const
{
    // Bit-reversed order: the reversal of i in log2 n bits is its reversal in 12 bits, shifted.
    const int b = n > 1 ? __builtin_ctz((unsigned) n) : 0;
    for (int t = tauschAb[b]; t < tauschAb[b + 1]; t += 2) std::swap(d[tausch[(size_t) t]], d[tausch[(size_t) t + 1]]);
    const float s = invers ? -1.0f : 1.0f;
    const F8 vorzeichen = {-s, s, -s, s, -s, s, -s, s};
    for (int laenge = 2; laenge <= n; laenge <<= 1)
    {
        const int schritt = komplexMax / laenge;
        const int halb = laenge >> 1;
        if (halb <= 2 && n >= 4)
        {
            // The first two stages four values at a time, their pairs taken apart by
            // shuffles: the product and the sums as below, U - P written as U + (-P).
            const C* w = stufenDreh.data() + (halb - 1);
            const bool eins = halb == 1;
            const F8 W = eins ? laden2(w, w) : laden2(w, w + 1);
            const F8 wRe = __builtin_shuffle(W, I8{0, 0, 2, 2, 4, 4, 6, 6});
            const F8 wIm = __builtin_shuffle(W, I8{1, 1, 3, 3, 5, 5, 7, 7}) * vorzeichen;
            const F8 zeichen = eins ? F8{1, 1, -1, -1, 1, 1, -1, -1} : F8{1, 1, 1, 1, -1, -1, -1, -1};
            for (int a = 0; a < n; a += 4)
            {
                const F8 X = laden(d + a);
                const F8 U = eins ? __builtin_shuffle(X, I8{0, 1, 0, 1, 4, 5, 4, 5}) : __builtin_shuffle(X, I8{0, 1, 2, 3, 0, 1, 2, 3});
                const F8 V = eins ? __builtin_shuffle(X, I8{2, 3, 2, 3, 6, 7, 6, 7}) : __builtin_shuffle(X, I8{4, 5, 6, 7, 4, 5, 6, 7});
                const F8 vTausch = __builtin_shuffle(V, I8{1, 0, 3, 2, 5, 4, 7, 6});
                const F8 P = V * wRe + vTausch * wIm;
                speichern(d + a, U + P * zeichen);
            }
            continue;
        }
        if (halb >= 4 && 2 * laenge <= n)
        {
            // This stage and the next in one pass over each block of 2 laenge: the four
            // values a butterfly of each stage meets stay in registers, each value's steps
            // those of the two stages one after the other.
            const float* wr = drehRe.data() + 2 * (halb - 1);
            const float* wi = (invers ? drehImRueck : drehImVor).data() + 2 * (halb - 1);
            const float* wr2 = drehRe.data() + 2 * (laenge - 1);
            const float* wi2 = (invers ? drehImRueck : drehImVor).data() + 2 * (laenge - 1);
            const auto mal = [](F8 V, F8 wRe, F8 wIm) __attribute__((always_inline)) {
                return V * wRe + __builtin_shuffle(V, I8{1, 0, 3, 2, 5, 4, 7, 6}) * wIm;
            };
            for (int a = 0; a < n; a += 2 * laenge)
                for (int k = 0; k < halb; k += 4)
                {
                    const F8 wRe = ladenF(wr + 2 * k), wIm = ladenF(wi + 2 * k);
                    const F8 x0 = laden(d + a + k), x1 = laden(d + a + k + halb), x2 = laden(d + a + k + laenge),
                             x3 = laden(d + a + k + laenge + halb);
                    const F8 t1 = mal(x1, wRe, wIm), t3 = mal(x3, wRe, wIm);
                    const F8 y0 = x0 + t1, y1 = x0 - t1, y2 = x2 + t3, y3 = x2 - t3;
                    const F8 u = mal(y2, ladenF(wr2 + 2 * k), ladenF(wi2 + 2 * k));
                    const F8 v = mal(y3, ladenF(wr2 + 2 * (k + halb)), ladenF(wi2 + 2 * (k + halb)));
                    speichern(d + a + k, y0 + u);
                    speichern(d + a + k + laenge, y0 - u);
                    speichern(d + a + k + halb, y1 + v);
                    speichern(d + a + k + laenge + halb, y1 - v);
                }
            laenge <<= 1;
            continue;
        }
        if (halb >= 4)
        {
            // Four butterflies at a time; the complex product as std::complex forms it
            // (re = ac - bd, im = ad + bc), so the bits are those of the plain loop.
            // The twiddles' parts come from their own rows, the imaginary ones signed.
            const float* wr = drehRe.data() + 2 * (halb - 1);
            const float* wi = (invers ? drehImRueck : drehImVor).data() + 2 * (halb - 1);
            for (int a = 0; a < n; a += laenge)
                for (int k = 0; k < halb; k += 4)
                {
                    const F8 wRe = ladenF(wr + 2 * k), wIm = ladenF(wi + 2 * k), U = laden(d + a + k), V = laden(d + a + k + halb);
                    const F8 vTausch = __builtin_shuffle(V, I8{1, 0, 3, 2, 5, 4, 7, 6});
                    const F8 P = V * wRe + vTausch * wIm;
                    speichern(d + a + k, U + P);
                    speichern(d + a + k + halb, U - P);
                }
            continue;
        }
        for (int a = 0; a < n; a += laenge)
            for (int k = 0; k < halb; ++k)
            {
                C w = dreh[(size_t) (k * schritt)];
                if (invers) w = std::conj(w);
                const C u = d[a + k];
                const C v = d[a + k + halb] * w;
                d[a + k] = u + v;
                d[a + k + halb] = u - v;
            }
    }
    if (invers)
    {
        const float s = 1.0f / (float) n;
        for (int i = 0; i < n; ++i) d[i] *= s;
    }
}

void PyrrelFft::reell(const float* x, int n, float* betrag, float* phase)
{
    const int h = n / 2;
    vorwaerts(x, n);
    const float re0 = arbeit[0].real(), im0 = arbeit[0].imag();
    const float b0 = re0 + im0, bh = re0 - im0;
    if (betrag)
    {
        betrag[0] = std::abs(b0);
        betrag[h] = std::abs(bh);
    }
    if (phase)
    {
        phase[0] = b0 < 0 ? (float) M_PI : 0.0f;
        phase[h] = bh < 0 ? (float) M_PI : 0.0f;
    }
    polarWerte(bins.data(), 1, h, betrag, phase);
}

void PyrrelFft::reellBins(const float* x, int n, float* betrag, C* X)
{
    const int h = n / 2;
    vorwaerts(x, n);
    const float re0 = arbeit[0].real(), im0 = arbeit[0].imag();
    const float b0 = re0 + im0, bh = re0 - im0;
    betrag[0] = std::abs(b0);
    betrag[h] = std::abs(bh);
    polarWerte(bins.data(), 1, h, betrag, nullptr);
    std::copy(bins.data() + 1, bins.data() + h, X + 1);
    X[0] = C(b0, 0.0f);
    X[h] = C(bh, 0.0f);
}

VYX_KLONE void PyrrelFft::vorwaerts(const float* x, int n)
{
    const int h = n / 2;
    C* z = arbeit.data();
    for (int m = 0; m < h; ++m) z[m] = C(x[2 * m], x[2 * m + 1]);
    komplex(z, h, false);
    const int schritt = reellMax / n;
    C* X = bins.data();
    int k = 1;
    // Four bins at a time, each product as std::complex forms it (see komplex).
    const F8 halbPlusMinus = {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f};
    const F8 minusPlus = {-1, 1, -1, 1, -1, 1, -1, 1};
    for (; k + 3 < h; k += 4)
    {
        const F8 a = laden(z + k), b = ladenUmgekehrtKonjugiert(z + h - k - 3);
        const F8 e = (a + b) * 0.5f;
        const F8 D = a - b;
        // (a - b) (0 - 0.5 i): re = 0 dre - (-0.5) dim, im = -0.5 dre + 0 dim.
        const F8 o = D * 0.0f + paareTauschen(D) * halbPlusMinus;
        const F8 T = ladenSchritt(teil.data() + (size_t) (k * schritt), schritt);
        const F8 tRe = __builtin_shuffle(T, I8{0, 0, 2, 2, 4, 4, 6, 6});
        const F8 tIm = __builtin_shuffle(T, I8{1, 1, 3, 3, 5, 5, 7, 7});
        speichern(X + k, e + (o * tRe + paareTauschen(o) * (tIm * minusPlus)));
    }
    for (; k < h; ++k)
    {
        const C a = z[k], b = std::conj(z[h - k]);
        const C e = (a + b) * 0.5f;
        const C o = (a - b) * C(0.0f, -0.5f);
        X[k] = e + teil[(size_t) (k * schritt)] * o;
    }
}

void PyrrelFft::reellInvers(const float* betrag, const float* phase, int n, float* x)
{
    const int h = n / 2;
    // Each bin is taken for k and for h - k: its complex value once.
    komplexWerte(betrag, phase, 1, h, bins.data());
    rueckwaerts(bins.data(), betrag[0] * std::cos(phase[0]), betrag[h] * std::cos(phase[h]), n, x);
}

void PyrrelFft::reellInversBins(const C* X, int n, float* x) { rueckwaerts(X, X[0].real(), X[n / 2].real(), n, x); }

VYX_KLONE void PyrrelFft::rueckwaerts(const C* p, float x0, float xh, int n, float* x)
{
    const int h = n / 2;
    C* z = arbeit.data();
    // Bin 0 and bin n/2 are real: E = (x0 + xh) / 2, O = (x0 - xh) / 2.
    z[0] = C((x0 + xh) * 0.5f, (x0 - xh) * 0.5f);
    const int schritt = reellMax / n;
    int k = 1;
    // Four bins at a time, each product as std::complex forms it (see komplex).
    const F8 plusMinus = {1, -1, 1, -1, 1, -1, 1, -1};
    for (; k + 3 < h; k += 4)
    {
        const F8 a = laden(p + k), b = ladenUmgekehrtKonjugiert(p + h - k - 3);
        const F8 e = (a + b) * 0.5f;
        const F8 D = (a - b) * 0.5f;
        const F8 T = ladenSchritt(teil.data() + (size_t) (k * schritt), schritt);
        const F8 tRe = __builtin_shuffle(T, I8{0, 0, 2, 2, 4, 4, 6, 6});
        const F8 tIm = __builtin_shuffle(T, I8{1, 1, 3, 3, 5, 5, 7, 7});
        // D conj(t): re = dre tre - dim (-tim), im = dre (-tim) + dim tre.
        const F8 o = D * tRe + paareTauschen(D) * (tIm * plusMinus);
        // i o: re = 0 ore - 1 oim, im = 0 oim + 1 ore.
        speichern(z + k, e + (o * 0.0f + paareTauschen(o) * -plusMinus));
    }
    for (; k < h; ++k)
    {
        const C a = p[k];
        const C b = std::conj(p[h - k]);
        const C e = (a + b) * 0.5f;
        const C o = (a - b) * 0.5f * std::conj(teil[(size_t) (k * schritt)]);
        z[k] = e + C(0.0f, 1.0f) * o;
    }
    komplex(z, h, true);
    for (int m = 0; m < h; ++m)
    {
        x[2 * m] = z[m].real();
        x[2 * m + 1] = z[m].imag();
    }
}

} // namespace vyxpyrrel
