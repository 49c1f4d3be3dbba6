#include "Fixture.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>

using namespace vyxtest;

namespace
{
    struct BadCall
    {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        const char* message; // part of what the tool prints on stderr
        friend void PrintTo(const BadCall& c, std::ostream* os) { *os << c.label; }
    };

    std::vector<BadCall> badCalls()
    {
        const auto fixture = fixtureBundle();
        const auto missing = std::string(VYX_BINARY_DIR) + "/tests/e2e/no-such.vst3";
        const auto notABundle = std::string(VYX_SOURCE_DIR) + "/tests/e2e/CMakeLists.txt";
        const auto noFile = std::string(VYX_BINARY_DIR) + "/tests/e2e/no-such-file";
        return {
            { "NoArguments", {}, 2, "no plug-in given" },
            { "UnknownOption", { fixture, "--bogus" }, 2, "unknown option '--bogus'" },
            { "MissingValue", { fixture, "--rate" }, 2, "option --rate needs a value" },
            { "RateNotANumber", { fixture, "--rate", "fast" }, 2, "--rate: 'fast'" },
            { "RateWithComma", { fixture, "--rate", "44,1" }, 2, "--rate" },
            { "RateTooLow", { fixture, "--rate", "10" }, 2, "--rate" },
            { "BlockZero", { fixture, "--block", "0" }, 2, "--block" },
            { "BlockFraction", { fixture, "--block", "1.5" }, 2, "--block" },
            { "NegativeSeconds", { fixture, "--seconds", "-1" }, 2, "--seconds" },
            { "BadSignature", { fixture, "--sig", "3/5" }, 2, "--sig" },
            { "SignatureWithoutSlash", { fixture, "--sig", "3" }, 2, "--sig" },
            { "BackwardLoop", { fixture, "--loop", "4:2" }, 2, "--loop" },
            { "ParamOutOfRange", { fixture, "--param", "gain=2" }, 2, "normalised" },
            { "ParamWithoutValue", { fixture, "--param", "gain" }, 2, "id=value" },
            { "BadBits", { fixture, "--bits", "20" }, 2, "--bits" },
            { "TwoPlugins", { fixture, fixture }, 2, "unexpected argument" },
            { "NotesAndMidi", { fixture, "--notes", "a", "--midi", "b" }, 2, "cannot be used together" },
            { "ScreenshotWithoutEditor", { fixture, "--screenshot", "x.png" }, 2, "--editor" },
            { "RequestsWithoutEditor", { fixture, "--editor-requests", "-" }, 2, "--editor-requests needs --editor" },
            { "RequestsWithOwnState", { fixture, "--editor", "1", "--editor-requests", "-", "--load-state", "a" }, 2, "without --load-state" },
            { "DemoWithoutOut", { "--demo", VYX_SOURCE_DIR "/tools/demo", "--plugin", fixture }, 2, "--out" },
            { "MissingBundle", { "--info", missing }, 3, "no such plug-in bundle" },
            { "NotABundle", { "--info", notABundle }, 3, "not a VST3 bundle" },
            { "UnknownParameter", { fixture, "--param", "nope=0.5" }, 4, "no parameter 'nope'" },
            { "ProgramOutOfRange", { fixture, "--program", "9" }, 4, "no program 9" },
            { "MissingStateFile", { fixture, "--load-state", noFile }, 4, "cannot read state file" },
            { "MissingNotes", { fixture, "--notes", noFile }, 4, "cannot read note list" },
            { "MissingMidi", { fixture, "--midi", noFile }, 4, "cannot read MIDI file" },
            { "MissingInput", { fixture, "--in", noFile }, 4, "cannot read audio file" },
            { "MissingDemoFolder", { "--demo", noFile, "--plugin", fixture, "--out", "x.wav" }, 4, "no such demo folder" },
        };
    }

    class E2eBadArguments : public ::testing::TestWithParam<BadCall> {};
}

TEST_P(E2eBadArguments, FailCleanlyWithAMessage)
{
    const auto& c = GetParam();
    const auto r = vyxRender(c.args);
    EXPECT_TRUE(r.exitedWith(c.exitCode)) << r.describe();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.describe();
    EXPECT_EQ(r.err.rfind("vyx-render: ", 0), 0u) << "errors name the tool: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(Calls, E2eBadArguments, ::testing::ValuesIn(badCalls()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(E2eBadNoteList, NamesTheLine)
{
    const auto dir = workFolder();
    const auto notes = dir.getChildFile("bad.notes");
    notes.replaceWithText("0 C4 100 1\n\n1 H4 100 1\n");
    const auto r = vyxRender({ fixtureBundle(), "--notes", notes.getFullPathName().toStdString() });
    EXPECT_TRUE(r.exitedWith(4)) << r.describe();
    EXPECT_NE(r.err.find("line 3: bad note 'H4'"), std::string::npos) << r.err;
}

TEST(E2eBadStateFile, GarbageDoesNotCrashThePlugins)
{
    const auto dir = workFolder();
    const auto garbage = dir.getChildFile("garbage.state");
    juce::MemoryBlock bytes;
    juce::Random random(1234);
    for (int i = 0; i < 4096; ++i)
        bytes.append(&i, 1);
    random.fillBitsRandomly(bytes.getData(), bytes.getSize());
    garbage.replaceWithData(bytes.getData(), bytes.getSize());

    for (const auto& bundle : { zandrupBundle(), tessickBundle(), fixtureBundle() })
    {
        const auto r = vyxRender({ bundle, "--load-state", garbage.getFullPathName().toStdString(), "--seconds", "0.1" });
        EXPECT_TRUE(r.exitedWith(0)) << bundle << ": " << r.describe();
    }
}

TEST(E2eHelp, DescribesTheNoteListAndExitCodes)
{
    const auto r = vyxRender({ "--help" });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    for (const char* part : { "--info", "--param", "--loop", "Note list format", "Exit codes", "--screenshot", "--editor-requests" })
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
}
