#include "VoiceDsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace wuln
{
namespace
{

double besselI0(double x)
{
    double summe = 1, glied = 1;
    for (int k = 1; k < 64; ++k)
    {
        const double h = x / (2.0 * k);
        glied *= h * h;
        summe += glied;
        if (glied < summe * 1e-17)
            break;
    }
    return summe;
}

// Built once before any voice plays (a function-local static in the first reader). One more
// 0 past the kernel's 2049 entries lets a reader at index 2048 interpolate to 0.
const std::array<float, 2050>& sincTabelle()
{
    static const std::array<float, 2050> t = []
    {
        std::array<float, 2050> a{};
        const double i0b = besselI0(7.0);
        for (int k = 0; k < 2048; ++k)
        {
            const double x = 0.9 * k / 256.0;
            const double s = k == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double r = (double) k / 2048.0;
            a[(size_t) k] = (float) (0.9 * s * besselI0(7.0 * std::sqrt(1.0 - r * r)) / i0b);
        }
        a[2048] = a[2049] = 0.0f;
        return a;
    }();
    return t;
}

// The readers take the table from here, fetched once at start rather than through the
// builder at every read.
const float* const tafel = sincTabelle().data();

float hashNoise(uint32_t n)
{
    n ^= n >> 16;
    n *= 0x7FEB352Du;
    n ^= n >> 15;
    n *= 0x846CA68Bu;
    return (float) ((n >> 8) ^ (n >> 24)) * (1.0f / 16777216.0f);
}

} // namespace

float noise1D(uint32_t seed, double x, uint32_t stream)
{
    x = std::max(x, 0.0);
    const uint32_t i = (uint32_t) (int64_t) x;
    const float t = (float) (x - (double) i);
    const float a = 2.0f * hashNoise((i * 0x9E3779B1u) ^ seed ^ stream) - 1.0f;
    const float b = 2.0f * hashNoise(((i + 1u) * 0x9E3779B1u) ^ seed ^ stream) - 1.0f;
    return a + (b - a) * t * t * (3.0f - 2.0f * t);
}

SincReader sincReaderFor(double speed, int last)
{
    const double w = std::clamp(std::fabs(speed) / 0.96, 1.0, 24.0);
    SincReader k;
    k.last = last;
    k.halfWidth = 8.0 * w;
    k.scale = (float) (1.0 / w);
    return k;
}

const float* sincTableData()
{
    return sincTabelle().data();
}

float sincKernel(double x)
{
    const auto& t = sincTabelle();
    const double u = std::fabs(x) * 256.0;
    const int i = (int) u;
    if (i >= 2048)
        return 0.0f;
    const float f = (float) (u - i);
    return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * f;
}

namespace
{
// Built for several instruction sets: its floors and ceilings become single instructions.
// Four taps at a time: their distances, weights and products as vectors, then each tap's
// weight, left and right product added to the three sums as one vector of (sum, left, right,
// 0), so every sum takes its terms one by one in the taps' order, as a loop over single taps
// would. A tap past the end or off the table adds zeros, which leaves the sums as they are
// (they start at +0 and never turn to -0).
VYX_KLONE void sincReadVektoren(const SincReader& k, const float* left, const float* right, double position,
                                float& outLeft, float& outRight)
{
    using D4 = double __attribute__((vector_size(32)));
    using L4 = int64_t __attribute__((vector_size(32)));
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    const float* t = tafel;
    const double c = std::clamp(position, 0.0, (double) k.last);
    const int von = (int) std::ceil(c - k.halfWidth);
    const int bis = (int) std::floor(c + k.halfWidth);
    const double s = (double) k.scale, ende = (double) bis;
    const D4 null = {}, stufen = {0.0, 1.0, 2.0, 3.0};
    const L4 betrag = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
    D4 summen = {};
    for (int i0 = von; i0 <= bis; i0 += 4)
    {
        const D4 ci = (double) i0 + stufen;
        const D4 u = (D4) ((L4) (c - ci) & betrag) * s * 256.0;
        const L4 an = u < 2048.0 && ci <= ende;
        const I4 ui = __builtin_convertvector(an ? u : null, I4);
        F4 t0, t1;
        for (int q = 0; q < 4; ++q)
        {
            t0[q] = t[ui[q]];
            t1[q] = t[ui[q] + 1];
        }
        const D4 w = __builtin_convertvector(t0, D4) + __builtin_convertvector(t1 - t0, D4) * (u - __builtin_convertvector(ui, D4));
        F4 fl, fr;
        if (i0 >= 0 && i0 + 3 <= k.last)
        {
            std::memcpy(&fl, left + i0, sizeof fl);
            std::memcpy(&fr, right + i0, sizeof fr);
        }
        else
            for (int q = 0; q < 4; ++q)
            {
                const int j = std::clamp(i0 + q, 0, k.last);
                fl[q] = left[j];
                fr[q] = right[j];
            }
        const D4 wa = an ? w : null;
        const D4 a = an ? wa * __builtin_convertvector(fl, D4) : null;
        const D4 b = an ? wa * __builtin_convertvector(fr, D4) : null;
        const D4 lo = __builtin_shuffle(wa, a, L4{0, 4, 2, 6}), hi = __builtin_shuffle(wa, a, L4{1, 5, 3, 7});
        const D4 blo = __builtin_shuffle(b, null, L4{0, 4, 2, 6}), bhi = __builtin_shuffle(b, null, L4{1, 5, 3, 7});
        summen += __builtin_shuffle(lo, blo, L4{0, 1, 4, 5});
        summen += __builtin_shuffle(hi, bhi, L4{0, 1, 4, 5});
        summen += __builtin_shuffle(lo, blo, L4{2, 3, 6, 7});
        summen += __builtin_shuffle(hi, bhi, L4{2, 3, 6, 7});
    }
    const double summe = summen[0];
    if (summe > 1e-8)
    {
        outLeft = (float) (summen[1] / summe);
        outRight = (float) (summen[2] / summe);
    }
    else
        outLeft = outRight = 0.0f;
}

// The same steps with the machine's AVX2 instructions: the table and the edge frames are
// gathered, and the conversions between floats and doubles take one instruction each.
__attribute__((target("avx2"))) void sincReadAvx2(const SincReader& k, const float* left, const float* right,
                                                  double position, float& outLeft, float& outRight)
{
    const float* t = tafel;
    const double c = std::clamp(position, 0.0, (double) k.last);
    const int von = (int) std::ceil(c - k.halfWidth);
    const int bis = (int) std::floor(c + k.halfWidth);
    const __m256d cv = _mm256_set1_pd(c), sv = _mm256_set1_pd((double) k.scale), ende = _mm256_set1_pd((double) bis);
    const __m256d stufen = _mm256_set_pd(3.0, 2.0, 1.0, 0.0), grenze = _mm256_set1_pd(2048.0),
                  skala = _mm256_set1_pd(256.0), null = _mm256_setzero_pd();
    const __m256d betrag = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    const __m128i vier = _mm_set_epi32(3, 2, 1, 0), unten = _mm_setzero_si128(), oben = _mm_set1_epi32(k.last);
    __m256d summen = null;
    for (int i0 = von; i0 <= bis; i0 += 4)
    {
        const __m256d ci = _mm256_add_pd(_mm256_set1_pd((double) i0), stufen);
        const __m256d u = _mm256_mul_pd(_mm256_mul_pd(_mm256_and_pd(_mm256_sub_pd(cv, ci), betrag), sv), skala);
        const __m256d an = _mm256_and_pd(_mm256_cmp_pd(u, grenze, _CMP_LT_OQ), _mm256_cmp_pd(ci, ende, _CMP_LE_OQ));
        const __m128i ui = _mm256_cvttpd_epi32(_mm256_and_pd(u, an));
        const __m128 t0 = _mm_i32gather_ps(t, ui, 4), t1 = _mm_i32gather_ps(t + 1, ui, 4);
        const __m256d w = _mm256_add_pd(_mm256_cvtps_pd(t0), _mm256_mul_pd(_mm256_cvtps_pd(_mm_sub_ps(t1, t0)),
                                                                          _mm256_sub_pd(u, _mm256_cvtepi32_pd(ui))));
        __m128 fl, fr;
        if (i0 >= 0 && i0 + 3 <= k.last)
        {
            fl = _mm_loadu_ps(left + i0);
            fr = _mm_loadu_ps(right + i0);
        }
        else
        {
            const __m128i j = _mm_min_epi32(_mm_max_epi32(_mm_add_epi32(_mm_set1_epi32(i0), vier), unten), oben);
            fl = _mm_i32gather_ps(left, j, 4);
            fr = _mm_i32gather_ps(right, j, 4);
        }
        const __m256d wa = _mm256_and_pd(w, an);
        const __m256d a = _mm256_and_pd(_mm256_mul_pd(wa, _mm256_cvtps_pd(fl)), an);
        const __m256d b = _mm256_and_pd(_mm256_mul_pd(wa, _mm256_cvtps_pd(fr)), an);
        const __m256d lo = _mm256_unpacklo_pd(wa, a), hi = _mm256_unpackhi_pd(wa, a);
        const __m256d blo = _mm256_unpacklo_pd(b, null), bhi = _mm256_unpackhi_pd(b, null);
        summen = _mm256_add_pd(summen, _mm256_permute2f128_pd(lo, blo, 0x20));
        summen = _mm256_add_pd(summen, _mm256_permute2f128_pd(hi, bhi, 0x20));
        summen = _mm256_add_pd(summen, _mm256_permute2f128_pd(lo, blo, 0x31));
        summen = _mm256_add_pd(summen, _mm256_permute2f128_pd(hi, bhi, 0x31));
    }
    alignas(32) double e[4];
    _mm256_store_pd(e, summen);
    if (e[0] > 1e-8)
    {
        outLeft = (float) (e[1] / e[0]);
        outRight = (float) (e[2] / e[0]);
    }
    else
        outLeft = outRight = 0.0f;
}

// The kernel's steps t[i + 1] - t[i] in float, as the readers take them, for readers that
// gather them instead of a second entry.
const std::array<float, 2049>& sincStufen()
{
    static const std::array<float, 2049> d = []
    {
        std::array<float, 2049> a{};
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = tafel[i + 1] - tafel[i];
        return a;
    }();
    return d;
}
const float* const stufen = sincStufen().data();

// Each of the kernel's entries with its step beside it, so one gather of 64 bits fetches both.
const std::array<float, 2 * 2049>& sincPaare()
{
    static const std::array<float, 2 * 2049> p = []
    {
        std::array<float, 2 * 2049> a{};
        for (size_t i = 0; i < 2049; ++i)
        {
            a[2 * i] = tafel[i];
            a[2 * i + 1] = stufen[i];
        }
        return a;
    }();
    return p;
}
const double* const paare = reinterpret_cast<const double*>(sincPaare().data());

// The running sums of one read's taps as float lanes, and what every chunk of eight takes.
struct AchtSummen
{
    __m256 sw, sl, sr;
    __m256d d0, d1;   // c minus the chunk's frame indices
    __m256d sv;
};

// Eight taps of a read from frame i0 (the t-th tap on): each tap's distance and table position in
// double, as sincReadAvx2 takes them, then its weight, products and sums in float, the frames
// loaded side by side. Masked: a tap past the read's count or off the table adds zeros (a NaN
// there stays out of the sums); the first and last chunks take the masks, as only the read's
// outermost taps can lie at or past the table's end.
template <bool Maske, bool Stereo>
__attribute__((target("avx2"), always_inline)) inline void achtTaps(AchtSummen& z, int i0, int t, int zahl, int last,
                                                                   const float* left, const float* right)
{
    const __m256d betrag = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    const __m256i acht = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), tafelEnde = _mm256_set1_epi32(2048);
    const __m256d u0 = _mm256_mul_pd(_mm256_and_pd(z.d0, betrag), z.sv);
    const __m256d u1 = _mm256_mul_pd(_mm256_and_pd(z.d1, betrag), z.sv);
    const __m128i g0 = _mm256_cvttpd_epi32(u0), g1 = _mm256_cvttpd_epi32(u1);
    const __m256 f = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(u1, _mm256_cvtepi32_pd(g1))),
                                     _mm256_cvtpd_ps(_mm256_sub_pd(u0, _mm256_cvtepi32_pd(g0))));
    __m256i g = _mm256_set_m128i(g1, g0);
    __m256i an = _mm256_setzero_si256();
    if constexpr (Maske)
    {
        an = _mm256_and_si256(_mm256_cmpgt_epi32(tafelEnde, g),
                              _mm256_cmpgt_epi32(_mm256_set1_epi32(zahl), _mm256_add_epi32(_mm256_set1_epi32(t), acht)));
        g = _mm256_min_epi32(g, tafelEnde);
    }
    // the entries and steps of taps 0..3 and 4..7 as pairs, then apart in the taps' order; eight
    // loads of a pair each, which take the machine less time than two gathers of four
    alignas(32) int32_t gi[8];
    _mm256_store_si256((__m256i*) gi, g);
    const __m256 p0 = _mm256_castpd_ps(_mm256_setr_pd(paare[gi[0]], paare[gi[1]], paare[gi[2]], paare[gi[3]]));
    const __m256 p1 = _mm256_castpd_ps(_mm256_setr_pd(paare[gi[4]], paare[gi[5]], paare[gi[6]], paare[gi[7]]));
    const __m256 t0 = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(p0, p1, 0x88)), 0xD8));
    const __m256 dt = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(p0, p1, 0xDD)), 0xD8));
    __m256 w = _mm256_add_ps(t0, _mm256_mul_ps(dt, f));
    if constexpr (Maske)
        w = _mm256_and_ps(w, _mm256_castsi256_ps(an));
    __m256 xl, xr;
    if (i0 >= 0 && i0 + 7 <= last)
    {
        xl = _mm256_loadu_ps(left + i0);
        xr = Stereo ? _mm256_loadu_ps(right + i0) : xl;
    }
    else
    {
        const __m256i j = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(_mm256_set1_epi32(i0), acht), _mm256_setzero_si256()), _mm256_set1_epi32(last));
        xl = _mm256_i32gather_ps(left, j, 4);
        xr = Stereo ? _mm256_i32gather_ps(right, j, 4) : xl;
    }
    __m256 a = _mm256_mul_ps(w, xl), b = _mm256_mul_ps(w, xr);
    if constexpr (Maske)
    {
        a = _mm256_and_ps(a, _mm256_castsi256_ps(an));
        b = _mm256_and_ps(b, _mm256_castsi256_ps(an));
    }
    z.sw = _mm256_add_ps(z.sw, w);
    z.sl = _mm256_add_ps(z.sl, a);
    if (Stereo)
        z.sr = _mm256_add_ps(z.sr, b);
    const __m256d acht0 = _mm256_set1_pd(8.0);
    z.d0 = _mm256_sub_pd(z.d0, acht0);
    z.d1 = _mm256_sub_pd(z.d1, acht0);
}

// The kernel's entries and steps by phase: row p holds entry p + 256 k and its step for k = 0..7
// (row 256 ends at entry 2048, which is 0 with a step of 0). A reader at the sample's own speed
// steps through the kernel by whole rows of 256 entries, so each side of its position takes all
// its taps from one row.
struct alignas(32) PhasenReihe
{
    float v[8];
};
std::array<PhasenReihe, 257> phasenReihen(const float* q)
{
    std::array<PhasenReihe, 257> a{};
    for (size_t p = 0; p < a.size(); ++p)
        for (size_t k = 0; k < 8; ++k)
            a[p].v[k] = q[p + 256 * k];
    return a;
}
const std::array<PhasenReihe, 257>& phasenEintraegeTafel()
{
    static const std::array<PhasenReihe, 257> r = phasenReihen(tafel);
    return r;
}
const std::array<PhasenReihe, 257>& phasenStufenTafel()
{
    static const std::array<PhasenReihe, 257> r = phasenReihen(stufen);
    return r;
}
const PhasenReihe* const phasenEintraege = phasenEintraegeTafel().data();
const PhasenReihe* const phasenStufen = phasenStufenTafel().data();

// What every chunk of eight taps of a read at the sample's own speed takes: the rows and
// fractions of the taps at and left of the position and of those right of it, and each lane's
// distance in frames to the left.
struct EigeneSeiten
{
    __m256 tl, dl, tr, dr, fl, fr;
    __m256i pl, pr;
    __m256i abstand; // the floor of the position minus each lane's frame index
};

// Eight taps of a read at the sample's own speed from frame i0 (the t-th tap on), the same
// weights, products and sums as achtTaps: each tap's entry and step come from its side's row by
// its distance, so a chunk takes no loads from the table.
template <bool Maske, bool Stereo>
__attribute__((target("avx2"), always_inline)) inline void achtTapsEigen(AchtSummen& z, EigeneSeiten& e, int i0, int t,
                                                                        int zahl, int last, const float* left,
                                                                        const float* right)
{
    const __m256i acht = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i links = _mm256_cmpgt_epi32(e.abstand, _mm256_set1_epi32(-1));
    // a right tap's whole entries from its row's start: its distance minus one
    const __m256i rechts = _mm256_xor_si256(e.abstand, _mm256_set1_epi32(-1));
    const __m256 lm = _mm256_castsi256_ps(links);
    const __m256 t0 =
        _mm256_blendv_ps(_mm256_permutevar8x32_ps(e.tr, rechts), _mm256_permutevar8x32_ps(e.tl, e.abstand), lm);
    const __m256 dt =
        _mm256_blendv_ps(_mm256_permutevar8x32_ps(e.dr, rechts), _mm256_permutevar8x32_ps(e.dl, e.abstand), lm);
    const __m256 f = _mm256_blendv_ps(e.fr, e.fl, lm);
    __m256i an = _mm256_setzero_si256();
    if constexpr (Maske)
    {
        const __m256i g = _mm256_blendv_epi8(_mm256_add_epi32(_mm256_slli_epi32(rechts, 8), e.pr),
                                             _mm256_add_epi32(_mm256_slli_epi32(e.abstand, 8), e.pl), links);
        an = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(2048), g),
                              _mm256_cmpgt_epi32(_mm256_set1_epi32(zahl), _mm256_add_epi32(_mm256_set1_epi32(t), acht)));
    }
    __m256 w = _mm256_add_ps(t0, _mm256_mul_ps(dt, f));
    if constexpr (Maske)
        w = _mm256_and_ps(w, _mm256_castsi256_ps(an));
    __m256 xl, xr;
    if (i0 >= 0 && i0 + 7 <= last)
    {
        xl = _mm256_loadu_ps(left + i0);
        xr = Stereo ? _mm256_loadu_ps(right + i0) : xl;
    }
    else
    {
        const __m256i j = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(_mm256_set1_epi32(i0), acht), _mm256_setzero_si256()), _mm256_set1_epi32(last));
        xl = _mm256_i32gather_ps(left, j, 4);
        xr = Stereo ? _mm256_i32gather_ps(right, j, 4) : xl;
    }
    __m256 a = _mm256_mul_ps(w, xl), b = _mm256_mul_ps(w, xr);
    if constexpr (Maske)
    {
        a = _mm256_and_ps(a, _mm256_castsi256_ps(an));
        b = _mm256_and_ps(b, _mm256_castsi256_ps(an));
    }
    z.sw = _mm256_add_ps(z.sw, w);
    z.sl = _mm256_add_ps(z.sl, a);
    if (Stereo)
        z.sr = _mm256_add_ps(z.sr, b);
    e.abstand = _mm256_sub_epi32(e.abstand, _mm256_set1_epi32(8));
}

// The sum of eight float lanes in double.
__attribute__((target("avx2"), always_inline)) inline double achtSumme(__m256 v)
{
    const __m256d a = _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
    const __m128d b = _mm_add_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
    return _mm_cvtsd_f64(_mm_add_sd(b, _mm_unpackhi_pd(b, b)));
}

// One read of a reader of sincReaderFor's at the clamped position c, eight taps at a time; the
// sums' lanes are added in double at the end.
template <bool Stereo>
__attribute__((target("avx2"))) void sincAchter(const SincReader& k, double c, const float* left, const float* right,
                                                float& outLeft, float& outRight)
{
    const int last = k.last;
    const int von = (int) std::ceil(c - k.halfWidth);
    const int zahl = (int) std::floor(c + k.halfWidth) - von + 1;
    AchtSummen z;
    z.sw = z.sl = z.sr = _mm256_setzero_ps();
    // At the sample's own speed (no widening) a tap's distance times 256 lies whole rows of 256
    // entries from its side's nearest tap's, and from frame 16 on c minus a tap's frame is exact
    // in double, so these are the entries and fractions the general steps find.
    if (k.scale == 1.0f && k.halfWidth == 8.0 && c >= 16.0)
    {
        const double boden = std::floor(c), bruch = 256.0 * (c - boden), rest = 256.0 - bruch;
        const int pl = (int) bruch, pr = (int) rest;
        EigeneSeiten e;
        e.tl = _mm256_load_ps(phasenEintraege[pl].v);
        e.dl = _mm256_load_ps(phasenStufen[pl].v);
        e.tr = _mm256_load_ps(phasenEintraege[pr].v);
        e.dr = _mm256_load_ps(phasenStufen[pr].v);
        e.fl = _mm256_set1_ps((float) (bruch - pl));
        e.fr = _mm256_set1_ps((float) (rest - pr));
        e.pl = _mm256_set1_epi32(pl);
        e.pr = _mm256_set1_epi32(pr);
        e.abstand = _mm256_sub_epi32(_mm256_set1_epi32((int) boden - von), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        achtTapsEigen<true, Stereo>(z, e, von, 0, zahl, last, left, right);
        int t = 8;
        for (; t + 8 < zahl; t += 8)
            achtTapsEigen<false, Stereo>(z, e, von + t, t, zahl, last, left, right);
        if (t < zahl)
            achtTapsEigen<true, Stereo>(z, e, von + t, t, zahl, last, left, right);
    }
    else
    {
        z.sv = _mm256_set1_pd((double) k.scale * 256.0);
        z.d0 = _mm256_sub_pd(_mm256_set1_pd(c),
                             _mm256_add_pd(_mm256_set1_pd((double) von), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0)));
        z.d1 = _mm256_sub_pd(z.d0, _mm256_set1_pd(4.0));
        achtTaps<true, Stereo>(z, von, 0, zahl, last, left, right);
        int t = 8;
        for (; t + 8 < zahl; t += 8)
            achtTaps<false, Stereo>(z, von + t, t, zahl, last, left, right);
        if (t < zahl)
            achtTaps<true, Stereo>(z, von + t, t, zahl, last, left, right);
    }
    const double summe = achtSumme(z.sw);
    if (summe > 1e-8)
    {
        outLeft = (float) (achtSumme(z.sl) / summe);
        outRight = Stereo ? (float) (achtSumme(z.sr) / summe) : outLeft;
    }
    else
        outLeft = outRight = 0.0f;
}

} // namespace

const bool mitAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

namespace
{
// One read on this machine: eight taps at a time where it has AVX2 and the reader is one of
// sincReaderFor's (its taps then stay on the table's range); a position that is not a number
// or another reader takes the double steps.
void sincEine(const SincReader& k, const float* left, const float* right, double position, float& outLeft,
              float& outRight)
{
    const double c = std::clamp(position, 0.0, (double) k.last);
    const bool passend = c == c && k.halfWidth <= 192.0 && (double) k.scale * k.halfWidth <= 8.0001
                         && k.scale >= 1.0f / 24.5f;
    if (mitAvx2 && passend)
        right != left ? sincAchter<true>(k, c, left, right, outLeft, outRight)
                      : sincAchter<false>(k, c, left, right, outLeft, outRight);
    else if (mitAvx2)
        sincReadAvx2(k, left, right, position, outLeft, outRight);
    else
        sincReadVektoren(k, left, right, position, outLeft, outRight);
}
} // namespace

void sincRead(const SincReader& k, const float* left, const float* right, double position, float& outLeft,
              float& outRight)
{
    sincEine(k, left, right, position, outLeft, outRight);
}

void sincReadLanes(const SincLesung* reads, int n, const float* left, const float* right, float* outLeft,
                   float* outRight)
{
    for (int i = 0; i < n; ++i)
        sincEine(*reads[i].reader, left, right, reads[i].position, outLeft[i], outRight[i]);
}

float ringRead(const float* ring, uint32_t write, int filled, float delay)
{
    const int c = (int) delay;
    const float t = delay - (float) c;
    const uint32_t maske = ringSize - 1;
    const uint32_t base = (write - (uint32_t) c) & maske;
    auto tap = [&](int abstand, uint32_t index) { return abstand >= 1 && abstand <= filled ? ring[index & maske] : 0.0f; };
    const float ym1 = tap(c - 1, base + 1);
    const float y0 = tap(c, base);
    const float y1 = tap(c + 1, base - 1);
    const float y2 = tap(c + 2, base - 2);
    const float A = (y2 - ym1) / 6.0f + (y0 - y1) * 0.5f;
    const float B = (y1 + ym1) * 0.5f - y0;
    const float C = y1 - ym1 / 3.0f - y0 * 0.5f - y2 / 6.0f;
    return ((A * t + B) * t + C) * t + y0;
}

void Svf::setup(float cutoffHz, float resonance, double outputRate)
{
    gTarget = std::tan((float) M_PI * std::clamp((float) (std::min(cutoffHz, 21000.0f) / outputRate), 0.0001f, 0.44f));
    smoothing = (float) std::min(1600.0 / outputRate, 1.0);
    k = 2.0f - 1.85f * std::clamp(resonance, 0.0f, 1.0f);
}

} // namespace wuln
