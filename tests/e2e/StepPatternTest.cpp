// A module with its own step pattern, in a Zandrup slot with the transport playing and a
// held chord: its notes start on the song's sixteenth grid and rest in between.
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
