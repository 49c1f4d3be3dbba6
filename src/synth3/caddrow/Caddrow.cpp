#include "CaddrowInstrument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include "modul/DenormalSperre.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"
#include "synth3/gemeinsam/Blep.h"

namespace caddrow
{
namespace
{
constexpr double pi = std::numbers::pi;

template <class T>
VYX_INLINE T weich(T u)
{
    return u * (u * u + 27.0) / (9.0 * u * u + 27.0);
}

const float* dezimierTabelle()
{
    // Shared by all instances; the static's initialisation is thread-safe.
    static const auto kern = [] {
        std::vector<float> h(vyxquib::dezimierTaps);
        vyxquib::dezimierKernBerechnen(h.data());
        return h;
    }();
    return kern.data();
}

// The band-limited saw of every lane at phases p with increments d, the step's residual
// taken where a lane is within two samples of its wrap, lane by lane as blepSaege does it.
template <class V>
VYX_INLINE V saegeLanen(V p, V d, V oben, V unten)
{
    const auto hoch = p > oben, tief = p < unten;
    const V rest = vyxquib::blepRestLanen<V>((hoch ? p - 1.0 : -p) / d);
    const V b = hoch ? 2.0 * rest : (tief ? -2.0 * rest : V{});
    return 2.0 * p - 1.0 - b;
}
} // namespace

uint64_t mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

CaddrowInstrument::CaddrowInstrument()
{
    for (int i = 0; i < paramZahl; ++i) werte[i] = parameter[i].standard;
    maskeVorgabe();
    maskenZaehler.store(2, std::memory_order_relaxed);
}

const vyxquib::ParamInfo* CaddrowInstrument::paramInfo(int i) { return &parameter[std::clamp(i, 0, paramZahl - 1)]; }

void CaddrowInstrument::setzeParam(int i, float w)
{
    if (i < 0 || i >= paramZahl) return;
    if (std::isnan(w)) w = parameter[i].standard;
    werte[i] = std::clamp(w, parameter[i].min, parameter[i].max);
}

bool CaddrowInstrument::leseParam(int i, float* aus)
{
    if (i < 0 || i >= paramZahl || !aus) return false;
    *aus = werte[i];
    return true;
}

int CaddrowInstrument::ganz(int p) const { return (int) std::lround(werte[p]); }

void CaddrowInstrument::vorbereiten(int)
{
    dezimierKern = dezimierTabelle();
    if (delayL.empty())
    {
        chorusL.assign(2048, 0.0f);
        chorusR.assign(2048, 0.0f);
        delayL.assign(105600, 0.0f);
        delayR.assign(105600, 0.0f);
        static const int T[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int A[4] = {556, 441, 341, 225};
        for (int s = 0; s < 2; ++s)
        {
            for (int k = 0; k < 8; ++k) kaemme[s * 8 + k].linie.assign((size_t) std::lround((T[k] + 23 * s) * 48000.0 / 44100.0), 0.0f);
            for (int k = 0; k < 4; ++k) allpaesse[s * 4 + k].linie.assign((size_t) std::lround((A[k] + 23 * s) * 48000.0 / 44100.0), 0.0f);
        }
        chorusPos = delayPos = 0;
    }
    allesAus();
    ersterBlock = true;
}

void CaddrowInstrument::allesAus()
{
    for (auto& v : stimmen)
    {
        v.aktiv = v.gate = false;
        v.ampHuelle = 0.0f;
        v.ende = -1.0;
    }
    gehaltenZahl = 0;
    geplantZahl = 0;
    glideSpeicher = -1.0;
    warLaeuft = synchron = false;
    schrittJetzt.store(-1, std::memory_order_release);
    effekteLeeren();
}

void CaddrowInstrument::blockGlaettung(int n)
{
    const double c = ersterBlock ? 1.0 : 1.0 - std::exp(-n / 720.0);
    const double c2 = ersterBlock ? 1.0 : 1.0 - std::exp(-n / 960.0);
    double ziel = werte[pCutoff];
    if (werte[pRise] > 0.0f) ziel = std::min(ziel * std::pow(2.0, werte[pRise] * 0.035), 18000.0);
    cutoffG += (ziel - cutoffG) * c;
    resoG += (werte[pReso] / 100.0 - resoG) * c;
    driveG += (werte[pDrive] / 100.0 - driveG) * c;
    detuneG += (werte[pDetune] / 100.0 - detuneG) * c;
    widthG += (werte[pWidth] / 100.0 - widthG) * c;
    subG += (werte[pSub] / 100.0 - subG) * c;
    noiseG += (werte[pNoise] / 100.0 - noiseG) * c;
    levelG += (std::pow(10.0, werte[pLevel] / 20.0) - levelG) * c;
    fxG += ((an(pLFx) ? 1.0 : 0.0) - fxG) * c2;
    ersterBlock = false;
}

int CaddrowInstrument::stimmeStarten(double freq, float anschlag, double endePpq, float ebenenPegel, float huellenFaktor,
                                     double bendCent, float cutoffFaktor)
{
    if (bendCent != 0.0) freq *= std::pow(2.0, bendCent / 1200.0);
    int wahl = -1;
    for (int i = 0; i < stimmenZahl && wahl < 0; ++i)
        if (!stimmen[i].aktiv) wahl = i;
    const bool frei = wahl >= 0;
    if (!frei)
    {
        float beste = 1e30f;
        for (int i = 0; i < stimmenZahl; ++i)
        {
            const float punkte = stimmen[i].ampHuelle + (stimmen[i].stufe == 2 ? 0.0f : 10.0f);
            if (punkte < beste) { beste = punkte; wahl = i; }
        }
    }
    auto& v = stimmen[wahl];
    if (frei)
    {
        // A stolen voice keeps its filter and ring history, so it goes on without a click.
        std::fill(&v.ladder[0][0], &v.ladder[0][0] + 8, 0.0f);
        std::fill(&v.svf[0][0], &v.svf[0][0] + 4, 0.0f);
        std::fill(&v.verlauf[0][0], &v.verlauf[0][0] + 128, 0.0f);
        v.ampHuelle = v.ampGeglaettet = 0.0f;
    }
    v.cutoffFaktor = cutoffFaktor;
    v.ebenenPegel = ebenenPegel;
    v.frequenz = freq;
    v.anschlag = anschlag;
    v.huellenFaktor = huellenFaktor;
    v.ende = endePpq;
    v.stufe = 0;
    v.schnellesEnde = false;
    v.aktiv = v.gate = true;
    v.filterHuelle = 0.0f;
    v.filterStufe = 0;
    v.glideKoeffizient = 0.0f;
    v.steuerZaehler = 0;
    v.unison = std::clamp(ganz(pUnison), 1, maxUnison);
    for (int j = 1; j <= maxUnison; ++j)
    {
        zufall = (uint32_t) mix((uint64_t) zufall * 0x9E3779B1ull + (uint64_t) j);
        v.phase1[j - 1] = (zufall >> 8) / 16777216.0;
        zufall = (uint32_t) mix((uint64_t) zufall + 77u);
        v.phase2[j - 1] = (zufall >> 8) / 16777216.0;
    }
    v.subPhase = 0.0;
    // The voice's noise generator starts from the start phases' state, which it leaves alone.
    v.rauschen = (uint32_t) mix((uint64_t) zufall + 0x52617573ull);
    for (int j = 0; j < maxUnison; ++j)
    {
        const double pos = v.unison < 2 ? 0.0 : 2.0 * j / (v.unison - 1) - 1.0;
        const double winkel = (1.0 + widthG * pos) * pi / 4.0;
        v.panLinks[j] = j < v.unison ? (float) (1.41421356 * std::cos(winkel)) : 0.0f;
        v.panRechts[j] = j < v.unison ? (float) (1.41421356 * std::sin(winkel)) : 0.0f;
    }
    ++startZaehler;
    letzteFrequenz = freq;
    return wahl;
}

double CaddrowInstrument::lfoPhaseBei(int64_t t) const
{
    const double x = lfoBasis + (double) (t - lfoAb) * lfoRate / 48000.0;
    return x - std::floor(x);
}

void CaddrowInstrument::stimmeSteuern(CaddrowStimme& v, int versatz)
{
    if (v.glideKoeffizient > 0.0f)
    {
        v.frequenz += (v.glideZiel - v.frequenz) * v.glideKoeffizient;
        if (std::fabs(v.glideZiel - v.frequenz) < v.glideZiel * 0.001)
        {
            v.frequenz = v.glideZiel;
            v.glideKoeffizient = 0.0f;
        }
    }
    // What stands still between updates (the LFO for updates at one sample, the key tracking
    // while the pitch holds, the decay step, the detune and interval factors) is computed
    // once. Without depth the LFO's value is not needed: it enters times 0.
    if (werte[pLfoAmt] != 0.0f)
    {
        const double phase = lfoPhaseBei(uhr + versatz);
        if (phase != steuerCache.lfoPhase)
        {
            steuerCache.lfoPhase = phase;
            steuerCache.lfoSinus = std::sin(2.0 * pi * phase);
        }
    }
    if (v.frequenz != v.keyFrequenz || werte[pKeytrack] != v.keyTrack)
    {
        v.keyFrequenz = v.frequenz;
        v.keyTrack = werte[pKeytrack];
        v.keyFaktor = std::pow(std::max(v.frequenz / 261.6256, 0.02), werte[pKeytrack] / 100.0);
    }
    // The cut-off's 2^x and tangent are left to the caller (eckWerte), which takes those of
    // many updates side by side.
    auto& eck = v.eck;
    eck.hoch = werte[pFAmt] / 100.0 * v.huellenFaktor * v.filterHuelle * 5.0 +
               steuerCache.lfoSinus * werte[pLfoAmt] / 100.0 * 1.5;
    eck.key = v.keyFaktor;
    eck.faktor = v.cutoffFaktor;
    v.treibFaktor = (float) (1.0 + 6.0 * driveG);
    if (werte[pFType] != steuerCache.typWert)
    {
        steuerCache.typWert = werte[pFType];
        steuerCache.typ = ganz(pFType);
    }
    if (steuerCache.typ == 0)
    {
        v.lK = (float) (3.9 * resoG);
        v.ausFaktor = 1.0f + 0.3f * v.lK;
    }
    else v.sK = (float) (2.0 - 1.96 * resoG);
    if (v.filterStufe == 0)
    {
        v.filterHuelle += 16.0f / (std::max(werte[pFAtk], 1.0f) * 48.0f);
        if (v.filterHuelle >= 1.0f)
        {
            v.filterHuelle = 1.0f;
            v.filterStufe = 1;
        }
    }
    else
    {
        if (werte[pFDec] != steuerCache.fDec)
        {
            steuerCache.fDec = werte[pFDec];
            steuerCache.fAbkling = (float) std::exp(-16.0 / (std::max(werte[pFDec], 5.0f) * 48.0));
        }
        v.filterHuelle *= steuerCache.fAbkling;
    }
    if (werte[pO2Semi] != steuerCache.semiWert)
    {
        steuerCache.semiWert = werte[pO2Semi];
        steuerCache.ratio2 = std::pow(2.0, ganz(pO2Semi) / 12.0);
    }
    const double ratio2 = steuerCache.ratio2;
    bool neu = v.frequenz != v.inkrementFrequenz || ratio2 != v.inkrementVerhaeltnis;
    if (detuneG != v.detuneFuer || v.unison != v.unisonFuer)
    {
        neu = true;
        v.detuneFuer = detuneG;
        v.unisonFuer = v.unison;
        for (int j = 0; j < v.unison; ++j)
        {
            const double spread = v.unison < 2 ? 0.0 : 2.0 * j / (v.unison - 1) - 1.0;
            v.verstimmung[j] = std::pow(2.0, spread * detuneG * 60.0 / 1200.0);
        }
    }
    if (!neu) return;
    v.inkrementFrequenz = v.frequenz;
    v.inkrementVerhaeltnis = ratio2;
    v.inkrementNeu = true;
    for (int j = 0; j < v.unison; ++j)
    {
        v.inkrement1[j] = std::min(v.verstimmung[j] * v.frequenz / 96000.0, 0.24);
        v.inkrement2[j] = std::min(v.inkrement1[j] * ratio2, 0.45);
    }
    v.subInkrement = v.frequenz * 0.5 / 96000.0;
}

double CaddrowInstrument::eckTangensGenau(const CaddrowStimme::Eck& e) const
{
    double fc = cutoffG * std::pow(2.0, e.hoch) * e.key;
    if (e.faktor != 1.0f) fc *= e.faktor;
    fc = std::clamp(fc, 25.0, 18000.0);
    return std::tan(pi * fc / 96000.0);
}

void CaddrowInstrument::eckWerte(const CaddrowStimme::Eck& e, double t, float lK, float& lA, float& lV, float& sA1, float& sA2,
                                 float& sA3) const
{
    // The filter keeps its values in float. The kit's 2^x and tangent, a few units in the
    // last place of double away from the library's, give the same floats unless a value
    // lies within a relative 1e-12 of a float's rounding boundary; only then do the
    // library's pow and tan decide.
    auto sicher = [](double x) { return (float) (x * (1.0 - 1e-12)) == (float) (x * (1.0 + 1e-12)); };
    if (steuerCache.typ == 0)
    {
        if (!sicher(t / (t + 1.0))) t = eckTangensGenau(e);
        lA = (float) (t / (t + 1.0));
        lV = 1.0f / (1.0f + lK * lA * lA * lA * lA);
    }
    else
    {
        const double k = 2.0 - 1.96 * resoG;
        auto werteFuer = [&](double t, double* a) {
            a[0] = 1.0 / ((t + k) * t + 1.0);
            a[1] = a[0] * t;
            a[2] = a[0] * t * t;
        };
        double a[3];
        werteFuer(t, a);
        if (!sicher(a[0]) || !sicher(a[1]) || !sicher(a[2])) werteFuer(eckTangensGenau(e), a);
        sA1 = (float) a[0];
        sA2 = (float) a[1];
        sA3 = (float) a[2];
    }
}

namespace
{
// The amplitude envelope of one voice: one step per output sample. False when the voice
// falls silent at this sample (it then renders nothing from here on).
struct HuellenTakt
{
    double S;
    float angriff, abkling, ausklang;
};

HuellenTakt huellenTakt(const float* werte, bool schnellesEnde)
{
    HuellenTakt t;
    t.S = werte[pSus] / 100.0;
    t.angriff = 1.0f / (std::max(werte[pAtk], 1.0f) * 48.0f);
    t.abkling = (float) std::exp(-4.6 / (std::max(werte[pDec], 5.0f) * 48.0));
    const double R = schnellesEnde ? std::min(werte[pRel], 40.0f) : werte[pRel];
    t.ausklang = (float) std::exp(-6.9078 / (R * 48.0));
    return t;
}

VYX_INLINE bool huellenSchritt(int32_t& stufe, float& amp, float& glatt, const HuellenTakt& t)
{
    if (stufe == 0)
    {
        amp += t.angriff;
        if (amp >= 1.0f) { amp = 1.0f; stufe = 1; }
    }
    else if (stufe == 1)
    {
        amp = (float) ((amp - t.S) * t.abkling + t.S);
        if (t.S < 0.0001 && amp < 0.0001f) return false;
    }
    else
    {
        amp *= t.ausklang;
        if (amp < 0.0001f)
        {
            amp = glatt = 0.0f;
            return false;
        }
    }
    glatt += (amp - glatt) * 0.08f;
    return true;
}

// The noise generator advanced by n draws at once (powers of its affine step).
uint32_t rauschenSpringen(uint32_t x, uint64_t n)
{
    uint32_t a = 1664525u, c = 1013904223u;
    for (; n; n >>= 1)
    {
        if (n & 1) x = a * x + c;
        c = (a + 1u) * c;
        a *= a;
    }
    return x;
}

// The lane types of B voices side by side: B is 8 on AVX-512, 4 on AVX2 and 2 on plain
// x86-64, so every float vector of both channels fills a register the build has and no
// step falls apart into single lanes.
template <int B>
struct Lanen;
template <>
struct Lanen<4>
{
    using V = double __attribute__((vector_size(32)));
    using M = int64_t __attribute__((vector_size(32)));
    using F = float __attribute__((vector_size(16)));
    using F2 = float __attribute__((vector_size(32)));
    using U = uint32_t __attribute__((vector_size(16)));
    using I = int32_t __attribute__((vector_size(16)));
};
template <>
struct Lanen<2>
{
    using V = double __attribute__((vector_size(16)));
    using M = int64_t __attribute__((vector_size(16)));
    using F = float __attribute__((vector_size(8)));
    using F2 = float __attribute__((vector_size(16)));
    using U = uint32_t __attribute__((vector_size(8)));
    using I = int32_t __attribute__((vector_size(8)));
};
template <>
struct Lanen<8>
{
    using V = double __attribute__((vector_size(64)));
    using M = int64_t __attribute__((vector_size(64)));
    using F = float __attribute__((vector_size(32)));
    using F2 = float __attribute__((vector_size(64)));
    using U = uint32_t __attribute__((vector_size(32)));
    using I = int32_t __attribute__((vector_size(32)));
};

template <class V>
VYX_INLINE V klemme(V x, double lo, double hi)
{
    const V L = V{} + lo, H = V{} + hi;
    const V r = H < x ? H : x;
    return x < L ? L : r;
}

template <class F>
VYX_INLINE F klemmeF(F x, float lo, float hi)
{
    const F L = F{} + lo, H = F{} + hi;
    const F r = H < x ? H : x;
    return x < L ? L : r;
}

template <class F>
VYX_INLINE F weichF(F u)
{
    return u * (u * u + 27.0f) / (9.0f * u * u + 27.0f);
}

// Rounds each lane to float, as the filters keep their state in float.
template <int B>
VYX_INLINE typename Lanen<B>::V alsFloat(typename Lanen<B>::V x)
{
    return __builtin_convertvector(__builtin_convertvector(x, typename Lanen<B>::F), typename Lanen<B>::V);
}

// The left (h = 0) or right lanes of a two-channel float vector.
template <int B>
VYX_INLINE typename Lanen<B>::F halb(typename Lanen<B>::F2 x, int h)
{
    if constexpr (B == 8)
        return h == 0 ? __builtin_shufflevector(x, x, 0, 1, 2, 3, 4, 5, 6, 7) : __builtin_shufflevector(x, x, 8, 9, 10, 11, 12, 13, 14, 15);
    else if constexpr (B == 4)
        return h == 0 ? __builtin_shufflevector(x, x, 0, 1, 2, 3) : __builtin_shufflevector(x, x, 4, 5, 6, 7);
    else return h == 0 ? __builtin_shufflevector(x, x, 0, 1) : __builtin_shufflevector(x, x, 2, 3);
}

// Both channels of the lanes in one float vector: left lanes first, then right.
template <int B>
VYX_INLINE typename Lanen<B>::F2 verbinden(typename Lanen<B>::F a, typename Lanen<B>::F b)
{
    if constexpr (B == 8) return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    else if constexpr (B == 4) return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
    else return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}

template <int B>
VYX_INLINE bool irgendeine(typename Lanen<B>::M m)
{
    // The four- and eight-lane kernels are built for AVX2 and AVX-512 only, where one test
    // of the whole register does what the lanes' reduction would take eight steps for.
    if constexpr (B == 8)
    {
        using M4 = int64_t __attribute__((vector_size(32)));
        const M4 o = __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
        bool gesetzt;
        asm("vptest %1, %1" : "=@ccnz"(gesetzt) : "x"(o));
        return gesetzt;
    }
    else if constexpr (B == 4)
    {
        bool gesetzt;
        asm("vptest %1, %1" : "=@ccnz"(gesetzt) : "x"(m));
        return gesetzt;
    }
    int64_t o = 0;
    for (int g = 0; g < B; ++g) o |= m[g];
    return o != 0;
}

// The oscillator state of B lanes: phases, increments and the bounds 1 - 2d and 2d outside
// which a phase is near its wrap, per unison oscillator; and a little less than 1 / d (a huge
// value for d = 0), which turns a distance below the upper bound into a count of samples
// that is never above the true one.
template <int B>
struct SaegenZustand
{
    using V = typename Lanen<B>::V;
    V p1[maxUnison], p2[maxUnison], d1[maxUnison], d2[maxUnison];
    V oben1[maxUnison], unten1[maxUnison], oben2[maxUnison], unten2[maxUnison];
    V kehr1[maxUnison], kehr2[maxUnison];
};

// Unison oscillator j of all lanes when a phase of some lane is near its wrap: the saws with
// their band-limited steps (lanes away from a wrap keep the plain ramp, which is what the
// step gives there) and the phases advanced and wrapped.
template <int B, bool Z, bool Fo>
VYX_INLINE typename Lanen<B>::V saegenNahe(SaegenZustand<B>& s, int j, double o2Mix, double o2Form)
{
    using V = typename Lanen<B>::V;
    V& p1 = s.p1[j];
    V& p2 = s.p2[j];
    // Each saw takes the step only where one of its lanes needs it.
    auto saege = [&](V p, V d, V oben, V unten) __attribute__((always_inline)) {
        return irgendeine<B>((p > oben) | (p < unten)) ? saegeLanen<V>(p, d, oben, unten) : 2.0 * p - 1.0;
    };
    V w = saege(p1, s.d1[j], s.oben1[j], s.unten1[j]);
    if constexpr (Z)
    {
        V zweit = saege(p2, s.d2[j], s.oben2[j], s.unten2[j]);
        if constexpr (Fo)
        {
            V q = p2 + 0.5;
            q = q >= 1.0 ? q - 1.0 : q;
            zweit -= saege(q, s.d2[j], s.oben2[j], s.unten2[j]) * o2Form;
        }
        w = w + zweit * o2Mix;
        p2 += s.d2[j];
        p2 = p2 >= 1.0 ? p2 - 1.0 : p2;
    }
    p1 += s.d1[j];
    p1 = p1 >= 1.0 ? p1 - 1.0 : p1;
    return w;
}

// The instruction set of the machine, found once: 2 AVX-512, 1 AVX2, 0 neither.
int befehlsSatz()
{
    static const int b = __builtin_cpu_supports("x86-64-v4") ? 2 : (__builtin_cpu_supports("x86-64-v3") ? 1 : 0);
    return b;
}
} // namespace



template <int B>
VYX_INLINE void CaddrowInstrument::gruppeKern(const int* wahl, int G, float* links, float* rechts, int n, const uint32_t* rausch)
{
    using V = typename Lanen<B>::V;
    using M = typename Lanen<B>::M;
    using F = typename Lanen<B>::F;
    using F2 = typename Lanen<B>::F2;
    using U = typename Lanen<B>::U;
    using I = typename Lanen<B>::I;
    // Up to 2 B voices run side by side as vector lanes in two halves of B, each lane doing
    // its voice's arithmetic in the order of one voice alone, so the result is the same to
    // the bit. The halves' drive and filter steps run interleaved: each sub-sample's step is
    // a long chain of dependent operations, and two independent chains overlap.
    const int H = G > B ? 2 : 1;
    const double o2Mix = werte[pO2Mix] / 100.0, o2Form = werte[pO2Shape] / 100.0;
    const bool zweiter = o2Mix > 0.001, form = o2Form > 0.001;
    const int typ = ganz(pFType);
    // As whole numbers the sub-samples test them in one step; left to itself the compiler
    // compares the levels again at every sub-sample.
    int mitSub = 0.5 * subG > 0.0, mitRauschen = 0.35 * noiseG > 0.0;
    asm("" : "+r"(mitSub), "+r"(mitRauschen));
    const double subPegel = subG, rauschPegel = noiseG;
    // The saws run in vectors of BS lanes, QS to a half: four lanes in the eight-lane kernel,
    // where eight would find some lane near its wrap twice as often. Saw vector h holds
    // lanes h BS .. h BS + BS - 1.
    constexpr int BS = B > 4 ? 4 : B, QS = B / BS;
    using VS = typename Lanen<BS>::V;
    SaegenZustand<BS> zs[2 * QS] = {};
    VS panL[2 * QS][maxUnison] = {}, panR[2 * QS][maxUnison] = {};
    // Per saw vector and unison oscillator, how many more sub-samples every lane's phases
    // stay away from their wraps (taken again when the increments change).
    int freiH[2 * QS][maxUnison] = {};
    // Drive and filter run in float with both channels in one vector (left lanes, then
    // right), so each lane's values stand twice.
    using M2 = decltype(F2{} < F2{});
    F2 leiter[2][4] = {}, zvf[2][2] = {};
    F2 A[2] = {}, lV[2] = {}, kk[2] = {}, ausF[2] = {}, D[2] = {}, Dn[2] = {F2{} + 0.5f, F2{} + 0.5f}, a1[2] = {},
       a2[2] = {}, a3[2] = {}, sK[2] = {};
    M2 treib[2] = {}, satt[2] = {};
    V norm[2] = {};
    U z[2] = {};
    constexpr int GM = 2 * B;
    static_assert(GM <= lanenMax);
    double subPhase[GM] = {}, subInkrement[GM] = {};
    HuellenTakt takt[GM];
    bool lebt[GM] = {};
    int leben[GM] = {};
    int jMax = 1;
    CaddrowStimme* s[GM] = {};
    // A row of the decimator's input: both channels of both halves.
    constexpr int zeile = 4 * B;
    auto X = [this](int t) __attribute__((always_inline)) { return laufX + t * zeile; };
    // What a control update hands the lanes: the filter's values and the sub's increment
    // of lane g from output i on, and the saws' increments when they changed.
    struct FilterStand
    {
        int i, g;
        float lA, lV, lK, ausF, treib, sA1, sA2, sA3, sK;
        double subInkrement;
    };
    struct InkrementStand
    {
        int i, g;
        double d1[maxUnison], d2[maxUnison];
    };
    auto filterStand = [&](int i, int g) {
        const auto& v = *s[g];
        return FilterStand{i, g, v.lA, v.lV, v.lK, v.ausFaktor, v.treibFaktor, v.sA1, v.sA2, v.sA3, v.sK, v.subInkrement};
    };
    auto inkrementStand = [&](int i, int g) {
        auto& v = *s[g];
        InkrementStand k{i, g, {}, {}};
        for (int j = 0; j < maxUnison; ++j)
        {
            k.d1[j] = j < v.unison ? v.inkrement1[j] : 0.0;
            k.d2[j] = j < v.unison ? v.inkrement2[j] : 0.0;
        }
        v.inkrementNeu = false;
        return k;
    };
    // Lane g is lane g % B of half g / B; a row of the decimator's input holds the halves
    // one after the other, each its left lanes and then its right.
    auto spalte = [](int g, int k) { return (g / B) * 2 * B + k * B + g % B; };
    auto filterLaden = [&](const FilterStand& f) {
        const int h = f.g / B;
        for (int e : {f.g % B, B + f.g % B})
        {
            A[h][e] = f.lA;
            lV[h][e] = f.lV;
            kk[h][e] = f.lK;
            ausF[h][e] = f.ausF;
            D[h][e] = f.treib;
            Dn[h][e] = (float) (0.5 * f.treib + 0.5);
            treib[h][e] = f.treib > 1.0005 ? -1 : 0;
            satt[h][e] = f.lK > 0.05 ? -1 : 0;
            a1[h][e] = f.sA1;
            a2[h][e] = f.sA2;
            a3[h][e] = f.sA3;
            sK[h][e] = f.sK;
        }
        subInkrement[f.g] = f.subInkrement;
    };
    // New increments end every oscillator's count of sub-samples away from the wraps in
    // their lane's saw vector.
    auto inkrementLaden = [&](const InkrementStand& k) {
        const int h = k.g / BS, g = k.g % BS;
        std::fill(freiH[h], freiH[h] + maxUnison, 0);
        auto& w = zs[h];
        for (int j = 0; j < maxUnison; ++j)
        {
            w.d1[j][g] = k.d1[j];
            w.d2[j][g] = k.d2[j];
            w.oben1[j][g] = 1.0 - 2.0 * w.d1[j][g];
            w.unten1[j][g] = 2.0 * w.d1[j][g];
            w.oben2[j][g] = 1.0 - 2.0 * w.d2[j][g];
            w.unten2[j][g] = 2.0 * w.d2[j][g];
            // (1 - 1e-12) / d: its rounding and the product's are far below the 1e-12.
            w.kehr1[j][g] = k.d1[j] > 0.0 ? (1.0 - 1e-12) / k.d1[j] : 1e300;
            w.kehr2[j][g] = k.d2[j] > 0.0 ? (1.0 - 1e-12) / k.d2[j] : 1e300;
        }
    };
    for (int g = 0; g < G; ++g)
    {
        auto& v = stimmen[wahl[g]];
        const int h = g / B, gl = g % B;
        s[g] = &v;
        lebt[g] = true;
        takt[g] = huellenTakt(werte, v.schnellesEnde);
        jMax = std::max(jMax, v.unison);
        for (int j = 0; j < maxUnison; ++j)
        {
            zs[g / BS].p1[j][g % BS] = v.phase1[j];
            zs[g / BS].p2[j][g % BS] = v.phase2[j];
            panL[g / BS][j][g % BS] = v.panLinks[j];
            panR[g / BS][j][g % BS] = v.panRechts[j];
        }
        inkrementLaden(inkrementStand(0, g));
        filterLaden(filterStand(0, g));
        norm[h][gl] = 0.5 / std::sqrt((double) v.unison) / (1.0 + 0.4 * o2Mix);
        for (int k = 0; k < 2; ++k)
        {
            for (int q = 0; q < 4; ++q) leiter[h][q][k * B + gl] = v.ladder[k][q];
            for (int q = 0; q < 2; ++q) zvf[h][q][k * B + gl] = v.svf[k][q];
        }
        subPhase[g] = v.subPhase;
        z[h][gl] = rausch[g];
        for (int t = 0; t < 64; ++t)
        {
            X(t)[spalte(g, 0)] = v.verlauf[0][t];
            X(t)[spalte(g, 1)] = v.verlauf[1][t];
        }
    }
    for (int g = G; g < H * B; ++g)
    {
        // An empty lane stands still far from any wrap.
        inkrementLaden(InkrementStand{0, g, {}, {}});
        for (int t = 0; t < 64; ++t) X(t)[spalte(g, 0)] = X(t)[spalte(g, 1)] = 0.0f;
    }

    // Unison oscillator j of all lanes over sub-samples t0 .. t1 - 1, its saws added to
    // each sub-sample's sums l and r (the first oscillator starts them). One oscillator
    // over a stretch keeps its phases in registers; at every sub-sample the oscillators
    // still add in their order, so the sums are the same to the bit.
    auto saegeLauf = [&]<bool Z, bool Fo, bool Erst>(int h, int j, int t0, int t1, VS* l, VS* r) __attribute__((always_inline)) {
        using V = VS;
        using M = typename Lanen<BS>::M;
        SaegenZustand<BS>& w0 = zs[h];
        V(&p1)[maxUnison] = w0.p1;
        V(&p2)[maxUnison] = w0.p2;
        const V(&oben1)[maxUnison] = w0.oben1;
        const V(&unten1)[maxUnison] = w0.unten1;
        const V(&oben2)[maxUnison] = w0.oben2;
        const V(&unten2)[maxUnison] = w0.unten2;
        int* frei = freiH[h];
        V P1 = p1[j], P2 = p2[j];
        const V D1 = w0.d1[j], D2 = w0.d2[j], pl = panL[h][j], pr = panR[h][j];
        // The constants stay in registers: left to itself the compiler loads them again
        // for every sub-sample.
        V einsV = V{} + 1.0, mixV = V{} + o2Mix;
        asm("" : "+x"(einsV), "+x"(mixV));
        auto addieren = [&](int t, V w) __attribute__((always_inline)) {
            if constexpr (Erst)
            {
                l[t] = V{} + w * pl;
                r[t] = V{} + w * pr;
            }
            else
            {
                l[t] += w * pl;
                r[t] += w * pr;
            }
        };
        int f = frei[j];
        int t = t0;
        while (t < t1)
        {
            // Known to be away from the wraps: the plain ramps without a test.
            if constexpr (!Fo)
                if (f > 0) [[likely]]
                {
                    const int e = std::min(t1, t + f);
                    f -= e - t;
                    // The ramps run on twice their phases: doubling is exact, so 2p + 2d
                    // rounds to twice p + d and 2p - 1 takes one step.
                    V R1 = 2.0 * P1, R2 = 2.0 * P2;
                    const V E1 = 2.0 * D1, E2 = 2.0 * D2;
#pragma GCC unroll 2
                    for (; t < e; ++t)
                    {
                        V w = R1 - einsV;
                        if constexpr (Z)
                        {
                            w = w + (R2 - einsV) * mixV;
                            R2 += E2;
                        }
                        R1 += E1;
                        addieren(t, w);
                    }
                    P1 = 0.5 * R1;
                    if constexpr (Z) P2 = 0.5 * R2;
                    continue;
                }
            M rand = (P1 > oben1[j]) | (P1 < unten1[j]);
            V q = {};
            if constexpr (Z)
            {
                rand |= (P2 > oben2[j]) | (P2 < unten2[j]);
                if constexpr (Fo)
                {
                    q = P2 + 0.5;
                    q = q >= 1.0 ? q - 1.0 : q;
                    rand |= (q > oben2[j]) | (q < unten2[j]);
                }
            }
            V w;
            if (irgendeine<BS>(rand)) [[unlikely]]
            {
                // With one oscillator's values in registers the step fits in line.
                p1[j] = P1;
                p2[j] = P2;
                w = saegenNahe<BS, Z, Fo>(w0, j, o2Mix, o2Form);
                P1 = p1[j];
                P2 = p2[j];
            }
            else
            {
                // The phases rise by d a sample and are at most 1 - 2d now, so they stay so
                // for (1 - 2d - p) / d samples; one fewer leaves room for the sums' rounding.
                // The count is taken with the slightly small 1 / d instead of a division.
                if constexpr (!Fo)
                {
                    V k = (oben1[j] - P1) * w0.kehr1[j];
                    if constexpr (Z)
                    {
                        const V k2 = (oben2[j] - P2) * w0.kehr2[j];
                        k = k2 < k ? k2 : k;
                    }
                    double km = k[0];
                    for (int g = 1; g < BS; ++g) km = std::min(km, k[g]);
                    f = (int) std::min(km, 1e8) - 1;
                }
                w = 2.0 * P1 - einsV;
                if constexpr (Z)
                {
                    V zweit = 2.0 * P2 - einsV;
                    if constexpr (Fo) zweit -= (2.0 * q - einsV) * o2Form;
                    w = w + zweit * mixV;
                    P2 += D2;
                }
                // Only a phase above 1 - 2d can reach 1, and that phase is near its wrap.
                P1 += D1;
            }
            addieren(t, w);
            ++t;
        }
        p1[j] = P1;
        p2[j] = P2;
        frei[j] = f;
    };
    const float* kern = dezimierKern;
    for (int c0 = 0; c0 < n; c0 += laufMax)
    {
        const int m = std::min(laufMax, n - c0);
        // The envelopes first: they depend on nothing the audio does. A voice that falls
        // silent still takes its control update at that sample, as it did alone.
        // The output at which each lane takes its next control update (every 16 outputs).
        int faellig[GM];
        {
            // The lanes' envelopes step sample by sample side by side: each is a chain of
            // dependent steps, and the chains of the lanes overlap. They run in locals: the
            // gains they write cannot alias them.
            int32_t stufe[GM] = {};
            float amp[GM] = {}, glatt[GM] = {}, anschlag[GM] = {}, pegel[GM] = {};
            bool laeuft[GM] = {};
            int offen = 0;
            for (int g = 0; g < G; ++g)
            {
                leben[g] = -1;
                faellig[g] = laufMax;
                if (!lebt[g]) continue;
                const auto& v = *s[g];
                stufe[g] = v.stufe;
                amp[g] = v.ampHuelle;
                glatt[g] = v.ampGeglaettet;
                anschlag[g] = v.anschlag;
                pegel[g] = v.ebenenPegel;
                laeuft[g] = true;
                leben[g] = m;
                ++offen;
            }
            // All lanes in one vector, each taking huellenSchritt's arithmetic of its stage
            // (the decay in double); a lane that fell silent keeps its state. A silent lane's
            // gains are written too, but read only before its end.
            F2 vAmp = {}, vGlatt = {}, vAnschlag = {}, vPegel = {}, vAngriff = {}, vAbkling = {}, vAusklang = {};
            V vS[2] = {};
            M2 vStufe = {}, vLaeuft = {}, sKlein = {};
            for (int g = 0; g < G; ++g)
            {
                vAmp[g] = amp[g];
                vGlatt[g] = glatt[g];
                vAnschlag[g] = anschlag[g];
                vPegel[g] = pegel[g];
                vStufe[g] = stufe[g];
                vLaeuft[g] = laeuft[g] ? -1 : 0;
                vAngriff[g] = takt[g].angriff;
                vAbkling[g] = takt[g].abkling;
                vAusklang[g] = takt[g].ausklang;
                vS[g / B][g % B] = takt[g].S;
                sKlein[g] = takt[g].S < 0.0001 ? -1 : 0;
            }
            for (int i = 0; i < m && offen > 0; ++i)
            {
                const M2 st0 = vStufe == 0, st1 = vStufe == 1;
                F2 a0 = vAmp + vAngriff;
                const M2 voll = a0 >= 1.0f;
                a0 = voll ? F2{} + 1.0f : a0;
                F halbA[2];
                for (int h = 0; h < 2; ++h)
                {
                    const V x = __builtin_convertvector(halb<B>(vAmp, h), V);
                    halbA[h] = __builtin_convertvector((x - vS[h]) * __builtin_convertvector(halb<B>(vAbkling, h), V) + vS[h], F);
                }
                const F2 a1 = verbinden<B>(halbA[0], halbA[1]);
                const F2 a2 = vAmp * vAusklang;
                const M2 ende2 = a2 < 1e-4f;
                const M2 ende = vLaeuft & (st0 ? M2{} : (st1 ? sKlein & (a1 < 1e-4f) : ende2));
                const F2 neu = st0 ? a0 : (st1 ? a1 : (ende2 ? F2{} : a2));
                F2 neuGlatt = vGlatt + (neu - vGlatt) * 0.08f;
                neuGlatt = ende ? (st1 ? vGlatt : F2{}) : neuGlatt;
                vAmp = vLaeuft ? neu : vAmp;
                vGlatt = vLaeuft ? neuGlatt : vGlatt;
                vStufe = (vLaeuft & st0 & voll) ? M2{} + 1 : vStufe;
                const F2 gain = vGlatt * vAnschlag * vPegel;
#pragma GCC unroll 16
                for (int g = 0; g < 2 * B; ++g)
                    if (g < G) laufGain[g][i] = gain[g];
                M endeM;
                std::memcpy(&endeM, &ende, sizeof(M));
                if (irgendeine<B>(endeM)) [[unlikely]]
                    for (int g = 0; g < G; ++g)
                        if (ende[g])
                        {
                            laeuft[g] = false;
                            leben[g] = i;
                            --offen;
                        }
                vLaeuft &= ~ende;
            }
            for (int g = 0; g < G; ++g)
            {
                amp[g] = vAmp[g];
                glatt[g] = vGlatt[g];
                stufe[g] = vStufe[g];
            }
            for (int g = 0; g < G; ++g)
            {
                if (!lebt[g]) continue;
                auto& v = *s[g];
                v.stufe = stufe[g];
                v.ampHuelle = amp[g];
                v.ampGeglaettet = glatt[g];
                faellig[g] = std::max(v.steuerZaehler, 0);
                if (leben[g] < m)
                {
                    v.aktiv = false;
                    lebt[g] = false;
                }
            }
        }
        // The control updates of the piece first: they depend on nothing the audio does.
        // Their values reach the lanes at their outputs below.
        constexpr int standMax = 2 * B * (laufMax / 16 + 1);
        FilterStand filterStaende[standMax];
        InkrementStand inkrementStaende[standMax];
        CaddrowStimme::Eck eckStaende[standMax];
        int filterZahl = 0, inkrementZahl = 0;
        for (int naechste = *std::min_element(faellig, faellig + G); naechste < m;
             naechste = *std::min_element(faellig, faellig + G))
        {
            const int i = naechste;
            for (int g = 0; g < G; ++g)
                if (faellig[g] == i)
                {
                    faellig[g] = laufMax;
                    if (i > leben[g]) continue;
                    stimmeSteuern(*s[g], c0 + i);
                    eckStaende[filterZahl] = s[g]->eck;
                    filterStaende[filterZahl++] = filterStand(i, g);
                    if (s[g]->inkrementNeu) inkrementStaende[inkrementZahl++] = inkrementStand(i, g);
                    faellig[g] = i + 16;
                }
        }
        // The cut-off's tangents of the piece's updates, B at a time; each update's filter
        // values also stay with its voice, the last one's remaining.
        for (int e = 0; e < filterZahl; e += B)
        {
            V hoch = {}, key = V{} + 1.0, faktor = V{} + 1.0;
            for (int l = 0; l < B && e + l < filterZahl; ++l)
            {
                hoch[l] = eckStaende[e + l].hoch;
                key[l] = eckStaende[e + l].key;
                faktor[l] = eckStaende[e + l].faktor;
            }
            // A factor of 1 leaves the product as it is, so every lane takes it.
            const V fc = klemme(cutoffG * vyxquib::Naeherung::exp2Bahnen(hoch) * key * faktor, 25.0, 18000.0);
            const V t = vyxquib::Naeherung::tanPiBahnen(fc / 96000.0);
            for (int l = 0; l < B && e + l < filterZahl; ++l)
            {
                auto& f = filterStaende[e + l];
                auto& v = *s[f.g];
                eckWerte(eckStaende[e + l], t[l], f.lK, f.lA, f.lV, f.sA1, f.sA2, f.sA3);
                v.lA = f.lA;
                v.lV = f.lV;
                v.sA1 = f.sA1;
                v.sA2 = f.sA2;
                v.sA3 = f.sA3;
            }
        }
        // The sub-samples of the piece in stretches whose sums fit the cache: first the saws,
        // one oscillator after the other and new increments taken at their sub-sample, one
        // build per oscillator set-up and unison count; then per sub-sample the rest, one
        // build per half count, filter type and sub.
        constexpr int stueck = 64;
        alignas(64) VS lSumme[2 * QS][2 * stueck], rSumme[2 * QS][2 * stueck];
        int ik = 0, fk = 0;
        auto saegen = [&]<int J, bool Z, bool Fo>(int a, int b) __attribute__((always_inline)) {
            for (int t = 2 * a; t < 2 * b;)
            {
                while (ik < inkrementZahl && 2 * inkrementStaende[ik].i <= t) inkrementLaden(inkrementStaende[ik++]);
                const int te = ik < inkrementZahl ? std::min(2 * b, 2 * inkrementStaende[ik].i) : 2 * b;
                for (int h = 0; h < H * QS; ++h)
                {
                    saegeLauf.template operator()<Z, Fo, true>(h, 0, t, te, lSumme[h] - 2 * a, rSumme[h] - 2 * a);
                    for (int j = 1; j < J; ++j)
                        saegeLauf.template operator()<Z, Fo, false>(h, j, t, te, lSumme[h] - 2 * a, rSumme[h] - 2 * a);
                }
                t = te;
            }
        };
        auto saegenNach = [&]<bool Z, bool Fo>(int a, int b) __attribute__((always_inline)) {
            switch (jMax)
            {
            case 1: saegen.template operator()<1, Z, Fo>(a, b); break;
            case 2: saegen.template operator()<2, Z, Fo>(a, b); break;
            case 3: saegen.template operator()<3, Z, Fo>(a, b); break;
            case 4: saegen.template operator()<4, Z, Fo>(a, b); break;
            case 5: saegen.template operator()<5, Z, Fo>(a, b); break;
            case 6: saegen.template operator()<6, Z, Fo>(a, b); break;
            default: saegen.template operator()<maxUnison, Z, Fo>(a, b); break;
            }
        };
        // Drive and filter of the halves' lanes over outputs a .. b - 1, in segments over which
        // the filter values hold. The ladder's steps form a chain from sub-sample to
        // sub-sample; the drive before it and the saturation after it do not, so they share
        // the ladder's loop and run in the time its two halves' chains wait, their divisions
        // too.
        alignas(64) F2 xPuffer[2][2 * stueck];
        auto filterLauf = [&]<int HH, bool Leiter, bool Sub>(int a, int b) __attribute__((always_inline)) {
        // The filter states stay in registers over the stretch: with no call in the loop
        // (the sub's sine has a build of its own) nothing makes the compiler keep them in memory.
        F2 L[HH][4], S[HH][2];
        for (int h = 0; h < HH; ++h)
        {
            for (int q = 0; q < 4; ++q) L[h][q] = leiter[h][q];
            for (int q = 0; q < 2; ++q) S[h][q] = zvf[h][q];
        }
        for (int i0 = a; i0 < b;)
        {
            while (fk < filterZahl && filterStaende[fk].i == i0) filterLaden(filterStaende[fk++]);
            const int i1 = fk < filterZahl ? std::min(b, filterStaende[fk].i) : b;
            // The saws' sums with the sub and the noise, and for the state-variable filter the
            // drive.
            for (int t = 2 * (i0 - a); t < 2 * (i1 - a); ++t)
            {
                const int i = a + t / 2;
                V l[HH], r[HH];
#pragma GCC unroll 2
                for (int h = 0; h < HH; ++h)
                {
                    if constexpr (QS == 2)
                    {
                        l[h] = __builtin_shufflevector(lSumme[2 * h][t], lSumme[2 * h + 1][t], 0, 1, 2, 3, 4, 5, 6, 7);
                        r[h] = __builtin_shufflevector(rSumme[2 * h][t], rSumme[2 * h + 1][t], 0, 1, 2, 3, 4, 5, 6, 7);
                    }
                    else
                    {
                        l[h] = lSumme[h][t];
                        r[h] = rSumme[h][t];
                    }
                    l[h] *= norm[h];
                    r[h] *= norm[h];
                }
                if constexpr (Sub)
                    for (int h = 0; h < HH; ++h)
                    {
                        // Lanes past their voice's end add nothing that is heard.
                        alignas(64) double sinus[B] = {};
                        for (int g = h * B; g < std::min(G, h * B + B); ++g)
                            if (i < leben[g])
                            {
                                subPhase[g] += subInkrement[g];
                                if (subPhase[g] >= 1.0) subPhase[g] -= 1.0;
                                sinus[g - h * B] = std::sin(2.0 * pi * subPhase[g]) * 0.5 * subPegel;
                            }
                        V w;
                        std::memcpy(&w, sinus, sizeof(V));
                        l[h] += w;
                        r[h] += w;
                    }
                if (mitRauschen)
#pragma GCC unroll 2
                    for (int h = 0; h < HH; ++h)
                    {
                        z[h] = z[h] * 1664525u + 1013904223u;
                        l[h] += __builtin_convertvector((I) z[h], V) * 4.656612873077393e-10 * 0.35 * rauschPegel;
                        z[h] = z[h] * 1664525u + 1013904223u;
                        r[h] += __builtin_convertvector((I) z[h], V) * 4.656612873077393e-10 * 0.35 * rauschPegel;
                    }
                if constexpr (Leiter)
#pragma GCC unroll 2
                    for (int h = 0; h < HH; ++h)
                    {
                        xPuffer[h][t] = verbinden<B>(__builtin_convertvector(l[h], F), __builtin_convertvector(r[h], F));
                    }
                else
                    for (int h = 0; h < HH; ++h)
                    {
                        // The drive and state-variable filter keep double arithmetic between
                        // the filter's float states, one channel after the other: its low-pass
                        // state takes small steps that float sums would round away.
                        const V Dd = __builtin_convertvector(halb<B>(D[h], 0), V);
                        const V c1 = __builtin_convertvector(halb<B>(a1[h], 0), V), c2 = __builtin_convertvector(halb<B>(a2[h], 0), V),
                                c3 = __builtin_convertvector(halb<B>(a3[h], 0), V), k = __builtin_convertvector(halb<B>(sK[h], 0), V);
                        const V xs[2] = {l[h], r[h]};
                        F aus[2], neu0[2], neu1[2];
                        for (int c = 0; c < 2; ++c)
                        {
                            const V getrieben = weich(klemme(Dd * xs[c], -3.0, 3.0)) / (0.5 * Dd + 0.5);
                            const V xd = Dd > 1.0005 ? getrieben : xs[c];
                            const V s0 = __builtin_convertvector(halb<B>(S[h][0], c), V);
                            const V s1 = __builtin_convertvector(halb<B>(S[h][1], c), V);
                            const V d = xd - s1;
                            const V band = alsFloat<B>(c1 * s0) + c2 * d;
                            const V tief = alsFloat<B>(s1 + alsFloat<B>(c2 * s0)) + c3 * d;
                            neu0[c] = __builtin_convertvector(2 * band - s0, F);
                            neu1[c] = __builtin_convertvector(2 * tief - s1, F);
                            aus[c] = __builtin_convertvector(typ == 1 ? tief : typ == 2 ? k * band : xd - k * band - tief, F);
                        }
                        S[h][0] = verbinden<B>(neu0[0], neu0[1]);
                        S[h][1] = verbinden<B>(neu1[0], neu1[1]);
                        const F2 x = verbinden<B>(aus[0], aus[1]);
                        std::memcpy(X(64 + 2 * a + t) + 2 * B * h, &x, sizeof(F2));
                    }
            }
            if constexpr (Leiter)
            {
                // Each stage's a x + (1 - a) s is taken as s + a (x - s): in float, 1 - a
                // would lose the small a of a low cut-off. The feedback estimate is the
                // cascade's response to its states alone.
                for (int t = 2 * (i0 - a); t < 2 * (i1 - a); ++t)
                {
                    F2 rueck[HH], y[HH];
#pragma GCC unroll 2
                    for (int h = 0; h < HH; ++h) rueck[h] = L[h][0] - A[h] * L[h][0];
#pragma GCC unroll 2
                    for (int h = 0; h < HH; ++h) rueck[h] = L[h][1] + A[h] * (rueck[h] - L[h][1]);
#pragma GCC unroll 2
                    for (int h = 0; h < HH; ++h) rueck[h] = L[h][2] + A[h] * (rueck[h] - L[h][2]);
#pragma GCC unroll 2
                    for (int h = 0; h < HH; ++h) rueck[h] = L[h][3] + A[h] * (rueck[h] - L[h][3]);
#pragma GCC unroll 2
                    for (int h = 0; h < HH; ++h)
                    {
                        const F2 x = xPuffer[h][t];
                        const F2 getrieben = weichF(klemmeF(D[h] * x, -3.0f, 3.0f)) / Dn[h];
                        y[h] = L[h][0] + A[h] * (lV[h] * ((treib[h] ? getrieben : x) - kk[h] * rueck[h]) - L[h][0]);
                        L[h][0] = 2.0f * y[h] - L[h][0];
                    }
#pragma GCC unroll 3
                    for (int q = 1; q < 4; ++q)
#pragma GCC unroll 2
                        for (int h = 0; h < HH; ++h)
                        {
                            y[h] = L[h][q] + A[h] * (y[h] - L[h][q]);
                            L[h][q] = 2.0f * y[h] - L[h][q];
                        }
                    // The saturation of the last stage's output.
#pragma GCC unroll 2
                    for (int h = 0; h < HH; ++h)
                    {
                        const F2 gesaettigt = 0.5f * weichF(klemmeF(2.0f * y[h], -3.0f, 3.0f));
                        const F2 x = (satt[h] ? gesaettigt : y[h]) * ausF[h];
                        std::memcpy(X(64 + 2 * a + t) + 2 * B * h, &x, sizeof(F2));
                    }
                }
            }
            i0 = i1;
        }
        for (int h = 0; h < HH; ++h)
        {
            for (int q = 0; q < 4; ++q) leiter[h][q] = L[h][q];
            for (int q = 0; q < 2; ++q) zvf[h][q] = S[h][q];
        }
        };
        auto filterNach = [&]<int HH>(int a, int b) __attribute__((always_inline)) {
            if (typ == 0)
            {
                if (mitSub) filterLauf.template operator()<HH, true, true>(a, b);
                else filterLauf.template operator()<HH, true, false>(a, b);
            }
            else if (mitSub) filterLauf.template operator()<HH, false, true>(a, b);
            else filterLauf.template operator()<HH, false, false>(a, b);
        };
        for (int a = 0; a < m; a += stueck)
        {
            const int b = std::min(m, a + stueck);
            if (!zweiter) saegenNach.template operator()<false, false>(a, b);
            else if (!form) saegenNach.template operator()<true, false>(a, b);
            else saegenNach.template operator()<true, true>(a, b);
            if (H == 2) filterNach.template operator()<2>(a, b);
            else filterNach.template operator()<1>(a, b);
        }
        // Output i sums taps k = 0..64 over sub-samples 2i + 65 - k, newest first, both
        // channels of a half's lanes side by side; the voices add in their order, the first
        // half's before the second's.
        for (int hb = 0; hb < H; ++hb)
        {
        const int g0 = hb * B, g1 = std::min(G, g0 + B), spalte0 = 2 * B * hb;
        auto abgeben = [&](int i, const F2& a) {
            for (int g = g0; g < g1; ++g)
                if (i < leben[g])
                {
                    links[c0 + i] += laufGain[g][i] * a[g - g0];
                    rechts[c0 + i] += laufGain[g][i] * a[B + g - g0];
                }
        };
        // Adds the outputs i .. i + B - 1 of each lane g, its left ones then its right ones in
        // spur[g - g0], gained, the lanes in their order.
        auto spurenAddieren = [&](int i, const F2* spur) __attribute__((always_inline)) {
            F lv, rv;
            std::memcpy(&lv, links + c0 + i, sizeof(F));
            std::memcpy(&rv, rechts + c0 + i, sizeof(F));
            F2 summe = verbinden<B>(lv, rv);
            for (int g = g0; g < g1; ++g)
                if (i < leben[g])
                {
                    F gv;
                    std::memcpy(&gv, &laufGain[g][i], sizeof(F));
                    summe += verbinden<B>(gv, gv) * spur[g - g0];
                }
            lv = halb<B>(summe, 0);
            rv = halb<B>(summe, 1);
            std::memcpy(links + c0 + i, &lv, sizeof(F));
            std::memcpy(rechts + c0 + i, &rv, sizeof(F));
        };
        // Four outputs at once: with the lanes turned into the four outputs of each lane's
        // left and right, every lane adds its gained outputs in one step, the lanes in their
        // order as above. A lane that falls silent within the four takes the single steps.
        auto abgebenVier = [&](int i, const F2& a0, const F2& a1, const F2& a2, const F2& a3) __attribute__((always_inline)) {
            bool teil = false;
            if constexpr (B == 4)
                for (int g = g0; g < g1; ++g) teil |= leben[g] > i && leben[g] < i + 4;
            if (B != 4 || teil)
            {
                abgeben(i, a0);
                abgeben(i + 1, a1);
                abgeben(i + 2, a2);
                abgeben(i + 3, a3);
                return;
            }
            if constexpr (B == 4)
            {
                const F2 t0 = __builtin_shufflevector(a0, a1, 0, 8, 1, 9, 4, 12, 5, 13);
                const F2 t1 = __builtin_shufflevector(a0, a1, 2, 10, 3, 11, 6, 14, 7, 15);
                const F2 t2 = __builtin_shufflevector(a2, a3, 0, 8, 1, 9, 4, 12, 5, 13);
                const F2 t3 = __builtin_shufflevector(a2, a3, 2, 10, 3, 11, 6, 14, 7, 15);
                const F2 spur[4] = {__builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13),
                                    __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15),
                                    __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13),
                                    __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15)};
                spurenAddieren(i, spur);
            }
        };
        // The same for eight lanes and eight outputs: the eight-by-eight turn swaps one bit of
        // the output with one of the lane per step, on both channels at once.
        auto abgebenAcht = [&](int i, const F2* a) __attribute__((always_inline)) {
            bool teil = false;
            for (int g = g0; g < g1; ++g) teil |= leben[g] > i && leben[g] < i + 8;
            if (teil)
            {
                for (int o = 0; o < 8; ++o) abgeben(i + o, a[o]);
                return;
            }
            if constexpr (B == 8)
            {
                F2 t[8], u[8];
                for (int o = 0; o < 8; o += 2)
                {
                    t[o] = __builtin_shufflevector(a[o], a[o + 1], 0, 16, 2, 18, 4, 20, 6, 22, 8, 24, 10, 26, 12, 28, 14, 30);
                    t[o + 1] = __builtin_shufflevector(a[o], a[o + 1], 1, 17, 3, 19, 5, 21, 7, 23, 9, 25, 11, 27, 13, 29, 15, 31);
                }
                for (int o : {0, 1, 4, 5})
                {
                    u[o] = __builtin_shufflevector(t[o], t[o + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
                    u[o + 2] = __builtin_shufflevector(t[o], t[o + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
                }
                for (int o = 0; o < 4; ++o)
                {
                    t[o] = __builtin_shufflevector(u[o], u[o + 4], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
                    t[o + 4] = __builtin_shufflevector(u[o], u[o + 4], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
                }
                spurenAddieren(i, t);
            }
        };
        int i = 0;
        // Eight or four outputs at a time share each tap's load of the kernel. Each output
        // reads its rows through a pointer of its own that the compiler cannot relate to the
        // others, so it does not carry rows from tap to tap in register moves.
        auto dezimieren = [&]<int N>(int i) __attribute__((always_inline)) {
            // The sums start at the first tap, as 0 + h x: set to zero beforehand, they
            // are cleared through memory at every call.
            F2 a[N];
            const float* q[N];
#pragma GCC unroll 8
            for (int o = 0; o < N; ++o)
            {
                q[o] = X(2 * i + 65) + spalte0 + 2 * zeile * o;
                asm("" : "+r"(q[o]));
            }
#pragma GCC unroll 8
            for (int o = 0; o < N; ++o)
            {
                F2 x;
                std::memcpy(&x, q[o], sizeof(F2));
                a[o] = F2{} + kern[0] * x;
            }
#pragma GCC unroll 5
            for (int k = 1; k < vyxquib::dezimierTaps; ++k)
            {
                const float hk = kern[k];
#pragma GCC unroll 8
                for (int o = 0; o < N; ++o)
                {
                    F2 x;
                    std::memcpy(&x, q[o] - zeile * k, sizeof(F2));
                    a[o] += hk * x;
                }
            }
            if constexpr (B == 8 && N == 8) abgebenAcht(i, a);
            else
#pragma GCC unroll 2
                for (int o = 0; o < N; o += 4) abgebenVier(i + o, a[o], a[o + 1], a[o + 2], a[o + 3]);
        };
        for (; i + 8 <= m; i += 8) dezimieren.template operator()<8>(i);
        for (; i + 4 <= m; i += 4) dezimieren.template operator()<4>(i);
        for (; i < m; ++i)
        {
            F2 a = {};
            for (int k = 0; k < vyxquib::dezimierTaps; ++k)
            {
                F2 x;
                std::memcpy(&x, X(2 * i + 65 - k) + spalte0, sizeof(F2));
                a += kern[k] * x;
            }
            abgeben(i, a);
        }
        }
        std::memmove(laufX, X(2 * m), sizeof(float) * zeile * 64);
        for (int g = 0; g < G; ++g)
            if (leben[g] >= 0) s[g]->steuerZaehler = std::max(faellig[g] - m, 0);
    }
    for (int g = 0; g < G; ++g)
    {
        auto& v = *s[g];
        const int hb = g / B, gl = g % B;
        for (int j = 0; j < maxUnison; ++j)
        {
            v.phase1[j] = zs[g / BS].p1[j][g % BS];
            v.phase2[j] = zs[g / BS].p2[j][g % BS];
        }
        for (int k = 0; k < 2; ++k)
        {
            for (int q = 0; q < 4; ++q) v.ladder[k][q] = leiter[hb][q][k * B + gl];
            for (int q = 0; q < 2; ++q) v.svf[k][q] = zvf[hb][q][k * B + gl];
        }
        v.subPhase = subPhase[g];
        for (int t = 0; t < 64; ++t)
        {
            v.verlauf[0][t] = X(t)[spalte(g, 0)];
            v.verlauf[1][t] = X(t)[spalte(g, 1)];
        }
    }
}

// One build of the lane kernel per instruction set; the lane vectors never cross a call.
struct CaddrowLanen
{
    __attribute__((target("arch=x86-64-v4"))) static void acht(CaddrowInstrument& c, const int* w, int G, float* l, float* r, int n, const uint32_t* z)
    {
        c.gruppeKern<8>(w, G, l, r, n, z);
    }
    __attribute__((target("arch=x86-64-v3"))) static void vier(CaddrowInstrument& c, const int* w, int G, float* l, float* r, int n, const uint32_t* z)
    {
        c.gruppeKern<4>(w, G, l, r, n, z);
    }
    static void zwei(CaddrowInstrument& c, const int* w, int G, float* l, float* r, int n, const uint32_t* z) { c.gruppeKern<2>(w, G, l, r, n, z); }
};

void CaddrowInstrument::stimmenRechnen(float* links, float* rechts, int n)
{
    int wahl[stimmenZahl];
    int zahl = 0;
    for (int i = 0; i < stimmenZahl; ++i)
        if (stimmen[i].aktiv) wahl[zahl++] = i;
    if (zahl == 0) return;
    // Each voice draws its noise from a generator of its own, four values per sample it
    // renders: what it hears does not hang on which voices share a piece with it, nor on how
    // pieces fell. The instrument's generator, which gives the start phases, still moves on
    // by all the voices' draws, as it did when they drew from it one after the other.
    const bool mitRauschen = 0.35 * noiseG > 0.0;
    uint32_t rausch[stimmenZahl] = {};
    if (mitRauschen)
    {
        uint64_t gezogen = 0;
        for (int k = 0; k < zahl; ++k)
        {
            const auto& v = stimmen[wahl[k]];
            const auto takt = huellenTakt(werte, v.schnellesEnde);
            int32_t stufe = v.stufe;
            float amp = v.ampHuelle, glatt = v.ampGeglaettet;
            int leben = 0;
            while (leben < n && huellenSchritt(stufe, amp, glatt, takt)) ++leben;
            rausch[k] = v.rauschen;
            gezogen += 4 * (uint64_t) leben;
        }
        zufall = rauschenSpringen(zufall, gezogen);
    }
    const int satz = befehlsSatz(), B = satz == 2 ? 8 : (satz > 0 ? 4 : 2);
    for (int k = 0; k < zahl; k += 2 * B)
    {
        const int G = std::min(2 * B, zahl - k);
        if (satz == 2) CaddrowLanen::acht(*this, wahl + k, G, links, rechts, n, rausch + k);
        else if (satz == 1) CaddrowLanen::vier(*this, wahl + k, G, links, rechts, n, rausch + k);
        else CaddrowLanen::zwei(*this, wahl + k, G, links, rechts, n, rausch + k);
    }
    // A voice that fell silent in the piece drew on to its end too; it starts afresh.
    if (mitRauschen)
        for (int k = 0; k < zahl; ++k) stimmen[wahl[k]].rauschen = rauschenSpringen(rausch[k], 4 * (uint64_t) n);
}

void CaddrowInstrument::rechne(float* links, float* rechts, int n)
{
    if (n < 1 || !links || !rechts) return;
    vyxquib::DenormalSperre sperre;
    if (!dezimierKern) dezimierKern = dezimierTabelle();
    std::fill(links, links + n, 0.0f);
    std::fill(rechts, rechts + n, 0.0f);
    blockGlaettung(n);
    double e0 = 0.0;
    sequenzer(links, rechts, n, e0);
    int aktiv = 0;
    for (const auto& v : stimmen) aktiv += v.aktiv ? 1 : 0;
    aktivGezaehlt.store(aktiv, std::memory_order_relaxed);
    if (laeuft && werte[pPump] > 0.0f)
    {
        const double q = bpm / 2880000.0;
        for (int i = 0; i < n; ++i)
        {
            const double x = e0 + i * q;
            const double phi = x - std::floor(x);
            const float g = (float) (1.0 - werte[pPump] / 100.0 * std::exp(-4.5 * phi) * std::min(phi / 0.02, 1.0));
            links[i] *= g;
            rechts[i] *= g;
        }
    }
    for (int i = 0; i < n; ++i)
    {
        links[i] *= (float) levelG;
        rechts[i] *= (float) levelG;
    }
    effekte(links, rechts, n);
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(links[i]) || !std::isfinite(rechts[i])) links[i] = rechts[i] = 0.0f;
        for (float* x : {&links[i], &rechts[i]})
        {
            const float a = std::fabs(*x);
            if (a >= 0.6f) *x = std::copysign((float) (0.6 + 0.38 * weich(std::clamp((a - 0.6) / 0.38, -3.0, 3.0))), *x);
        }
    }
}

std::unique_ptr<CaddrowInstrument> caddrowErzeugen() { return std::make_unique<CaddrowInstrument>(); }

} // namespace caddrow
