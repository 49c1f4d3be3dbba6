// pyrrel voice render: the block set-up, the modulation sources, the partial table and the
// ten voices, which leave a main, a body and an air bus and the sub line per sample.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "PyrrelMotor.h"
#include "modul/VektorKlone.h"
#include "PyrrelRender.h"

// The lanes' vector types and the kit's lane functions on them stay inside this file; their
// ABI does not cross it.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "modul/Naeherung.h"

namespace vyxpyrrel
{
namespace
{
const int haloFaktor[5] = {2, 3, 4, 6, 9};
const float haloGain[5] = {0.22f, 0.17f, 0.15f, 0.12f, 0.09f};
constexpr double zweiPi = 2.0 * M_PI;

// Share of the first twelve partials in the body bus, exp(-k / 6.5).
struct KoerperGewicht
{
    float w[12];
    KoerperGewicht()
    {
        for (int k = 0; k < 12; ++k) w[k] = std::exp(-k / 6.5f);
    }
    float operator[](int k) const { return w[k]; }
};
const KoerperGewicht koerperGewicht;

// The natural and binary logarithms of the partials' harmonic numbers: a partial's place on
// the envelope and its distance from the scale's steps follow from the pitch's by a sum.
struct ObertonLogarithmen
{
    alignas(32) float ln[partialZahl];
    double ld[partialZahl];
    ObertonLogarithmen()
    {
        for (int k = 0; k < partialZahl; ++k)
        {
            ln[k] = std::log((float) obertonNummern[k]);
            ld[k] = std::log2((double) obertonNummern[k]);
        }
    }
};
const ObertonLogarithmen obertonLog;


double wrap1(double x) { return x - std::floor(x); }

// Four voices side by side: their doubles and floats as vector lanes, and the masks that
// their comparisons give.
constexpr int W = bahnBreite;
using D = double __attribute__((vector_size(8 * W)));
using F = float __attribute__((vector_size(4 * W)));
using DM = int64_t __attribute__((vector_size(8 * W)));
using FM = int32_t __attribute__((vector_size(4 * W)));

VYX_INLINE D alsD(F x) { return __builtin_convertvector(x, D); }
VYX_INLINE F alsF(D x) { return __builtin_convertvector(x, F); }
VYX_INLINE FM maskeF(DM m) { return __builtin_convertvector(m, FM); }
VYX_INLINE void ablegen(double* p, D x) { std::memcpy(p, &x, sizeof x); }
VYX_INLINE D ladenD(const double* p)
{
    D x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
VYX_INLINE void ablegenF(float* p, F x) { std::memcpy(p, &x, sizeof x); }
// The lanes of l and r as pairs (l0 r0 l1 r1 l2 r2 l3 r3) at p.
VYX_INLINE void paareAblegen(float* p, F l, F r)
{
    ablegenF(p, __builtin_shufflevector(l, r, 0, 4, 1, 5));
    ablegenF(p + 4, __builtin_shufflevector(l, r, 2, 6, 3, 7));
}
VYX_INLINE F ladenF(const float* p)
{
    F x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
VYX_INLINE FM ladenFM(const int32_t* p)
{
    FM x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
VYX_INLINE D boden(D x)
{
    for (int i = 0; i < W; ++i) x[i] = std::floor(x[i]);
    return x;
}
VYX_INLINE D betrag(D x) { return (D) ((DM) x & (int64_t) 0x7fffffffffffffff); }

using F8 = float __attribute__((vector_size(32)));
using FM8 = int32_t __attribute__((vector_size(32)));
VYX_INLINE F8 ladenF8(const float* p)
{
    F8 x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
VYX_INLINE F8 betrag8(F8 x) { return (F8) ((FM8) x & 0x7fffffff); }

// polyBlep lane by lane.
VYX_INLINE F blep(D t, D dt)
{
    const D u = t / dt, z = (t - 1.0) / dt;
    const D vorn = 2.0 * u - u * u - 1.0, hinten = z * z + 2.0 * z + 1.0;
    const D r = t < dt ? vorn : (t > 1.0 - dt ? hinten : D{});
    return alsF((dt > 0.0) & (dt < 0.5) ? r : D{});
}

// svfHochpass lane by lane, on the states s1 and s2.
VYX_INLINE F hochpass(F& s1, F& s2, F x, const SvfKoeff& c)
{
    const F e = x - s2;
    const F b = c.a1 * s1 + c.a2 * e;
    const F l = s2 + c.a2 * s1 + c.a3 * e;
    s1 = 2.0f * b - s1;
    s2 = 2.0f * l - s2;
    return x - c.k * b - l;
}

} // namespace

void PyrrelMotor::skalaFestlegen()
{
    const float periode = periodeCent.load(std::memory_order_relaxed);
    const int zahl = stufenZahl.load(std::memory_order_relaxed);
    skala8.an = !(!folgen || zahl <= 0 || periode < 100.0f);
    skala8.periode = periode;
    int n = 0;
    for (int s = 0; s < std::min(zahl, stufenMax); ++s)
    {
        const float st = stufenCent[s];
        skala8.nachbarn[n++] = st;
        skala8.nachbarn[n++] = st + periode;
        skala8.nachbarn[n++] = st - periode;
    }
    for (; n % 8 != 0; ++n) skala8.nachbarn[n] = HUGE_VALF;
    skala8.zahl = n;
}

VYX_KLONE float PyrrelMotor::skalenGewicht(float f, float grundHz) const
{
    if (!skala8.an) return 1.0f;
    const float periode = skala8.periode;
    float d = 1200.0f * std::log2(std::max(f, 20.0f) / std::max(grundHz, 20.0f));
    d = fmodGenau(d, periode);
    if (d < 0) d += periode;
    // The nearest step: each distance is exact, so their order does not matter.
    F8 c = F8{} + periode;
    for (int k = 0; k < skala8.zahl; k += 8)
    {
        const F8 a = betrag8(d - ladenF8(skala8.nachbarn + k));
        c = a < c ? a : c;
    }
    float m = c[0];
    for (int k = 1; k < 8; ++k) m = std::min(m, c[k]);
    return std::exp(-m * m / 2592.0f) * 0.44f + 0.78f;
}

float PyrrelMotor::huellenGewicht(const PyrrelQuelle& q, float f, float halbtoene, float menge, float grundHz) const
{
    if (menge <= 0.001f) return 1.0f;
    return huellenGewichtMit(q, f, std::pow(2.0f, -halbtoene / 12.0f), menge, grundHz);
}

float PyrrelMotor::huellenGewichtMit(const PyrrelQuelle& q, float f, float verschiebeFaktor, float menge, float grundHz) const
{
    const float fv = std::clamp(f * verschiebeFaktor, 60.0f, 14000.0f);
    const float pos = std::clamp(31.0f * std::log(fv / 60.0f) / std::log(233.3333f), 0.0f, 31.0f);
    const int i = std::clamp((int) std::floor(pos), 0, 31);
    const float e = q.huelle[i] + (q.huelle[std::min(i + 1, 31)] - q.huelle[i]) * (pos - i);
    return (skalenGewicht(f, grundHz) * e - 1.0f) * menge + 1.0f;
}

VYX_KLONE void PyrrelMotor::huellenGewichteReihe(const PyrrelQuelle& q, float grund, float verschiebeFaktor, float menge, float grundHz, float* ziel) const
{
    // pyrrelHuellenGewicht of every partial of a pitch, eight at a time: the places on the
    // envelope and the cents from the root are the pitch's plus the harmonic numbers', and
    // the envelope's clamps to 60..14000 Hz are its places' to 0..31.
    const float stellenBasis = std::log(grund * verschiebeFaktor / 60.0f), proStelle = 31.0f / std::log(233.3333f);
    const double centBasis = 1200.0 * std::log2((double) grund / std::max(grundHz, 20.0f));
    const float periode = skala8.periode;
    for (int k0 = 0; k0 < partialZahl; k0 += 8)
    {
        const F8 pos0 = (stellenBasis + ladenF8(obertonLog.ln + k0)) * proStelle;
        const F8 pos = pos0 < 0.0f ? F8{} : (pos0 > 31.0f ? F8{} + 31.0f : pos0);
        F8 e;
        for (int j = 0; j < 8; ++j)
        {
            const int i = std::min((int) pos[j], 31);
            e[j] = q.huelle[i] + (q.huelle[std::min(i + 1, 31)] - q.huelle[i]) * (pos[j] - i);
        }
        F8 gewicht = F8{} + 1.0f;
        if (skala8.an)
        {
            // The nearest step of each partial's place in the period, the cents in double
            // (the bell turns a thousandth of a cent into 1e-5 of the weight); each distance
            // exact, so their order does not matter.
            F8 d;
            for (int j = 0; j < 8; ++j)
            {
                const double c = centBasis + 1200.0 * obertonLog.ld[k0 + j];
                d[j] = (float) (c - std::floor(c / periode) * periode);
            }
            d = d < 0.0f ? d + periode : (d >= periode ? d - periode : d);
            F8 c = F8{} + periode;
            for (int n = 0; n < skala8.zahl; ++n)
            {
                const F8 a = betrag8(d - skala8.nachbarn[n]);
                c = a < c ? a : c;
            }
            using D4 = double __attribute__((vector_size(32)));
            using F4 = float __attribute__((vector_size(16)));
            const F8 arg = -c * c / 2592.0f;
            const D4 u = vyxquib::Naeherung::expNegativBahnen(__builtin_convertvector(__builtin_shufflevector(arg, arg, 0, 1, 2, 3), D4));
            const D4 o = vyxquib::Naeherung::expNegativBahnen(__builtin_convertvector(__builtin_shufflevector(arg, arg, 4, 5, 6, 7), D4));
            const F8 x = __builtin_shufflevector(__builtin_convertvector(u, F4), __builtin_convertvector(o, F4), 0, 1, 2, 3, 4, 5, 6, 7);
            gewicht = x * 0.44f + 0.78f;
        }
        const F8 g = (gewicht * e - 1.0f) * menge + 1.0f;
        std::memcpy(ziel + k0, &g, sizeof g);
    }
}

void PyrrelMotor::blockVorbereiten(Block& b)
{
    const float* w = blockWerte;
    skalaFestlegen();
    b.quelle = &aktuelleQuelle();
    b.welle = std::clamp((int) std::lround(w[p::osc_wave]), 0, 2);
    b.unison = std::clamp((int) std::lround(w[p::unison]), 1, 7);
    b.A = std::max(w[p::attack] / 1000.0f, 0.001f);
    b.D = std::max(w[p::decay] / 1000.0f, 0.02f);
    b.impulsAbfall = std::exp(-1.0f / (fs * std::max(0.35f * b.D, 0.04f)));
    b.S = std::clamp(w[p::sustain], 0.0f, 1.0f);
    b.R = std::max(w[p::release] / 1000.0f, 0.01f);
    b.lautstaerke = std::pow(10.0f, w[p::volume] / 20.0f);
    b.mono = w[p::mono] >= 0.5f;
    b.grundHz = a4Hz * std::pow(2.0f, (grundton.load() + 60 - 69) / 12.0f);

    // Census at block start.
    float lautester = -1.0f;
    b.leitNote = -1;
    b.druck = modulation;
    laufendZahl = 0;
    for (auto& s : stimmen)
    {
        if (!s.aktiv) continue;
        laufend[laufendZahl++] = &s;
        if (s.pegel >= lautester)
        {
            lautester = s.pegel;
            leitTonhoeheVorher = s.freqJetzt;
            leitImpuls = s.impuls;
            b.leitNote = s.taste;
        }
        b.druck = std::max(b.druck, s.druck);
    }
    float tiefste = 1e9f;
    for (const auto& s : stimmen)
        if (s.aktiv && s.pegel > 0.02f) tiefste = std::min(tiefste, s.freqJetzt);
    tiefsteTonhoehe = tiefste < 19000.0f ? tiefste : leitTonhoeheVorher;

    // Envelope curve for the display and the two formant frequencies: again only when what
    // they follow from moved.
    const float verschiebung = 4.0f * b.druck + w[p::shift];
    auto& hk = huellenKurve;
    const auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
    const bool kurveGleich = hk.gueltig && hk.quelle == b.quelle && hk.quellenStand == quellenStand && hk.verschiebung == bits(verschiebung)
                             && hk.menge == bits(w[p::formant]) && hk.grundHz == bits(b.grundHz) && hk.skala.an == skala8.an
                             && bits(hk.skala.periode) == bits(skala8.periode) && hk.skala.zahl == skala8.zahl
                             && std::memcmp(hk.skala.nachbarn, skala8.nachbarn, sizeof(float) * (size_t) skala8.zahl) == 0;
    if (!kurveGleich)
    {
        float g1 = 0, g2 = 0;
        hk.formant1 = 240.0f;
        hk.formant2 = 1250.0f;
        for (int j = 0; j < 32; ++j)
        {
            const float f = (float) bandFrequenz(j);
            const float g = huellenGewicht(*b.quelle, f, verschiebung, w[p::formant], b.grundHz);
            hk.ceps[j] = g;
            if (f >= 95.0f && f <= 680.0f && g > g1)
            {
                g1 = g;
                hk.formant1 = f;
            }
            else if (f > 680.0f && f <= 3200.0f && g > g2)
            {
                g2 = g;
                hk.formant2 = f;
            }
        }
        hk.luft = (huellenGewicht(*b.quelle, 4800.0f, verschiebung, w[p::formant], b.grundHz)
                   + huellenGewicht(*b.quelle, 9200.0f, verschiebung, w[p::formant], b.grundHz)) * 0.5f;
        hk.gueltig = true;
        hk.quelle = b.quelle;
        hk.quellenStand = quellenStand;
        hk.verschiebung = bits(verschiebung);
        hk.menge = bits(w[p::formant]);
        hk.grundHz = bits(b.grundHz);
        hk.skala.an = skala8.an;
        hk.skala.periode = skala8.periode;
        hk.skala.zahl = skala8.zahl;
        std::memcpy(hk.skala.nachbarn, skala8.nachbarn, sizeof(float) * (size_t) skala8.zahl);
    }
    std::copy(std::begin(hk.ceps), std::end(hk.ceps), anzeigeArbeit.ceps);
    b.formant1 = hk.formant1;
    b.formant2 = hk.formant2;
    b.luft = hk.luft;
    b.Tp = w[p::snap] * 0.022f + 0.005f;
    b.bias = w[p::drive] * 0.14f;
    b.tanhBias = std::tanh(b.bias);
    for (int k = 0; k < b.unison; ++k)
    {
        const float v = b.unison == 1 ? 0.0f : 2.0f * k / (b.unison - 1) - 1.0f;
        b.verhaeltnis[k] = std::pow(2.0f, v * w[p::detune] * 48.0f / 1200.0f);
        const float pan = v * w[p::width] * 0.85f;
        const float n = std::sqrt((float) b.unison);
        b.gainL[k] = std::sqrt((1.0f - pan) * 0.5f) / n;
        b.gainR[k] = std::sqrt((1.0f + pan) * 0.5f) / n;
    }
    if (!neigungGueltig || neigungTilt != bits(w[p::tilt]))
    {
        for (int k = 0; k < partialZahl; ++k)
            neigungMerk[k] = std::clamp(std::pow(obertonNummern[k] / 6.0f, w[p::tilt] * 0.78f), 0.14f, 3.6f);
        neigungTilt = bits(w[p::tilt]);
        neigungGueltig = true;
    }
    std::copy(std::begin(neigungMerk), std::end(neigungMerk), b.neigung);
    b.sigma = w[p::stretch] * std::abs(w[p::stretch]);
    b.rho = std::abs(w[p::stretch]) * 0.85f + 0.15f;
    for (int k = 0; k < partialZahl; ++k)
    {
        const int h = obertonNummern[k];
        b.faktor[k] = h * std::clamp(h * h * b.sigma * 0.00036f + 1.0f + b.rho * 0.35f * b.quelle->partialVersatz[k], 0.45f, 2.4f);
        const float sp = k > 2 ? w[p::width] : 0.0f;
        b.panL[k] = 1.0f + 0.4f * sp * partialPan[k];
        b.panR[k] = 1.0f - 0.4f * sp * partialPan[k];
    }
    b.faktorSteigend = true;
    for (int k = 1; k < partialZahl; ++k) b.faktorSteigend = b.faktorSteigend && b.faktor[k - 1] <= b.faktor[k];
    b.filterModRate = w[p::flt_move] > 0.01f ? w[p::flt_move] * w[p::flt_move] * 2.8f + 0.18f : 0.0f;
    // The voices' pitch terms stay while what they follow from stays; they do not start
    // again at every block, so the sound does not depend on the block lengths.
    TonhoehenBasis basis;
    std::copy(std::begin(b.faktor), std::end(b.faktor), basis.faktor);
    basis.breite = w[p::width];
    basis.grundHz = b.grundHz;
    basis.resynth = w[p::resynth] > 0.01f;
    basis.folgen = folgen;
    basis.stufenZahl = stufenZahl.load(std::memory_order_relaxed);
    basis.periode = periodeCent.load(std::memory_order_relaxed);
    std::copy(std::begin(stufenCent), std::end(stufenCent), basis.stufen);
    std::copy(std::begin(b.verhaeltnis), std::end(b.verhaeltnis), basis.verhaeltnis);
    basis.unison = b.unison;
    if (std::memcmp(&basis, &tonhoehenBasis, sizeof basis) != 0)
    {
        tonhoehenBasis = basis;
        for (auto& s : stimmen) s.merkF = -1.0f;
    }
}

VYX_KLONE void PyrrelMotor::tonhoehenTerme(PyrrelStimme& s, const Block& b, float f) const
{
    using N = vyxquib::Naeherung;
    s.merkF = f;
    int aktiv = 0;
    if (b.faktorSteigend)
    {
        // The partials below the top are the first ones: the count moves from where the
        // last pitch left it, a gliding voice's by a step or none.
        aktiv = s.partialAktiv;
        while (aktiv < partialZahl && b.faktor[aktiv] * f < 22320.0f) ++aktiv;
        while (aktiv > 0 && !(b.faktor[aktiv - 1] * f < 22320.0f)) --aktiv;
    }
    else
        while (aktiv < partialZahl && b.faktor[aktiv] * f < 22320.0f) ++aktiv;
    s.partialAktiv = aktiv;
    for (int k = 0; k < 7; ++k) s.unisonSchritt[k] = k < b.unison ? b.verhaeltnis[k] * f / fs : 0.0f;
    s.subSchritt = f / fs;
    s.subWl = std::clamp(1.0f - (f - 175.0f) / 180.0f, 0.0f, 1.0f);
    s.subWsub = std::clamp(1.35f - (f - 95.0f) / 260.0f, 0.28f, 1.0f);
    s.funkelR4 = std::clamp(1.0f - (f - 260.0f) / 180.0f, 0.0f, 1.0f);
    s.funkelDt4 = 4.0 * f / fs;
    s.funkelR2 = std::clamp(1.0f - (f - 860.0f) / 280.0f, 0.0f, 1.0f) * std::clamp((f - 175.0f) / 130.0f, 0.0f, 1.0f);
    s.funkelDt2 = 2.0 * f / fs;
    const double schritt = zweiPi * f / fs;
    // The partials above the active ones stand and are silent, so they need no fade.
    double schritte[partialZahl];
    // The fade's cosine runs over half a turn from 19200 Hz: the kit's single-precision form.
    const auto blende = [&](int k) {
        const float fk = b.faktor[k] * f;
        return fk > 19200.0f ? (N::cosHalbeDrehungEinfach(std::min((fk - 19200.0f) / 6240.0f, 0.5f)) + 1.0f) * 0.5f : 1.0f;
    };
    if (b.faktorSteigend)
    {
        // The fading partials are the last active ones; the others take 1 in a vector pass.
        for (int k = 0; k < aktiv; ++k)
        {
            s.partialBlende[k] = 1.0f;
            schritte[k] = b.faktor[k] * schritt;
        }
        for (int k = aktiv - 1; k >= 0 && b.faktor[k] * f > 19200.0f; --k) s.partialBlende[k] = blende(k);
    }
    else
        for (int k = 0; k < aktiv; ++k)
        {
            s.partialBlende[k] = blende(k);
            schritte[k] = b.faktor[k] * schritt;
        }
    for (int k = aktiv; k < partialZahl; ++k) schritte[k] = 0.0;
    partialeSetzen(s.partiale, schritte);
    partialGewichte(s, b);
    // The halo's weights only when a halo reads them: a gliding voice changes its pitch
    // every sample, and three scale weights a sample are a good part of its cost.
    s.haloGueltig = false;
}

void PyrrelMotor::haloGewichte(PyrrelStimme& s, const Block& b) const
{
    for (int r = 0; r < 5; ++r)
    {
        const int mf = haloFaktor[r];
        const float fh = mf * s.merkF;
        s.haloGewicht[r] = mf == 3 || mf == 6 || mf == 9 ? skalenGewicht(fh, b.grundHz) * 0.32f + 0.68f : 1.0f;
    }
    s.haloGueltig = true;
}

VYX_KLONE void PyrrelMotor::partialGewichte(PyrrelStimme& s, const Block& b) const
{
    auto& g = s.partiale.gewicht;
    for (int k = 0; k < partialZahl; ++k)
    {
        const float a = k < s.partialAktiv ? partialAmp[k] * s.partialBlende[k] : 0.0f;
        g[0][k] = a * b.panL[k];
        g[1][k] = a * b.panR[k];
    }
    for (int k = 0; k < 16; ++k)
    {
        const float kg = k < 12 ? koerperGewicht[k] * (partialPegel[k] * 0.55f + 0.45f) : 0.0f;
        g[2][k] = kg * g[0][k];
        g[3][k] = kg * g[1][k];
    }
}

void PyrrelMotor::partialTabelle(Block& b)
{
    const float* w = blockWerte;
    const float x = b.scan;
    const int i = std::clamp((int) std::floor(7.0f * x), 0, 7);
    const int j = std::min(i + 1, 7);
    const float phi = 7.0f * x - i;
    const float verschiebung = 4.0f * b.druck + w[p::shift];
    // The envelope gains follow the lead pitch and the pressure; within a block they only
    // need working out again when one of them moved.
    const bool neueHuelle = !b.huelleGueltig || leitTonhoeheVorher != b.huelleLeit || verschiebung != b.huelleVerschiebung;
    b.huelleGueltig = true;
    b.huelleLeit = leitTonhoeheVorher;
    b.huelleVerschiebung = verschiebung;
    const bool huelleAn = neueHuelle && w[p::formant] > 0.001f;
    if (huelleAn)
        huellenGewichteReihe(*b.quelle, std::max(leitTonhoeheVorher, 32.0f), std::pow(2.0f, -verschiebung / 12.0f), w[p::formant], b.grundHz,
                             partialHuelle);
    else if (neueHuelle)
        std::fill(std::begin(partialHuelle), std::end(partialHuelle), 1.0f);
    double Ea = 1e-5, Ep = 1e-5;
    for (int k = 0; k < partialZahl; ++k)
    {
        const int h = obertonNummern[k];
        const float a = (1.0f - phi) * b.quelle->rahmen[i][k] + phi * b.quelle->rahmen[j][k];
        float t = b.neigung[k];
        const float fk = std::max(leitTonhoeheVorher, 32.0f) * h;
        if (fk > 2200.0f)
        {
            const float r = std::min((fk - 2200.0f) / 4800.0f, 1.0f);
            t *= w[p::sparkle] * 1.35f * r + 0.55f + w[p::sparkle] * 0.45f;
        }
        partialPegel[k] = a * t;
        Ea += (double) a * a;
        Ep += (double) partialPegel[k] * partialPegel[k];
    }
    const float halt = (float) std::clamp(std::sqrt(Ea / std::max(Ep, 1e-5)), 0.45, 1.85);
    for (int k = 0; k < partialZahl; ++k)
    {
        partialPegel[k] *= halt;
        partialAmp[k] = partialPegel[k] * partialHuelle[k];
    }
    anzeigeArbeit.scanPos = x;
    anzeigeArbeit.sweepPh = (float) sweepPhase;
}

void PyrrelMotor::bahnenZurueck(int ab)
{
    for (int v = ab; v < stimmenZahl; ++v)
    {
        PyrrelStimme* s = bahnStimme[v];
        if (!s) continue;
        const PyrrelStimmBahnen& B = bahnen[v / bahnBreite];
        const int i = v % bahnBreite;
        for (int k = 0; k < bahnUnison; ++k) s->unisonPhase[k] = B.u[k][i];
        if (bahnSaege)
            for (int k = 0; k < bahnUnison; ++k) s->syncPhase[k] = B.sync[k][i];
        s->funkelHp4 = {B.hp4s1[i], B.hp4s2[i]};
        s->funkelHp2 = {B.hp2s1[i], B.hp2s2[i]};
        bahnStimme[v] = nullptr;
    }
}

VYX_KLONE void PyrrelMotor::stimmenRechnen(Block& b, Probe& pr)
{
    using N = vyxquib::Naeherung;
    const float* w = blockWerte;
    // Modulation sources.
    bewegungPhase = wrap1(bewegungPhase + std::abs(w[p::motion]) * 0.85 / fs);
    sweepPhase = wrap1(sweepPhase + w[p::sweep_speed] * std::abs(w[p::sweep_speed]) * 3.6 / fs);
    filterModPhase = wrap1(filterModPhase + b.filterModRate / fs);
    const bool tabelleNeu = (probenZaehler & (partialVorrat - 1)) == 0;
    if (tabelleNeu)
    {
        // The scan position is read by the partial table alone.
        const float m = (float) std::sin(zweiPi * bewegungPhase);
        b.scan = std::clamp(w[p::scan] + w[p::motion] * (0.5f * leitImpuls + 0.22f * m) + 0.25f * b.druck, 0.0f, 1.0f);
        partialTabelle(b);
    }
    ++probenZaehler;

    pr = Probe();
    for (auto& a : auslaeufe)
    {
        if (!a.aktiv) continue;
        pr.sub += (std::cos((float) M_PI * a.phase) + 1.0f) * 0.5f * a.wert;
        a.phase += a.schritt;
        if (a.phase >= 1.0f) a.aktiv = false;
    }

    int zahl = 0;
    float tiefste = 1e9f;
    const int laufN = laufendZahl;
    for (int j = 0; j < laufN; ++j)
    {
        const PyrrelStimme& s = *laufend[j];
        if (s.aktiv && s.pegel > 0.02f)
        {
            ++zahl;
            tiefste = std::min(tiefste, s.freqJetzt);
        }
    }
    if (zahl > 0 && tiefste <= 19000.0f) tiefsteTonhoehe = tiefste;
    pr.zahl = zahl;
    const float ziel = b.mono || zahl < 2 ? 0.0f : std::clamp((zahl - 1) * 0.5f, 0.0f, 1.0f);
    dichte += (ziel - dichte) * (ziel > dichte ? b.kDichteAuf : b.kDichteAb);
    const float d = b.mono ? 0.0f : dichte;
    pr.dichte = d;
    const float zielZahl = (float) std::max(zahl, 1);
    stimmZahlGlatt += (zielZahl - stimmZahlGlatt) * (zielZahl > stimmZahlGlatt ? b.kZahlAuf : b.kZahlAb);
    if (stimmZahlGlatt != gvZahlMerk)
    {
        gvZahlMerk = stimmZahlGlatt;
        gvPoly = 0.46f / std::pow(stimmZahlGlatt, 0.38f);
    }
    const float gv = b.mono ? 0.52f : gvPoly;

    const float breite = w[p::width];
    const float P0 = 1.0f - w[p::resynth] * 0.78f;
    const float P = b.unison > 1 ? std::max(P0, 0.45f) : P0;
    const float pulsBreite = std::clamp(0.5f - w[p::osc_shape] * 0.41f, 0.08f, 0.5f);
    const float glide = b.mono ? b.kGlideMono : b.kGlidePoly;
    const float releaseTau = std::max(0.28f * b.R, 0.004f);
    // The voice drive's shape is the same for every voice of the sample.
    const float dv = (d * 0.85f + w[p::halo] * 0.2f) * w[p::drive];
    const float antriebU = 2.2f * dv + 1.0f;
    if (dv > 0.015f && dv != antriebDvMerk)
    {
        antriebDvMerk = dv;
        antriebNorm = 1.0f / std::tanh(0.85f * antriebU) * 0.85f * dv;
    }
    float groesster = -1.0f;
    pr.envNow = 0;

    // First pass, voice by voice: glide, envelope, lead, the sub line's phase and what runs
    // rarely or through its own vector steps (punch, ducking, partials). The voices' bodies
    // then run four side by side as lanes, each lane doing its voice's arithmetic in the
    // order and precision of a voice on its own; their sums are added in voice order.
    int laufZahl = 0;
    const bool haloAn = w[p::halo] > 0.005f;
    const float form = w[p::osc_shape];
    const bool dreieckFm = b.welle == 2 && form > 0.01f;
    // The envelopes' exponentials, all voices in one vector pass.
    double huellenArg[stimmenZahl], huellenExp[stimmenZahl];
    int hi = 0;
    for (int j = 0; j < laufN; ++j)
    {
        PyrrelStimme& s = *laufend[j];
        if (!s.aktiv) continue;
        s.zeit += 1.0f / fs;
        if (s.gedrueckt) huellenArg[hi++] = s.zeit < b.A ? 0.0 : -(s.zeit - b.A) / (0.38f * b.D);
        else
        {
            s.loslassZeit += 1.0f / fs;
            huellenArg[hi++] = -s.loslassZeit / releaseTau;
        }
    }
    expReihe(huellenArg, huellenExp, hi);
    hi = 0;
    bool endete = false;
    for (int j = 0; j < laufN; ++j)
    {
        PyrrelStimme& s = *laufend[j];
        if (!s.aktiv) continue;
        float f = s.freqJetzt;
        f += (s.freqHz - f) * glide;
        s.freqJetzt = f;
        s.einblenden = std::min(s.einblenden + 1.0f / 72.0f, 1.0f);
        s.impuls *= b.impulsAbfall;
        const float t = s.zeit;
        const float abfall = huellenExp[hi++];
        if (s.gedrueckt)
            s.pegel = t < b.A ? (1.0f - std::cos((float) M_PI * t / b.A)) * 0.5f : (float) abfall * (1.0f - b.S) + b.S;
        else
        {
            s.pegel = s.loslassPegel * (float) abfall;
            if (s.pegel < 1e-4f)
            {
                // The voices after it move down a lane: their lanes' states go back first.
                bahnenZurueck(laufZahl);
                s.aktiv = false;
                s.partiale.vorratRest = 0;
                s.pegel = 0;
                endete = true;
                continue;
            }
        }
        if (s.pegel >= groesster)
        {
            groesster = s.pegel;
            leitTonhoeheVorher = f;
            leitImpuls = s.impuls;
            pr.envNow = s.pegel;
        }
        const int v = laufZahl++;
        PyrrelStimmBahnen& B = bahnen[v / W];
        const int i = v % W;
        const float av = (s.anschlag * 0.65f + 0.35f) * s.einblenden * s.pegel;
        const bool tonNeu = f != s.merkF;
        if (tonNeu) tonhoehenTerme(s, b, f);
        s.subPhase = wrap1(s.subPhase + s.subSchritt);
        // A lane keeps its voice's states and pitch terms while it holds the same voice
        // within a block; the states go back to the voice when the lane lets it go.
        const bool neu = bahnStimme[v] != &s;
        bahnStimme[v] = &s;
        if (neu)
        {
            for (int k = 0; k < b.unison; ++k) B.u[k][i] = s.unisonPhase[k];
            if (b.welle == 0)
                for (int k = 0; k < b.unison; ++k) B.sync[k][i] = s.syncPhase[k];
            B.hp4s1[i] = s.funkelHp4.s1;
            B.hp4s2[i] = s.funkelHp4.s2;
            B.hp2s1[i] = s.funkelHp2.s1;
            B.hp2s2[i] = s.funkelHp2.s2;
            B.dd[i] = breite * s.spreizung * 0.45f;
            B.e[i] = breite * 0.34f * s.spreizung;
        }
        if (neu || tonNeu)
        {
            for (int k = 0; k < b.unison; ++k)
            {
                B.inc[k][i] = s.unisonSchritt[k];
                B.laeuft[k][i] = s.unisonSchritt[k] < 0.46 ? -1 : 0;
                B.fmLaeuft[k][i] = s.unisonSchritt[k] < 0.14 ? -1 : 0;
            }
            if (haloAn)
            {
                if (!s.haloGueltig) haloGewichte(s, b);
                for (int r = 0; r < 5; ++r) B.ws[r][i] = s.haloGewicht[r];
            }
            B.r4[i] = s.funkelR4;
            B.dt4[i] = s.funkelDt4;
            B.dt4Klein[i] = s.funkelDt4 < 0.22 ? -1 : 0;
            B.r2[i] = s.funkelR2;
            B.dt2[i] = s.funkelDt2;
            B.dt2Klein[i] = s.funkelDt2 < 0.12 ? -1 : 0;
        }
        B.f[i] = f;
        B.t[i] = t;
        B.av[i] = av;
        B.sp[i] = s.subPhase;

        // Sub line: its shaper's normalisation and its gain with the chord ducking.
        const float c = w[p::pinch] * s.subWl;
        B.c[i] = c;
        if (c > 0.02f && c != s.subCMerk)
        {
            s.subCMerk = c;
            s.subNenner = N::tanh(0.9f * c + 1.0f);
        }
        B.nenner[i] = s.subNenner;
        if (d > 0.05f && f > 1.12f * tiefsteTonhoehe)
        {
            if (f != s.duckFMerk || tiefsteTonhoehe != s.duckTiefMerk)
            {
                s.duckFMerk = f;
                s.duckTiefMerk = tiefsteTonhoehe;
                s.duckExp = std::exp(-(f - tiefsteTonhoehe) / 140.0f);
            }
        }
        const float subDuck = d > 0.05f && f > 1.12f * tiefsteTonhoehe ? s.duckExp * 0.2f * d + (1.0f - d) : 1.0f;
        B.subGain[i] = w[p::sub] * s.subWsub * subDuck * av * 0.54f;


        // Punch: ducking and the source's attack sample.
        float duck = 1.0f, punch = 0.0f;
        if (t < 1.4f * b.Tp && w[p::snap] > 0.01f)
        {
            const float o = std::clamp(t / b.Tp, 0.0f, 1.0f);
            duck = 1.0f - (1.0f - (3.0f - 2.0f * o) * o * o) * w[p::snap] * 0.68f;
            if (!s.anschlagFertig)
            {
                const float rate = std::clamp(f / std::max(b.quelle->f0Hz, 30.0f), 0.55f, 2.2f);
                const double pos = s.anschlagPos;
                const int i0 = (int) std::floor(pos);
                if (i0 >= 1022) s.anschlagFertig = true;
                else
                {
                    const float* a = b.quelle->anschlag;
                    float y = hermite(a[std::max(i0 - 1, 0)], a[i0], a[i0 + 1], a[i0 + 2], (float) (pos - i0));
                    y = svfHochpass(s.anschlagHp, y, std::max(1.25f * f, 120.0f), 0.707f);
                    s.anschlagPos += rate;
                    punch = (s.anschlag * 0.6f + 0.4f) * y * w[p::snap] * (std::cos((float) M_PI * o) + 1.0f) * 0.5f * 0.85f;
                }
            }
        }
        B.duck[i] = duck;
        B.punch[i] = punch;

        // Resynthesis of the source's partials: sums per side, the voice's spread applied in the lanes.
        if (w[p::resynth] > 0.01f)
        {
            // The table's refresh brings new amplitudes and the phasors back onto the phases.
            PyrrelPartialZeiger& z = s.partiale;
            if (tabelleNeu)
            {
                if (z.seitSetzen > 0) partialeSetzen(z, nullptr);
                partialGewichte(s, b);
                z.vorratRest = 0;
            }
            // A pitch that the glide leaves as it is keeps the steps and the weights up to
            // the next refresh of the table or the end of the block: the phasors turn that
            // far in one go.
            if (z.vorratRest == 0)
            {
                const bool steht = f + (s.freqHz - f) * glide == f;
                const int bisTabelle = partialVorrat - ((probenZaehler - 1) & (partialVorrat - 1));
                partialeVoraus(z, (s.partialAktiv + 7) / 8, steht ? std::min(bisTabelle, blockRest) : 1);
            }
            const float* r = z.vorrat[z.vorratLage++];
            --z.vorratRest;
            ++z.seitSetzen;
            B.rs[0][i] = r[0];
            B.rs[1][i] = r[1];
            B.rs[2][i] = r[2];
            B.rs[3][i] = r[3];
        }
    }
    if (endete)
    {
        int n = 0;
        for (int j = 0; j < laufN; ++j)
            if (laufend[j]->aktiv) laufend[n++] = laufend[j];
        laufendZahl = n;
    }

    bahnUnison = b.unison;
    bahnSaege = b.welle == 0;
    const int unison = b.unison;
    const int uBasis = haloAn ? 13 : 3;
    const int sinusZeilen = uBasis + (dreieckFm ? unison : 0);
    const bool funkeln = w[p::sparkle] > 0.01f;
    constexpr int gruppenMax = (stimmenZahl + W - 1) / W;
    const int gruppenZahl = (laufZahl + W - 1) / W;
    // The sines the sub line, the halo and the triangle's modulation need, every group's
    // rows one after the other: one pass takes the sine and cosine of the sub phase and of
    // the halo's drift and the triangle's phases, the multiples of both follow by their
    // angle sums.
    const int uRoh = haloAn ? 4 : 2;
    const int rohZeilen = uRoh + (dreieckFm ? unison : 0);
    double phasenAlle[gruppenMax * 12 * W];
    float rohAlle[gruppenMax * 12 * W];
    float sinusAlle[gruppenMax * 20 * W];
    DM umlaufAlle[gruppenMax][7];
    for (int g = 0; g < gruppenZahl; ++g)
    {
        PyrrelStimmBahnen& B = bahnen[g];
        double* phasen = phasenAlle + g * rohZeilen * W;
        DM* umlauf = umlaufAlle[g];
        const D sp = ladenD(B.sp);
        ablegen(phasen, sp);
        ablegen(phasen + W, sp + 0.25);
        if (haloAn)
        {
            const D drift = alsD(ladenF(B.t)) * 0.9 * (double) breite / zweiPi;
            ablegen(phasen + 2 * W, drift);
            ablegen(phasen + 3 * W, drift + 0.25);
        }
        for (int k = 0; k < unison; ++k)
        {
            const D inc = ladenD(B.inc[k]);
            const DM lauf = inc < 0.46;
            D u = ladenD(B.u[k]) + inc;
            umlauf[k] = u >= 1.0;
            u -= boden(u);
            ablegen(B.u[k], lauf ? u : ladenD(B.u[k]));
            if (dreieckFm) ablegen(phasen + (uRoh + k) * W, u);
        }
    }
    sinusReihe(phasenAlle, rohAlle, gruppenZahl * rohZeilen * W);
    for (int g = 0; g < gruppenZahl; ++g)
    {
        const float* roh = rohAlle + g * rohZeilen * W;
        float* sinus = sinusAlle + g * sinusZeilen * W;
        // sin and cos of k times the sub phase, k = 1, 2, 3 (and 4, 6, 9 for the halo).
        const F s1 = ladenF(roh), c1 = ladenF(roh + W);
        const F s2 = 2.0f * s1 * c1, c2 = c1 * c1 - s1 * s1;
        const F s3 = s2 * c1 + c2 * s1, c3 = c2 * c1 - s2 * s1;
        ablegenF(sinus, s1);
        ablegenF(sinus + W, s2);
        ablegenF(sinus + 2 * W, s3);
        if (haloAn)
        {
            // Row r's harmonic's sine with its drift r + 1 times the first's, either way.
            const F s4 = 2.0f * s2 * c2, c4 = c2 * c2 - s2 * s2;
            const F s6 = 2.0f * s3 * c3, c6 = c3 * c3 - s3 * s3;
            const F s9 = s6 * c3 + c6 * s3, c9 = c6 * c3 - s6 * s3;
            F ds[5], dc[5];
            ds[0] = ladenF(roh + 2 * W);
            dc[0] = ladenF(roh + 3 * W);
            ds[1] = 2.0f * ds[0] * dc[0];
            dc[1] = dc[0] * dc[0] - ds[0] * ds[0];
            for (int r = 2; r < 5; ++r)
            {
                ds[r] = ds[r - 1] * dc[0] + dc[r - 1] * ds[0];
                dc[r] = dc[r - 1] * dc[0] - ds[r - 1] * ds[0];
            }
            const F hs[5] = {s2, s3, s4, s6, s9}, hc[5] = {c2, c3, c4, c6, c9};
            for (int r = 0; r < 5; ++r)
            {
                ablegenF(sinus + (3 + 2 * r) * W, hs[r] * dc[r] + hc[r] * ds[r]);
                ablegenF(sinus + (4 + 2 * r) * W, hs[r] * dc[r] - hc[r] * ds[r]);
            }
        }
        for (int k = 0; k < (dreieckFm ? unison : 0); ++k) ablegenF(sinus + (uBasis + k) * W, ladenF(roh + (uRoh + k) * W));
    }

    // The triangle's modulation: a sine of the copies' sines.
    float fmSinusAlle[gruppenMax * 7 * W];
    if (dreieckFm)
    {
        double fmPhasen[gruppenMax * 7 * W];
        const double q = form * 2.8 + 1.0;
        for (int g = 0; g < gruppenZahl; ++g)
            for (int k = 0; k < unison; ++k)
            {
                const D phase = alsD(ladenF(sinusAlle + (g * sinusZeilen + uBasis + k) * W) * form) * 1.75 / zweiPi
                                + q * ladenD(bahnen[g].u[k]);
                ablegen(fmPhasen + (g * unison + k) * W, ladenD(bahnen[g].inc[k]) < 0.14 ? phase : D{});
            }
        sinusReihe(fmPhasen, fmSinusAlle, gruppenZahl * unison * W);
    }

    // The drive's and the sub line's shaper's arguments, every group's rows one after the
    // other for one tanh pass, and what the groups take from before it to after it.
    const int tanhZeilen = dv > 0.015f ? 3 : 1;
    double tanhAlle[gruppenMax * 3 * W], tanhErgAlle[gruppenMax * 3 * W];
    F subAlle[gruppenMax], vmLAlle[gruppenMax], vmRAlle[gruppenMax], vbLAlle[gruppenMax], vbRAlle[gruppenMax];
    for (int v0 = 0; v0 < laufZahl; v0 += W)
    {
        PyrrelStimmBahnen& B = bahnen[v0 / W];
        const int n = std::min(W, laufZahl - v0);
        const float* sinus = sinusAlle + (v0 / W) * sinusZeilen * W;
        const float* fmSinus = fmSinusAlle + (v0 / W) * unison * W;
        const DM* umlauf = umlaufAlle[v0 / W];
        const D sp = ladenD(B.sp);

        // Sub line.
        const F c = ladenF(B.c);
        const D s1 = alsD(ladenF(sinus)), s2 = alsD(ladenF(sinus + W)), s3 = alsD(ladenF(sinus + 2 * W));
        const F sub = alsF(s1 + 0.48 * alsD(c) * s2 + 0.22 * alsD(c) * s3);
        double* tanhArg = tanhAlle + (v0 / W) * tanhZeilen * W;
        ablegen(tanhArg, alsD(sub * (0.9f * c + 1.0f)));

        // Sparkle saws into the air bus. A voice's shares of it, in its order: the two saws,
        // then the halo rows; a share that is off is zero, which the sum (never -0) takes
        // without a change.
        // Row j holds the lanes' left and right shares as pairs, lane i at luft + 8 j + 2 i.
        alignas(32) float luft[8 * 8];
        paareAblegen(luft + 8 * 7, F{}, F{});
        if (funkeln)
        {
            const F av = ladenF(B.av);
            const FM m4 = (ladenF(B.r4) > 0.001f) & ladenFM(B.dt4Klein);
            const D u4 = 4.0 * sp - boden(4.0 * sp);
            const F saw4 = alsF(2.0 * u4 - 1.0) - blep(u4, ladenD(B.dt4));
            F s1 = ladenF(B.hp4s1), s2 = ladenF(B.hp4s2);
            const F y4 = hochpass(s1, s2, saw4, b.funkel4) * ladenF(B.r4) * av * (b.luft * 0.22f + 0.2f) * w[p::sparkle];
            ablegenF(B.hp4s1, m4 ? s1 : ladenF(B.hp4s1));
            ablegenF(B.hp4s2, m4 ? s2 : ladenF(B.hp4s2));

            const FM m2 = (ladenF(B.r2) > 0.001f) & ladenFM(B.dt2Klein);
            const D u2 = 2.0 * sp - boden(2.0 * sp);
            const F saw2 = alsF(2.0 * u2 - 1.0) - blep(u2, ladenD(B.dt2));
            s1 = ladenF(B.hp2s1);
            s2 = ladenF(B.hp2s2);
            const F y2 = hochpass(s1, s2, saw2, b.funkel2) * (b.luft * 0.22f + 0.22f + w[p::halo] * 0.18f) * ladenF(B.r2) * av * w[p::sparkle];
            ablegenF(B.hp2s1, m2 ? s1 : ladenF(B.hp2s1));
            ablegenF(B.hp2s2, m2 ? s2 : ladenF(B.hp2s2));
            paareAblegen(luft, m4 ? y4 : F{}, m4 ? y4 : F{});
            paareAblegen(luft + 8, m2 ? (1.0f - ladenF(B.dd)) * y2 : F{}, m2 ? (1.0f + ladenF(B.dd)) * y2 : F{});
        }
        else
            for (int j = 0; j < 2; ++j)
            {
                paareAblegen(luft + 8 * j, F{}, F{});
            }

        // Oscillator stack.
        const F e = ladenF(B.e);
        F vmL = ladenF(B.punch) * (1.0f - e), vmR = ladenF(B.punch) * (1.0f + e), vbL = {}, vbR = {};
        F oL = {}, oR = {};
        const float neigung = w[p::tilt];
        for (int k = 0; k < unison; ++k)
        {
            const D inc = ladenD(B.inc[k]);
            const FM lauf = ladenFM(B.laeuft[k]);
            const D u = ladenD(B.u[k]);
            F y;
            if (b.welle == 0)
            {
                y = alsF(2.0 * u - 1.0) - blep(u, inc);
                const double q = form * 2.35 + 1.0;
                if (form > 0.01f)
                {
                    const DM synchron = (inc < 0.46) & (q * inc < 0.44);
                    D sl = umlauf[k] ? q * u : ladenD(B.sync[k]) + q * inc;
                    sl -= boden(sl);
                    ablegen(B.sync[k], synchron ? sl : ladenD(B.sync[k]));
                    const F ys = alsF(1.0 - 0.38 * u) * (alsF(2.0 * sl - 1.0) - blep(sl, q * inc)) * form * 0.85f + (1.0f - form * 0.65f) * y;
                    y = maskeF(synchron) ? ys : y;
                }
            }
            else if (b.welle == 1)
            {
                const D v = u - (double) pulsBreite + 1.0;
                y = ((maskeF(u < (double) pulsBreite) ? F{} + 1.0f : F{} - 1.0f) - (1.0f - 2.0f * pulsBreite) + blep(u, inc)
                     - blep(v - boden(v), inc)) * 0.88f;
            }
            else
            {
                y = alsF(2.0 * betrag(2.0 * u - 1.0) - 1.0);
                if (dreieckFm)
                {
                    const F fm = ladenF(fmSinus + k * W);
                    y = ladenFM(B.fmLaeuft[k]) ? fm * form * 0.88f + (1.0f - form * 0.72f) * y : y;
                }
            }
            if (std::abs(neigung) > 0.02f)
            {
                if (neigung > 0)
                    for (int i = 0; i < W; ++i) y[i] = (float) N::tanh((neigung * 0.85f + 1.0f) * y[i]);
                else
                    y = y * (1.0f - 0.22f * std::abs(neigung));
            }
            oL = lauf ? oL + y * b.gainL[k] : oL;
            oR = lauf ? oR + y * b.gainR[k] : oR;
        }
        vmL += oL * P * 0.52f * (1.0f - e);
        vmR += oR * P * 0.52f * (1.0f + e);
        vbL += oL * P * 0.28f * (1.0f - e);
        vbR += oR * P * 0.28f * (1.0f + e);

        if (w[p::resynth] > 0.01f)
        {
            const F gl = w[p::resynth] * (1.0f - e), gr = w[p::resynth] * (1.0f + e);
            vmL += ladenF(B.rs[0]) * gl;
            vmR += ladenF(B.rs[1]) * gr;
            vbL += ladenF(B.rs[2]) * gl;
            vbR += ladenF(B.rs[3]) * gr;
        }

        // Halo: a few harmonics drifting apart in stereo.
        if (haloAn)
            for (int r = 0; r < 5; ++r)
            {
                const F fh = (float) haloFaktor[r] * ladenF(B.f);
                const FM an = fh < 20640.0f;
                const F ws = ladenF(B.ws[r]);
                const F yL = ladenF(sinus + (3 + 2 * r) * W) * w[p::halo] * haloGain[r] * ws * (1.0f - e);
                const F yR = ladenF(sinus + (4 + 2 * r) * W) * w[p::halo] * haloGain[r] * ws * (1.0f + e);
                vbL = an ? vbL + yL : vbL;
                vbR = an ? vbR + yR : vbR;
                const FM inLuft = an & (fh > 1800.0f);
                paareAblegen(luft + 8 * (2 + r), inLuft ? 0.55f * yL : F{}, inLuft ? 0.55f * yR : F{});
            }
        else
            for (int j = 2; j < 7; ++j)
            {
                paareAblegen(luft + 8 * j, F{}, F{});
            }

        // Voice drive, stronger in chords, and the sub line's shaper.
        if (dv > 0.015f)
        {
            ablegen(tanhArg + W, alsD(antriebU * vmL + b.bias));
            ablegen(tanhArg + 2 * W, alsD(antriebU * vmR + b.bias));
        }
        subAlle[v0 / W] = sub;
        vmLAlle[v0 / W] = vmL;
        vmRAlle[v0 / W] = vmR;
        vbLAlle[v0 / W] = vbL;
        vbRAlle[v0 / W] = vbR;

        // The air sums in voice order.
        // Both sides in one step: the first two lanes of the sum are left and right, the
        // other two take what follows the pair and are dropped.
        F luftSumme = {pr.aL, pr.aR, 0.0f, 0.0f};
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < 7; ++j) luftSumme += ladenF(luft + 8 * j + 2 * i);
        pr.aL = luftSumme[0];
        pr.aR = luftSumme[1];
    }
    tanhReihe(tanhAlle, tanhErgAlle, gruppenZahl * tanhZeilen * W);
    for (int v0 = 0; v0 < laufZahl; v0 += W)
    {
        const PyrrelStimmBahnen& B = bahnen[v0 / W];
        const int n = std::min(W, laufZahl - v0);
        const double* tanhErg = tanhErgAlle + (v0 / W) * tanhZeilen * W;
        const F c = ladenF(B.c), sub = subAlle[v0 / W];
        F vmL = vmLAlle[v0 / W], vmR = vmRAlle[v0 / W];
        const F vbL = vbLAlle[v0 / W], vbR = vbRAlle[v0 / W];
        const F subGeformt = (c > 0.02f) ? alsF(ladenD(tanhErg) / ladenD(B.nenner)) : sub;
        const F subBeitrag = subGeformt * ladenF(B.subGain);
        if (dv > 0.015f)
        {
            vmL = (alsF(ladenD(tanhErg + W)) - b.tanhBias) * antriebNorm + vmL * (1.0f - dv);
            vmR = (alsF(ladenD(tanhErg + 2 * W)) - b.tanhBias) * antriebNorm + vmR * (1.0f - dv);
        }
        const F gm = ladenF(B.duck) * ladenF(B.av) * gv;
        const F mL = vmL * gm, mR = vmR * gm;
        const F bL = vbL * ladenF(B.av) * gv * 0.75f, bR = vbR * ladenF(B.av) * gv * 0.75f;

        // The sub line and the buses, each its own sum: in voice order as well. The first four
        // sums side by side, a lane each, from the lanes turned into voices.
        static_assert(W == 4, "the turn takes four lanes");
        const F t0 = __builtin_shufflevector(subBeitrag, mL, 0, 4, 1, 5), t1 = __builtin_shufflevector(subBeitrag, mL, 2, 6, 3, 7);
        const F t2 = __builtin_shufflevector(mR, bL, 0, 4, 1, 5), t3 = __builtin_shufflevector(mR, bL, 2, 6, 3, 7);
        const F stimme[W] = {__builtin_shufflevector(t0, t2, 0, 1, 4, 5), __builtin_shufflevector(t0, t2, 2, 3, 6, 7),
                             __builtin_shufflevector(t1, t3, 0, 1, 4, 5), __builtin_shufflevector(t1, t3, 2, 3, 6, 7)};
        F summen = {pr.sub, pr.mL, pr.mR, pr.bL};
        for (int i = 0; i < n; ++i) summen += stimme[i];
        pr.sub = summen[0];
        pr.mL = summen[1];
        pr.mR = summen[2];
        pr.bL = summen[3];
        for (int i = 0; i < n; ++i) pr.bR += bR[i];
    }
    pr.leit = leitTonhoeheVorher;
    pr.leitImpuls = leitImpuls;
    pr.tiefste = tiefsteTonhoehe;
    pr.sweepPhase = sweepPhase;
    pr.filterModPhase = filterModPhase;
}

} // namespace vyxpyrrel
