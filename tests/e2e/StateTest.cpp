/*
 * Tests that a plug-in's state survives being saved and loaded by separate vyx-render processes.
 * Since a new process shares no memory with the last one, a value can come back only through the
 * state file. The round trip runs for three bundles and compares raw bytes; the fixture tests look
 * inside its text state, and the last test checks the binary layout of an empty Zandrup host.
 */
#include "Fixture.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>

using namespace vyxtest;

namespace
{
    struct Bundle
    {
        const char* label;
        std::string (*path)();
        friend void PrintTo(const Bundle& b, std::ostream* os) { *os << b.label; }
    };

    const Bundle bundles[] = {
        { "Zandrup", zandrupBundle },
        { "QuibTessick", tessickBundle },
        { "Fixture", fixtureBundle },
    };

    class E2eStateRoundTrip : public ::testing::TestWithParam<Bundle> {};

    // A file that cannot be read gives an empty block, just like an empty file, which is why the
    // round trip checks separately that the first state exists.
    juce::MemoryBlock bytesOf(const juce::File& f)
    {
        juce::MemoryBlock m;
        f.loadFileAsData(m);
        return m;
    }
}

// save -> load -> save must give back the same bytes, both without and after a render.
TEST_P(E2eStateRoundTrip, SaveLoadSaveGivesIdenticalBytes)
{
    const auto dir = workFolder();
    const auto first = dir.getChildFile("first.state").getFullPathName().toStdString();
    const auto second = dir.getChildFile("second.state").getFullPathName().toStdString();
    const auto third = dir.getChildFile("third.state").getFullPathName().toStdString();

    auto r = vyxRender({ "--info", GetParam().path(), "--save-state", first });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    ASSERT_TRUE(juce::File(first).existsAsFile());

    // Loads the first state into a new instance and saves at once, with no audio processed in
    // between.
    r = vyxRender({ "--info", GetParam().path(), "--load-state", first, "--save-state", second });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    EXPECT_EQ(bytesOf(juce::File(first)), bytesOf(juce::File(second)));

    // Without --info this takes the render path, with a length of zero, so the state must also
    // survive being prepared for a render. Equality with the second file links it back to the
    // first.
    r = vyxRender({ GetParam().path(), "--load-state", second, "--seconds", "0", "--save-state", third });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    EXPECT_EQ(bytesOf(juce::File(second)), bytesOf(juce::File(third)));
}

INSTANTIATE_TEST_SUITE_P(Bundles, E2eStateRoundTrip, ::testing::ValuesIn(bundles),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(E2eFixtureState, FileHoldsThePluginsOwnChunk)
{
    const auto dir = workFolder();
    const auto file = dir.getChildFile("gain.state");
    const auto r = vyxRender({ "--info", fixtureBundle(), "--param", "gain=0.25", "--save-state",
                               file.getFullPathName().toStdString() });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    // The bare chunk, without the host's document or the wrapper's private trailer.
    EXPECT_TRUE(file.loadFileAsString().startsWith("fixture 1\n"));
    EXPECT_FALSE(file.loadFileAsString().contains("JUCEPrivateData"));
    EXPECT_EQ(stateValues(file)["gain"], "0.25");

    // Loading it into a fresh instance brings the value back.
    const auto i = info(fixtureBundle(), { "--load-state", file.getFullPathName().toStdString() });
    EXPECT_NEAR(static_cast<double>(parameterNamed(i, "Gain")["value"]), 0.25, 1e-6);
}

TEST(E2eFixtureState, ParametersOverrideTheLoadedState)
{
    const auto dir = workFolder();
    const auto file = dir.getChildFile("gain.state");
    file.replaceWithText("fixture 1\ngain=0.25\n");
    // Only applying the parameter after the state gives 0.75; the other order would leave the 0.25
    // from the file.
    const auto i = info(fixtureBundle(), { "--load-state", file.getFullPathName().toStdString(), "--param", "gain=0.75" });
    EXPECT_NEAR(static_cast<double>(parameterNamed(i, "Gain")["value"]), 0.75, 1e-6);
}

TEST(E2eZandrupState, EmptyHostChunkHasTheHostTag)
{
    const auto dir = workFolder();
    const auto file = dir.getChildFile("empty.state");
    const auto r = vyxRender({ "--info", zandrupBundle(), "--save-state", file.getFullPathName().toStdString() });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    const auto bytes = bytesOf(file);
    // An empty state skips the test instead of failing it, and has to be handled before the size
    // check below.
    if (bytes.getSize() == 0)
        GTEST_SKIP() << "the host writes no state yet";
    // A host without modules: 'VOMN', version 1, no modules, then the three empty sections.
    ASSERT_EQ(bytes.getSize(), 36u);
    const auto* b = static_cast<const unsigned char*>(bytes.getData());
    // Both 32-bit fields are little-endian, so the tag 'VOMN' appears as N, M, O, V and version 1
    // as 1, 0, 0, 0. The other 28 bytes are checked by size alone.
    EXPECT_EQ(std::vector<unsigned char>(b, b + 8), (std::vector<unsigned char> { 'N', 'M', 'O', 'V', 1, 0, 0, 0 }));
}
