#include "HarluneKlang.h"

#include <algorithm>
#include <cmath>
#include "HarluneParameter.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr double grenzHz = 21600.0;   // 0.45 of the rate
const double pegelFaktor = 1.0 - std::exp(-1.0 / 2400.0);
const double log2of440 = std::log2(440.0);

// Control ticks for a time in ms: rounded half to even, at least 1.
int schritte(double ms)
{
    const double s = std::nearbyint(ms * rate / 1000.0 / 32.0);
    if (!(s >= 1.0)) return 1;
    return s > 1e9 ? 1000000000 : (int) s;
}

VYX_INLINE void setze(HarluneHuelle& h, double ziel, int n, int stufe)
{
    h.ziel = ziel;
    h.schritte = n;
    h.schritt = (ziel - h.pegel) / n;
    h.stufe = stufe;
}

void halten(HarluneHuelle& h, int stufe)
{
    h.schritte = 0;
    h.stufe = stufe;
}

// One tick; true when a segment ended (the caller picks the next).
VYX_INLINE bool schreite(HarluneHuelle& h)
{
    if (h.schritte <= 0) return false;
    h.pegel += h.schritt;
    if (--h.schritte > 0) return false;
    h.pegel = h.ziel;
    return true;
}

// Formant and amplitude envelope: attack, decay to sustain, hold, release, idle.
void adsrWeiter(HarluneHuelle& h, double sustain, double decayMs)
{
    if (!schreite(h)) return;
    if (h.stufe == 0) setze(h, sustain, schritte(decayMs), 1);
    else if (h.stufe == 1) halten(h, 2);
    else if (h.stufe == 3) halten(h, 4);
}

void morphWeiter(HarluneHuelle& h, const double* p)
{
    if (!schreite(h)) return;
    const int t2 = schritte(p[hpMt2]);
    switch (h.stufe)
    {
        case 0: setze(h, 2, t2, 1); break;
        case 1:
        case 4:
            if (p[hpMloop] >= 0.5) setze(h, 1, t2, 3);
            else halten(h, 2);
            break;
        case 3: setze(h, 2, t2, 4); break;
        case 5: halten(h, 6); break;
        default: break;
    }
}

VYX_INLINE void teilWeiter(HarluneHuelle& h, const float* tab, int k, double zeit, int schleife)
{
    if (!schreite(h)) return;
    switch (h.stufe)
    {
        case 0: setze(h, tab[tfD1L + k], schritte(tab[tfD1T + k] * zeit), 1); break;
        case 1: setze(h, tab[tfD2L + k], schritte(tab[tfD2T + k] * zeit), 2); break;
        case 2:
        case 4:
            if (schleife == 1) setze(h, tab[tfD1L + k], schritte(tab[tfD2T + k] * zeit), 3);
            else if (schleife == 2) setze(h, tab[tfD1L + k], schritte(tab[tfD1T + k] * zeit), 3);
            else halten(h, 3);
            break;
        case 3: setze(h, tab[tfD2L + k], schritte(tab[tfD2T + k] * zeit), 4); break;
        case 5: halten(h, 6); break;
        default: break;
    }
}

int auswahl(double v) { return (int) std::floor(v + 0.5); }

// Two doubles in one SSE2 register; may_alias, as it reads the renderer's double arrays.
typedef double v2 __attribute__((vector_size(16), may_alias));

// The partials of one voice for one sample: amplitudes ramp, phasors turn, the sines sum into
// both channels. B partials per register V, two registers per step; a count that is not a
// multiple of the step renders a few partials past the last in use, whose amplitudes are
// below 1e-9 and whose rotations are (1, 0). Inlined into each instruction-set variant below.
template <class V, int B>
[[gnu::always_inline]] inline void teiltoeneMit(HarluneKlang::Stimme& s, const double* panL, const double* panR, double& l, double& r)
{
    const int bis = (s.inGebrauch + 2 * B - 1) / (2 * B) * 2;
    V* a = reinterpret_cast<V*>(s.a);
    const V* da = reinterpret_cast<const V*>(s.aSchritt);
    V* pc = reinterpret_cast<V*>(s.pc);
    V* ps = reinterpret_cast<V*>(s.ps);
    const V* rc = reinterpret_cast<const V*>(s.rc);
    const V* rs = reinterpret_cast<const V*>(s.rs);
    const V* gl = reinterpret_cast<const V*>(panL);
    const V* gr = reinterpret_cast<const V*>(panR);
    V sl0 = {}, sr0 = {}, sl1 = {}, sr1 = {};
    for (int q = 0; q < bis; q += 2)
    {
        const V amp0 = a[q] + da[q], amp1 = a[q + 1] + da[q + 1];
        a[q] = amp0;
        a[q + 1] = amp1;
        const V c0 = pc[q], s0 = ps[q], c1 = pc[q + 1], s1 = ps[q + 1];
        const V sn0 = s0 * rc[q] + rs[q] * c0, sn1 = s1 * rc[q + 1] + rs[q + 1] * c1;
        pc[q] = c0 * rc[q] - s0 * rs[q];
        pc[q + 1] = c1 * rc[q + 1] - s1 * rs[q + 1];
        ps[q] = sn0;
        ps[q + 1] = sn1;
        const V y0 = sn0 * amp0, y1 = sn1 * amp1;
        sl0 += y0 * gl[q];
        sr0 += y0 * gr[q];
        sl1 += y1 * gl[q + 1];
        sr1 += y1 * gr[q + 1];
    }
    const V tl = sl0 + sl1, tr = sr0 + sr1;
    l = 0;
    r = 0;
    for (int i = 0; i < B; ++i)
    {
        l += tl[i];
        r += tr[i];
    }
}

void teiltoeneSse2(HarluneKlang::Stimme& s, const double* panL, const double* panR, double& l, double& r)
{
    teiltoeneMit<v2, 2>(s, panL, panR, l, r);
}

#if defined(__x86_64__)
// Four partials per AVX2 register, for processors that have it.
typedef double v4 __attribute__((vector_size(32), may_alias, aligned(16)));

__attribute__((target("avx2"))) void teiltoeneAvx2(HarluneKlang::Stimme& s, const double* panL, const double* panR, double& l, double& r)
{
    teiltoeneMit<v4, 4>(s, panL, panR, l, r);
}

// Eight partials per AVX-512 register: its lower half sums what the AVX2 build's first pair
// of accumulators sums, its upper half the second, and they meet in the same order, so both
// builds give the same bits.
typedef double v8 __attribute__((vector_size(64), may_alias, aligned(16)));

__attribute__((target("avx512f"))) void teiltoeneAvx512(HarluneKlang::Stimme& s, const double* panL, const double* panR, double& l, double& r)
{
    const int bis = (s.inGebrauch + 7) / 8;
    v8* a = reinterpret_cast<v8*>(s.a);
    const v8* da = reinterpret_cast<const v8*>(s.aSchritt);
    v8* pc = reinterpret_cast<v8*>(s.pc);
    v8* ps = reinterpret_cast<v8*>(s.ps);
    const v8* rc = reinterpret_cast<const v8*>(s.rc);
    const v8* rs = reinterpret_cast<const v8*>(s.rs);
    const v8* gl = reinterpret_cast<const v8*>(panL);
    const v8* gr = reinterpret_cast<const v8*>(panR);
    v8 sl = {}, sr = {};
    for (int q = 0; q < bis; ++q)
    {
        const v8 amp = a[q] + da[q];
        a[q] = amp;
        const v8 c = pc[q], sn0 = ps[q];
        const v8 sn = sn0 * rc[q] + rs[q] * c;
        pc[q] = c * rc[q] - sn0 * rs[q];
        ps[q] = sn;
        const v8 y = sn * amp;
        sl += y * gl[q];
        sr += y * gr[q];
    }
    l = 0;
    r = 0;
    for (int i = 0; i < 4; ++i)
    {
        l += sl[i] + sl[i + 4];
        r += sr[i] + sr[i + 4];
    }
}
#endif

// The two sections of each channel's filter over all voices at once, one lane a voice, the
// same arithmetic in the same order as one voice at a time.
VYX_KLONE void filterStimmen(double (&z)[2][2][2][harluneStimmen], double (&kanal)[2][harluneStimmen], double b0, double b1,
                             double b2, double a1, double a2)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int a = 0; a < 2; ++a)
            for (int v = 0; v < harluneStimmen; ++v)
            {
                const double x = kanal[ch][v];
                const double y = b0 * x + z[ch][a][0][v];
                z[ch][a][0][v] = b1 * x - a1 * y + z[ch][a][1][v];
                z[ch][a][1][v] = b2 * x - a2 * y;
                kanal[ch][v] = y;
            }
}

using Teiltoene = void (*)(HarluneKlang::Stimme&, const double*, const double*, double&, double&);

// Chosen once per process from what the processor offers.
const Teiltoene teiltoene = [] {
#if defined(__x86_64__)
    __builtin_cpu_init();   // this may run before main, ahead of the library's own set-up
    if (__builtin_cpu_supports("avx512f")) return &teiltoeneAvx512;
    if (__builtin_cpu_supports("avx2")) return &teiltoeneAvx2;
#endif
    return &teiltoeneSse2;
}();
} // namespace

void HarluneKlang::zuruecksetzen() { *this = HarluneKlang(); }

void HarluneKlang::filterLeeren()
{
    for (auto& kanal : filterZ)
        for (auto& abschnitt : kanal)
            for (auto& zustand : abschnitt)
                for (double& w : zustand) w = 0;
}

VYX_INLINE double HarluneKlang::zufall()
{
    uint64_t x = zustand;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    zustand = x;
    // The 53 bits fit a signed conversion, which is one instruction on every build.
    return (double) (int64_t) ((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1p-53 * 2.0 - 1.0;
}

VYX_KLONE void HarluneKlang::steuern(int v, const HarluneEingaben& e)
{
    Stimme& s = stimmen[v];
    const double* p = e.p;
    const float* tab = e.tabelle;

    bool an = false, aus = false;
    if (e.ausloeser[v] != s.gesehen && e.velocity[v] > 0)
    {
        s.gesehen = e.ausloeser[v];
        s.velGain = std::pow(e.velocity[v], p[hpVelcurve]) * p[hpVelsens] + (1 - p[hpVelsens]);
        s.stempel = ++starts;
        s.gate = true;
        an = true;
    }
    else
    {
        s.gesehen = e.ausloeser[v];
        if (e.velocity[v] <= 0 && s.gate)
        {
            s.gate = false;
            aus = true;
        }
    }
    if (e.tonhoehe[v] > 0) s.zielLog2 = std::log2(e.tonhoehe[v]);
    if (!s.aktiv && !an) return;

    const bool frisch = an && !s.aktiv;
    if (frisch)
    {
        s.formant.pegel = s.amp.pegel = s.morph.pegel = 0;
        s.glatt = 0;
        s.log2Hz = s.zielLog2;
    }
    if (an)
    {
        setze(s.formant, 1, schritte(p[hpFatk]), 0);
        setze(s.amp, 1, schritte(p[hpAatk]), 0);
        setze(s.morph, 1, schritte(p[hpMt1]), 0);
    }
    if (aus)
    {
        setze(s.formant, 0, schritte(p[hpFrel]), 3);
        setze(s.amp, 0, schritte(p[hpArel]), 3);
        setze(s.morph, 3, schritte(p[hpMt3]), 5);
    }
    adsrWeiter(s.formant, p[hpFsus], p[hpFdec]);
    adsrWeiter(s.amp, p[hpAsus], p[hpAdec]);
    morphWeiter(s.morph, p);

    if (p[hpGlide] > 0) s.log2Hz += (1 - std::exp(-32.0 / (48.0 * p[hpGlide]))) * (s.zielLog2 - s.log2Hz);
    else s.log2Hz = s.zielLog2;
    const double f0 = std::exp2(s.log2Hz);
    s.f0 = f0;

    const double m = auswahl(p[hpFmode]) == 1 ? lfoWert : s.formant.pegel;
    s.formantVersatz = p[hpFbias] + m * p[hpFdepth];
    const double w = std::clamp(s.morph.pegel, 0.0, 3.0);
    s.morphPos = w;
    const int fs = std::min((int) std::floor(w), 2);
    const double anteil = w - fs;

    const double kipp = std::pow(10.0, std::log2(f0 / 261.6255653005986) * p[hpKsgain] / 20);
    const double tief = std::pow(10.0, p[hpHlo] / 20), hoch = std::pow(10.0, p[hpHhi] / 20);
    const double zeit = p[hpEnvspeed];
    const int schleife = auswahl(p[hpLoop]);
    const int basis = 1 + 64 * auswahl(p[hpHrange]);
    const double drift = p[hpDrift], dehnung = p[hpStretch];
    const double log2f0 = s.log2Hz;
    bool harmonisch = dehnung <= 0;
    if (log2n[1] == 0)
        for (int i = 0; i < 128; ++i) log2n[i] = std::log2(i + 1.0);

    if (dehnung > 0 && (dehnung != dehnungFuer || basis != basisFuer))
    {
        // The stretch of each partial depends only on the stretch and the range: taken once.
        dehnungFuer = dehnung;
        basisFuer = basis;
        for (int k = 0; k < harlunePartials; ++k)
        {
            const double n = basis + k;
            const double d = dehnung * n * n + 1;
            dehnFaktor[k] = std::sqrt(d);
            dehnLog2[k] = 0.5 * std::log2(d);
        }
    }

    // The partials' control work in passes: the envelopes and the drift's random numbers in
    // partial order (one generator), then loops of plain arithmetic that run as vector steps,
    // each value taken by the same operations in the same order as one partial at a time.
    alignas(64) double teilPegel[harlunePartials], zufallsSumme[harlunePartials];
    for (int k = 0; k < harlunePartials; ++k)
    {
        if (frisch)
        {
            s.pc[k] = 1;
            s.ps[k] = 0;
            s.a[k] = 0;
            s.rc[k] = 1;
            s.rotationFuer[k] = -1;
            s.rs[k] = 0;
            s.aSchritt[k] = 0;
            s.drift[k] = 0;
            s.teil[k].pegel = 0;
        }
        if (an) setze(s.teil[k], tab[tfAtkL + k], schritte(tab[tfAtkT + k] * zeit), 0);
        if (aus) setze(s.teil[k], 0, schritte(tab[tfRelT + k] * zeit), 5);
        teilWeiter(s.teil[k], tab, k, zeit, schleife);
        teilPegel[k] = s.teil[k].pegel;
        if (drift > 0) zufallsSumme[k] = zufall() + zufall() + zufall();
    }
    if (drift > 0)
        for (int k = 0; k < harlunePartials; ++k) s.drift[k] = std::clamp(s.drift[k] + 0.05 * drift * zufallsSumme[k], -drift, drift);
    for (int k = 0; k < harlunePartials; ++k)
    {
        // The log2 of the frequency feeds the formant lookup; both avoid transcendental
        // calls for the plain harmonic series (no stretch, no drift).
        const double n = basis + k;
        double f = n * f0, l2 = log2n[basis - 1 + k] + log2f0;
        if (dehnung > 0)
        {
            f *= dehnFaktor[k];
            l2 += dehnLog2[k];
        }
        // 2^(cents / 1200) - 1 by its series: |cents| <= 30 keeps the argument below 0.018.
        const double d = s.drift[k];
        const double y = d * (0.69314718055994531 / 1200);
        const double m = y * (1 + y * (1.0 / 2 + y * (1.0 / 6 + y * (1.0 / 24 + y * (1.0 / 120 + y / 720)))));
        const bool verstimmt = d != 0;
        verstimmung[k] = verstimmt ? 2 * pi * f * m / rate : 0.0;   // the extra angle per sample
        frequenz[k] = verstimmt ? f + f * m : f;
        log2Frequenz[k] = verstimmt ? l2 + d / 1200 : l2;
    }
    int neu = 0;
    for (int k = harlunePartials - 1; k >= 0; --k)
        if (frequenz[k] < grenzHz || s.a[k] > 1e-9)
        {
            neu = k + 1;
            break;
        }

    const int bis = frisch ? harlunePartials : std::max(neu, s.inGebrauch);
    const bool morphAn = auswahl(p[hpMorph]) == 1;
    // On the plain series the rotation of harmonic n is the fundamental's rotation to the n-th power.
    alignas(64) double rotC[harlunePartials], rotS[harlunePartials];
    if (harmonisch)
    {
        const double rc1 = std::cos(2 * pi * f0 / rate), rs1 = std::sin(2 * pi * f0 / rate);
        double rcn = 1, rsn = 0;
        for (int b = 0; b < basis; ++b)
        {
            const double c = rcn * rc1 - rsn * rs1;
            rsn = rsn * rc1 + rcn * rs1;
            rcn = c;
        }
        for (int k = 0; k < neu; ++k)
        {
            rotC[k] = rcn;
            rotS[k] = rsn;
            const double c = rcn * rc1 - rsn * rs1;
            rsn = rsn * rc1 + rcn * rs1;
            rcn = c;
        }
    }
    const float* vonSpektrum = tab + tfP1 + 64 * fs;
    const float* nachSpektrum = vonSpektrum + 64;
    const double gerade = 1 + std::min(p[hpEvenodd], 0.0), ungerade = 1 - std::max(p[hpEvenodd], 0.0);
    const double velGain = s.velGain, formantVersatz = s.formantVersatz;
    double* __restrict pc = s.pc;
    double* __restrict ps = s.ps;
    double* __restrict rc = s.rc;
    double* __restrict rs = s.rs;
    double* __restrict aZiel = s.aZiel;
    double* __restrict aSchritt = s.aSchritt;
    const double* __restrict a = s.a;
    alignas(64) double quellen[harlunePartials];
    if (!morphAn)
        for (int k = 0; k < neu; ++k) quellen[k] = (tab[tfSoft + k] + (tab[tfLoud + k] - tab[tfSoft + k]) * velGain) * teilPegel[k];
    else
        for (int k = 0; k < neu; ++k) quellen[k] = ((1 - anteil) * vonSpektrum[k] + anteil * nachSpektrum[k]) * velGain;
    // The formant curve at each partial's pitch.
    // The formant curve at each partial's pitch.
    alignas(64) double formanten[harlunePartials], orte[harlunePartials], stellen[harlunePartials];
    const float* formantKurve = tab + tfFormant;
    for (int k = 0; k < neu; ++k)
    {
        const double i = std::clamp(12 * (log2Frequenz[k] - log2of440) + 70 - formantVersatz, 0.0, 127.0);
        orte[k] = i;
        stellen[k] = std::min(std::floor(i), 126.0);
    }
    for (int k = 0; k < neu; ++k)
    {
        const int j = (int) stellen[k];
        formanten[k] = formantKurve[j] + (orte[k] - stellen[k]) * (formantKurve[j + 1] - formantKurve[j]);
    }
    for (int k = 0; k < neu; ++k)
    {
        const double quelle = quellen[k], formant = formanten[k];
        const double f = frequenz[k];
        const double geradeUngerade = ((basis + k) % 2 == 0) ? gerade : ungerade;
        const double band = std::clamp((grenzHz - f) / 2400, 0.0, 1.0);
        const double ziel = band * formant * geradeUngerade * (k < 32 ? tief : hoch) * quelle * kipp;
        aZiel[k] = ziel;
        const double q = (3 - (pc[k] * pc[k] + ps[k] * ps[k])) / 2;
        pc[k] *= q;
        ps[k] *= q;
        aSchritt[k] = (ziel - a[k]) / 32;
    }
    if (harmonisch)
        for (int k = 0; k < neu; ++k)
        {
            // Drift turns the harmonic's rotation by a small angle: cosine and sine by their series.
            const double w = verstimmung[k], w2 = w * w;
            const double cw = 1 - w2 / 2 * (1 - w2 / 12 * (1 - w2 / 30 * (1 - w2 / 56)));
            const double sw = w * (1 - w2 / 6 * (1 - w2 / 20 * (1 - w2 / 42 * (1 - w2 / 72))));
            rc[k] = rotC[k] * cw - rotS[k] * sw;
            rs[k] = rotS[k] * cw + rotC[k] * sw;
            s.rotationFuer[k] = -1;
        }
    else
    {
        // Stretched partials: each new frequency gets its rotation from the kit's sine, as
        // vector steps (within a few units in the last place of the library's); a held
        // stretched note without drift keeps its frequencies and so its rotations.
        double* __restrict fuer = s.rotationFuer;
        for (int k = 0; k < neu; ++k)
        {
            const double f = frequenz[k], turns = f / rate;
            const double c = Naeherung::sinZweiPi(turns + 0.25), sn = Naeherung::sinZweiPi(turns);
            const bool neuW = f != fuer[k];
            rc[k] = neuW ? c : rc[k];
            rs[k] = neuW ? sn : rs[k];
            fuer[k] = f;
        }
    }
    for (int k = neu; k < bis; ++k)
    {
        rc[k] = 1;
        s.rotationFuer[k] = -1;
        rs[k] = 0;
        aSchritt[k] = 0;
        aZiel[k] = 0;
    }
    s.inGebrauch = neu;

    if (!s.gate && s.amp.stufe == 4 && s.vorigerPegel == 0)
    {
        s.aktiv = false;
        s.glattSchritt = 0;
    }
    else
    {
        s.aktiv = true;
        s.glattSchritt = (s.amp.pegel - s.glatt) / 32;
    }
    s.vorigerPegel = s.amp.pegel;
}

void HarluneKlang::rechne(const HarluneEingaben& e, bool zuruecksetzenZuerst, float* links, float* rechts, int n)
{
    const double* p = e.p;
    if (!erstAufgerufen)
    {
        erstAufgerufen = true;
        for (auto& s : stimmen)
        {
            for (int k = 0; k < harlunePartials; ++k)
            {
                s.pc[k] = s.rc[k] = 1;
                s.rotationFuer[k] = -1;
                s.teil[k].stufe = s.teil[k].schritte = -1;
            }
            for (auto* h : {&s.formant, &s.amp, &s.morph}) h->stufe = h->schritte = -1;
        }
    }
    if (p[hpSpread] != panFuer)
    {
        panFuer = p[hpSpread];
        for (int k = 0; k < harlunePartials; ++k)
        {
            const int h = k + 1;
            const double vz = (h % 2) ? -1.0 : 1.0;
            const double winkel = (1 + vz * panFuer * (0.3 + 0.7 * h / 64.0)) * pi / 4;
            panL[k] = std::cos(winkel) * 0.125;
            panR[k] = std::sin(winkel) * 0.125;
        }
    }

    // Filter coefficients hold for the whole run: the parameters only change between blocks.
    const int filterArt = auswahl(p[hpFtype]);
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    if (filterArt == 1 || filterArt == 2)
    {
        const double fc = std::min(std::max(p[hpCutoff], 20.0), 0.49 * rate);
        const double K = 1 / std::tan(pi * fc / rate);
        const double a = (2 - 1.9 * p[hpReso]) * K;
        const double d = K * K + a + 1;
        if (filterArt == 1) { b0 = b2 = 1 / d; b1 = 2 / d; }
        else { b0 = b2 = K * K / d; b1 = -2 * K * K / d; }
        a1 = (2 - 2 * K * K) / d;
        a2 = (K * K - a + 1) / d;
    }
    const double g = std::pow(10.0, p[hpGain] / 20);

    for (int t = 0; t < n; ++t)
    {
        const double reset = (t == 0 && zuruecksetzenZuerst) ? 1.0 : 0.0;
        if (reset > 0 && vorigesReset <= 0)
        {
            for (auto& s : stimmen) s.aktiv = s.gate = false;
            filterLeeren();
            lfoPhase = lfoHalten = 0;
        }
        vorigesReset = reset;

        const int c = zaehler;
        if (c == 0)
        {
            lfoPhase += p[hpFrate] * 32 / rate;
            if (lfoPhase >= 1)
            {
                lfoPhase -= std::floor(lfoPhase);
                lfoHalten = zufall();
            }
            switch (auswahl(p[hpFshape]))
            {
                case 1: lfoWert = 2 * lfoPhase - 1; break;
                case 2: lfoWert = lfoHalten; break;
                default: lfoWert = 1 - 4 * std::abs(lfoPhase - 0.5); break;
            }
        }
        if (c % 4 == 0) steuern(c / 4, e);

        double kanal[2][harluneStimmen], stimmGain[harluneStimmen];
        for (int v = 0; v < harluneStimmen; ++v)
        {
            auto& s = stimmen[v];
            kanal[0][v] = kanal[1][v] = stimmGain[v] = 0;
            if (s.aktiv)
            {
                teiltoene(s, panL, panR, kanal[0][v], kanal[1][v]);
                s.glatt += s.glattSchritt;
                stimmGain[v] = s.glatt;
            }
        }
        if (filterArt == 1 || filterArt == 2) filterStimmen(filterZ, kanal, b0, b1, b2, a1, a2);
        double summeL = 0, summeR = 0;
        for (int v = 0; v < harluneStimmen; ++v)
        {
            summeL += kanal[0][v] * stimmGain[v];
            summeR += kanal[1][v] * stimmGain[v];
        }

        if (!std::isfinite(summeL + summeR))
        {
            // An overflowing table or filter must not stay in the state: drop the sums and the filters.
            summeL = summeR = 0;
            filterLeeren();
        }
        double aus[2] = {g * summeL, g * summeR};
        for (double& y : aus)
        {
            const double b = std::abs(y);
            if (b > 0.8) y = std::copysign(0.8 + 0.2 * std::tanh((b - 0.8) / 0.2), y);
        }
        ausgangsPegel += pegelFaktor * (std::abs(aus[0]) + std::abs(aus[1]) - ausgangsPegel);
        links[t] = (float) aus[0];
        rechts[t] = (float) aus[1];

        if (c == 31)
        {
            const Stimme* neueste = nullptr;
            int aktive = 0;
            for (const auto& s : stimmen)
                if (s.aktiv)
                {
                    ++aktive;
                    if (!neueste || s.stempel > neueste->stempel) neueste = &s;
                }
            for (int k = 0; k < 67; ++k) anzeigeBlock[k] = 0;
            if (neueste)
            {
                for (int k = 0; k < harlunePartials; ++k) anzeigeBlock[k] = (float) neueste->aZiel[k];
                anzeigeBlock[64] = (float) neueste->formantVersatz;
                anzeigeBlock[65] = (float) neueste->morphPos;
                anzeigeBlock[66] = (float) neueste->f0;
            }
            anzeigeBlock[67] = (float) aktive;
        }
        zaehler = c >= 31 ? 0 : c + 1;
    }
}

} // namespace vyxquib
