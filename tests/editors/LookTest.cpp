/*
 * Checks how the light or dark look is stored in a small JSON file, and which addresses the
 * embedded browser may open. vyxLook reads the file when called without an argument and writes it
 * when given an exact word; both ways it answers with the look as quoted JSON text. The look tests
 * pass their own file path, so the user's setting is not touched.
 */
#include <gtest/gtest.h>
#include "VyxBrowser.h"
#include "VyxLook.h"
#include "support/Fifo.h"

using namespace vyxvst;

namespace
{
// tmp merely supplies an unused path, which then serves as a folder. Nothing is created in SetUp,
// so a test can tell whether vyxLook made the folders itself. TearDown has to delete recursively
// because the path may hold a tree by then.
struct LookOrdner : ::testing::Test
{
    juce::TemporaryFile tmp;
    juce::File wurzel;
    juce::File datei;
    void SetUp() override
    {
        wurzel = tmp.getFile();
        datei = wurzel.getChildFile("Application Support").getChildFile("VYX").getChildFile("look_plugin.json");
    }
    void TearDown() override { wurzel.deleteRecursively(); }
    juce::String look(std::initializer_list<juce::var> a) { return vyxLook(juce::Array<juce::var>(a), datei).toString(); }
};
} // namespace

TEST_F(LookOrdner, NoFileMeansDarkAndWritesNothing)
{
    EXPECT_EQ(look({}), "\"dark\"");
    EXPECT_FALSE(wurzel.exists());
}

TEST_F(LookOrdner, LightCreatesTheFoldersAndTheFile)
{
    EXPECT_EQ(look({ "light" }), "\"light\"");
    juce::MemoryBlock inhalt;
    ASSERT_TRUE(datei.loadFileAsData(inhalt));
    EXPECT_EQ(inhalt.toString(), "{\"version\":1,\"theme\":\"light\"}\r\n");
    EXPECT_EQ(look({}), "\"light\"");
    EXPECT_EQ(look({ "dark" }), "\"dark\"");
    EXPECT_EQ(look({}), "\"dark\"");
}

TEST_F(LookOrdner, OnlyTheExactWordsWrite)
{
    // An unknown word counts as a plain read: the answer is the current look, and no file appears.
    for (auto w : { juce::var("Light"), juce::var("LIGHT"), juce::var(""), juce::var(1), juce::var(" light") })
    {
        EXPECT_EQ(look({ w }), "\"dark\"");
        EXPECT_FALSE(datei.exists());
    }
}

TEST_F(LookOrdner, ReadingTheFile)
{
    struct Fall { std::string inhalt; const char* erwartet; };
    // Just an object whose theme is exactly "light" gives light. The last two cases are about
    // depth: 100000 open brackets must not exhaust the stack, and 33 nested arrays turn even a
    // file with a valid theme into dark.
    const Fall faelle[] = {
        { "{\"theme\":\"light\"}", "\"light\"" },
        { "{\"theme\":\"Light\"}", "\"dark\"" },
        { "{\"version\":1}", "\"dark\"" },
        { "[\"light\"]", "\"dark\"" },
        { "not json", "\"dark\"" },
        { "", "\"dark\"" },
        { "{\"theme\":1}", "\"dark\"" },
        { std::string(100000, '['), "\"dark\"" },
        { "{\"theme\":\"light\",\"x\":" + std::string(33, '[') + std::string(33, ']') + "}", "\"dark\"" },
    };
    datei.getParentDirectory().createDirectory();
    for (auto& f : faelle)
    {
        datei.replaceWithText(f.inhalt);
        EXPECT_EQ(look({}), f.erwartet) << f.inhalt;
        // "Dark" is not an exact word, so a stored light has to survive it.
        EXPECT_EQ(look({ "Dark" }), f.erwartet) << f.inhalt;
    }
}

// The page asks on the message thread: a FIFO in the file's place is not opened, the look
// stays dark, and choosing a look replaces it with the file.
TEST_F(LookOrdner, AFifoInPlaceOfTheFileIsNotRead)
{
    datei.getParentDirectory().createDirectory();
    const vyxtest::Fifo fifo(datei.getFullPathName().toStdString());
    ASSERT_TRUE(fifo.da);
    EXPECT_EQ(look({}), "\"dark\"");
    EXPECT_EQ(look({ "light" }), "\"light\"");
    EXPECT_TRUE(datei.existsAsFile());
}

TEST(Look, FileLivesUnderTheUserDataFolder)
{
    EXPECT_TRUE(themaDatei().getFullPathName().endsWith("/Application Support/VYX/look_plugin.json"));
}

TEST(Look, FramePacingScriptIsTheSharedOne)
{
    EXPECT_TRUE(juce::String(bildTaktSkript).startsWith("(function(){var r=window.requestAnimationFrame.bind(window);"));
    EXPECT_TRUE(juce::String(bildTaktSkript).contains("setTimeout(g,40);return 0;"));
}

TEST(Navigation, OnlyTheProviderRootAndBlank)
{
    const auto wurzel = juce::WebBrowserComponent::getResourceProviderRoot();
    struct Fall { juce::String adresse; bool erlaubt; };
    // The root without its final slash, continued by another domain, shows that the slash belongs
    // to the comparison.
    const Fall faelle[] = {
        { wurzel, true }, { wurzel + "tavrik/index.html", true }, { wurzel + "?x", true },
        { "about:blank", true }, { "about:config", false }, { "https://example.com/", false },
        { "file:///etc/passwd", false }, { wurzel.dropLastCharacters(1) + ".evil.org/", false }, { "", false },
    };
    for (auto& f : faelle)
        EXPECT_EQ(navigationErlaubt(f.adresse), f.erlaubt) << f.adresse;
}
