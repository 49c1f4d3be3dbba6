#include "CommandLine.h"

#include <gtest/gtest.h>

using namespace vyxrender;

TEST(RenderCommandLine, ReadsEveryOption)
{
    const auto r = CommandLine::parse({ "x.vst3", "--rate", "44100", "--block", "256", "--seconds", "2.5", "--tempo", "97.5",
                                        "--play", "--ppq", "8", "--sig", "7/8", "--loop", "4:12", "--out", "o.wav",
                                        "--bits", "24", "--param", "u1_1=0.5", "--param-text", "Gain=-6 dB", "--program", "3",
                                        "--load-state", "a", "--save-state", "b", "--notes", "n", "--in", "i.wav",
                                        "--midi-out", "m.mid", "--fail-on-nonfinite", "--realtime", "--json" });
    ASSERT_EQ(r.error, "");
    const auto& o = r.options;
    EXPECT_EQ(o.mode, RenderOptions::Mode::render);
    EXPECT_EQ(o.plugin, "x.vst3");
    EXPECT_EQ(o.sampleRate, 44100.0);
    EXPECT_EQ(o.blockSize, 256);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.tempo, 97.5);
    EXPECT_TRUE(o.playing);
    EXPECT_EQ(o.startPpq, 8.0);
    EXPECT_EQ(o.sigNumerator, 7);
    EXPECT_EQ(o.sigDenominator, 8);
    ASSERT_TRUE(o.loop.has_value());
    EXPECT_EQ(*o.loop, std::make_pair(4.0, 12.0));
    EXPECT_EQ(o.outFile, "o.wav");
    EXPECT_EQ(o.bits, 24);
    ASSERT_EQ(o.params.size(), 2u);
    EXPECT_EQ(o.params[0].id, "u1_1");
    EXPECT_EQ(o.params[0].value, "0.5");
    EXPECT_FALSE(o.params[0].byText);
    EXPECT_EQ(o.params[1].id, "Gain");
    EXPECT_EQ(o.params[1].value, "-6 dB");
    EXPECT_TRUE(o.params[1].byText);
    EXPECT_EQ(o.program, 3);
    EXPECT_EQ(o.loadState, "a");
    EXPECT_EQ(o.saveState, "b");
    EXPECT_EQ(o.notesFile, "n");
    EXPECT_EQ(o.inputAudio, "i.wav");
    EXPECT_EQ(o.midiOutFile, "m.mid");
    EXPECT_TRUE(o.failOnNonFinite);
    EXPECT_TRUE(o.realtime);
    EXPECT_TRUE(o.json);
}

TEST(RenderCommandLine, Modes)
{
    EXPECT_EQ(CommandLine::parse({ "--help" }).options.mode, RenderOptions::Mode::help);
    EXPECT_EQ(CommandLine::parse({ "--info", "a.vst3" }).options.mode, RenderOptions::Mode::info);
    EXPECT_EQ(CommandLine::parse({ "--info", "a.vst3" }).options.plugin, "a.vst3");

    const auto editor = CommandLine::parse({ "--plugin", "a.vst3", "--editor", "3", "--screenshot", "s.png" });
    EXPECT_EQ(editor.error, "");
    EXPECT_EQ(editor.options.mode, RenderOptions::Mode::editor);
    EXPECT_EQ(editor.options.editorSeconds, 3.0);
    EXPECT_LT(editor.options.editorSettle, 0.0) << "without --when-shown the editor stays open its whole time";
    const auto shown = CommandLine::parse({ "a.vst3", "--editor", "30", "--when-shown", "0.5" });
    EXPECT_EQ(shown.error, "");
    EXPECT_EQ(shown.options.editorSettle, 0.5);
    EXPECT_FALSE(shown.options.untilInputEnds);
    EXPECT_TRUE(CommandLine::parse({ "a.vst3", "--editor", "30", "--until-input-ends" }).options.untilInputEnds);

    const auto demo = CommandLine::parse({ "--demo", "d", "--plugin", "a.vst3", "--out", "o.wav" });
    EXPECT_EQ(demo.error, "");
    EXPECT_EQ(demo.options.mode, RenderOptions::Mode::demo);
    EXPECT_EQ(demo.options.demoDir, "d");

    EXPECT_NE(CommandLine::parse({ "--info", "a", "--demo", "d" }).error, "");
}

TEST(RenderCommandLine, DefaultsWhenOnlyThePluginIsGiven)
{
    const auto r = CommandLine::parse({ "a.vst3" });
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.sampleRate, 48000.0);
    EXPECT_EQ(r.options.blockSize, 512);
    EXPECT_EQ(r.options.tempo, 120.0);
    EXPECT_FALSE(r.options.playing);
    EXPECT_EQ(r.options.sigNumerator, 4);
    EXPECT_EQ(r.options.bits, 32);
    EXPECT_FALSE(r.options.seconds.has_value());
}

TEST(RenderCommandLine, RejectsBadValues)
{
    const std::vector<std::vector<std::string>> bad {
        {},
        { "a", "--rate" },
        { "a", "--rate", "1e9" },
        { "a", "--block", "-4" },
        { "a", "--block", "9000" },
        { "a", "--tempo", "0" },
        { "a", "--sig", "0/4" },
        { "a", "--sig", "4/0" },
        { "a", "--sig", "4/6" },
        { "a", "--sig", "x/y" },
        { "a", "--loop", "2" },
        { "a", "--loop", "-1:2" },
        { "a", "--loop", "3:3" },
        { "a", "--param", "=0.5" },
        { "a", "--param", "g=-0.1" },
        { "a", "--param", "g=abc" },
        { "a", "--program", "-1" },
        { "a", "--editor", "0" },
        { "a", "--when-shown", "1" },
        { "a", "--editor", "3", "--when-shown", "-1" },
        { "a", "--until-input-ends" },
        { "a", "--editor", "3", "--editor-requests", "-", "--until-input-ends" },
        { "a", "--bits", "8" },
        { "a", "b" },
        { "a", "-x" },
    };
    for (const auto& args : bad)
    {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_NE(CommandLine::parse(args).error, "") << joined;
    }
}
