/*
 * Checks the functions a module's web page calls on its host, by calling VyxNatives directly with
 * argument arrays. TestModul stands behind it and records what arrives: parameter values, a log of
 * gesture begin, set and end, commands and display reports. Replies are compared as raw text where
 * the notation matters and parsed as JSON where the content does. Faulty arguments are part of the
 * contract: they get a normal answer and are clamped or ignored.
 */
#include <gtest/gtest.h>
#include "JsonSchreiber.h"
#include "TestModul.h"
#include "VyxNatives.h"

using namespace vyxvst;
using vyxtest::TestModul;

namespace
{
juce::Array<juce::var> A(std::initializer_list<juce::var> l) { return juce::Array<juce::var>(l); }
juce::var parse(const juce::var& antwort) { return juce::JSON::parse(antwort.toString()); }
bool nurAsciiText(const juce::String& s)
{
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        if ((uint32_t) p.getAndAdvance() > 0x7e) return false;
    return true;
}
} // namespace

TEST(Natives, InitListsParametersPresetsAndLeaderState)
{
    TestModul m;
    VyxNatives n(m);
    // A leftover value, to show that init clears it.
    n.letzteStufen = "alt";
    m.werte[0] = 440.0f;
    const auto antwort = n.init({});
    EXPECT_TRUE(n.letzteStufen.isEmpty());
    EXPECT_TRUE(nurAsciiText(antwort.toString())) << antwort.toString();
    const auto j = parse(antwort);
    EXPECT_EQ(j["dev_taste"].toString(), "");
    EXPECT_EQ(j["id"].toString(), "tavrik");
    EXPECT_EQ(j["name"].toString(), "Tavrik");
    EXPECT_FALSE((bool) j["effekt"]);
    EXPECT_TRUE((bool) j["instrument"]);
    ASSERT_EQ(j["params"].size(), 4);
    EXPECT_EQ(j["params"][0]["id"].toString(), "cutoff");
    EXPECT_DOUBLE_EQ((double) j["params"][0]["wert"], 440.0);
    // The expected value is 0.3f widened to double, about 0.3000000119. Plain 0.3 would fail, so
    // the reply must carry enough digits.
    EXPECT_DOUBLE_EQ((double) j["params"][0]["exp"], (double) 0.3f);
    EXPECT_DOUBLE_EQ((double) j["params"][3]["wert"], 0.0);   // no host parameter: its default
    ASSERT_EQ(j["presets"].size(), 2);
    EXPECT_EQ(j["presets"][1].toString(), juce::String::fromUTF8("Gl\xc3\xa4nzend"));
    EXPECT_EQ((int) j["follow"], 0);
    EXPECT_EQ((int) j["root"], 0);
    EXPECT_EQ((int) j["bus"], 0);
    EXPECT_EQ((int) j["groesse"], 100);
}

TEST(Natives, InitWithoutLeaderParameters)
{
    TestModul m;
    m.leiter = false;
    m.k.instrument = false;
    VyxNatives n(m);
    const auto j = parse(n.init({}));
    EXPECT_EQ((int) j["follow"], 0);
    EXPECT_EQ((int) j["root"], 0);
    // Of the three leader values just bus differs from the previous test, with -1 in place of 0;
    // follow and root read 0 in both.
    EXPECT_EQ((int) j["bus"], -1);
    EXPECT_TRUE((bool) j["effekt"]);
}

TEST(Natives, PollEmbedsStatusOnlyWhenThere)
{
    struct Fall { std::string anzeige; bool hatAnz; juce::String erwartet; };
    // An empty status leaves the anz member out, while unreadable text becomes null, so that the
    // reply as a whole stays valid JSON. 1e999 is too large for a double and would turn into
    // infinity, which JSON cannot express, hence null.
    const Fall faelle[] = {
        { "", false, "" },
        { "{\"mask\":3}", true, "{\"mask\":3}" },
        { "not json", true, "null" },
        { "{\"x\":1e999}", true, "{\"x\":null}" },
    };
    for (auto& f : faelle)
    {
        TestModul m;
        m.k.anzeige = f.anzeige;
        VyxNatives n(m);
        const auto text = n.poll({}).toString();
        EXPECT_FALSE(text.containsIgnoreCase("nan") || text.containsIgnoreCase("inf")) << text;
        const auto j = parse(text);
        ASSERT_TRUE(j.isObject()) << text;
        EXPECT_EQ(j.hasProperty("anz"), f.hatAnz) << text;
        if (f.hatAnz) EXPECT_TRUE(text.contains(",\"anz\":" + f.erwartet + "}")) << text;
        EXPECT_EQ(j["w"].size(), 4);
        EXPECT_DOUBLE_EQ((double) j["ppq"], 4.5);
        EXPECT_TRUE((bool) j["laeuft"]);
    }
}

TEST(Natives, PollWritesNonFiniteValuesAsNumbers)
{
    TestModul m;
    m.werte[1] = std::numeric_limits<float>::quiet_NaN();
    m.werte[0] = std::numeric_limits<float>::infinity();
    VyxNatives n(m);
    const auto text = n.poll({}).toString();
    EXPECT_TRUE(text.startsWith("{\"w\":[0,0,")) << text;
}

TEST(Natives, SetWrapsAFreeIndexInItsOwnGesture)
{
    TestModul m;
    VyxNatives n(m);
    EXPECT_EQ((int) n.set(A({ 1, 0.5 })), 1);
    EXPECT_EQ(m.protokoll, (std::vector<std::string> { "begin 1", "set 1", "end 1" }));
    EXPECT_FLOAT_EQ(m.werte[1], 0.5f);
}

// A repeated grip or release is ignored, so the host sees one begin and one end. While the gesture
// is open, set adds no pair of its own.
TEST(Natives, GripOpensOneGestureAndSetJoinsIt)
{
    TestModul m;
    VyxNatives n(m);
    n.griff(A({ 1, 1 }));
    n.griff(A({ 1, 1 }));
    n.set(A({ 1, 0.7 }));
    n.set(A({ "1", "0.8" }));   // texts are read as numbers
    n.griff(A({ 1, 0 }));
    n.griff(A({ 1, 0 }));
    EXPECT_EQ(m.protokoll, (std::vector<std::string> { "begin 1", "set 1", "set 1", "end 1" }));
    EXPECT_FLOAT_EQ(m.werte[1], 0.8f);
}

TEST(Natives, MalformedArgumentsChangeNothing)
{
    TestModul m;
    VyxNatives n(m);
    // Index 1 appears without a value, and index 3 has no host parameter behind it, so both values
    // must stay as they were. Index 0 is not compared, because unreadable arguments are read as 0
    // and may really set it.
    const juce::Array<juce::var> faelle[] = {
        {}, A({ 1 }), A({ juce::var() }), A({ juce::var(), juce::var() }), A({ 99, 1 }), A({ -3, 1 }),
        A({ "x", "y" }), A({ juce::var(new juce::DynamicObject()), 1 }), A({ 3, 2 }),
    };
    const auto vorher = m.werte;
    for (auto& a : faelle)
    {
        EXPECT_EQ((int) n.set(a), 1);
        EXPECT_EQ((int) n.griff(a), 1);
        EXPECT_EQ((int) n.extra(a), 1);
        EXPECT_EQ((int) n.preset(a), 1);
        n.hole(a);
        n.scope(a);
        n.size(a);
    }
    // "x" reads as index 0 with value 0: clamped to the minimum like any other value.
    EXPECT_FLOAT_EQ(m.werte[1], vorher[1]);
    EXPECT_FLOAT_EQ(m.werte[3], vorher[3]);
}

TEST(Natives, DestructionEndsOpenGesturesInOrder)
{
    TestModul m;
    {
        VyxNatives n(m);
        n.griff(A({ 2, 1 }));
        n.griff(A({ 0, true }));
        m.protokoll.clear();
    }
    // The ends come in index order, not in the order of opening, which was 2 and then 0. The inner
    // scope destroys n while m is still there to log them.
    EXPECT_EQ(m.protokoll, (std::vector<std::string> { "end 0", "end 2" }));
}

TEST(Natives, ExtraKeys)
{
    struct Fall { const char* key; juce::var wert; int folgen, grundton, bus; size_t befehle; };
    // Root is held to 0..11 and bus to 0..3, with fractions cut off: 14 becomes 11, 7 becomes 3,
    // 2.9 becomes 2. Keys are case-sensitive, so "Follow" goes to the module as an ordinary
    // command. The last text is written as two literals because a 0 right after \x1f would be read
    // as a further hex digit.
    const Fall faelle[] = {
        { "follow", 1, 1, 0, 0, 0 },
        { "follow", "0", 0, 0, 0, 0 },
        { "root", 14, 0, 11, 0, 0 },
        { "root", -1, 0, 0, 0, 0 },
        { "bus", 7, 0, 0, 3, 0 },
        { "bus", -2, 0, 0, 0, 0 },
        { "bus", 2.9, 0, 0, 2, 0 },
        { "Follow", 1, 0, 0, 0, 1 },
        { "ordner", "scan\x1f" "0\x1f/x", 0, 0, 0, 1 },
    };
    for (auto& f : faelle)
    {
        TestModul m;
        VyxNatives n(m);
        EXPECT_EQ((int) n.extra(A({ f.key, f.wert })), 1);
        EXPECT_EQ(m.folgen, f.folgen) << f.key;
        EXPECT_EQ(m.grundton, f.grundton) << f.key;
        EXPECT_EQ(m.bus, f.bus) << f.key;
        EXPECT_EQ(m.k.befehle.size(), f.befehle) << f.key;
    }
    TestModul ohne;
    ohne.leiter = false;
    VyxNatives n(ohne);
    // Without leader parameters the key is still recognised: it changes nothing and is not passed
    // on as a command either.
    n.extra(A({ "bus", 2 }));
    EXPECT_EQ(ohne.bus, 0);
    EXPECT_TRUE(ohne.k.befehle.empty());
}

TEST(Natives, ExtraPassesNumbersAsDecimalText)
{
    TestModul m;
    VyxNatives n(m);
    n.extra(A({ "gain", 0.5 }));
    n.extra(A({ "steps", 3 }));
    ASSERT_EQ(m.k.befehle.size(), 2u);
    EXPECT_EQ(m.k.befehle[0].second, "0.5");
    EXPECT_EQ(m.k.befehle[1].second, "3");
}

TEST(Natives, PresetSelectsAndAlwaysReportsTheDisplay)
{
    TestModul m;
    VyxNatives n(m);
    n.preset(A({ 1 }));
    EXPECT_EQ(m.programm, 1);
    // There are two presets, so 9 is out of range and program 1 stays. The display is reported all
    // the same, which makes two reports.
    n.preset(A({ 9 }));
    EXPECT_EQ(m.programm, 1);
    EXPECT_EQ(m.anzeigeMeldungen, 2);
    EXPECT_EQ((int) parse(n.poll({}))["preset"], 1);
}

TEST(Natives, StartFlag)
{
    TestModul m;
    VyxNatives n(m);
    EXPECT_EQ((int) n.start({}), 1);
    // The flag drops just for the exact word "zu" and then stays at 0 for later calls.
    EXPECT_EQ((int) n.start(A({ "ZU" })), 1);
    EXPECT_EQ((int) n.start(A({ "zu" })), 0);
    EXPECT_EQ((int) n.start({}), 0);
}

TEST(Natives, SizeClampsAndKeepsTheDesignSizeWithTwoArguments)
{
    struct Fall { juce::Array<juce::var> a; int groesse, breite, hoehe; };
    // The size is held to 50..200 percent. A new design size needs both width and height, so 1000
    // alone keeps 1280 x 800, and 100 x 100 is raised to 320 x 200. A new layout is requested once
    // per call, even without arguments.
    const Fall faelle[] = {
        { A({ 30 }), 50, 1280, 800 },
        { A({ 500 }), 200, 1280, 800 },
        { A({ 120, 100, 100 }), 120, 320, 200 },
        { A({ 120, 1000 }), 120, 1280, 800 },
        { A({ 125, 1280, 800 }), 125, 1280, 800 },
        { {}, 100, 1280, 800 },
    };
    for (auto& f : faelle)
    {
        TestModul m;
        VyxNatives n(m);
        int layouts = 0;
        n.neuLayouten = [&] { ++layouts; };
        EXPECT_EQ((int) n.size(f.a), f.groesse);
        EXPECT_EQ(m.zoom.load(), f.groesse);
        EXPECT_EQ(n.basisBreite, f.breite);
        EXPECT_EQ(n.basisHoehe, f.hoehe);
        EXPECT_EQ(layouts, 1);
    }
}

TEST(Natives, ScopeCountsAndNotes)
{
    struct Fall { juce::Array<juce::var> a; int proben; };
    const Fall faelle[] = { { {}, 512 }, { A({ 3 }), 16 }, { A({ 100000 }), 2048 }, { A({ "64" }), 64 } };
    for (auto& f : faelle)
    {
        TestModul m;
        VyxNatives n(m);
        const auto text = n.scope(f.a).toString();
        EXPECT_FALSE(text.contains(" ")) << text.substring(0, 80);
        const auto j = parse(text);
        EXPECT_EQ(j["aus"].size(), f.proben);
        EXPECT_EQ(j["ein"].size(), f.proben);
        EXPECT_EQ(j["noten"].size(), 0);
        EXPECT_EQ((int) j["rate"], 44100);
    }
    TestModul m;
    m.tasten[60] = 100;
    m.tasten[64] = 7;
    m.rate = 0.0;
    // The last two of 2048 samples also end the 16 that are asked for: 0.123456 is rounded to four
    // decimals as 0.1235, and NaN is written as 0. The rate of 0 set above is replaced by 48000,
    // and notes are listed as index and value where the value is not zero.
    m.scope[2047] = std::numeric_limits<float>::quiet_NaN();
    m.scope[2046] = 0.123456f;
    VyxNatives n(m);
    const auto text = n.scope(A({ 16 })).toString();
    EXPECT_TRUE(text.contains("\"noten\":[[60,100],[64,7]],\"rate\":48000}")) << text;
    EXPECT_TRUE(text.contains(",0.1235,0],\"ein\"")) << text;
}

TEST(Natives, PassThroughAndFixedReplies)
{
    TestModul m;
    VyxNatives n(m);
    EXPECT_EQ(n.zustand({}).toString(), "KZ1");
    EXPECT_EQ(n.hole({}).toString(), "");
    EXPECT_EQ(n.hole(A({ 9 })).toString(), "[\"art\",9]");
    EXPECT_EQ(n.bseqHole({}).toString(), "{}");
    EXPECT_EQ((int) n.bseq(A({ 1, 2 })), 0);
    EXPECT_EQ((int) n.log(A({ "x" })), 1);
    EXPECT_EQ((int) n.snap({}), 1);
    const auto alle = n.alle();
    ASSERT_EQ(alle.size(), 15u);
    EXPECT_EQ(alle.front().first, "vyx_init");
    EXPECT_EQ(alle.back().first, "vyx_scope");
}

TEST(Json, TextsAndNumbersStayAscii)
{
    struct Fall { double v; const char* erwartet; };
    // Numbers keep 15 significant digits, have no exponent and lose the sign of a negative zero.
    // NaN and infinity, which JSON lacks, become 0.
    const Fall zahlen[] = { { 0.0, "0" }, { -0.0, "0" }, { 3.0, "3" }, { 0.5, "0.5" }, { -1.25, "-1.25" },
                            { 1.0 / 3.0, "0.333333333333333" }, { 1e20, "100000000000000000000" },
                            { std::nan(""), "0" }, { INFINITY, "0" } };
    for (auto& f : zahlen)
    {
        std::string s;
        json::zahl(s, f.v);
        EXPECT_EQ(s, f.erwartet);
    }
    std::string s;
    // The last character is U+1F3B9, beyond 16 bits, so it needs a surrogate pair: less 0x10000 it
    // is 0xF3B9, whose upper bits 0x3C give d83c and whose lower ten bits 0x3B9 give dfb9.
    json::text(s, juce::String::fromUTF8("\xc3\xa4\"\n\xf0\x9f\x8e\xb9"));
    EXPECT_EQ(s, "\"\\u00e4\\\"\\n\\ud83c\\udfb9\"");
    EXPECT_EQ(json::nurAscii(juce::String::fromUTF8("/tmp/\xc3\xa4.wav")), "/tmp/\\u00e4.wav");
    EXPECT_EQ(json::brueckenSicher(1).toString(), "1");
}
