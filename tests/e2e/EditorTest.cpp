#include "Fixture.h"
#include "support/RenderTool.h"

#include "modul/JsonTiefe.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

using namespace vyxtest;

namespace
{
    // How many distinct colours the picture has; a blank or failed grab has one.
    int distinctColours(const juce::Image& image)
    {
        std::set<juce::uint32> colours;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                colours.insert(image.getPixelAt(x, y).getARGB());
        return static_cast<int>(colours.size());
    }

    SubprocessResult openEditor(const std::string& bundle, const juce::File& png, const char* seconds)
    {
        std::vector<std::string> args { renderTool(), bundle, "--editor", seconds, "--json" };
        if (png != juce::File())
            args.insert(args.end(), { "--screenshot", png.getFullPathName().toStdString() });
        // Parallel xvfb-run calls can race for a display number; such a failure is retried.
        SubprocessResult r;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            r = runSubprocess(underDisplay(args), 120);
            if (r.err.find("xvfb-run: error") == std::string::npos)
                break;
        }
        return r;
    }
}

TEST(E2eEditor, FixtureEditorIsShownAndPictured)
{
    if (! haveXvfb())
        GTEST_SKIP() << "no X display and no xvfb-run";
    const auto dir = workFolder();
    const auto png = dir.getChildFile("fixture.png");
    const auto r = openEditor(fixtureBundle(), png, "1.5");
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();

    const auto image = juce::ImageFileFormat::loadFrom(png);
    ASSERT_TRUE(image.isValid()) << "no PNG at " << png.getFullPathName();
    EXPECT_GT(image.getWidth(), 50);
    EXPECT_GT(image.getHeight(), 20);
    EXPECT_GT(distinctColours(image), 2) << "the picture shows the editor's controls, not a blank window";

    // Audio ran in real time while the editor was open.
    const auto s = juce::JSON::parse(juce::String(r.out));
    EXPECT_GT(static_cast<double>(s["seconds"]), 0.5);
}

TEST(E2eEditor, DeliverablesOpenTheirEditorsWhenTheyHaveOne)
{
    if (! haveXvfb())
        GTEST_SKIP() << "no X display and no xvfb-run";
    for (const auto& bundle : { zandrupBundle(), tessickBundle() })
    {
        const auto i = info(bundle);
        const auto dir = workFolder();
        const auto png = dir.getChildFile("editor.png");
        const auto r = openEditor(bundle, png, "2");
        if (! static_cast<bool>(i["hasEditor"]))
        {
            EXPECT_TRUE(r.exitedWith(4)) << r.describe();
            EXPECT_NE(r.err.find("has no editor"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_TRUE(r.exitedWith(0)) << bundle << ": " << r.describe();
        EXPECT_TRUE(juce::ImageFileFormat::loadFrom(png).isValid()) << bundle;
    }
}

// With --when-shown the web editor is pictured once its page has come into view, long before
// the longest wait; an editor without a web page (the fixture's) waits that whole time.
TEST(E2eEditor, WhenShownEndsOnceThePageIsInViewAndWaitsOtherwise)
{
    if (! haveXvfb())
        GTEST_SKIP() << "no X display and no xvfb-run";
    const auto dir = workFolder();
    const auto png = dir.getChildFile("tessick.png");
    SubprocessResult r;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        r = runSubprocess(underDisplay({ renderTool(), tessickBundle(), "--editor", "90", "--when-shown", "0.3", "--json",
                                         "--screenshot", png.getFullPathName().toStdString() }), 150);
        if (r.err.find("xvfb-run: error") == std::string::npos)
            break;
    }
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    EXPECT_NE(r.err.find("the page came into view after"), std::string::npos) << r.err;
    EXPECT_LT(static_cast<double>(juce::JSON::parse(juce::String(r.out))["seconds"]), 60.0) << "it waited its longest time";
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(png).isValid());

    // The wait shows in the wall time: the audio rendered meanwhile falls short of it on a
    // loaded machine.
    double wand = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        r = runSubprocess(underDisplay({ renderTool(), fixtureBundle(), "--editor", "1", "--when-shown", "0.1", "--json" }), 120);
        wand = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
        if (r.err.find("xvfb-run: error") == std::string::npos)
            break;
    }
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    EXPECT_NE(r.err.find("the page did not come into view"), std::string::npos) << r.err;
    EXPECT_GT(wand, 1.0) << "it waited its longest time";
}

TEST(E2eEditor, WithoutADisplayTheToolSaysSo)
{
    std::vector<std::string> args { "env", "-u", "DISPLAY", renderTool(), fixtureBundle(), "--editor", "1" };
    const auto r = runSubprocess(args);
    EXPECT_TRUE(r.exitedWith(4)) << r.describe();
    EXPECT_NE(r.err.find("no X display"), std::string::npos) << r.err;
}

TEST(E2eEditor, RequestsPictureOneEditorAfterAnotherFromTheirOwnStates)
{
    if (! haveXvfb())
        GTEST_SKIP() << "no X display and no xvfb-run";
    const auto dir = workFolder();
    const auto path = [&](const char* name) { return dir.getChildFile(name).getFullPathName().toStdString(); };
    for (const auto& [name, gain] : { std::pair { "leise.state", "0.05" }, std::pair { "laut.state", "0.95" } })
        ASSERT_TRUE(vyxRender({ "--info", fixtureBundle(), "--param", std::string("gain=") + gain, "--save-state", path(name) }).exitedWith(0));

    // A missing state and a line without a picture are answered and the next request is served.
    const std::string requests = path("leise.state") + "\t" + path("leise.png") + "\n"
                                 + path("fehlt.state") + "\t" + path("fehlt.png") + "\n"
                                 + "no tab here\n\n"
                                 + path("laut.state") + "\t" + path("laut.png") + "\n";
    ASSERT_TRUE(dir.getChildFile("anfragen.txt").replaceWithText(requests));
    SubprocessResult r;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        r = runSubprocess(underDisplay({ renderTool(), fixtureBundle(), "--editor", "1", "--editor-requests", path("anfragen.txt") }), 120);
        if (r.err.find("xvfb-run: error") == std::string::npos)
            break;
    }
    EXPECT_TRUE(r.exitedWith(4)) << r.describe();
    EXPECT_NE(r.err.find("not every editor could be pictured"), std::string::npos) << r.err;

    juce::StringArray answers;
    answers.addLines(juce::String(r.out));
    answers.removeEmptyStrings();
    ASSERT_EQ(answers.size(), 4) << r.out;
    EXPECT_EQ(answers[0].toStdString(), "done " + path("leise.png"));
    EXPECT_TRUE(answers[1].startsWith("failed " + juce::String(path("fehlt.png")) + ": cannot read state file")) << answers[1];
    EXPECT_TRUE(answers[2].startsWith("failed no tab here: expected")) << answers[2];
    EXPECT_EQ(answers[3].toStdString(), "done " + path("laut.png"));
    EXPECT_FALSE(dir.getChildFile("fehlt.png").exists());

    // Each fresh instance took its own state: the gain slider stands elsewhere.
    const auto leise = juce::ImageFileFormat::loadFrom(dir.getChildFile("leise.png"));
    const auto laut = juce::ImageFileFormat::loadFrom(dir.getChildFile("laut.png"));
    ASSERT_TRUE(leise.isValid() && laut.isValid());
    EXPECT_GT(distinctColours(leise), 2);
    ASSERT_EQ(leise.getBounds(), laut.getBounds());
    int differing = 0;
    for (int y = 0; y < leise.getHeight(); ++y)
        for (int x = 0; x < leise.getWidth(); ++x)
            differing += leise.getPixelAt(x, y) != laut.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differing, 50) << "both pictures show the same slider";
}

// A page's message nested far past the JSON rule is dropped by the browser bridge in the
// host's process before the framework's parser could descend into it, and the bridge goes on
// answering: the fixture's page posts a million brackets, calls a native one level past the
// rule and once at it, then reports.
TEST(E2eEditor, TheBrowserBridgeDropsPageMessagesNestedPastTheRule)
{
    if (! haveXvfb())
        GTEST_SKIP() << "no X display and no xvfb-run";
    const auto dir = workFolder();
    const auto path = [&](const char* name) { return dir.getChildFile(name).getFullPathName().toStdString(); };
    ASSERT_TRUE(dir.getChildFile("web.state").replaceWithText("fixture 1\neditor=web\n"));
    SubprocessResult r;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        r = runSubprocess(underDisplay({ renderTool(), fixtureBundle(), "--editor", "90", "--when-shown", "0.2",
                                         "--load-state", path("web.state"), "--save-state", path("after.state") }), 150);
        if (r.err.find("xvfb-run: error") == std::string::npos)
            break;
    }
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    const auto state = dir.getChildFile("after.state").loadFileAsString();
    EXPECT_TRUE(state.contains("\npage-done=1\n")) << state;
    EXPECT_TRUE(state.contains("\npage-depths=" + juce::String(vyxquib::json::tiefeMax) + "\n")) << state;
}
