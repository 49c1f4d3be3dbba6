// The spectral effect: its transform, the stones on synthetic spectra, the engine's framing
// and the kernel's curves, state and commands.
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>
#include "effekt2/lucenth/K_lucenth.h"
#include "effekt2/lucenth/Lucenth.h"
#include "effekt2/lucenth/Steine.h"
#include "support/Messen.h"
#include "support/Rendern.h"

using namespace lucenth;
using vyxtest::Stereo;

namespace
{
// Compares unequal to every value, itself included, so checks on it use isnan or look at what was
// stored instead.
constexpr float nanWert = std::numeric_limits<float>::quiet_NaN();

// One synthetic frame with its own arrays and context.
struct Rahmen
{
    int N;
    std::vector<float> betrag, phase, frequenz;
    // One curve per index 0 to 4, held flat at 0.5 until a test refills it in place; refilling
    // keeps the pointers in umfeld valid.
    std::vector<float> kurve[5];
    Umfeld umfeld;
    // Points into the vectors and umfeld of this same object. A copied Rahmen would still point at
    // the arrays of its source, so each test builds its own.
    Spektrum s;

    explicit Rahmen(int n = 1024, int kanal = 0) : N(n)
    {
        // Bins run from 0 Hz up to and including half the sample rate: 513 of them for N = 1024.
        const int B = N / 2 + 1;
        betrag.assign((size_t) B, 0.0f);
        phase.assign((size_t) B, 0.0f);
        frequenz.resize((size_t) B);
        // Frequencies are counted in bins, not hertz; an untouched bin sits exactly on its own
        // number.
        for (int k = 0; k < B; ++k) frequenz[(size_t) k] = (float) k;
        for (int j = 0; j < 5; ++j)
        {
            kurve[j].assign((size_t) B, 0.5f);
            umfeld.kurve[j] = kurve[j].data();
        }
        s.fftGroesse = N;
        s.binZahl = B;
        s.kanal = kanal;
        // A hop is a quarter frame: 256 samples, or 5.33 ms, for N = 1024 at 48 kHz.
        s.hopSekunden = (float) (N / 4) / 48000.0f;
        s.binHz = 48000.0f / (float) N;
        s.umfeld = &umfeld;
        zeigen();
    }
    // Must run again if a vector ever reallocates, since s holds raw pointers to the data.
    void zeigen()
    {
        s.betrag = betrag.data();
        s.phase = phase.data();
        s.frequenz = frequenz.data();
    }
    // A component of magnitude m at hz, in the nearest bin with its true frequency.
    void ton(float hz, float m)
    {
        // At N = 1024 a bin is 46.875 Hz wide, so 1000 Hz is 21.33 bins: the magnitude goes to bin
        // 21 and the frequency entry keeps 21.33. The index is not checked, so hz must lie between
        // 0 and 24000.
        const int k = (int) std::lround(hz / s.binHz);
        betrag[(size_t) k] = m;
        frequenz[(size_t) k] = hz / s.binHz;
    }
};

std::unique_ptr<Stein> bereit(int typ)
{
    // The factory returns null for types outside 1 to 16, and the next line dereferences the
    // result, so callers must pass a valid type.
    auto st = macheStein(typ);
    st->vorbereiten();
    return st;
}

// 12-tone equal temperament around A4 = 440 Hz, between 20 Hz and 20 kHz.
std::vector<float> zwoelfTon()
{
    std::vector<float> hz;
    // Note 16 is 20.6 Hz and note 135 is 19912 Hz, so these bounds already fit the range check and
    // the list holds 120 values in rising order.
    for (int m = 16; m < 136; ++m)
    {
        const float f = 440.0f * std::exp2((m - 69) / 12.0f);
        if (f >= 20.0f && f <= 20000.0f) hz.push_back(f);
    }
    return hz;
}

// A xorshift generator, so equal seeds give equal noise. The seed must not be 0, because shifts
// and exclusive-ors of 0 stay 0 and the signal would be constant.
Stereo rauschen(int n, float pegel, uint32_t saat = 7)
{
    Stereo s(n);
    for (int i = 0; i < n; ++i)
    {
        saat ^= saat << 13;
        saat ^= saat >> 17;
        saat ^= saat << 5;
        // The upper 24 bits fit a float exactly and map to -1 up to just below 1 before scaling.
        s.l[(size_t) i] = pegel * ((float) (saat >> 8) / 8388608.0f - 1.0f);
        // The right channel is half the left, so the two can be told apart in the output.
        s.r[(size_t) i] = 0.5f * s.l[(size_t) i];
    }
    return s;
}
} // namespace

TEST(LucenthFft, ForwardThenInverseIsIdentityAndACentredSineReadsAQuarterOfN)
{
    LucenthFft fft;
    for (int N : {1024, 2048, 4096})
    {
        SCOPED_TRACE(N);
        std::vector<float> x((size_t) N), y((size_t) N), b((size_t) N / 2 + 1), p((size_t) N / 2 + 1);
        // Neither frequency falls on a bin, so energy spreads over the whole spectrum, and the
        // constant 0.1 fills bin 0 as well.
        for (int i = 0; i < N; ++i) x[(size_t) i] = std::sin(0.37f * i) + 0.25f * std::cos(1.9f * i) + 0.1f;
        fft.vorwaerts(x.data(), N, b.data(), p.data());
        fft.rueckwaerts(b.data(), p.data(), N, y.data());
        for (int i = 0; i < N; ++i) ASSERT_NEAR(y[(size_t) i], x[(size_t) i], 2e-4f) << i;

        const int k0 = N / 16;
        // The sine completes k0 whole cycles per frame, which puts it exactly on a bin, and is
        // weighted with a periodic Hann window.
        for (int i = 0; i < N; ++i)
            x[(size_t) i] = std::sin(2.0f * 3.14159265f * k0 * i / N) * (0.5f - 0.5f * std::cos(2.0f * 3.14159265f * i / N));
        fft.vorwaerts(x.data(), N, b.data(), p.data());
        // An unscaled transform of a unit sine gives N/2 and the window's mean of 0.5 halves that:
        // 256 for N = 1024. With the round trip above, this fixes the 1/N scaling on the inverse
        // side.
        EXPECT_NEAR(b[(size_t) k0], N / 4.0f, N * 1e-4f);
    }
}

namespace
{
// Distance of two floats in units in the last place (neighbours across zero count 1).
int64_t ulpAbstand(float a, float b)
{
    // Negative floats grow in bit pattern as they fall in value, so their order is reversed here.
    // Both zeros map to 0 and the smallest negative subnormal to -1. The 64-bit result keeps the
    // later difference from overflowing. NaN gets a number too, so it must be sorted out
    // beforehand.
    auto ordnung = [](float f) {
        const int32_t i = std::bit_cast<int32_t>(f);
        return i < 0 ? (int64_t) INT32_MIN - i : (int64_t) i;
    };
    return std::llabs(ordnung(a) - ordnung(b));
}
} // namespace

TEST(LucenthFft, PolarFormIsWithinAnUlpAndKeepsTheLibrarysZerosInfinitiesAndNaN)
{
    // Every pair of special parts: signed zeros, the smallest subnormal, ones, the largest
    // float, infinities and NaN, in all four quadrants.
    const float teile[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1.0f, -1.0f, 3.4e38f, -3.4e38f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), nanWert};
    std::vector<float> re, im;
    for (float a : teile)
        for (float b : teile)
        {
            re.push_back(a);
            im.push_back(b);
        }
    // The 11 parts give 121 pairs. Indices below this mark are compared exactly with the library,
    // those from it on within one unit in the last place.
    const size_t besondere = re.size();
    // Then quotients from 2^-70 to 2^70 of either sign, and bins of every size.
    uint32_t z = 12345;
    // A linear congruential generator that relies on unsigned wraparound; its fixed start makes
    // the values repeat from run to run.
    auto zufall = [&z] { return z = z * 1664525u + 1013904223u; };
    for (int i = 0; i < 200000; ++i)
    {
        const float x = (float) (int32_t) zufall() * 1e-6f;
        // A mantissa in 1 to 2 from 23 random bits, times a power of two from -70 to 70.
        const float q = std::ldexp(1.0f + (float) (zufall() >> 9) / 8388608.0f, (int) (zufall() % 141) - 70);
        // Every third real part is a random bit pattern instead of x. The mask clears the lowest
        // exponent bit, so the exponent can never be all ones and neither infinity nor NaN
        // appears. The imaginary part still comes from x, so these pairs have quotients of their
        // own.
        re.push_back(i % 3 == 0 ? std::bit_cast<float>(zufall() & 0xff7fffffu) : x);
        im.push_back((zufall() & 1) ? x * q : -x * q);
    }
    std::vector<float> betrag(re.size()), phase(re.size());
    LucenthFft::polar(re.data(), im.data(), betrag.data(), phase.data(), (int) re.size());
    for (size_t i = 0; i < re.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "re " << re[i] << ", im " << im[i]);
        if (i < besondere)
        {
            // Phase and magnitude are tested for NaN separately because they differ: infinity
            // paired with NaN has magnitude infinity but phase NaN.
            const float p = std::atan2(im[i], re[i]), b = std::hypot(re[i], im[i]);
            if (std::isnan(p)) EXPECT_TRUE(std::isnan(phase[i]));
            else EXPECT_EQ(std::bit_cast<uint32_t>(phase[i]), std::bit_cast<uint32_t>(p)) << phase[i] << " for " << p;
            if (std::isnan(b)) EXPECT_TRUE(std::isnan(betrag[i]));
            else EXPECT_EQ(betrag[i], b);
            continue;
        }
        // Computed in long double and rounded once, so the reference adds hardly any error of its
        // own to the one unit allowed.
        const float p = (float) std::atan2((long double) im[i], (long double) re[i]);
        const float b = (float) std::hypot((long double) re[i], (long double) im[i]);
        // ASSERT ends the test at the first miss; with 200000 pairs a systematic error would
        // otherwise flood the log.
        ASSERT_LE(ulpAbstand(phase[i], p), 1) << phase[i] << " for " << p;
        ASSERT_LE(ulpAbstand(betrag[i], b), 1) << betrag[i] << " for " << b;
    }
}

TEST(LucenthSteine, FactoryMakesSixteenTypesAndNothingElse)
{
    // 0 and 17 are the direct neighbours of the valid range and catch a bound that is off by one.
    for (int t : {0, -1, 17, 100}) EXPECT_EQ(macheStein(t), nullptr) << t;
    for (int t = 1; t <= 16; ++t) EXPECT_NE(macheStein(t), nullptr) << t;
}

TEST(LucenthSteine, UnpreparedStonesLeaveTheFrameUntouched)
{
    for (int t = 1; t <= 16; ++t)
    {
        SCOPED_TRACE(t);
        Rahmen r;
        r.ton(1000.0f, 100.0f);
        const auto vorher = r.betrag;
        // Calls the factory directly instead of bereit, so vorbereiten has not run when rechne is
        // called.
        macheStein(t)->rechne(r.s, 0.7f, 0.7f, 0.7f);
        EXPECT_EQ(r.betrag, vorher);
        EXPECT_FALSE(r.s.frequenzGeaendert);
    }
}

TEST(LucenthSteine, SharedNoiseAndDeposits)
{
    // Pins exact values of the noise, which must depend on nothing but its two arguments; changing
    // its formula breaks these lines.
    EXPECT_NEAR(binRauschen(1, 0), -0.18330193f, 1e-6f);
    EXPECT_NEAR(binRauschen(1, 1), 0.24463916f, 1e-6f);
    EXPECT_NEAR(binRauschen(1, 2), -0.4705447f, 1e-6f);

    Rahmen r(1024);
    Ablage a;
    a.vorbereiten();
    a.nullen(r.s.binZahl);
    // A deposit of magnitude 0 must leave no trace: bin 5 keeps frequency 5 instead of taking 9.
    a.ablegen(5, 0.0f, 9.0f, r.s.binZahl);
    // Bins -1 and 513 lie just outside the frame and must be dropped rather than written.
    a.ablegen(-1, 1.0f, 9.0f, r.s.binZahl);
    a.ablegen(r.s.binZahl, 1.0f, 9.0f, r.s.binZahl);
    a.ablegen(7, 2.0f, 7.25f, r.s.binZahl);
    a.ablegen(7, 2.0f, 7.75f, r.s.binZahl);
    a.ausgeben(r.s);
    // Deposits in one bin add as powers: two of magnitude 2 give sqrt(4 + 4) = 2.83, not 4.
    EXPECT_FLOAT_EQ(r.betrag[7], std::sqrt(8.0f));
    EXPECT_FLOAT_EQ(r.frequenz[7], 7.25f) << "equal deposits keep the first frequency";
    EXPECT_EQ(r.betrag[5], 0.0f);
    EXPECT_EQ(r.frequenz[5], 5.0f);
    EXPECT_TRUE(r.s.frequenzGeaendert);
}

// Stones on synthetic spectra: one component in, where and how loud it comes out.
TEST(LucenthSteine, ComponentsOnSyntheticSpectra)
{
    // Frames store a bare pointer to these values, so the vector has to outlive the loop below.
    const auto skala = zwoelfTon();
    struct Fall
    {
        const char* name;
        int typ;
        // Handed to rechne in this order as the three knobs, each from 0 to 1.
        float a, b, c;
        float einHz, zielHz;   // input component and where it must end up
        float faktor;          // expected output magnitude / input magnitude at the target
        float toleranz;
    };
    const Fall faelle[] = {
        {"shift neutral stays in its bin", 3, 0.5f, 0.5f, 0.0f, 1000.0f, 1000.0f, 1.0f, 1e-4f},
        {"shift +500 Hz", 3, 0.75f, 0.5f, 0.0f, 1000.0f, 1500.0f, 1.0f, 1e-4f},
        {"shift mirrors 4 kHz to 16 kHz", 3, 0.5f, 0.5f, 1.0f, 4000.0f, 16000.0f, 1.0f, 1e-4f},
        {"snap pulls 450 Hz to 440 Hz", 5, 1.0f, 0.0f, 0.0f, 450.0f, 440.0f, 1.0f, 1e-4f},
        {"chord without level keeps the component", 10, 0.3f, 0.0f, 0.0f, 1000.0f, 1000.0f, 1.0f, 1e-4f},
        {"crush: -20 dB on a 24 dB step reads -24 dB", 9, 1.0f, 0.0f, 0.0f, 1000.0f, 1000.0f, 0.631f, 0.002f},
        {"filter without depth", 16, 0.0f, 0.5f, 0.0f, 1000.0f, 1000.0f, 1.0f, 1e-4f},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        Rahmen r(4096);
        r.umfeld.skalaHz = skala.data();
        r.umfeld.skalaHzZahl = (int) skala.size();
        // Stone 9 works on absolute level, so its input is 0.1, which is -20 dB. Landing on -24 dB
        // means 0.0631, and 0.0631 / 0.1 is the 0.631 in the table.
        const float m = f.typ == 9 ? 0.1f : 100.0f;
        r.ton(f.einHz, m);
        auto st = bereit(f.typ);
        st->rechne(r.s, f.a, f.b, f.c);
        // The component keeps its offset from its bin centre, so look for the loudest bin.
        const int ziel = (int) (std::max_element(r.betrag.begin(), r.betrag.end()) - r.betrag.begin());
        // One bin of tolerance, 11.7 Hz at this size, since the loudest bin marks the frequency
        // only roughly.
        EXPECT_NEAR(ziel * r.s.binHz, f.zielHz, r.s.binHz);
        EXPECT_NEAR(r.betrag[(size_t) ziel] / m, f.faktor, f.toleranz);
        if (r.s.frequenzGeaendert)
        {
            // Decides the snap case: 450 Hz is 38.4 bins and 440 Hz is 37.5, both nearest to bin
            // 38, so the bin number cannot separate them but the stored frequency can.
            EXPECT_NEAR(r.frequenz[(size_t) ziel] * r.s.binHz, f.zielHz, 0.5f);
        }
    }
}

TEST(LucenthSteine, PhaseRobotZeroesEveryPhaseAndClearsTheResynthesisFlag)
{
    Rahmen r;
    // Phases from -2 to 3.12 stay within plus and minus pi and are not zero to begin with, so the
    // zeros found later come from the stone.
    for (size_t k = 0; k < r.phase.size(); ++k) r.phase[k] = 0.01f * (float) k - 2.0f;
    // Set beforehand, since otherwise the check at the end would hold even if the stone never
    // touched the flag.
    r.s.frequenzGeaendert = true;
    bereit(7)->rechne(r.s, 1.0f, 0.0f, 0.0f);
    for (float p : r.phase) ASSERT_EQ(p, 0.0f);
    EXPECT_FALSE(r.s.frequenzGeaendert);
}

TEST(LucenthSteine, DecayTailFallsByItsFactorPerHop)
{
    auto st = bereit(8);
    Rahmen r(1024);
    r.ton(1000.0f, 100.0f);
    st->rechne(r.s, 0.0f, 0.0f, 0.0f);
    Rahmen stille(1024);
    // The same stone now gets a silent frame with the next number, so whatever comes out is held
    // over from the first frame.
    stille.umfeld.rahmenNummer = 1;
    st->rechne(stille.s, 0.0f, 0.0f, 0.0f);
    const int k = (int) std::lround(1000.0f / r.s.binHz);
    // A factor of 0.479 is a fall of about 6.4 dB within one hop of 5.33 ms.
    EXPECT_NEAR(stille.betrag[(size_t) k] / 100.0f, 0.479f, 0.002f);
}

TEST(LucenthSteine, SpreadKeepsThePowerOfEveryBin)
{
    auto st = bereit(11);
    Rahmen l(2048, 0), r(2048, 1);
    std::fill(l.betrag.begin(), l.betrag.end(), 1.0f);
    std::fill(r.betrag.begin(), r.betrag.end(), 1.0f);
    st->rechne(l.s, 1.0f, 0.5f, 0.3f);
    st->rechne(r.s, 1.0f, 0.5f, 0.3f);
    // Both channels enter at 1, a power of 2 per bin. The stone may move power between the sides,
    // say 1.5 left and 0.5 right, but the sum must hold in each bin.
    for (size_t k = 0; k < l.betrag.size(); ++k) ASSERT_NEAR(l.betrag[k] * l.betrag[k] + r.betrag[k] * r.betrag[k], 2.0f, 1e-4f);
}

TEST(LucenthSteine, FilterAtFullDepthAndCurveTopLiftsBy36Decibels)
{
    auto st = bereit(16);
    Rahmen r;
    std::fill(r.kurve[4].begin(), r.kurve[4].end(), 1.0f);
    float gain = 0.0f;
    // Only the last hop is judged, so the gain may take up to 200 hops, about 1.07 s, to reach its
    // final value.
    for (int hop = 0; hop < 200; ++hop)
    {
        // The stone writes its result in place; without this refill the gain would be applied
        // again to its own output at each hop.
        std::fill(r.betrag.begin(), r.betrag.end(), 1.0f);
        r.umfeld.rahmenNummer = (uint64_t) hop;
        st->rechne(r.s, 1.0f, 0.5f, 0.0f);
        gain = r.betrag[100];
    }
    // 36 dB is a factor of about 63.1.
    EXPECT_NEAR(20.0f * std::log10(gain), 36.0f, 0.01f);
}

TEST(LucenthSteine, OutOfRangeKnobsActAsTheirLimits)
{
    for (int t : {1, 3, 8, 9, 13, 16})
    {
        SCOPED_TRACE(t);
        // Separate stones and frames, so neither run can influence the other through kept state.
        auto x = bereit(t), y = bereit(t);
        Rahmen r1, r2;
        r1.ton(700.0f, 50.0f);
        r2.ton(700.0f, 50.0f);
        // -0.5 and -3 must act as 0, and 1.7 as 1, with bit-for-bit the same path, hence the exact
        // comparison below.
        x->rechne(r1.s, -0.5f, 1.7f, -3.0f);
        y->rechne(r2.s, 0.0f, 1.0f, 0.0f);
        EXPECT_EQ(r1.betrag, r2.betrag);
    }
}

// The engine with every slot off is a pure delay of 4160 samples at each size.
TEST(LucenthEngine, EmptySlotsPassTheInputDelayedBy4160)
{
    for (float groesse : {0.0f, 1.0f, 2.0f})
    {
        SCOPED_TRACE(groesse);
        auto e = std::make_unique<LucenthEffekt>();
        e->setzeParam(0, 0.0f);
        e->setzeParam(20, groesse);
        e->leeren();
        const Stereo ein = rauschen(20000, 0.5f);
        const Stereo aus = vyxtest::verarbeitet(*e, ein, 480);
        double fehler = 0.0;
        // Output sample 4160 corresponds to input sample 0. The delay is the same for the three
        // sizes, so changing the size does not shift the sound in time.
        for (int i = latenzSamples; i < ein.laenge(); ++i)
            fehler = std::max(fehler, (double) std::abs(aus.l[(size_t) i] - ein.l[(size_t) (i - latenzSamples)]));
        EXPECT_LT(fehler, 1e-4);
        // The parameter is an exponent: 0, 1 and 2 select 1024, 2048 and 4096.
        EXPECT_EQ(e->aktiveGroesse(), 1024 << (int) groesse);
    }
}

TEST(LucenthEngine, MixZeroIsTheDryInputTimesTheOutputGain)
{
    auto e = std::make_unique<LucenthEffekt>();
    e->setzeParam(23, 0.0f);
    e->setzeParam(24, -6.0f);
    e->leeren();
    const Stereo ein = rauschen(12000, 0.5f);
    const Stereo aus = vyxtest::verarbeitet(*e, ein);
    const float g = std::pow(10.0f, -6.0f / 20.0f);
    // The dry path is delayed by the same latency as the wet one, so the two stay aligned when
    // mixed. -6 dB is a gain of 0.501.
    for (int i = latenzSamples; i < ein.laenge(); i += 37) ASSERT_NEAR(aus.r[(size_t) i], g * ein.r[(size_t) (i - latenzSamples)], 1e-5f);
}

TEST(LucenthEngine, NonFiniteParametersAndInputAreIgnored)
{
    auto e = std::make_unique<LucenthEffekt>();
    float v = 0.0f;
    for (int i : {0, 20, 22, 24, 26})
    {
        // Stores a valid value first, so the read below shows that NaN and infinity left it alone
        // rather than resetting it.
        e->setzeParam(i, 1.0f);
        e->setzeParam(i, nanWert);
        e->setzeParam(i, std::numeric_limits<float>::infinity());
        ASSERT_TRUE(e->leseParam(i, &v));
        EXPECT_EQ(v, 1.0f) << i;
    }
    e->setzeParam(99, 3.0f);
    EXPECT_FALSE(e->leseParam(99, &v));

    Stereo ein = rauschen(30000, 0.5f);
    for (int i = 5000; i < 5100; ++i) ein.l[(size_t) i] = nanWert;
    const Stereo aus = vyxtest::verarbeitet(*e, ein);
    EXPECT_TRUE(vyxtest::endlich(aus));
    // Silence would pass the finiteness check too, so the output must also still carry signal
    // after the NaN burst.
    EXPECT_GT(vyxtest::rms(aus.l, 25000), 1e-3);
}

TEST(LucenthEngine, CurveWritesClampAndCountVersions)
{
    auto e = std::make_unique<LucenthEffekt>();
    float w[64];
    for (float& x : w) x = 0.3f;
    w[0] = 1.5f;
    w[1] = -0.2f;
    w[2] = nanWert;
    const uint32_t v0 = e->kurvenStand();
    e->setzeKurve(2, w);
    // One call writes 64 points but counts as one version.
    EXPECT_EQ(e->kurvenStand(), v0 + 1);
    // Curve indices run from 0 to 4. A wrong index or a null pointer must neither write nor raise
    // the version.
    e->setzeKurve(5, w);
    e->setzeKurve(-1, w);
    e->setzeKurve(1, nullptr);
    EXPECT_EQ(e->kurvenStand(), v0 + 1);
    float r[64];
    e->leseKurve(2, r);
    EXPECT_EQ(r[0], 1.0f);
    EXPECT_EQ(r[1], 0.0f);
    // NaN is stored as 0, the lower limit.
    EXPECT_EQ(r[2], 0.0f);
    EXPECT_FLOAT_EQ(r[3], 0.3f);
}

TEST(LucenthEngine, EveryPresetProcessesNoiseFinitelyAndAudibly)
{
    vyxvst::K_lucenth k;
    for (int p = 0; p < k.presetZahl(); ++p)
    {
        SCOPED_TRACE(k.presetName(p));
        int n = 0;
        const float* werte = k.presetWerte(p, &n);
        ASSERT_EQ(n, paramZahl);
        for (int i = 0; i < n; ++i) k.setzeParam(i, werte[i]);
        // Parameters do not include the drawn curves; this call sets those that belong to the
        // preset.
        k.presetGewaehlt(p);
        k.allesAus();
        const Stereo ein = rauschen(48000, 0.3f, 11u + (uint32_t) p);
        vyxtest::Spiel spiel;
        spiel.eingang = &ein;
        const Stereo aus = vyxtest::rendern(k, ein.laenge(), spiel);
        ASSERT_TRUE(vyxtest::endlich(aus));
        // The sum of both channels lets a preset pass that puts its sound on one side.
        EXPECT_GT(vyxtest::rms(aus.l, 8000) + vyxtest::rms(aus.r, 8000), 1e-4);
    }
}

TEST(LucenthKern, StateRoundTripsAndRefusesMalformedTexts)
{
    vyxvst::K_lucenth k;
    float w[64];
    for (int p = 0; p < 64; ++p) w[p] = (float) p / 63.0f;
    // A ramp from 0 to 1 on curve 3 gives the round trip something other than default curves to
    // carry.
    k.extra("kurve", "3:" + [&] {
        std::string t;
        for (int p = 0; p < 64; ++p) t += (p ? "," : "") + std::to_string(w[p]);
        return t;
    }());
    const std::string text = k.zustand();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(text.rfind("lucenth2;", 0), 0u);

    vyxvst::K_lucenth neu;
    EXPECT_TRUE(neu.zustandLesen(text));
    // Comparing the text again shows that writing, reading and writing lose nothing, rounding
    // included.
    EXPECT_EQ(neu.zustand(), text);

    // Covers an unknown version, missing or too few values, a text cut in half, and 640 commas
    // with nothing between them. The header is 9 characters long, so substr(12) also cuts the
    // first three characters of the values and nan takes their place.
    const std::string kaputt[] = {
        "", "lucenth3;0.5", "lucenth2;", "lucenth2;0.5,0.5", text.substr(0, text.size() / 2),
        "lucenth2;" + std::string(320 * 2, ','), "lucenth1;nan" + text.substr(12),
    };
    for (const auto& t : kaputt)
    {
        SCOPED_TRACE(t.substr(0, 40));
        EXPECT_FALSE(neu.zustandLesen(t));
        // A refused text must leave the earlier state whole, so no value may be applied before the
        // entire text has proved valid.
        EXPECT_EQ(neu.zustand(), text);
    }

    std::string alt = "lucenth1;";
    // The older format holds four curves of 64 points, 256 values. Curve 3 is the last it fills,
    // and curve 4, which it lacks, must read 0.5.
    for (int i = 0; i < 256; ++i) alt += (i ? ",0.25" : "0.25");
    EXPECT_TRUE(neu.zustandLesen(alt));
    float r[64];
    neu.dsp->leseKurve(3, r);
    EXPECT_FLOAT_EQ(r[10], 0.25f);
    neu.dsp->leseKurve(4, r);
    EXPECT_FLOAT_EQ(r[10], 0.5f);
}

TEST(LucenthKern, CurveCommandsAndStatus)
{
    vyxvst::K_lucenth k;
    auto kv = [&] { return k.dsp->kurvenStand(); };
    const uint32_t v0 = kv();
    std::string zwei, dreiundsechzig;
    for (int p = 0; p < 64; ++p) zwei += p ? ",2.0" : "2.0";
    for (int p = 0; p < 63; ++p) dreiundsechzig += p ? ",0.1" : "0.1";
    // Each command has one flaw: an index past 4, no index, 63 points instead of 64, or an unknown
    // name. None may raise the version.
    for (const auto& [name, wert] : std::vector<std::pair<std::string, std::string>>{
             {"kurve", "5:" + zwei}, {"kurve", zwei}, {"kurve", "0:" + dreiundsechzig}, {"kurv", "1:" + zwei}})
        k.extra(name, wert);
    EXPECT_EQ(kv(), v0);
    k.extra("kurve", "1:" + zwei);
    EXPECT_EQ(kv(), v0 + 1);
    float r[64];
    k.dsp->leseKurve(1, r);
    // The 2.0 sent for each point is limited to 1 rather than refused.
    for (float x : r) ASSERT_EQ(x, 1.0f);

    const std::string json = k.anzeigeJson();
    // No size was set, so 2048 is the default frame length.
    EXPECT_NE(json.find("\"n\":2048"), std::string::npos) << json.substr(0, 200);
    EXPECT_NE(json.find("\"kv\":" + std::to_string(kv())), std::string::npos);
    // Curve 0 was not touched by the commands above, so its first point shows the default 0.35,
    // written with three decimals.
    EXPECT_NE(json.find("\"k\":[[0.350,"), std::string::npos);
}

TEST(LucenthKern, ScaleFilterIntegerFlagsLatencyAndPresetCurves)
{
    vyxvst::K_lucenth k;
    for (int i = 0; i < paramZahl; ++i)
    {
        const bool ganz = i == 0 || i == 5 || i == 10 || i == 15 || i == 20 || i == 25 || i == 27 || i == 29 || i == 31;
        EXPECT_EQ(k.istGanzzahlig(i), ganz) << i;
    }
    // Written as a number instead of latenzSamples, so a change of the constant shows up here.
    EXPECT_EQ(k.latenz(), 4160);
    EXPECT_TRUE(k.hatLeiterParameter());
    // Adding or removing a preset means changing this count.
    EXPECT_EQ(k.presetZahl(), 44);

    int pulse = -1;
    for (int p = 0; p < k.presetZahl(); ++p)
        if (std::string(k.presetName(p)) == "Pulse EQ") pulse = p;
    // Stops here if the name is not found, before -1 could be used as a preset index.
    ASSERT_GE(pulse, 0);
    // No parameters are set first, so the curves read below come from this call alone.
    k.presetGewaehlt(pulse);
    float r[64];
    k.dsp->leseKurve(4, r);
    EXPECT_NEAR(r[35], 0.9f, 0.01f);
    k.dsp->leseKurve(0, r);
    EXPECT_FLOAT_EQ(r[20], 0.35f);
}

TEST(LucenthKern, FollowAndLeaderScaleReachTheSnapStone)
{
    // Snap at full strength on a sine between scale steps: the output's strongest line
    // moves to the step the kernel's scale holds.
    struct Fall
    {
        const char* name;
        bool folgen;
        std::vector<float> leiter;   // leader steps incl. 0, period last; empty: none
        double erwartetHz;
    };
    const Fall faelle[] = {
        {"follow on: built-in major on C, 450 Hz goes to A 440", true, {}, 440.0},
        {"follow off: the 12-tone scale, 450 Hz goes to A 440", false, {}, 440.0},
        {"leader whole-tone scale on C: 450 Hz goes to A# 466.2", true, {0, 200, 400, 600, 800, 1000, 1200}, 466.16},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        vyxvst::K_lucenth k;
        // The kernel takes this knob in percent: 100 is the full strength that the stone itself
        // receives as 1.0.
        k.setzeParam(1, 100.0f);
        k.setzeParam(2, 0.0f);
        k.setzeParam(3, 0.0f);
        // Index 0 holds the stone type of the first slot, and 5 is the snap stone.
        k.setzeParam(1 - 1, 5.0f);
        k.setzeParam(20, 2.0f);
        k.allesAus();
        k.setzeFolgeGrundton(f.folgen, 0);
        if (!f.leiter.empty())
        {
            // The list ends with the period, which is passed separately, so the count leaves it
            // out: 7 entries give 6 steps and a period of 1200 cents. 450 Hz lies 939 cents above
            // C, nearer to 1000 (466.16 Hz) than to 800 (415.3 Hz).
            k.setzeSkala(60, f.leiter.data(), (int) f.leiter.size() - 1, f.leiter.back(), 440.0);
            // A scale rebuilt on A would contain 440 Hz and pull the sine there, so reaching 466
            // Hz proves the leader's scale survived.
            k.setzeFolgeGrundton(true, 9);   // a Root change after the leader's scale keeps it
        }
        const Stereo ein = vyxtest::sinus(450.0, 0.3, 48000);
        vyxtest::Spiel spiel;
        spiel.eingang = &ein;
        const Stereo aus = vyxtest::rendern(k, ein.laenge(), spiel);
        // Skips the first 20000 samples, which hold the latency and the onset, and measures the
        // settled rest.
        const std::span<const float> spaet(aus.l.data() + 20000, 28000);
        // The tolerance of 3 Hz is well below the 10 Hz between the input and the nearest target,
        // so an unmoved sine fails.
        EXPECT_NEAR(vyxtest::staerksteFrequenz(spaet, 380.0, 480.0, 0.5, true), f.erwartetHz, 3.0);
    }
}
