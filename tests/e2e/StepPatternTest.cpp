// Modules locked to the song's grid, in a Zandrup slot with the transport playing: a step
// pattern whose notes start on the sixteenth grid and rest in between, and a tape scrub
// whose repeats restart on its grid at the song's tempo.
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyxtest;

namespace
{
    double rmsOf(const juce::AudioBuffer<float>& b, int from, int length)
    {
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = from; i < from + length; ++i)
                sum += static_cast<double>(b.getSample(c, i)) * b.getSample(c, i);
        return std::sqrt(sum / (2.0 * length));
    }
}

TEST(E2eStepPattern, CaddrowPlaysItsPatternOnTheSixteenthGrid)
{
    const auto dir = workFolder();
    const auto demo = dir.getChildFile("caddrow");
    demo.createDirectory();
    demo.getChildFile("demo.notes").replaceWithText("0 C3 100 2\n0 E3 100 2\n0 G3 100 2\n");
    demo.getChildFile("demo.modules").replaceWithText("caddrow\n");
    const auto out = dir.getChildFile("caddrow.wav");
    const auto r = vyxRender({ "--demo", demo.getFullPathName().toStdString(), "--plugin", zandrupBundle(), "--out",
                               out.getFullPathName().toStdString(), "--rate", "48000", "--seconds", "2", "--tempo", "120",
                               "--play", "--json" });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    const auto summary = juce::JSON::parse(juce::String(r.out));
    const auto* held = summary["modules"].getArray();
    if (held == nullptr || ! held->contains("caddrow"))
        GTEST_SKIP() << "module not available in this build: caddrow";
    const auto wav = readWav(out);
    ASSERT_TRUE(wav.readable);
    ASSERT_EQ(wav.nonFinite, 0);

    // 120 bpm: a sixteenth is 6000 samples. The default gate holds a note for half a step
    // and the release is 30 ms, so only the delay and reverb tails fill the step's end.
    constexpr int step = 6000;
    for (int k = 1; k < 14; ++k)
    {
        SCOPED_TRACE("step " + std::to_string(k));
        const double before = rmsOf(wav.samples, k * step - 1200, 1000);
        const double after = rmsOf(wav.samples, k * step + 100, 1000);
        EXPECT_GT(after, 1.0e-3) << "no note on the grid";
        EXPECT_LT(before, 0.6 * after) << "the pattern does not rest between its steps";
    }
}

// quessa with its scrub frozen: a short note is caught in the slice at the first grid step
// with enough history and loops on long after the note has died; every restart falls on
// the grid of half a quarter note at the song's tempo, where the slice fades out and in.
TEST(E2eStepPattern, QuessaScrubRepeatsInTempo)
{
    for (const double tempo : { 120.0, 90.0 })
    {
        SCOPED_TRACE("tempo " + std::to_string(tempo));
        const auto dir = workFolder();
        const auto demo = dir.getChildFile("quessa");
        demo.createDirectory();
        demo.getChildFile("demo.notes").replaceWithText("0 C4 100 1\n0 G4 100 1\n");
        demo.getChildFile("demo.modules").replaceWithText("quessa\n");
        const auto out = dir.getChildFile("quessa.wav");
        // Full scrub, every grid step taken, forward, no stutter, frozen, no reverb.
        const auto r = vyxRender({ "--demo", demo.getFullPathName().toStdString(), "--plugin", zandrupBundle(), "--out",
                                   out.getFullPathName().toStdString(), "--rate", "48000", "--seconds", "3.5", "--tempo",
                                   std::to_string(tempo), "--play", "--json", "--param", "M1 Quessa Scrub=1", "--param",
                                   "M1 Quessa Scrub Chance=1", "--param", "M1 Quessa Scrub Reverse=0", "--param",
                                   "M1 Quessa Scrub Stutter=0", "--param", "M1 Quessa Scrub Freeze=1", "--param",
                                   "M1 Quessa Space=0" });
        ASSERT_TRUE(r.exitedWith(0)) << r.describe();
        const auto summary = juce::JSON::parse(juce::String(r.out));
        const auto* held = summary["modules"].getArray();
        if (held == nullptr || ! held->contains("quessa"))
            GTEST_SKIP() << "module not available in this build: quessa";
        const auto wav = readWav(out);
        ASSERT_TRUE(wav.readable);
        ASSERT_EQ(wav.nonFinite, 0);

        // Half a quarter note in samples; the engine's clock lags by its 16-sample latency,
        // which vyx-render leaves in the file.
        const int raster = static_cast<int>(std::lround(48000.0 * 30.0 / tempo));
        for (int k = 5; k * raster + raster < wav.samples.getNumSamples(); ++k)
        {
            SCOPED_TRACE("grid step " + std::to_string(k));
            const int grenze = k * raster + 16;
            const double mitte = rmsOf(wav.samples, grenze + raster / 4, raster / 2);
            EXPECT_GT(mitte, 1.0e-2) << "the frozen slice no longer sounds";
            EXPECT_LT(rmsOf(wav.samples, grenze - 40, 80), 0.2 * mitte) << "no restart on the grid";
            EXPECT_GT(rmsOf(wav.samples, grenze + raster / 2 - 40, 80), 0.5 * mitte) << "a gap off the grid";
        }
    }
}
