#include "Fixture.h"
#include "support/RenderTool.h"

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

TEST(E2eEditor, WithoutADisplayTheToolSaysSo)
{
    std::vector<std::string> args { "env", "-u", "DISPLAY", renderTool(), fixtureBundle(), "--editor", "1" };
    const auto r = runSubprocess(args);
    EXPECT_TRUE(r.exitedWith(4)) << r.describe();
    EXPECT_NE(r.err.find("no X display"), std::string::npos) << r.err;
}
