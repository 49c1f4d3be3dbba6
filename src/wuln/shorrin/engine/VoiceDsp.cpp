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

namespace
{
// How the reads take a reader: the eight-tap reads take one of sincReaderFor's (its taps then stay
// on the table's range, and a read has at least 16), at the sample's own speed or widened; any
// other takes the double steps.
enum LeserArt : uint8_t
{
    offen = 0,
    eigeneArt = 1,
    breiteArt = 2,
    fremdeArt = 3
};
uint8_t leserArt(const SincReader& k)
{
    if (!(k.halfWidth >= 8.0 && k.halfWidth <= 192.0 && (double) k.scale * k.halfWidth <= 8.0001
          && k.scale >= 1.0f / 24.5f))
        return fremdeArt;
    return k.scale == 1.0f && k.halfWidth == 8.0 ? eigeneArt : breiteArt;
}
VYX_INLINE uint8_t artVon(const SincReader& k)
{
    return k.art != offen ? k.art : leserArt(k);
}

} // namespace

SincReader sincReaderFor(double speed, int last)
{
    const double w = std::clamp(std::fabs(speed) / 0.96, 1.0, 24.0);
    SincReader k;
    k.last = last;
    k.halfWidth = 8.0 * w;
    k.scale = (float) (1.0 / w);
    k.art = leserArt(k);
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

// Each of the kernel's entries with its step beside it, so one load of 64 bits fetches both. The
// step is kept as a step per unit of the eight-tap reads' fixed point (2^-20 of an entry): a power
// of two apart, its product with the fraction's units is the product of the step and the
// fraction, to the bit, one multiplication sooner.
const std::array<float, 2 * 2049>& sincPaare()
{
    static const std::array<float, 2 * 2049> p = []
    {
        std::array<float, 2 * 2049> a{};
        for (size_t i = 0; i < 2049; ++i)
        {
            a[2 * i] = tafel[i];
            a[2 * i + 1] = std::ldexp(stufen[i], -20);
        }
        return a;
    }();
    return p;
}
const double* const paare = reinterpret_cast<const double*>(sincPaare().data());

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

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2
{
#include "SincAchter.inc"
} // namespace avx2
#pragma GCC pop_options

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
    const uint8_t art = artVon(k);
    if (mitAvx2 && art != fremdeArt && c == c)
        right != left ? avx2::sincAchter<true>(k, art == eigeneArt, c, left, right, outLeft, outRight)
                      : avx2::sincAchter<false>(k, art == eigeneArt, c, left, right, outLeft, outRight);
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
    if (mitAvx2)
        right != left ? avx2::sincAchterLesungen<true>(reads, n, left, right, outLeft, outRight)
                      : avx2::sincAchterLesungen<false>(reads, n, left, right, outLeft, outRight);
    else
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
    gTarget = std::tan(setupBesideTangent(cutoffHz, resonance, outputRate));
}

float Svf::setupBesideTangent(float cutoffHz, float resonance, double outputRate)
{
    smoothing = (float) std::min(1600.0 / outputRate, 1.0);
    k = 2.0f - 1.85f * std::clamp(resonance, 0.0f, 1.0f);
    return (float) M_PI * std::clamp((float) (std::min(cutoffHz, 21000.0f) / outputRate), 0.0001f, 0.44f);
}

} // namespace wuln
