#include "Fixture.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>

using namespace vyxtest;

TEST(E2eDemo, RendersThroughZandrupAndReports)
{
    const auto dir = workFolder();
    const auto out = dir.getChildFile("out/demo.wav");
    const auto r = vyxRender({ "--demo", demoFolder(), "--plugin", zandrupBundle(), "--out", out.getFullPathName().toStdString() },
                             300);
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    EXPECT_NE(r.out.find("plugin: Zandrup\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("modules: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("channel 2: peak="), std::string::npos) << r.out;

    const auto wav = readWav(out);
    ASSERT_TRUE(wav.readable);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_GT(wav.frames, 48000);
    EXPECT_EQ(wav.nonFinite, 0);
}

TEST(E2eDemo, FolderStateAndArgumentsApplyToAnyPlugin)
{
    const auto dir = workFolder();
    const auto demo = dir.getChildFile("demo");
    demo.createDirectory();
    demo.getChildFile("demo.notes").replaceWithText("0 A4 100 1\n");
    demo.getChildFile("demo.state").replaceWithText("fixture 1\ngain=1\n");
    demo.getChildFile("demo.args").replaceWithText("--seconds 1 --rate 32000 # short\n");
    const auto out = dir.getChildFile("demo.wav");

    // The caller's own options come after the folder's and win.
    const auto r = vyxRender({ "--demo", demo.getFullPathName().toStdString(), "--plugin", fixtureBundle(), "--out",
                               out.getFullPathName().toStdString(), "--rate", "16000", "--json" });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    const auto wav = readWav(out);
    EXPECT_EQ(wav.sampleRate, 16000.0);
    EXPECT_EQ(wav.frames, 16000);
    EXPECT_NEAR(wav.peak, 0.5f, 0.01f) << "the folder's state set the gain to 1";
}
