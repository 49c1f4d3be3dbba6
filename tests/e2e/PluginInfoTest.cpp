/*
 * Runs the render tool on plug-in bundles and checks what it reports about their names, buses,
 * parameters and programs. info gives the report as a tree to look values up in, while vyxRender
 * gives the exit code and raw output where those matter. The bundles to deliver share one
 * parameterised suite, and the fixture bundle is checked against fixed values. Tests of module
 * rows first save a chain to a state file with a short render, then load that state in a later run
 * that changes a parameter.
 */
#include "Fixture.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>

using namespace vyxtest;

namespace
{
    // The expected facts about one bundle. The path is kept as a function, so it is looked up when
    // a test runs and not while the static table is being set up.
    struct Deliverable
    {
        const char* label;
        std::string (*bundle)();
        const char* name;
        bool instrument; // no audio input, and MIDI out
        // GoogleTest finds this by argument lookup and prints the label in failures; without it
        // the struct would be shown as raw bytes.
        friend void PrintTo(const Deliverable& d, std::ostream* os) { *os << d.label; }
    };

    const Deliverable deliverables[] = {
        { "Zandrup", zandrupBundle, "Zandrup", true },
        { "QuibTessick", tessickBundle, "quib tessick", false },
    };

    class E2eDeliverableInfo : public ::testing::TestWithParam<Deliverable> {};

    // Gives -1 when the value is no array or the index is past its end, so a missing bus fails the
    // comparison with 2 instead of being read out of bounds. The index must not be negative.
    int channelsOf(const juce::var& buses, int index)
    {
        const auto* list = buses.getArray();
        return list != nullptr && index < list->size() ? static_cast<int>(list->getReference(index)["channels"]) : -1;
    }
}

TEST_P(E2eDeliverableInfo, NameBusesAndMidi)
{
    const auto& d = GetParam();
    const auto i = info(d.bundle());
    ASSERT_TRUE(i.isObject());
    EXPECT_EQ(i["name"].toString(), d.name);
    EXPECT_EQ(i["vendor"].toString(), "Zandrup") << "both classes report the family's vendor";

    // Both deliverables play into a stereo main output named "Output".
    ASSERT_GE(i["outputs"].size(), 1);
    EXPECT_EQ(i["outputs"][0]["name"].toString(), "Output");
    EXPECT_EQ(channelsOf(i["outputs"], 0), 2);
    EXPECT_TRUE(static_cast<bool>(i["outputs"][0]["enabled"]));
    EXPECT_TRUE(static_cast<bool>(i["acceptsMidi"]));

    // An effect may report no input at all, but the first one it does report has to be stereo.
    if (d.instrument)
    {
        EXPECT_EQ(i["inputs"].size(), 0) << "an instrument has no audio input";
        EXPECT_TRUE(static_cast<bool>(i["producesMidi"]));
    }
    else if (i["inputs"].size() > 0)
    {
        EXPECT_EQ(channelsOf(i["inputs"], 0), 2) << "an audio input, where there is one, is stereo";
    }
    EXPECT_GE(static_cast<int>(i["latency"]), 0);
}

TEST_P(E2eDeliverableInfo, TextFormHasKeyValueLines)
{
    const auto& d = GetParam();
    const auto r = vyxRender({ "--info", d.bundle() });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    // The closing newline makes the name match to its end, so a longer name that merely starts the
    // same way fails. The output line is matched without one and may go on after the channel
    // count.
    EXPECT_NE(r.out.find("name: " + std::string(d.name) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("output 0: name=\"Output\" channels=2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("accepts-midi: yes\n"), std::string::npos);
}

// GoogleTest accepts no spaces in these case names, which is why the table has a label apart from
// the reported name: QuibTessick beside quib tessick.
INSTANTIATE_TEST_SUITE_P(Bundles, E2eDeliverableInfo, ::testing::ValuesIn(deliverables),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(E2eZandrupInfo, SlotParametersWhenPresent)
{
    const auto i = info(zandrupBundle());
    ASSERT_TRUE(i.isObject());
    const auto* params = i["parameters"].getArray();
    ASSERT_NE(params, nullptr);
    // 384 is 8 * 32 + 8 * 16, from the highest indices in the ids tried below. A bundle that
    // exposes fewer parameters skips the test and does not fail it.
    if (params->size() < 384)
        GTEST_SKIP() << "the host exposes " << params->size() << " parameters; slot parameters not there yet";

    // The plug-in's own ids reach the host only as numbers; the tool maps them back.
    for (const char* id : { "u1_1", "u8_32", "x1_1", "x8_16" })
    {
        // With zero seconds to render, the exit code mainly tells whether the id was recognised.
        const auto r = vyxRender({ zandrupBundle(), "--param", std::string(id) + "=0", "--seconds", "0" });
        EXPECT_TRUE(r.exitedWith(0)) << id << ": " << r.describe();
    }
}

TEST(E2eFixtureInfo, ParametersProgramsLatencyAndEditor)
{
    const auto i = info(fixtureBundle());
    ASSERT_TRUE(i.isObject());
    EXPECT_EQ(i["name"].toString(), "vyx render fixture");
    EXPECT_EQ(static_cast<int>(i["latency"]), 64);
    EXPECT_TRUE(static_cast<bool>(i["producesMidi"]));
    EXPECT_TRUE(static_cast<bool>(i["hasEditor"]));
    EXPECT_EQ(channelsOf(i["inputs"], 0), 2);

    const auto gain = parameterNamed(i, "Gain");
    ASSERT_TRUE(gain.isObject());
    EXPECT_NEAR(static_cast<double>(gain["value"]), 0.5, 1e-6);
    EXPECT_TRUE(parameterNamed(i, "Shape").isObject());
    EXPECT_TRUE(parameterNamed(i, "Poison").isObject());

    // This has to stop the test on a mismatch, because indexing a juce::var needs an array and an
    // index within it.
    ASSERT_EQ(i["programs"].size(), 3);
    EXPECT_EQ(i["programs"][1].toString(), "Loud");
}

TEST(E2eFixtureInfo, ParametersSetByEveryKindOfId)
{
    const auto plain = info(fixtureBundle());
    // The host id is read from a first run and must still mean the same parameter in the later run
    // that uses it.
    const auto hostId = parameterNamed(plain, "Gain")["id"].toString().toStdString();

    struct Case { std::string option; double expected; };
    // The gain starts at 0.5 and no case expects that value, so an option that was accepted but
    // ignored would show up.
    const Case cases[] = {
        { "--param=gain=0.25", 0.25 },          // the plug-in's own text id
        { "--param=" + hostId + "=0.75", 0.75 }, // the numeric host id
        { "--param=Gain=0.125", 0.125 },        // the name
        { "--param=gAIN=1", 1.0 },              // the name, ignoring case
        { "--param-text=gain=0.4", 0.4 },       // display text
        { "--program=2", 0.1 },                 // a program that sets the gain
    };
    for (const auto& c : cases)
    {
        // Splits at the first equals sign and leaves the second in place: --param=gain=0.25
        // becomes --param and gain=0.25.
        const auto eq = c.option.find('=');
        const auto i = info(fixtureBundle(), { c.option.substr(0, eq), c.option.substr(eq + 1) });
        ASSERT_TRUE(i.isObject()) << c.option;
        EXPECT_NEAR(static_cast<double>(parameterNamed(i, "Gain")["value"]), c.expected, 1e-4) << c.option;
    }
}

TEST(E2eFixtureInfo, WrapperStandInsAreHiddenUnlessAskedFor)
{
    const auto shown = info(fixtureBundle());
    const auto all = info(fixtureBundle(), { "--all-params" });
    // Makes sure the fixture hides at least one parameter; with none hidden, the sum below would
    // hold without proving anything.
    EXPECT_GT(all["parameters"].size(), shown["parameters"].size());
    EXPECT_EQ(all["parameters"].size(), shown["parameters"].size() + static_cast<int>(shown["hiddenParameters"]));
}

TEST(E2eTessickInfo, LeaderParametersByTheirOwnIdsWhenPresent)
{
    if (! parameterNamed(info(tessickBundle()), "Root").isObject())
        GTEST_SKIP() << "the leader's parameters are not there yet";
    // Both rows end up reading D, but by different ways: the root is given as its display text,
    // the channel as the number 1, the top of its range.
    const auto i = info(tessickBundle(), { "--param-text", "tesk_root=D", "--param", "tesk_channel=1" });
    EXPECT_EQ(parameterNamed(i, "Root")["text"].toString(), "D");
    EXPECT_EQ(parameterNamed(i, "Channel")["text"].toString(), "D") << "the last of the four channels";
}

namespace
{
    // A Zandrup state holding this chain, written by a short demo render into dir.
    std::vector<std::string> chainState(const juce::File& dir, const std::string& name, const std::string& modules)
    {
        // The name is the stem of the demo folder, the state and the sound file. A second call
        // with the same name and dir writes to the same paths, so a state has to be used before
        // the next such call.
        const auto demo = dir.getChildFile(name);
        demo.createDirectory();
        demo.getChildFile("demo.modules").replaceWithText(modules);
        demo.getChildFile("demo.notes").replaceWithText("0 C4 90 1\n");
        const auto state = dir.getChildFile(name + ".state");
        const auto saved = vyxRender({ "--demo", demo.getFullPathName().toStdString(), "--plugin", zandrupBundle(), "--out",
                                       dir.getChildFile(name + ".wav").getFullPathName().toStdString(), "--seconds", "0.1",
                                       "--save-state", state.getFullPathName().toStdString() });
        // An ASSERT needs a function that returns void, so a failed save is recorded here and the
        // arguments are returned all the same.
        EXPECT_TRUE(saved.exitedWith(0)) << saved.describe();
        return { "--load-state", state.getFullPathName().toStdString() };
    }

    juce::String textOf(const juce::var& info, const std::string& name)
    {
        return parameterNamed(info, juce::String(name))["text"].toString();
    }
}

// A module's choice row in Zandrup's slots takes the row's own labels as text, as a
// workstation's typed value would; a word that is none of them is refused, not read as 0.
TEST(E2eZandrupInfo, SlotChoicesTakeTheirLabelsAndRefuseOtherWords)
{
    const auto dir = workFolder();
    // Modules are listed one per line in chain order. Teintel comes second, hence the M2 at the
    // start of its parameter names.
    const auto load = chainState(dir, "kette", "tavrik\nteintel\n");
    ASSERT_EQ(textOf(info(zandrupBundle(), load), "M2 Teintel Engine"), "Reso") << "teintel's first engine in the saved chain";

    for (const char* text : { "Vocode", "vocode", "Snap" })
    {
        // Each run starts from a fresh copy of the load arguments, so one word's option does not
        // carry over to the next.
        auto args = load;
        args.insert(args.end(), { "--param-text", std::string("M2 Teintel Engine=") + text });
        // Both sides are put in lower case because the row answers with its own spelling of the
        // label, whatever case was typed.
        EXPECT_EQ(textOf(info(zandrupBundle(), args), "M2 Teintel Engine").toLowerCase(), juce::String(text).toLowerCase())
            << text;
    }

    // Built by hand and run through vyxRender because the exit code and the error text are needed
    // here.
    auto wrong = std::vector<std::string> { "--info", zandrupBundle(), "--json" };
    wrong.insert(wrong.end(), load.begin(), load.end());
    wrong.insert(wrong.end(), { "--param-text", "M2 Teintel Engine=Nonsense" });
    const auto refused = vyxRender(wrong);
    EXPECT_FALSE(refused.exitedWith(0)) << "a word that is no label of the row is an error";
    EXPECT_NE(refused.err.find("Nonsense"), std::string::npos) << refused.describe();
}

// The sequencer devices' and note generators' choice rows read to the workstation as the words their devices
// give them (the page takes the same words), and take those words back as typed values.
TEST(E2eZandrupInfo, DeviceChoiceRowsReadAsTheirLabels)
{
    struct Row { const char* name; const char* text; };
    // typed is the full name=value argument and typedText the label expected back, which may
    // differ in case: minor comes back as MINOR. The rows are parameters the run leaves alone,
    // named without the module prefix and read from the same report.
    struct Device { const char* id; const char* typed; const char* typedText; std::vector<Row> rows; };
    const Device devices[] = {
        { "morvane", "M1 Trivorn Direction=Down", "Down",
          { { "Fold", "Wrap" }, { "Rate", "1/8" }, { "Restart", "Off" }, { "Morph Mode", "Mix" }, { "Glint Interval", "Octave" },
            { "Input", "Off" }, { "Alpha Path", "Forward" }, { "Beta Path", "Backward" }, { "Beta Transform", "Invert" },
            { "Alpha Transform", "None" } } },
        { "quellin", "M1 Quellin Quantize=1/16", "1/16",
          { { "Loop length", "2 bars" }, { "Bend range", "48 st" }, { "Stretch", "x1" }, { "Direction", "Forward" },
            { "Track", "1" }, { "Scale", "Major (Ionian)" } } },
        // A scale's name beyond the first, with a letter outside ASCII, and one the table keeps
        // under "Archiv/", which users read without it.
        { "quellin", "M1 Quellin Scale=Locrian \u266e6", "Locrian \u266e6", {} },
        { "quellin", "M1 Quellin Scale=Ancient Greek Archytas Diatonic", "Ancient Greek Archytas Diatonic", {} },
        { "kettrin", "M1 Kettrin Rate=1/8T", "1/8T",
          { { "Statement 01 Rule", "ON" }, { "Statement 02 Rule", "COPY" }, { "Statement 02 Reference A", "10" } } },
        { "vurmik", "M1 Vurmik Rate=1/4", "1/4", { { "Number", "27" } } },
        // Rows that choose a program read as its name, typed in any case; mervok's 0 chooses none.
        { "clambor", "M1 Clambor Scale=minor", "MINOR", { { "Pattern", "TRIVORN LOOP" } } },
        { "clambor", "M1 Clambor Pattern=portal minor", "PORTAL MINOR", {} },
        { "marvish", "M1 Marvish Pattern=Stay Awhile", "STAY AWHILE", { { "Voicing", "CLOSE" } } },
        { "mervok", "M1 Mervok Form=Vamp", "VAMP", { { "Preset", "NONE" } } },
        { "mervok", "M1 Mervok Preset=Back Pew", "BACK PEW", {} },
        { "zintra", "M1 Zintra Rate=1/32", "1/32", {} },
        { "pellis", "M1 Pellis Genre=Jazz", "Jazz", { { "Mode", "AUTO" }, { "Bars", "4" } } },
        { "amdrel", "M1 Amdrel Pulse=1/32", "1/32",
          { { "Transition", "off" }, { "Bend Range", "48 st" }, { "Order", "Forward" }, { "Accumulator Random", "off" } } },
        { "vyx", "M1 VYX Track 1 Stage 1 Gate Type=single", "SINGLE",
          { { "Track 1 Stage 2 Gate Type", "HOLD" }, { "Transition", "NONE" }, { "Bend Range", "48 st" }, { "Channels", "MPE" },
            { "Tuning", "BEND" }, { "Lock Key", "Off" } } },
    };
    const auto dir = workFolder();
    for (const auto& d : devices)
    {
        // Adds the device id to failures inside the loop, which otherwise would not tell which
        // entry they belong to.
        SCOPED_TRACE(d.id);
        // The device goes first in the chain, which gives it the M1 that its names start with. Ids
        // that occur more than once, such as quellin, overwrite their earlier state, which has
        // been used by then.
        auto args = chainState(dir, d.id, std::string(d.id) + "\nsefiro\n");
        args.insert(args.end(), { "--param-text", d.typed });
        const auto i = info(zandrupBundle(), args);
        ASSERT_TRUE(i.isObject());
        const std::string typed(d.typed);
        // The part before the equals sign is the parameter's name. The expected text goes through
        // fromUTF8 because juce::String's plain char constructor is meant for ASCII, and one scale
        // name has a natural sign in it.
        EXPECT_EQ(textOf(i, typed.substr(0, typed.find('='))), juce::String::fromUTF8(d.typedText));
        // Starting at index 3 skips the space after M1 and finds the one after the device name:
        // "M1 Trivorn Direction=Down" gives "M1 Trivorn ", and the row Fold becomes "M1 Trivorn
        // Fold". This relies on a one-digit module number and a device name without spaces.
        const std::string prefix = typed.substr(0, typed.find(' ', 3) + 1);
        for (const auto& r : d.rows)
            EXPECT_EQ(textOf(i, prefix + r.name), juce::String::fromUTF8(r.text)) << r.name;
    }
}
