/*
 * Computes a feedback network of eight channels, in which each nonlinear cell excites its own bank
 * of 24 bandpasses. The bank outputs pass through a ring of modulated allpass chains and a
 * look-ahead limiter, and the limited signal returns 2000 samples later to control how much the
 * cells retain. Lane k of a vector belongs to channel k, so all channels advance together one
 * sample at a time. Calling init fills the shared sine table, derives the rate constants, restores
 * the controls and clears the state; compute needs all of that first. Controls are plain floats
 * that compute reads once per call and smooths per sample.
 */
#include "CoupledCSG.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <mutex>

// The vector helpers below stay inside this file; their ABI does not cross it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyxquib::mulvo_faust
{
namespace
{
// Twenty rows of 24 mode frequencies; row r, counted from 1, starts at (r - 1) * 24, so row 3
// starts at 48.
constexpr float modenDaten[480] = {
#include "MulvoModenTabelle.inc"
};

// One sine period, shared by all instances and zero until classInit has run.
float sinusDaten[65536];

// Nominal delays of the sixteen allpass sections (seconds) and their ring lengths.
constexpr float abschnittT[16] = {0.029f, 0.031f, 0.047f, 0.053f, 0.071f, 0.073f, 0.097f, 0.101f,
                                  0.113f, 0.127f, 0.149f, 0.151f, 0.173f, 0.179f, 0.197f, 0.199f};
// Powers of two, so a mask wraps the positions, and long enough for the highest rate used: 0.199 s
// at 192000 Hz needs 38208 samples and gets 65536.
constexpr int32_t abschnittLaenge[16] = {8192, 8192, 16384, 16384, 16384, 16384, 32768, 32768,
                                         32768, 32768, 32768, 32768, 65536, 65536, 65536, 65536};
// Start of ring i in the common buffer, as the sum of the lengths before it; i = 16 gives the
// total.
constexpr int32_t abschnittAnfang(int i)
{
    int32_t s = 0;
    for (int k = 0; k < i; ++k) s += abschnittLaenge[k];
    return s;
}
constexpr int32_t abschnittVersatz[16] = {
    abschnittAnfang(0), abschnittAnfang(1), abschnittAnfang(2), abschnittAnfang(3),
    abschnittAnfang(4), abschnittAnfang(5), abschnittAnfang(6), abschnittAnfang(7),
    abschnittAnfang(8), abschnittAnfang(9), abschnittAnfang(10), abschnittAnfang(11),
    abschnittAnfang(12), abschnittAnfang(13), abschnittAnfang(14), abschnittAnfang(15)};
static_assert(abschnittAnfang(16) == 540672);

typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));
typedef uint32_t v8u __attribute__((vector_size(32)));

// Copying through memcpy puts no alignment demand on p and breaks no aliasing rule.
[[gnu::always_inline]] inline v8f laden(const float* p)
{
    v8f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
[[gnu::always_inline]] inline void speichern(float* p, const v8f& v) { std::memcpy(p, &v, sizeof(v)); }
[[gnu::always_inline]] inline v8f voll(float x) { return v8f{x, x, x, x, x, x, x, x}; }
[[gnu::always_inline]] inline v8i bits(const v8f& v)
{
    v8i b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}
// whether any bit of any lane is set
[[gnu::always_inline]] inline bool irgendein(const v8i& v)
{
    // Used on XORed bit patterns, so even a change from +0 to -0 counts as a difference.
    uint64_t w[4];
    std::memcpy(w, &v, sizeof(w));
    return (w[0] | w[1] | w[2] | w[3]) != 0;
}
[[gnu::always_inline]] inline void speichernI(int32_t* p, const v8i& v) { std::memcpy(p, &v, sizeof(v)); }
[[gnu::always_inline]] inline void speichernU(uint32_t* p, const v8u& v) { std::memcpy(p, &v, sizeof(v)); }
// max(0, x) then min(., hoch), lane by lane as std::min(std::max(0, x), hoch)
[[gnu::always_inline]] inline v8i klemmenV(const v8i& x, const v8i& hoch)
{
    const v8i u = x > 0 ? x : (v8i) {};
    return u < hoch ? u : hoch;
}
[[gnu::always_inline]] inline v8i klemmen(const v8i& x, int32_t tief, int32_t hoch)
{
    const v8i t = (v8i) {} + tief, o = (v8i) {} + hoch;
    const v8i u = x > t ? x : t;
    return u < o ? u : o;
}
// basis[stelle[k]] in lane k: one gather on AVX2, lane by lane otherwise.
[[gnu::target("avx2")]] inline v8f sammelnBreit(const float* basis, const v8i& stelle)
{
    // The scale of 4 turns float indices into byte offsets.
    return (v8f) _mm256_i32gather_ps(basis, (__m256i) stelle, 4);
}
// The choice falls at compile time; both branches read the same elements and give the same values.
template <bool breit>
[[gnu::always_inline]] inline v8f sammeln(const float* basis, const v8i& stelle)
{
    if constexpr (breit) return sammelnBreit(basis, stelle);
    else
    {
        v8f v;
        for (int k = 0; k < 8; ++k) v[k] = basis[stelle[k]];
        return v;
    }
}
// Both a and b are computed for every lane before the choice, so a division in an unselected lane
// must be given a harmless divisor.
[[gnu::always_inline]] inline v8f auswahl(const v8i& m, const v8f& a, const v8f& b) { return m ? a : b; }

// sin and cos on [0, 1.35] by their series: the bank's prewarp tan = s / c needs no more
// range, and keeping both lets the bandpass get by with one division.
[[gnu::always_inline]] inline void sinCosReihe(const v8f& x, v8f& s, v8f& c)
{
    // Horner form, ending at x^13 for the sine and x^14 for the cosine. Beyond the stated range
    // the dropped terms grow, so the caller switches to std::tan there.
    const v8f x2 = x * x;
    s = voll(1.0f / 6227020800.0f);
    s = s * x2 - voll(1.0f / 39916800.0f);
    s = s * x2 + voll(1.0f / 362880.0f);
    s = s * x2 - voll(1.0f / 5040.0f);
    s = s * x2 + voll(1.0f / 120.0f);
    s = s * x2 - voll(1.0f / 6.0f);
    s = (s * x2 + voll(1.0f)) * x;
    c = voll(-1.0f / 87178291200.0f);
    c = c * x2 + voll(1.0f / 479001600.0f);
    c = c * x2 - voll(1.0f / 3628800.0f);
    c = c * x2 + voll(1.0f / 40320.0f);
    c = c * x2 - voll(1.0f / 720.0f);
    c = c * x2 + voll(1.0f / 24.0f);
    c = c * x2 - voll(0.5f);
    c = c * x2 + voll(1.0f);
}

[[gnu::always_inline]] inline v8f betrag(const v8f& x) { return auswahl(x < voll(0.0f), -x, x); }

// atan with the usual three-interval reduction; about one ulp in single precision.
[[gnu::always_inline]] inline v8f atanV(const v8f& x)
{
    const v8f a = betrag(x);
    // Above tan(3 pi / 8) the result is pi / 2 - atan(1 / a), above tan(pi / 8) it is pi / 4 +
    // atan((a - 1) / (a + 1)). For a = 3 that is 1.5708 - 0.3217 = 1.2490.
    const v8i gross = a > voll(2.414213562373095f);
    const v8i mitte = (a > voll(0.4142135623730950f)) & ~gross;
    const v8f y0 = auswahl(gross, voll(1.5707963267948966f), auswahl(mitte, voll(0.7853981633974483f), voll(0.0f)));
    // Lanes outside the upper interval divide by 1 instead of a, which may be zero.
    const v8f xr = auswahl(gross, voll(-1.0f) / auswahl(gross, a, voll(1.0f)),
                           auswahl(mitte, (a - voll(1.0f)) / (a + voll(1.0f)), a));
    const v8f z = xr * xr;
    const v8f r = ((((voll(8.05374449538e-2f) * z - voll(1.38776856032e-1f)) * z + voll(1.99777106478e-1f)) * z
                    - voll(3.33329491539e-1f)) * z * xr + xr) + y0;
    // The reduction worked on the magnitude; atan is odd, so the sign is put back here.
    return auswahl(x < voll(0.0f), -r, r);
}

// exp for 0 <= x <= 88: 2^n times a polynomial on the remainder.
[[gnu::always_inline]] inline v8f expPositivV(const v8f& x0)
{
    // At the cap n = 127, which makes the exponent field below 254, the largest one of a finite
    // float.
    const v8f x = auswahl(x0 > voll(88.0f), voll(88.0f), x0);
    // Adding 0.5 and truncating rounds to nearest only because x is not negative.
    const v8i n = __builtin_convertvector(x * voll(1.44269504088896341f) + voll(0.5f), v8i);
    const v8f nf = __builtin_convertvector(n, v8f);
    // ln 2 is split in two: the first part has few bits, so its product with n is exact and the
    // remainder keeps its digits.
    const v8f r = (x - nf * voll(0.693359375f)) - nf * voll(-2.12194440e-4f);
    v8f p = voll(1.9875691500e-4f);
    p = p * r + voll(1.3981999507e-3f);
    p = p * r + voll(8.3334519073e-3f);
    p = p * r + voll(4.1665795894e-2f);
    p = p * r + voll(1.6666665459e-1f);
    p = p * r + voll(5.0000001201e-1f);
    p = p * r * r + r + voll(1.0f);
    // Writing n + 127 into the exponent field builds 2^n directly.
    const v8i bits = (n + 127) << 23;
    v8f skala;
    std::memcpy(&skala, &bits, sizeof(skala));
    return p * skala;
}

// Uses a polynomial below 0.625, where 1 - 2 / (e^2a + 1) would lose digits by cancellation, and
// that formula above. For a = 1 it gives 1 - 2 / 8.389 = 0.7616.
[[gnu::always_inline]] inline v8f tanhV(const v8f& x)
{
    const v8f a = betrag(x);
    const v8f z = x * x;
    const v8f klein = ((((voll(-5.70498872745e-3f) * z + voll(2.06390887954e-2f)) * z - voll(5.37397155531e-2f)) * z
                        + voll(1.33314422036e-1f)) * z - voll(3.33332819422e-1f)) * z * x + x;
    const v8f e = expPositivV(voll(2.0f) * a);
    v8f gross = voll(1.0f) - voll(2.0f) / (e + voll(1.0f));
    gross = auswahl(x < voll(0.0f), -gross, gross);
    v8f r = auswahl(a < voll(0.625f), klein, gross);
    return auswahl(x != x, voll(0.0f), r) + auswahl(x != x, x, voll(0.0f));   // NaN stays NaN
}

// The coefficients of the prewarped bandpasses of one mode of all eight banks, multiplied
// out over cs^2 so that the filter step needs one division:
// y = (sn cs / Q (e - e2) - 2 (sn^2 - cs^2) y1 - (sn^2 - sn cs / Q + cs^2) y2) / (sn^2 + sn cs / Q + cs^2)
[[gnu::always_inline]] inline void bandKoeffizienten(const v8f& fc, const v8f& einsQ, const v8f& pf, bool reihe,
                                                     float piUeberFs, float* a, float* b, float* c, float* d)
{
    v8f sn, cs;
    if (reihe) sinCosReihe(pf * fc, sn, cs);
    else
    {
        // With cs = 1 and sn = tan every term is the series form divided by cs^2. That factor
        // cancels in the quotient, so both ways describe the same filter.
        cs = voll(1.0f);
        for (int i = 0; i < 8; ++i) sn[i] = std::tan(piUeberFs * fc[i]);
    }
    const v8f s2 = sn * sn, c2 = cs * cs, scq = sn * cs * einsQ;
    speichern(a, scq);
    // The filter step subtracts b and c, so their signs here are those inside the brackets of the
    // formula.
    speichern(b, voll(2.0f) * (s2 - c2));
    speichern(c, s2 - scq + c2);
    speichern(d, s2 + scq + c2);
}

std::once_flag tabellenFlagge;
} // namespace

const float* CoupledCSG::modenTabelle() { return modenDaten; }
const float* CoupledCSG::sinusTabelle() { return sinusDaten; }

// The rate plays no part; the step is 2 pi / 65536, so the table holds exactly one period.
void CoupledCSG::classInit(int)
{
    // Several instances may start at once; the others wait until the first has filled the table.
    std::call_once(tabellenFlagge, [] {
        for (int i = 0; i < 65536; ++i) sinusDaten[i] = std::sin((float) i * 9.58738e-5f);
    });
}

void CoupledCSG::init(int rate)
{
    classInit(rate);
    instanceInit(rate);
}

// Also puts the controls back to their defaults, so values set earlier have to be set again.
void CoupledCSG::instanceInit(int rate)
{
    instanceConstants(rate);
    instanceResetUserInterface();
    instanceClear();
}

void CoupledCSG::instanceConstants(int rate)
{
    fSampleRate = rate;
    // The ceiling of 192000 keeps the longest delay inside its ring and the look-ahead inside the
    // limiter ring; fSampleRate keeps the rate as given.
    fs = std::min(192000.0f, std::max(1.0f, (float) rate));
    piUeberFs = 3.1415927f / fs;
    // Step and pole add up to one, so a smoother settles on its target with a time constant of fs
    // / 44.1 samples, about 23 ms.
    glattSchritt = 44.1f / fs;
    glattPol = 1.0f - 44.1f / fs;
    // Gain of a trapezoidal one-pole low-pass at 10 Hz, with the tangent prewarping the cutoff;
    // g100 is the same at 100 Hz.
    const float t10 = std::tan(31.415926f / fs);
    g10 = t10 / (1.0f + t10);
    const float t100 = std::tan(314.15927f / fs);
    g100 = t100 / (1.0f + t100);
    kehrRate = 1.0f / fs;
    // Being 20 times glattSchritt, it makes the smoother settle at 20 * exp(6.9077554 * Smooth):
    // 20000 for 1, about 632 for 0.5.
    smoothSchritt = 882.0f / fs;
    for (int i = 0; i < 16; ++i) verzoegerungKappe[i] = fs * abschnittT[i] + 1.0f;
    halteLaenge = std::rint(0.01375f * fs);
    // 10 ms in whole eighths: 8 * 60 = 480 samples at 48000 Hz. At 192000 Hz it is 1920, which
    // still fits the ring of 2048.
    vorschau = 8 * (int) std::rint(0.00125f * fs);
    // Release and attack poles of the four smoothing stages, with time constants of about 6.9 ms
    // and 0.69 ms per stage.
    freigabePol = std::exp(-144.44786f / fs);
    angriffPol = std::exp(-1444.4786f / fs);
}

// These values repeat the defaults declared in buildUserInterface; change both together.
void CoupledCSG::instanceResetUserInterface()
{
    zBandpassF = 0.1f;
    zBandpassG = 0.6f;
    zBandpassQ = 17.0f;
    zDamping = 0.46f;
    zForcing = 0.95f;
    zFrequency = 314.0f;
    zInteraction = 1.0f;
    zSmooth = 1.0f;
    zExtGain = 1.0f;
    zExtEnable = 0.0f;
    zExtMode = 0.0f;
    zMidiImpulse = 0.0f;
    for (float& f : zFilter) f = 1.0f;
    zSpaceAmount = 0.3f;
    zSpaceEnable = 0.0f;
}

// Clears only the running state. The control smoothers also restart from zero, so the sound builds
// up again even with unchanged controls.
void CoupledCSG::instanceClear()
{
    gM = gQ = gQStufe = gG = gA = gW = gExt = gD = gI = gSmooth = gRaum = 0.0f;
    phi = 0.0f;
    zaehler = 0;
    ersteProbe[0] = ersteProbe[1] = 0;
    std::memset(zelle, 0, sizeof(zelle));
    std::memset(bank, 0, sizeof(bank));
    std::memset(erregAlt1, 0, sizeof(erregAlt1));
    std::memset(erregAlt2, 0, sizeof(erregAlt2));
    std::memset(summeAlt, 0, sizeof(summeAlt));
    std::memset(dcAlt, 0, sizeof(dcAlt));
    std::memset(tiefpass, 0, sizeof(tiefpass));
    std::memset(freqZustand, 0, sizeof(freqZustand));
    std::memset(y1, 0, sizeof(y1));
    std::memset(y2, 0, sizeof(y2));
    std::memset(tor, 0, sizeof(tor));
    std::memset(phase, 0, sizeof(phase));
    std::memset(lesen, 0, sizeof(lesen));
    std::memset(kette, 0, sizeof(kette));
    std::memset(ringe, 0, sizeof(ringe));
    std::memset(limRing, 0, sizeof(limRing));
    std::memset(halteZeit, 0, sizeof(halteZeit));
    std::memset(halteSpitze, 0, sizeof(halteSpitze));
    std::memset(glaetter, 0, sizeof(glaetter));
    std::memset(zellRing, 0, sizeof(zellRing));
}

// The copy is allocated with new, so the caller has to delete it.
dsp* CoupledCSG::clone() { return new CoupledCSG(*this); }

void CoupledCSG::metadata(Meta* m)
{
    if (!m) return;
    m->declare("name", "modular_csg");
    m->declare("filename", "modular_csg.dsp");
    m->declare("basics.lib/version", "1.23.0");
    m->declare("delays.lib/version", "1.2.0");
    m->declare("filters.lib/version", "1.9.0");
    m->declare("filters.lib/dcblocker:name", "dcblocker");
    m->declare("filters.lib/pole:name", "pole");
    m->declare("filters.lib/zero:name", "zero");
    m->declare("maths.lib/version", "2.9.0");
    m->declare("oscillators.lib/version", "1.8.0");
    m->declare("platform.lib/version", "1.3.0");
    m->declare("routes.lib/version", "1.4.0");
    m->declare("signals.lib/version", "1.7.0");
}

// Hands out the addresses of the control members, so this object must outlive the interface and
// stay at its place in memory.
void CoupledCSG::buildUserInterface(UI* ui)
{
    if (!ui) return;
    ui->openTabBox("modular_csg");
    ui->openTabBox("core");
    ui->addHorizontalSlider("Bandpass_F", &zBandpassF, 0.1f, -1.0f, 1.0f, 0.001f);
    ui->addHorizontalSlider("Bandpass_G", &zBandpassG, 0.6f, 0.0f, 2.0f, 0.001f);
    ui->addHorizontalSlider("Bandpass_Q", &zBandpassQ, 17.0f, 0.1f, 240.0f, 0.01f);
    ui->addHorizontalSlider("Damping", &zDamping, 0.46f, 0.0f, 1.0f, 0.001f);
    ui->addHorizontalSlider("Forcing", &zForcing, 0.95f, 0.0f, 1.0f, 0.001f);
    ui->addHorizontalSlider("Frequency", &zFrequency, 314.0f, 0.0f, 400.0f, 0.01f);
    ui->addHorizontalSlider("Interaction", &zInteraction, 1.0f, 0.0f, 1.0f, 0.001f);
    ui->addHorizontalSlider("Smooth", &zSmooth, 1.0f, 0.001f, 1.0f, 0.001f);
    ui->closeBox();
    ui->openTabBox("external");
    ui->addHorizontalSlider("Ext_Gain", &zExtGain, 1.0f, 0.0f, 4.0f, 0.01f);
    ui->addCheckButton("Ext_In_Enable", &zExtEnable);
    ui->addNumEntry("Ext_Mode", &zExtMode, 0.0f, 0.0f, 1.0f, 1.0f);
    ui->closeBox();
    ui->openTabBox("midi");
    ui->addHorizontalSlider("MIDI_Impulse", &zMidiImpulse, 0.0f, 0.0f, 2.0f, 0.001f);
    ui->closeBox();
    ui->openTabBox("presets");
    static const char* const filterNamen[kanaele] = {"Filter_1", "Filter_2", "Filter_3", "Filter_4",
                                                     "Filter_5", "Filter_6", "Filter_7", "Filter_8"};
    for (int k = 0; k < kanaele; ++k) ui->addNumEntry(filterNamen[k], &zFilter[k], 1.0f, 1.0f, 20.0f, 1.0f);
    ui->closeBox();
    ui->openTabBox("space");
    ui->addHorizontalSlider("Space_Amount", &zSpaceAmount, 0.3f, 0.0f, 1.0f, 0.001f);
    ui->addCheckButton("Space_Enable", &zSpaceEnable);
    ui->closeBox();
    ui->closeBox();
}

// Asked once at load, so the audio thread's calls pass no guard of a local static.
static const bool mitAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);

// Either input channel may be null and then counts as silence, but the two arrays and both output
// channels are required.
void CoupledCSG::compute(int count, float** inputs, float** outputs)
{
    if (count < 1 || !inputs || !outputs || !outputs[0] || !outputs[1]) return;
    if (mitAvx2) rechnenBreit(count, inputs[0], inputs[1], outputs[0], outputs[1]);
    else rechnenSchmal(count, inputs[0], inputs[1], outputs[0], outputs[1]);
}

// One body serves both instruction sets; the parameter only selects how the sine table and the
// rings are read.
template <bool breit>
[[gnu::always_inline]] inline void CoupledCSG::rechnen(int count, const float* inL, const float* inR, float* outL,
                                                       float* outR)
{

    // Zones are read once per call.
    const float zielM = std::pow(8.0f, zBandpassF);
    const float zielQ = zBandpassQ;
    const float zielG = zBandpassG, zielA = zForcing, zielW = zFrequency, zielExt = zExtGain, zielD = zDamping,
                zielI = zInteraction;
    const float smoothTerm = smoothSchritt * std::exp(6.9077554f * zSmooth);
    const float zielRaum = zSpaceAmount;
    const float extEin = zExtEnable;
    // Only the exact value 1 selects the mono sum; every other value keeps left and right apart.
    const bool summeModus = zExtMode == 1.0f;
    const float impuls = zMidiImpulse;
    const float raumSchalter = zSpaceEnable;
    // Mode j of bank k at j * 8 + k: one mode of all eight banks is one vector.
    alignas(32) float T[alleModen];
    for (int k = 0; k < kanaele; ++k)
    {
        // The engine keeps the rows in 1..20; the clamp only keeps a stray value inside the table.
        const float r = (zFilter[k] - 1.0f) * 24.0f;
        // Setting 3 gives index 48. The upper bound 456 leaves room for the 24 entries that
        // follow, up to 479.
        const int idx = std::isfinite(r) ? std::clamp((int) r, 0, 19 * 24) : 0;
        for (int j = 0; j < moden; ++j) T[j * kanaele + k] = modenDaten[idx + j];
    }
    // The mode frequencies and Q settle with their smoothers: the bandpass coefficients are
    // taken again only when a cutoff or Q has moved (to the bit, so the sound is unchanged).
    alignas(32) float kA[alleModen], kB[alleModen], kC[alleModen], kD[alleModen], kFc[alleModen], torJetzt[alleModen];
    uint32_t merkM = 0;
    bool frequenzStill = false, torStill = false;   // nothing left out on a call's first sample
    // This bit pattern is a NaN that no cutoff from 20 to 20000 matches, so the first sample
    // computes the coefficients.
    std::memset(kFc, 0xff, sizeof(kFc));
    std::memset(kA, 0, sizeof(kA));
    std::memset(kB, 0, sizeof(kB));
    std::memset(kC, 0, sizeof(kC));
    std::memset(kD, 0, sizeof(kD));
    std::memset(torJetzt, 0, sizeof(torJetzt));
    // Qe is positive, so its reciprocal differs from -1 and the first sample counts as a change of
    // Q.
    float merkEinsQ = -1.0f;
    // Tests the largest cutoff: at 48000 Hz the angle is 1.309 and the series serves, at 44100 Hz
    // it is 1.425 and std::tan takes over.
    const bool reihe = piUeberFs * 20000.0f < 1.35f;
    const float zweiPi = 6.2831855f;
    const v8f G10 = voll(g10), G100 = voll(g100), pf = voll(piUeberFs);

    // per-lane constants of the space network
    v8f schrittPhase[2], Tv[2];
    v8i kappe[2];
    v8u versatz[2], maske[2];
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < kanaele; ++k)
        {
            // Each channel has a chain of two sections, h being the first or second: channel 3
            // uses sections 6 and 7.
            const int i = 2 * k + h;
            // The modulation advances per sample, not per second: the section of 0.029 s needs
            // 58000 samples for one cycle at any rate.
            schrittPhase[h][k] = 1.0f / (2.0e6f * abschnittT[i]);
            Tv[h][k] = abschnittT[i];
            kappe[h][k] = (int) verzoegerungKappe[i];
            versatz[h][k] = (uint32_t) abschnittVersatz[i];
            maske[h][k] = (uint32_t) abschnittLaenge[i] - 1u;
        }
    // External input reaches cells 0 to 3 from the left and 4 to 7 from the right.
    const v8i linkeSeite = {-1, -1, -1, -1, 0, 0, 0, 0};
    // The bank low-pass cutoff settles with its smoothers: its tangent only when it moved.
    float merkFl = -1.0f, gl = 0.0f;

    for (int n = 0; n < count; ++n)
    {
        ersteProbe[0] = 1;
        const uint32_t uz = (uint32_t) zaehler;
        // 1. control smoothers
        gM = glattPol * gM + glattSchritt * zielM;
        gQ = glattPol * gQ + glattSchritt * zielQ;
        // Trapezoidal one-pole: the output is s + g * (x - s) and the state moves twice as far.
        // From s = 0 with x = 1 and g = 0.1, the output is 0.1 and the new state 0.2.
        const float qy = g10 * (gQ - gQStufe) + gQStufe;
        gQStufe += 2.0f * g10 * (gQ - gQStufe);
        // The lower limit keeps the reciprocal below finite.
        const float Qe = std::min(3.4028235e38f, std::max(1.1920929e-7f, qy));
        gG = glattPol * gG + glattSchritt * zielG;
        gA = glattPol * gA + glattSchritt * zielA;
        gW = glattPol * gW + glattSchritt * zielW;
        gExt = glattPol * gExt + glattSchritt * zielExt;
        gD = glattPol * gD + glattSchritt * zielD;
        gI = glattPol * gI + glattSchritt * zielI;
        gSmooth = glattPol * gSmooth + smoothTerm;
        gRaum = glattPol * gRaum + glattSchritt * zielRaum;

        // 2. excitation from the previous cell value and bank output
        const v8f x = laden(zelle), cAlt = laden(bank);
        // The arctangent bounds the excitation to gG * pi / 2, however large cell and bank
        // feedback become.
        const v8f eNeu = voll(gG) * atanV(x + cAlt);

        // 3., 7., 8. modes, gates and bank sums; the sums keep the order of one bank's 24
        // modes in eight lanes
        const float einsQs = 1.0f / Qe;
        const v8f mv = voll(gM), einsQ = voll(einsQs);
        const bool qBewegt = einsQs != merkEinsQ;
        merkEinsQ = einsQs;
        // A smoother whose state stood still last sample, with the same target, gives the same
        // values again: then its pass is left out.
        const uint32_t mBits = std::bit_cast<uint32_t>(gM);
        const bool mGleich = mBits == merkM;
        merkM = mBits;
        // the mode frequency smoothers first, to learn whether any cutoff moved
        bool fcBewegt = false;
        // Both conditions are needed: an unmoved gM alone says nothing about the filter states,
        // which may still be settling.
        if (!(mGleich && frequenzStill))
        {
            alignas(32) float fcJetzt[alleModen];
            v8i bewegt = {}, zustandBewegt = {};
#pragma GCC unroll 24
            for (int j = 0; j < alleModen; j += kanaele)
            {
                // The table value is scaled by gM, which settles at 8 to the power of Bandpass_F:
                // 0.5 gives a factor of 2.83.
                const v8f t = mv * laden(T + j);
                const v8f s = laden(freqZustand + j);
                const v8f f = G10 * (t - s) + s;
                const v8f sNeu = s + voll(2.0f) * G10 * (t - s);
                speichern(freqZustand + j, sNeu);
                zustandBewegt |= bits(sNeu) ^ bits(s);
                v8f fc = f;
                // The upper limit of 20000 is also what the choice between series and std::tan
                // relies on.
                fc = auswahl(fc < voll(20.0f), voll(20.0f), fc);
                fc = auswahl(fc > voll(20000.0f), voll(20000.0f), fc);
                speichern(fcJetzt + j, fc);
                bewegt |= bits(laden(kFc + j)) ^ bits(fc);
            }
            // A single state in any bank that still moves keeps the pass running for all.
            frequenzStill = !irgendein(zustandBewegt);
            fcBewegt = irgendein(bewegt);
            if (fcBewegt) std::memcpy(kFc, fcJetzt, sizeof(kFc));
        }
        // Q enters every mode, so a change of Q alone also renews all coefficients.
        if (qBewegt || fcBewegt)
        {
            for (int j = 0; j < alleModen; j += kanaele)
                bandKoeffizienten(laden(kFc + j), einsQ, pf, reihe, piUeberFs, kA + j, kB + j, kC + j, kD + j);
        }
        // the gates, then the bandpasses
        if (!(mGleich && torStill))
        {
            v8i zustandBewegt = {};
#pragma GCC unroll 24
            for (int j = 0; j < alleModen; j += kanaele)
            {
                const v8f t = mv * laden(T + j);
                // A table entry of zero closes its gate. Its cutoff is still raised to 20 Hz
                // above, so without the gate that mode would sound there.
                const v8f ziel = auswahl(t > voll(0.0f), voll(1.0f), voll(0.0f));
                const v8f ts = laden(tor + j);
                speichern(torJetzt + j, G100 * (ziel - ts) + ts);
                // The gate follows its target through the 100 Hz low-pass, so modes fade in and
                // out instead of switching with a click.
                const v8f tsNeu = ts + voll(2.0f) * G100 * (ziel - ts);
                speichern(tor + j, tsNeu);
                zustandBewegt |= bits(tsNeu) ^ bits(ts);
            }
            torStill = !irgendein(zustandBewegt);
        }
        // The difference over two samples gives the bandpass its zeros at DC and at half the
        // sample rate.
        const v8f de = eNeu - laden(erregAlt2);
        v8f teil[kanaele];
#pragma GCC unroll 24
        for (int j = 0; j < alleModen; j += kanaele)
        {
            const v8f a1 = laden(y1 + j), a2 = laden(y2 + j);
            // The divisor is sn^2 + cs^2 plus a positive Q term, so it stays above zero for the
            // clamped cutoffs.
            const v8f yn = (laden(kA + j) * de - laden(kB + j) * a1 - laden(kC + j) * a2) / laden(kD + j);
            speichern(y2 + j, a1);
            speichern(y1 + j, yn);
            const v8f beitrag = laden(torJetzt + j) * yn;
            // Modes 0, 8 and 16 share teil[0], modes 1, 9 and 17 teil[1], and so on; the first
            // eight start the sums.
            if (j < alleModen / 3) teil[j / kanaele] = voll(0.0f) + beitrag;
            else teil[(j / kanaele) % kanaele] += beitrag;
        }
        // Float addition depends on its order, so regrouping these sums would change the last
        // bits, which the feedback then carries on.
        const v8f S = ((teil[0] + teil[1]) + (teil[2] + teil[3])) + ((teil[4] + teil[5]) + (teil[6] + teil[7]));

        // 4. forcing; the phase is kept within one period, which leaves the cosine unchanged
        phi += gW * kehrRate;
        // A phase growing without limit would lose precision in a float. gW is in radians per
        // second: 314 is about 50 Hz.
        if (phi >= zweiPi || phi <= -zweiPi) phi = std::fmod(phi, zweiPi);
        const float antrieb = gA * std::cos(phi);

        // 5. external drive
        const float l = inL ? inL[n] : 0.0f;
        const float r = inR ? inR[n] : 0.0f;
        float seiteL, seiteR;
        if (summeModus) seiteL = seiteR = (l + r) * 0.5f * extEin * gExt;
        else
        {
            seiteL = l * extEin * gExt;
            seiteR = r * extEin * gExt;
        }

        // 6. cells, 9. DC blockers, 10. bank low-pass
        const float fl = std::min(std::max(gM, 1.0f) * gSmooth, 20000.0f);
        // Starting from -1 forces the tangent to be computed on the first sample of a call.
        if (fl != merkFl)
        {
            merkFl = fl;
            gl = std::tan(piUeberFs * fl);
        }
        const v8f gk = voll(gl / (1.0f + gl));
        // Reads the limited signal of 2000 samples ago. The slot still holds it because the ring
        // has 2048 entries, and this sample's write comes later.
        const v8f zr = laden(zellRing[(uz - 2000u) & 2047u]);
        // Share of the old cell value that is kept, between 0 and 1. With zr = 0 and gD = 0.46 it
        // is 1 - (0.430 + 1) / 2 = 0.285; a larger control signal keeps less.
        const v8f leck = voll(1.0f) - (tanhV(voll(gI) * zr + voll(gD)) + voll(1.0f)) * voll(0.5f);
        const v8f seite = auswahl(linkeSeite, voll(seiteL), voll(seiteR));
        // The cubic term is c - c^3, so bank feedback is passed on while small and turns against
        // itself beyond a magnitude of 1.
        speichern(zelle, leck * x + (voll(1.0f) - cAlt * cAlt) * cAlt + voll(antrieb + impuls) + seite);
        // DC blocker: the difference removes a constant offset and the pole at 0.995 restores the
        // lows close above it.
        const v8f d = S - laden(summeAlt) + voll(0.995f) * laden(dcAlt);
        speichern(summeAlt, S);
        speichern(dcAlt, d);
        const v8f tp = laden(tiefpass);
        const v8f c = gk * (d - tp) + tp;
        speichern(tiefpass, tp + voll(2.0f) * gk * (d - tp));
        // The older value moves on before the newer one is overwritten; the other order would
        // leave both equal and break the two-sample difference.
        speichern(erregAlt2, laden(erregAlt1));
        speichern(erregAlt1, eNeu);
        speichern(bank, c);

        // space network: each chain takes its channel plus the previous chain's last output
        const v8f a = voll(raumSchalter * gRaum);
        const bool erste = ersteProbe[1] == 0;
        const v8f ketteAlt = laden(kette);
        // The rotation gives chain k the last output of chain k - 1 and chain 0 that of chain 7,
        // closing the ring with one sample of delay.
        v8f u = c + __builtin_shufflevector(ketteAlt, ketteAlt, 7, 0, 1, 2, 3, 4, 5, 6);
        for (int h = 0; h < 2; ++h)
        {
            v8f ph = voll(0.0f);
            // On the first sample after a clear the modulation phase stays at zero; it advances
            // from the second on.
            if (!erste)
            {
                const v8f p = laden(phase[h]) + schrittPhase[h];
                ph = p - __builtin_convertvector(__builtin_convertvector(p, v8i), v8f);   // p >= 0: floor is truncation
            }
            speichern(phase[h], ph);
            // Positions are worked out side by side; only the table and ring accesses go lane by lane.
            const v8f sv = sammeln<breit>(sinusDaten, klemmen(__builtin_convertvector(ph * voll(65536.0f), v8i), 0, 65535));
            // The delay swings between 99 and 100 percent of its nominal length: for 0.029 s at
            // 48000 Hz between 1378.08 and 1392 samples.
            const v8f D = (Tv[h] - (sv + voll(1.0f)) * voll(0.005f) * Tv[h]) * voll(fs);
            const v8f vAlt = laden(lesen[h]);
            // Allpass with coefficient 0.65: w goes into the ring, and 0.65 * w plus the previous
            // ring read goes on to the next section.
            const v8f w = u - voll(0.65f) * vAlt;
            const v8i ti = __builtin_convertvector(D, v8i);
            const v8f tif = __builtin_convertvector(ti, v8f);
            // The integer part is lowered by one if truncation lay above D, so the fraction is
            // counted from the floor.
            const v8f fr = D - auswahl(tif > D, tif - voll(1.0f), tif);
            // Each lane has a ring of its own, so all writes may go before all reads.
            const v8u i0 = (v8u) klemmenV(ti, kappe[h]), i1 = (v8u) klemmenV(ti + 1, kappe[h]);
            const v8u uzv = (v8u) {} + uz;
            alignas(32) uint32_t stelle[kanaele];
            speichernU(stelle, versatz[h] + (uzv & maske[h]));
            alignas(32) float wl[kanaele];
            speichern(wl, w);
            for (int k = 0; k < kanaele; ++k) ringe[stelle[k]] = wl[k];
            // every position is below the rings' total length, so it fits a signed lane
            const v8f x0 = sammeln<breit>(ringe, (v8i) (versatz[h] + ((uzv - i0) & maske[h])));
            const v8f x1 = sammeln<breit>(ringe, (v8i) (versatz[h] + ((uzv - i1) & maske[h])));
            // Linear interpolation between neighbours: a delay of 1385.04 takes 0.96 of the sample
            // 1385 back and 0.04 of the one at 1386.
            const v8f v = (voll(1.0f) - fr) * x0 + fr * x1;
            u = voll(0.65f) * w + vAlt;
            speichern(lesen[h], v);
        }
        const v8f sNeu = a * u;

        // limiters
        const uint32_t wpos = uz & 2047u;
        // The signal is read vorschau samples late, so the gain has time to fall before a peak
        // comes out.
        const uint32_t rpos = (uz - (uint32_t) vorschau) & 2047u;
        // With a = 0 the bank output passes alone; with a = 0.3 it has the weight 0.91 and the
        // neighbour's network output 0.3.
        const v8f mix = a * ((voll(1.0f) - a) * c + __builtin_shufflevector(sNeu, sNeu, 7, 0, 1, 2, 3, 4, 5, 6))
                        + (voll(1.0f) - a) * c;
        speichern(limRing[wpos], mix);
        v8f v = betrag(mix);
        const v8f halte = voll(halteLaenge);
        // Eight peak holds in a row. Each takes its input when that is at least as loud or when
        // its hold time has run out, 660 samples at 48000 Hz, and hands its held peak on.
        for (int st = 0; st < 8; ++st)
        {
            const v8f hs = laden(halteSpitze[st]), ht = laden(halteZeit[st]);
            const v8i neu = (v >= hs) | (ht >= halte);
            speichern(halteZeit[st], auswahl(neu, voll(0.0f), ht + voll(1.0f)));
            const v8f hn = auswahl(neu, v, hs);
            speichern(halteSpitze[st], hn);
            v = hn;
        }
        // The floor of 0.98 makes the settled gain 1 for quiet signals, so the limiter turns peaks
        // down but does not lift soft passages.
        v8f ein = auswahl(v > voll(0.98f), v, voll(0.98f));
        for (int st = 0; st < 4; ++st)
        {
            const v8f e = laden(glaetter[st]);
            // A rising level uses the faster attack pole, a falling one the slower release.
            const v8f pol = auswahl(ein > e, voll(angriffPol), voll(freigabePol));
            ein = (voll(1.0f) - pol) * ein + pol * e;
            speichern(glaetter[st], ein);
        }
        // A settled level of 1.96 gives a gain of 0.5 and brings that peak to 0.98.
        const v8f z = laden(limRing[rpos]) / ein * voll(0.98f);
        // Rotated by one lane, so each cell is later controlled by its neighbour's output, not its
        // own.
        speichern(zellRing[wpos], __builtin_shufflevector(z, z, 7, 0, 1, 2, 3, 4, 5, 6));
        speichern(kette, sNeu);

        // Even channels go left and odd ones right; tanh keeps both outputs within -1 and 1.
        outL[n] = std::tanh(0.125f * (z[0] + z[2] + z[4] + z[6]));
        outR[n] = std::tanh(0.125f * (z[1] + z[3] + z[5] + z[7]));

        // From here on the flag marks that a sample has been computed, and the space network
        // starts its modulation.
        ersteProbe[1] = ersteProbe[0];
        // Counting in unsigned wraps without overflow, and the ring positions stay continuous
        // because their lengths divide 2^32.
        zaehler = (int32_t) (uz + 1u);
    }
}

// Executes the AVX2 gather instruction, so compute calls it only after the processor check.
void CoupledCSG::rechnenBreit(int count, const float* inL, const float* inR, float* outL, float* outR)
{
    rechnen<true>(count, inL, inR, outL, outR);
}

void CoupledCSG::rechnenSchmal(int count, const float* inL, const float* inR, float* outL, float* outR)
{
    rechnen<false>(count, inL, inR, outL, outR);
}

} // namespace vyxquib::mulvo_faust
