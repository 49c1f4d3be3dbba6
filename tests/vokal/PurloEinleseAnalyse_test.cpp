// The import's analysis: candidate stretches and their tuning, the steady-tone check with
// its loop, vowel recognition on synthesised vowels, consonants before vowels, and the
// numeric helpers of the vowel model.
#include <gtest/gtest.h>

#include <cmath>
#include "EinleseFixturen.h"
#include "vokal/purlo/EinleseAnalyse.h"

using namespace vyxquib;
using namespace vyxtest;

namespace
{
// The rate is fixed at 48 kHz and the phase starts at 0, so n = 24000 is half a second.
std::vector<float> sinus(double hz, size_t n, double a = 0.5)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = (float) (a * std::sin(2 * M_PI * hz * (double) i / 48000.0));
    return x;
}

// Wraps raw samples as a candidate at 48 samples per millisecond, so 24000 samples give 500 ms.
// The length is read before the vector is moved, since it can no longer be relied on afterwards.
TonKandidat kandidat(int note, std::vector<float> klang)
{
    TonKandidat k;
    k.note = note;
    k.dauerMs = (int) (klang.size() / 48);
    k.klang = std::move(klang);
    return k;
}

// Takes fractional notes: 60.3 lies 30 cents above 60.
double hzVon(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
} // namespace

TEST(PurloEinleseAnalyse, A440SineGivesItsPitchAndAWholePeriodLoop)
{
    const auto x = sinus(440.0, 24000);
    double f0 = 0;
    ASSERT_TRUE(grundtonSchaetzen(x.data(), 24000, f0));
    EXPECT_NEAR(f0, 440.0, 0.01);
    SchleifenErgebnis s;
    ASSERT_TRUE(schleifeSuchen(x.data(), 24000, 69, s));
    // From 12022 to the end at 23040 there are 11018 samples, which is 101 periods of 48000 / 440
    // = 109.09 samples.
    EXPECT_EQ(s.start, 12022);
    EXPECT_EQ(s.klang.size(), 23040u);
    EXPECT_GT(s.naht, 0.9999);
    const auto t = tonPruefen(kandidat(69, x));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->vokal, -1) << "A4 lies above the vowel range";
    EXPECT_NEAR(t->cent, 0.0, 0.1);
    // 1.5 s are 72000 samples, and 960 of them are dropped, just as 24000 became 23040 above.
    EXPECT_EQ(tonPruefen(kandidat(69, sinus(440.0, 100000)))->klang.size(), 71040u) << "only 1.5 s are examined";
}

TEST(PurloEinleseAnalyse, ToneCheckRefusesOctavesOffPitchShortAndSilentStretches)
{
    struct Fall
    {
        double cent;
        size_t laenge;
        bool an;
    };
    // The pitch limit lies between 25 and 40 cents in the table. Octaves are refused in both
    // directions, and so are 1902 cents, the third harmonic. The shortest length accepted is 12000
    // samples, or 250 ms.
    const Fall faelle[] = {
        { 0, 24000, true },      { 25, 24000, true },     { -25, 24000, true },   { 40, 24000, false },
        { 1000, 24000, false },  { 1200, 24000, false },  { -1200, 24000, false }, { 1902, 24000, false },
        { 0, 12000, true },      { 0, 11999, false },     { 0, 10240, false },
    };
    // Cents become a frequency ratio of 2^(cents / 1200), so 1200 doubles the frequency.
    for (const auto& f : faelle)
        EXPECT_EQ((bool) tonPruefen(kandidat(60, sinus(hzVon(60) * std::pow(2.0, f.cent / 1200.0), f.laenge))), f.an)
            << f.cent << " cents, " << f.laenge << " samples";
    EXPECT_FALSE(tonPruefen(kandidat(60, std::vector<float>(24000, 0.0f))));
}

TEST(PurloEinleseAnalyse, SynthesisedVowelsAreRecognised)
{
    struct Fall
    {
        int note, vokal;
    };
    // Low voices by Burg's method, higher ones by the harmonic envelope.
    const Fall faelle[] = { { 45, 4 }, { 45, 0 }, { 55, 2 } };
    for (const auto& f : faelle)
    {
        const auto x = gesungenerTon(f.note, f.vokal, 1.0);
        EXPECT_EQ(vokalErkennen(x.data(), (int64_t) x.size(), f.note), f.vokal) << "note " << f.note;
    }
    // A clear vowel, but sung too high to be judged: the answer must be -1 and not a guess.
    const auto hoch = gesungenerTon(66, 2, 1.0);
    EXPECT_EQ(vokalErkennen(hoch.data(), (int64_t) hoch.size(), 66), -1);
    const std::vector<float> still(48000, 0.0f);
    EXPECT_EQ(vokalErkennen(still.data(), 48000, 57), -1);
}

TEST(PurloEinleseAnalyse, VowelModelHelpers)
{
    // The slope is 0 at the peak and 2 at the left end, so the cubic passes through 0.5 + 0.125 *
    // 2 = 0.75 at 0.5. Straight lines would give 0.5.
    const auto p = pchipAuswerten({ 0, 1, 2 }, { 0, 1, 0 }, { 0.5, 1.0, 1.5 });
    EXPECT_NEAR(p[0], 0.75, 1e-12);
    EXPECT_NEAR(p[1], 1.0, 1e-12);
    EXPECT_NEAR(p[2], 0.75, 1e-12);
    // Each value is half the one before, as in a first-order process, so one coefficient of -0.5
    // explains them all and the second must vanish.
    const auto a = levinsonDurbin({ 1, 0.5, 0.25 }, 2);
    EXPECT_NEAR(a[1], -0.5, 1e-12);
    EXPECT_NEAR(a[2], 0.0, 1e-12);
    std::vector<double> re, im;
    wurzelnAberth({ 1, 0, -1 }, re, im);
    ASSERT_EQ(re.size(), 2u);
    // The order of the roots is not fixed, so the larger and the smaller are compared.
    EXPECT_NEAR(std::max(re[0], re[1]), 1.0, 1e-9);
    EXPECT_NEAR(std::min(re[0], re[1]), -1.0, 1e-9);
    EXPECT_NEAR(std::fabs(im[0]) + std::fabs(im[1]), 0.0, 1e-9);
    // Roots of a polynomial with known complex pairs come back.
    wurzelnAberth({ 1, -2 * 0.9 * std::cos(0.5), 0.81 }, re, im);
    // The roots are 0.9 at angles of plus and minus 0.5. At 11025 Hz the angle gives the
    // frequency, 0.5 * 11025 / (2 pi) = 877.34 Hz, and the radius the bandwidth, -ln(0.9) * 11025
    // / pi = 369.75 Hz. Either root of the pair may come first, hence fabs.
    EXPECT_NEAR(std::atan2(std::fabs(im[0]), re[0]) * 11025 / (2 * M_PI), 877.34, 0.01);
    EXPECT_NEAR(-std::log(std::hypot(re[0], im[0])) * 11025 / M_PI, 369.75, 0.01);
    EXPECT_TRUE(formantKandidaten(std::vector<double>(441, 0.0).data(), 441, 130.0).empty());
}

TEST(PurloEinleseAnalyse, CandidatesAreTunedToTheirNoteAndOutOfRangeNotesSkipped)
{
    struct Fall
    {
        double note;
        int erwartet;   // -1: no candidate
    };
    // Notes round to the nearest semitone, so 59.8 belongs to 60 with a deviation of -20 cents. 45
    // and 84 are accepted, 39 and 85 are not.
    const Fall faelle[] = { { 60.3, 60 }, { 59.8, 60 }, { 45, 45 }, { 84, 84 }, { 85, -1 }, { 39, -1 } };
    for (const auto& f : faelle)
    {
        std::vector<float> x = stille(0.2);
        anhaengen(x, sinus(hzVon(f.note), 48000, 0.4));
        anhaengen(x, stille(0.2));
        const auto k = kandidatenSuchen(x, nullptr);
        if (f.erwartet < 0)
        {
            EXPECT_TRUE(k.empty()) << f.note;
            continue;
        }
        ASSERT_EQ(k.size(), 1u) << f.note;
        EXPECT_EQ(k[0].note, f.erwartet);
        // The 16 kHz track is coarse for high notes (a lag of about 15 samples at C6).
        EXPECT_NEAR(k[0].centAbweichung, (f.note - f.erwartet) * 100, 5.0);
        float spitze = 0;
        for (float v : k[0].klang) spitze = std::max(spitze, std::fabs(v));
        // The stretch is raised from its peak of 0.4 to 1 dB below full scale, about 0.891.
        EXPECT_NEAR(spitze, std::pow(10.0, -1.0 / 20.0), 1e-4);
        double f0 = 0;
        ASSERT_TRUE(grundtonSchaetzen(k[0].klang.data(), (int64_t) k[0].klang.size(), f0));
        // centAbweichung reports how far off the recording was, while klang has already been
        // corrected: 60.3 must now measure as 60.
        EXPECT_NEAR(1200 * std::log2(f0 / hzVon(f.erwartet)), 0.0, 5.0) << "tuned to the note";
    }
    // One sample short of 250 ms.
    EXPECT_TRUE(kandidatenSuchen(sinus(440, 11999), nullptr).empty());
    // A tone longer than 3 s yields one stretch of at most 250 frames.
    const auto lang = kandidatenSuchen(sinus(hzVon(57), 48000 * 5), nullptr);
    ASSERT_EQ(lang.size(), 1u);
    // 250 frames of 576 samples are 144000 samples, exactly 3 s at 48 kHz.
    EXPECT_LE(lang[0].klang.size(), 250u * 576u);
}

TEST(PurloEinleseAnalyse, ConsonantBeforeAVowelIsFoundAndATonFromSilenceHasNone)
{
    std::vector<float> x = stille(0.3);
    anhaengen(x, rauschStoss(0.08, 0.05, true));
    anhaengen(x, gesungenerTon(60, 4, 1.2));
    anhaengen(x, stille(0.3));
    std::vector<KonsonantKandidat> k;
    const auto t = kandidatenSuchen(x, &k);
    // The hiss must not count as a tone of its own.
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].note, 60);
    // The burst lasts 80 ms; the stretch found may run from 30 to 200 ms, as its edges are not
    // exact.
    EXPECT_GT(k[0].klang.size(), 48u * 30u);
    EXPECT_LT(k[0].klang.size(), 48u * 200u);

    // The same tone without the hiss, so a consonant found here could only come from the onset of
    // the vowel.
    std::vector<float> ohne = stille(0.3);
    anhaengen(ohne, gesungenerTon(60, 4, 1.2));
    std::vector<KonsonantKandidat> keine;
    kandidatenSuchen(ohne, &keine);
    EXPECT_TRUE(keine.empty());
}
