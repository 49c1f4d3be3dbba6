/*
 * Calls the sequencer page's natives directly on a TestGeraet and compares their answers as JSON
 * text, so key order and number format count too. init sends the full picture and sets the values
 * that later polls compare against; a poll then carries changed values and queued messages beside
 * the running state. Tests write the device's members directly to create changes, and read them to
 * see what a call did.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "TestGeraet.h"
#include "VyxSeqNatives.h"

using namespace vyxvst;

namespace
{
using vyxtest::TestGeraet;
juce::Array<juce::var> A(std::initializer_list<juce::var> l) { return juce::Array<juce::var>(l); }
juce::String text(const juce::var& v) { return v.toString(); }
} // namespace

TEST(SeqNatives, NumberFormats)
{
    struct Fall { double v; const char* erwartet; };
    // Values that are whole, or as good as whole, print without decimals: 3.0000000001 gives "3"
    // and 1e-10 gives "0". Others get six places, and NaN becomes "0" because JSON has no such
    // number.
    const Fall faelle[] = { { 64, "64" }, { 0.25, "0.250000" }, { -2.0 / 3.0, "-0.666667" }, { 120, "120" },
                            { 1e-10, "0" }, { 3.0000000001, "3" }, { NAN, "0" } };
    for (auto& f : faelle)
    {
        std::string s;
        seqzahl::zahl(s, f.v);
        EXPECT_EQ(s, f.erwartet);
    }
    std::string s;
    seqzahl::vierStellen(s, 3.5);
    EXPECT_EQ(s, "3.5000");
}

TEST(SeqNatives, InitThenPollReportsNothingUnchanged)
{
    TestGeraet g;
    VyxSeqNatives n(g);
    n.stufenBericht = [](int, int) { return juce::String("{\"wirksam\":100}"); };
    const auto init = text(n.init({}));
    EXPECT_TRUE(init.startsWith("{\"params\":[{\"name\":\"Rate\",\"grp\":\"MAIN\",\"id\":\"rate\",\"min\":0,\"max\":64,\"typ\":1,\"v\":16},"
                                "{\"name\":\"Swing\",\"grp\":\"STEPS\",\"id\":\"swing\",\"min\":0,\"max\":1,\"typ\":0,\"v\":0.250000},")) << init;
    EXPECT_TRUE(init.contains("\"presets\":{\"L\":[[\"First Sound\",1],[\"Zweiter\",1]],\"g\":[],\"w\":0,\"n\":\"First Sound\",\"u\":[0,0]}"));
    EXPECT_TRUE(init.contains(",\"groesse\":100,\"stufen\":{\"wirksam\":100},\"modul\":\"Kraddle\",\"version\":\"1.0.0\","
                              "\"lauf\":1,\"bpm\":120,\"ppq\":3.5000,\"bus\":0,\"busLebt\":0,\"fehler\":\"\",\"spaet\":0}")) << init;
    // The third parameter is named Density "x", so parsing fails if the quotes in it are not
    // escaped.
    EXPECT_TRUE(juce::JSON::parse(init).isObject());
    const auto poll = text(n.poll({}));
    EXPECT_EQ(poll, "{\"v\":{},\"ui\":[],\"mik\":[0,1200],\"folg\":[-1,1,\"\"],\"prog\":{\"w\":0,\"n\":\"First Sound\"},"
                    "\"lauf\":1,\"bpm\":120,\"ppq\":3.5000,"
                    "\"bus\":0,\"busLebt\":0,\"fehler\":\"\",\"spaet\":0}");
}

TEST(SeqNatives, PollReportsEachChangeOnce)
{
    TestGeraet g;
    VyxSeqNatives n(g);
    n.init({});
    // Written straight to the device, not through set, so the poll has a difference to report.
    g.werte[1] = 0.5f;
    g.warteschlange.add("[\"bild\",1]");
    g.warteschlange.add(juce::String::fromUTF8("[\"status\",\"\xc3\xa4\"]"));
    const auto p = text(n.poll({}));
    EXPECT_TRUE(p.startsWith("{\"v\":{\"swing\":0.500000},\"ui\":[[\"bild\",1],[\"status\",\"\\u00e4\"]],")) << p;
    EXPECT_TRUE(text(n.poll({})).startsWith("{\"v\":{},\"ui\":[],"));
    // NaN is unequal even to itself, so comparing it with the last value sent never finds a match.
    g.werte[2] = NAN;
    EXPECT_TRUE(text(n.poll({})).startsWith("{\"v\":{\"dichte\":0}"));
    EXPECT_TRUE(text(n.poll({})).startsWith("{\"v\":{\"dichte\":0}"));   // not a number: always reported
}

TEST(SeqNatives, SetClampsAndIsNotReportedBack)
{
    TestGeraet g;
    VyxSeqNatives n(g);
    n.init({});
    EXPECT_EQ((int) n.set(A({ "rate", 99 })), 1);
    EXPECT_FLOAT_EQ(g.werte[0], 64.0f);
    // set also updates the value that polls compare against; otherwise the 64 would come back as a
    // change.
    EXPECT_TRUE(text(n.poll({})).startsWith("{\"v\":{},"));
    // No arguments, no value, an unknown id and a number as id are all answered with 1 and leave
    // rate alone.
    const juce::Array<juce::var> schlecht[] = { {}, A({ "rate" }), A({ "nope", 1 }), A({ 3, 1 }) };
    for (auto& a : schlecht) EXPECT_EQ((int) n.set(a), 1);
    EXPECT_FLOAT_EQ(g.werte[0], 64.0f);
}

TEST(SeqNatives, CommandsBusAndSize)
{
    TestGeraet g;
    VyxSeqNatives n(g);
    int layouts = 0;
    n.neuLayouten = [&] { ++layouts; };
    n.cmd({});
    EXPECT_TRUE(g.befehle.empty());
    n.cmd(A({ "preset", 1, 2.5, "x" }));
    ASSERT_EQ(g.befehle.size(), 1u);
    EXPECT_EQ(g.befehle[0].first, "preset");
    EXPECT_EQ(g.befehle[0].second.joinIntoString("|"), "1|2.5|x");
    struct Fall { juce::Array<juce::var> a; int bus; };
    // The natives hold the bus to 0..3 before it reaches the device: 7 becomes 3 and -2 becomes 0.
    // An index sent as text is converted.
    const Fall busse[] = { { A({ 7 }), 3 }, { A({ -2 }), 0 }, { A({ "2" }), 2 }, { A({ 2 }), 2 } };
    for (auto& f : busse)
    {
        n.bus(f.a);
        EXPECT_EQ(g.bus, f.bus);
    }
    EXPECT_EQ(g.busSetzungen, 4);   // set even when unchanged
    n.bus({});
    EXPECT_EQ(g.busSetzungen, 4);
    struct Z { juce::Array<juce::var> a; int groesse; };
    // A size that is not offered falls back to 100, not to the nearest one: 30 gives 100 although
    // 75 is closer.
    const Z zooms[] = { { A({ 125 }), 125 }, { A({ 110 }), 100 }, { A({ 150 }), 150 }, { A({ "75" }), 75 }, { A({ 30 }), 100 } };
    for (auto& z : zooms)
    {
        EXPECT_EQ((int) n.size(z.a), 1);
        EXPECT_EQ(g.zoom.load(), z.groesse);
    }
    // Each call with an argument lays out again and reports a state change, even when the size
    // fell back to 100.
    EXPECT_EQ(layouts, 5);
    EXPECT_EQ(g.meldungen, 5);
    n.size({});
    EXPECT_EQ(layouts, 5);
    g.zoom = 110;
    EXPECT_EQ(n.zoomInUse(), 100);
}

TEST(SeqNatives, MainSequencerHasNoProfileKeys)
{
    TestGeraet g;
    g.profil = false;
    VyxSeqNatives n(g);
    const auto init = text(n.init({}));
    // Without a profile the entries carry no name or group and start with the id, and the module
    // is called "VYX" instead of the device's "Kraddle".
    EXPECT_TRUE(init.startsWith("{\"params\":[{\"id\":\"rate\",")) << init;
    EXPECT_TRUE(init.contains("\"modul\":\"VYX\""));
    EXPECT_EQ(n.designHoehe(), 840);
    EXPECT_TRUE(juce::JSON::parse(init).isObject());
}

TEST(SeqNatives, AStateFromNoProgramShowsTheDevicesOwnName)
{
    struct Fall
    {
        int programm;
        const char* eigenerName;
        const char* feld;
    };
    // At -1 no program is current: the device's own name is shown, or CUSTOM when that is empty.
    // presets and poll must agree on both fields.
    const Fall faelle[] = {
        {1, "", "\"w\":1,\"n\":\"Zweiter\""},
        {-1, "OWN STEPS", "\"w\":-1,\"n\":\"OWN STEPS\""},
        {-1, "", "\"w\":-1,\"n\":\"CUSTOM\""},
    };
    for (const Fall& f : faelle)
    {
        TestGeraet g;
        g.programm = f.programm;
        g.eigenerName = f.eigenerName;
        VyxSeqNatives n(g);
        EXPECT_TRUE(text(n.presets({})).contains(juce::String(",\"g\":[],") + f.feld + ",")) << f.feld;
        EXPECT_TRUE(text(n.poll({})).contains(juce::String("\"prog\":{") + f.feld + "}")) << f.feld;
    }
}
