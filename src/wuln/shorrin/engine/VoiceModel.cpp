// The physical model of up to eight voices side by side, one voice per lane: the waveguide
// (string, bowed string, tube) and the modal bank. Every lane takes its voice's own steps in
// their order, so each voice gives the samples it gives alone.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "EngineLayout.h"
#include "Voice.h"

namespace wuln
{
namespace
{
constexpr int B = 8;
constexpr uint32_t streamString = 182551u, streamBow = 597571u, streamModal = 334393u;
constexpr int32_t ringMaske = ringSize - 1;

// The rings of eight voices, each lane's read from one base: its ring's offset from it in floats,
// its write position and how much of it is written.
struct Ringe
{
    const float* basis = nullptr;
    Mask8 abstand = {}, schreib = {}, gefuellt = {};
};

// ringRead's tap: 0 where the distance lies outside what is written.
__attribute__((target("avx2"), always_inline)) inline Lanes8 tapAvx2(const Ringe& r, const Mask8& abstand,
                                                                     const Mask8& index)
{
    const Mask8 gilt = (abstand >= 1) & (abstand <= r.gefuellt);
    const Mask8 wo = r.abstand + (index & ringMaske);
    return (Lanes8) _mm256_mask_i32gather_ps(_mm256_setzero_ps(), r.basis, (__m256i) wo, (__m256) gilt, 4);
}

// A delay's whole and fractional parts, as ringRead takes them.
struct Verzoegerung
{
    Lanes8 d, t;
    Mask8 c;
};

// A tap as tapAvx2 gives it from a value loaded at its place: 0 where the distance lies outside
// what is written, and in the lanes outside gelesen.
__attribute__((target("avx2"), always_inline)) inline Lanes8 tapGeladen(const Ringe& r, const Mask8& abstand,
                                                                        __m256 wert, const Mask8& gelesen)
{
    const Mask8 gilt = (abstand >= 1) & (abstand <= r.gefuellt) & gelesen;
    return (Lanes8) _mm256_and_ps(wert, (__m256) gilt);
}

// ringRead for eight lanes, each at its own delay: the taps gathered, the steps ringRead's.
// A lane's four taps are neighbours in its ring unless they cross its end: when no lane's do,
// each lane's four are one load and the taps a transpose of them (the same values as four
// gathers, in fewer loads). Only the lanes in genutzt are read as ringRead reads them: a lane
// outside it, or none of whose taps is written, loads its ring's first four and never counts as
// crossing. An idle slot's lane keeps its delay and write position, often at the end (a slot
// never used holds delay 0 beside its first write), and would otherwise send every read of its
// half to the gathers.
__attribute__((target("avx2"))) void lesenAvx2(const Ringe& r, const Verzoegerung* d, int m, const Mask8& genutzt,
                                               Lanes8* aus)
{
    for (int q = 0; q < m; ++q)
    {
        const Mask8 c = d[q].c;
        const Lanes8 t = d[q].t;
        const Mask8 basis = (r.schreib - c) & ringMaske;
        Lanes8 ym1, y0, y1, y2;
        // Some tap c - 1 ... c + 2 lies within 1 ... gefuellt.
        const Mask8 geschrieben = (c >= -1) & (c <= r.gefuellt + 1) & (r.gefuellt >= 1) & genutzt;
        const Mask8 quer = ((basis < 2) | (basis > ringMaske - 1)) & geschrieben;
        if (_mm256_testz_si256((__m256i) quer, (__m256i) quer))
        {
            alignas(32) int32_t wo[B];
            const Mask8 start = r.abstand + ((basis - 2) & geschrieben);
            std::memcpy(wo, &start, sizeof wo);
            __m256 z[4];
            for (int j = 0; j < 4; ++j)
                z[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(r.basis + wo[j])),
                                            _mm_loadu_ps(r.basis + wo[j + 4]), 1);
            // z[j]: the taps c + 2, c + 1, c, c - 1 of lanes j and j + 4
            const __m256 u0 = _mm256_unpacklo_ps(z[0], z[1]), u1 = _mm256_unpackhi_ps(z[0], z[1]),
                         u2 = _mm256_unpacklo_ps(z[2], z[3]), u3 = _mm256_unpackhi_ps(z[2], z[3]);
            y2 = tapGeladen(r, c + 2, _mm256_shuffle_ps(u0, u2, 0x44), geschrieben);
            y1 = tapGeladen(r, c + 1, _mm256_shuffle_ps(u0, u2, 0xEE), geschrieben);
            y0 = tapGeladen(r, c, _mm256_shuffle_ps(u1, u3, 0x44), geschrieben);
            ym1 = tapGeladen(r, c - 1, _mm256_shuffle_ps(u1, u3, 0xEE), geschrieben);
        }
        else
        {
            ym1 = tapAvx2(r, c - 1, basis + 1);
            y0 = tapAvx2(r, c, basis);
            y1 = tapAvx2(r, c + 1, basis - 1);
            y2 = tapAvx2(r, c + 2, basis - 2);
        }
        const Lanes8 A = (y2 - ym1) / 6.0f + (y0 - y1) * 0.5f;
        const Lanes8 Bk = (y1 + ym1) * 0.5f - y0;
        const Lanes8 C = y1 - ym1 / 3.0f - y0 * 0.5f - y2 / 6.0f;
        aus[q] = ((A * t + Bk) * t + C) * t + y0;
    }
}

// The lanes outside genutzt read anything finite (their results are left).
void lesen(const Ringe& r, bool gesammelt, const Verzoegerung* d, int m, const Mask8& genutzt, Lanes8* aus)
{
    if (gesammelt)
    {
        lesenAvx2(r, d, m, genutzt, aus);
        return;
    }
    for (int q = 0; q < m; ++q)
        for (int j = 0; j < B; ++j)
            aus[q][j] = ringRead(r.basis + r.abstand[j], (uint32_t) r.schreib[j], r.gefuellt[j], d[q].d[j]);
}

VYX_INLINE Lanes8 maxLanes(const Lanes8& a, float b)
{
    return a < b ? b : a;
}

// The waveguide's k sub-samples of the lanes in m, its steps in their order; the lanes marked
// in an (their voices in stimme) keep what they did, the others keep their state.
VYX_INLINE void wellenleiter(ModelLanes& m, Voice* const* stimme, const Mask8& an, int k, float pk, int alg,
                             bool gesammelt, Lanes8* out)
{
    Ringe ringe;
    ringe.basis = m.ringBase;
    ringe.abstand = m.ringOffset;
    ringe.schreib = m.writeIndex;
    ringe.gefuellt = m.written;
    const Lanes8 Ld = m.delayLength, pick = m.pick, strike = m.strike, loopFilter = m.loopFilter, loopGain = m.loopGain;
    Lanes8 loopState = m.loopState, exciteNoise = m.exciteNoise;
    // The taps' delays hold for the whole sample: the loop's, the pick-up's, the output's and
    // the tube's (alg 5).
    const Lanes8 L1 = maxLanes(Ld - 1.0f, 0.0f);
    Verzoegerung d[4];
    d[0].d = Ld;
    d[1].d = (0.82f * pick + 0.06f) * L1 + 1.0f;
    d[2].d = 0.2896f * L1 + 1.0f;
    d[3].d = maxLanes((0.7f * pick + 0.15f) * Ld, 1.0f);
    for (Verzoegerung& z : d)
    {
        z.c = __builtin_convertvector(z.d, Mask8);
        z.t = z.d - __builtin_convertvector(z.c, Lanes8);
    }
    // Whether any lane excites in this sample (what is written only grows).
    const Mask8 reizt0 = (__builtin_convertvector(ringe.gefuellt, Lanes8) < Ld) & an;
    bool reizend = false;
    for (int j = 0; j < B; ++j)
        reizend |= reizt0[j] != 0;
    for (int i = 0; i < k; ++i)
    {
        Lanes8 r[4];
        lesen(ringe, gesammelt, d, alg == 5 ? 4 : 3, an, r);
        const Lanes8 yl = r[0];
        loopState = yl + (loopState - yl) * loopFilter;
        Lanes8 e = {};
        // The excitation runs while a string's first pass is written: each lane on its own.
        const Mask8 reizt = (__builtin_convertvector(ringe.gefuellt, Lanes8) < Ld) & an;
        for (int j = 0; j < B && reizend; ++j)
            if (reizt[j])
            {
                const float c = std::pow(0.58f * pick[j] + 0.35f, pk);
                const float nz = noise1D(stimme[j]->seed, (double) pk * ringe.gefuellt[j], streamString);
                exciteNoise[j] = nz + (exciteNoise[j] - nz) * c;
                e[j] = std::sin(((float) ringe.gefuellt[j] + 0.5f) * (float) M_PI / Ld[j]) * (0.65f * strike[j] + 0.65f)
                       * exciteNoise[j];
            }
        if (alg == 4)
            for (int j = 0; j < B; ++j)
                if (an[j] && stimme[j]->keyHeld)
                {
                    const float s = 0.6f * strike[j] + 0.18f - yl[j];
                    e[j] += (0.0085f * noise1D(stimme[j]->seed, (double) pk * ringe.gefuellt[j], streamBow)
                             + 0.13f * s * std::exp(-5.0f * s * s))
                            * pk;
                }
        if (alg == 5)
        {
            const Lanes8 q = r[3];
            const Lanes8 betrag = (Lanes8) ((Mask8) q & INT32_MAX);
            loopState = 0.2f * q / (0.4f * betrag + 1.0f) + 0.8f * loopState;
        }
        const Lanes8 h = r[1], o = r[2];
        const Lanes8 x = loopState * loopGain + e;
        const Lanes8 neu = x < -2.5f ? -2.5f : (2.5f < x ? 2.5f : x);
        for (int j = 0; j < B; ++j)
            if (an[j])
                stimme[j]->ring[ringe.schreib[j]] = neu[j];
        ringe.gefuellt += 1;
        ringe.schreib = (ringe.schreib + 1) & ringMaske;
        out[i] = 1.1f * ((h - o) * 0.48f + yl + 0.32f * e);
    }
    m.loopState = an ? loopState : m.loopState;
    m.exciteNoise = an ? exciteNoise : m.exciteNoise;
    m.written = an ? ringe.gefuellt : m.written;
    m.writeIndex = an ? ringe.schreib : m.writeIndex;
}

// The modal bank's exciter sample of a voice.
float anregung(const Voice& w, const float* p)
{
    const double sr = w.outputRate;
    const double t = w.age;
    switch ((int) p[L::modelExciter])
    {
        case 0: return w.samplesRendered == 0 ? 1.0f : 0.0f;
        case 1:
            return t < 0.01 ? noise1D(w.seed, 48000.0 * t, streamModal) * (float) std::exp(-460.0 * t) * 0.35f * (float) (48000.0 / sr)
                            : 0.0f;
        default:
            return t < 0.037 ? (float) (std::sin(2.0 * M_PI * 180.0 * t) * std::exp(-95.0 * t) * 0.09 * 48000.0 / sr) : 0.0f;
    }
}

// The modal bank of the lanes in m, its eight resonators in order for each lane's sum.
VYX_INLINE Lanes8 modalbank(ModelLanes& m, const Lanes8& x, const Mask8& an)
{
    Lanes8 summe = {};
    for (int i = 0; i < 8; ++i)
    {
        const Lanes8 y = m.a1[i] * m.y1[i] + m.a2[i] * m.y2[i] + m.b[i] * x;
        m.y2[i] = an ? m.y1[i] : m.y2[i];
        m.y1[i] = an ? y : m.y1[i];
        summe += y;
    }
    return 0.48f * summe;
}

// A voice's model values (what its parameters set) as lane j of m.
void werteInLane(const Voice& w, ModelLanes& m, int j)
{
    m.delayLength[j] = w.delayLength;
    m.loopFilter[j] = w.loopFilter;
    m.loopGain[j] = w.loopGain;
    m.pick[j] = w.pick;
    m.strike[j] = w.strike;
    for (int i = 0; i < 8; ++i)
    {
        m.a1[i][j] = w.a1[i];
        m.a2[i][j] = w.a2[i];
        m.b[i][j] = w.b[i];
    }
}

// A voice's model state and values as lane j of m, and its state back.
void inLane(const Voice& w, ModelLanes& m, int j)
{
    werteInLane(w, m, j);
    m.loopState[j] = w.loopState;
    m.exciteNoise[j] = w.exciteNoise;
    m.written[j] = w.written;
    m.writeIndex[j] = w.writeIndex;
    for (int i = 0; i < 8; ++i)
    {
        m.y1[i][j] = w.y1[i];
        m.y2[i][j] = w.y2[i];
    }
}
void ausLane(Voice& w, const ModelLanes& m, int j)
{
    w.loopState = m.loopState[j];
    w.exciteNoise = m.exciteNoise[j];
    w.written = m.written[j];
    w.writeIndex = m.writeIndex[j];
    for (int i = 0; i < 8; ++i)
    {
        w.y1[i] = m.y1[i][j];
        w.y2[i] = m.y2[i][j];
    }
}
} // namespace

void ringReadLanes(const float* base, const int32_t* offset, const int32_t* write, const int32_t* filled,
                   const float* delay, float* out, const int32_t* used)
{
    Mask8 genutzt = Mask8{} - 1;
    if (used != nullptr)
        std::memcpy(&genutzt, used, sizeof genutzt);
    Ringe r;
    r.basis = base;
    std::memcpy(&r.abstand, offset, sizeof r.abstand);
    std::memcpy(&r.schreib, write, sizeof r.schreib);
    std::memcpy(&r.gefuellt, filled, sizeof r.gefuellt);
    Verzoegerung d;
    std::memcpy(&d.d, delay, sizeof d.d);
    d.c = __builtin_convertvector(d.d, Mask8);
    d.t = d.d - __builtin_convertvector(d.c, Lanes8);
    Lanes8 y;
    lesen(r, mitAvx2, &d, 1, genutzt, &y);
    std::memcpy(out, &y, sizeof y);
}

void Voice::modelValuesToLanes()
{
    if (laneModels != nullptr)
        werteInLane(*this, laneModels->half[slot >> 3], slot & 7);
}

void Voice::modelStateToLanes()
{
    if (laneModels != nullptr)
        inLane(*this, laneModels->half[slot >> 3], slot & 7);
}

// Built for several instruction sets: the lane steps run as vector steps where the machine has
// them. With the layer's lanes each half of the slots holding some of these voices runs as one,
// from the state its lanes keep; without, the voices' own state moves into lanes and back.
VYX_KLONE void Voice::modelLanes(Voice* const* v, int n, const float* p, float* y)
{
    const double sr = v[0]->outputRate;
    const int alg = v[0]->modelAlgorithm;
    const bool saite = alg >= 3;
    const int k = sr < 30000 ? 4 : sr < 60000 ? 2 : 1;
    const float pk = (float) (48000.0 / (k * sr));
    const bool ausrichten = sr >= 80000 && sr < 120000;
    LayerModels* lm = v[0]->laneModels;
    LayerDecimators* dz = v[0]->laneDecimators;
    if (lm == nullptr || dz == nullptr)
    {
        ModelLanes m;
        Voice* stimme[B];
        Mask8 an = {};
        m.ringBase = v[0]->ring;
        bool gesammelt = mitAvx2;
        Lanes8 x = {};
        for (int j = 0; j < B; ++j)
        {
            stimme[j] = v[j < n ? j : 0];
            inLane(*stimme[j], m, j);
            // The gathers take each ring's offset from lane 0's as a 32-bit index.
            const ptrdiff_t abstand = stimme[j]->ring - m.ringBase;
            gesammelt = gesammelt && abstand >= -(ptrdiff_t) (INT32_MAX / 8) && abstand <= (ptrdiff_t) (INT32_MAX / 8);
            m.ringOffset[j] = (int32_t) abstand;
            an[j] = j < n ? -1 : 0;
            if (!saite && j < n)
                x[j] = anregung(*stimme[j], p);
        }
        Lanes8 out[4];
        if (saite)
            wellenleiter(m, stimme, an, k, pk, alg, gesammelt, out);
        else
            out[0] = modalbank(m, x, an);
        for (int j = 0; j < n; ++j)
        {
            Voice& w = *v[j];
            ausLane(w, m, j);
            if (!saite)
                y[j] = out[0][j];
            else if (k == 4)
            {
                const float a = w.decShortA[0].process(out[0][j], out[1][j]);
                const float b2 = w.decShortA[0].process(out[2][j], out[3][j]);
                y[j] = w.decLong[0].process(a, b2);
            }
            else if (k == 2)
                y[j] = w.decLong[0].process(out[0][j], out[1][j]);
            else
                y[j] = ausrichten ? w.alignDelay(0, out[0][j], 27) : out[0][j];
        }
        return;
    }
    // One pass sorts the voices into their halves' lanes, with the modal bank's exciter samples:
    // past its first moments the exciter gives 0, which the test here finds without a call.
    Voice* stimme[2][B] = {};
    Mask8 an[2] = {};
    Lanes8 x[2] = {};
    int haelften = 0;
    const int erreger = (int) p[L::modelExciter];
    const double dauer = erreger == 1 ? 0.01 : 0.037;
    for (int j = 0; j < n; ++j)
    {
        Voice* w = v[j];
        const int hf = w->slot >> 3, l = w->slot & 7;
        stimme[hf][l] = w;
        an[hf][l] = -1;
        haelften |= 1 << hf;
        if (!saite && (erreger == 0 ? w->samplesRendered == 0 : w->age < dauer))
            x[hf][l] = anregung(*w, p);
    }
    Lanes8 e[2];
    for (int hf = 0; hf < 2; ++hf)
    {
        if (!(haelften & (1 << hf)))
            continue;
        ModelLanes& m = lm->half[hf];
        if (saite)
        {
            // The string's decimation runs on its slot's mono chain, as the feedback pair's does.
            Lanes8 out[4];
            wellenleiter(m, stimme[hf], an[hf], k, pk, alg, mitAvx2, out);
            LayerDecimators::Recoil& rc = dz->recoil[hf];
            const uint32_t t = dz->clock;
            if (k == 4)
            {
                Lanes8 a, b2;
                rc.b.process(2 * t, out[0], out[1], an[hf], a);
                rc.b.process(2 * t + 1, out[2], out[3], an[hf], b2);
                rc.lang.process(t, a, b2, an[hf], e[hf]);
            }
            else if (k == 2)
                rc.lang.process(t, out[0], out[1], an[hf], e[hf]);
            else
                e[hf] = out[0];
        }
        else
            e[hf] = modalbank(m, x[hf], an[hf]);
    }
    for (int j = 0; j < n; ++j)
    {
        const float w = e[v[j]->slot >> 3][v[j]->slot & 7];
        y[j] = saite && ausrichten ? v[j]->alignDelay(0, w, 27) : w;
    }
}

} // namespace wuln
