// The context wrapper: outlets, __post, the message log, loading, calls and values.

#include "JsKontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using vyxvst::JsKontext;
using vyxvst::JsWert;

namespace
{
// Holds full ints rather than bytes, because values such as 300 and -2 are expected to arrive
// unclipped.
struct Midi
{
    int s, d1, d2;
    bool operator==(const Midi& o) const { return s == o.s && d1 == o.d1 && d2 == o.d2; }
};

// Records what the context sends to its four sinks, so tests can compare whole sequences. The
// records belong to the fixture and not to a context: they keep growing when mache builds another
// one.
class JsKontextTest : public ::testing::Test
{
protected:
    void SetUp() override { gruppe = JSContextGroupCreate(); }
    void TearDown() override
    {
        // The context was created in gruppe and has to go first. Left to the unique_ptr, it would
        // be destroyed after TearDown, when the fixture has already released the group.
        kontext.reset();
        JSContextGroupRelease(gruppe);
    }

    // Replaces the current context and destroys the previous one, so a reference from an earlier
    // call must not be used afterwards. Old and new exist side by side for a moment, because the
    // new one is built before the assignment.
    JsKontext& mache(int bus, int midi)
    {
        kontext = std::make_unique<JsKontext>(gruppe, 500, bus, midi);
        kontext->nachBus = [this](const std::vector<JsWert>& w) { bus_.push_back(w); };
        kontext->nachEditor = [this](const std::vector<JsWert>& w) { editor.push_back(w); };
        kontext->nachMidi = [this](int s, int a, int b) { midi_.push_back({s, a, b}); };
        kontext->nachMeldung = [this](const std::string& m) { meldungen.push_back(m); };
        return *kontext;
    }

    JSContextGroupRef gruppe = nullptr;
    std::unique_ptr<JsKontext> kontext;
    // One outer entry per message, with the words of that message inside.
    std::vector<std::vector<JsWert>> bus_, editor;
    std::vector<Midi> midi_;
    std::vector<std::string> meldungen;
};
} // namespace

// Outlet 0 is the MIDI outlet here. Every third value completes a message, and an unfinished one
// survives from one auswerten call to the next.
TEST_F(JsKontextTest, MidiIsCollectedByteByByte)
{
    JsKontext& k = mache(1, 0);
    k.auswerten("outlet(0, 144); outlet(0, 60);");
    EXPECT_TRUE(midi_.empty());
    // 144 and 60 are still waiting; outlet(0) without a value adds nothing, so 100 is the third
    // value and sends the message.
    k.auswerten("outlet(0); outlet(0, 100);");
    ASSERT_EQ(midi_.size(), 1u);
    EXPECT_EQ(midi_[0], (Midi{144, 60, 100}));
    // Bytes are truncated toward zero, not masked; odd values get a defined int.
    k.auswerten("outlet(0, 128.9, 'x'); outlet(0, 300); outlet(0, -2.5);");
    k.auswerten("outlet(0, NaN); outlet(0, 1e300); outlet(0, -1e300);");
    ASSERT_EQ(midi_.size(), 3u);
    // Only the first value after the outlet number counts: 'x' is dropped, otherwise the groups of
    // three would shift. NaN becomes 0, and values beyond the int range stop at its limits.
    EXPECT_EQ(midi_[1], (Midi{128, 300, -2}));
    EXPECT_EQ(midi_[2], (Midi{0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}));
    EXPECT_TRUE(bus_.empty());
    EXPECT_TRUE(editor.empty());
}

// The bus and MIDI outlets are chosen by number, and outlet 0 goes to the editor unless one of
// them has claimed it. The number is converted as in script and truncated, so '1' and 1.9 both
// mean 1. NaN must not turn into 0, or its row would reach the editor.
TEST_F(JsKontextTest, OutletRouting)
{
    const struct
    {
        int bus, midi;
        bool mitEditor;
        const char* code;
        size_t busZahl, editorZahl;
    } faelle[] = {
        {1, -1, true, "outlet(0, 'x', 5)", 0, 1},
        {1, -1, false, "outlet(0, 'x', 5)", 0, 0},
        {0, -1, false, "outlet(0, 'x', 5)", 1, 0},
        {1, -1, true, "outlet('1', 'leiter')", 1, 0},
        {1, -1, true, "outlet(1.9, 'leiter')", 1, 0},
        {1, -1, true, "outlet(2, 'leiter')", 0, 0},
        {1, -1, true, "outlet(NaN, 'x')", 0, 0},
        {1, -1, true, "outlet(1e12, 'x')", 0, 0},
        {1, -1, true, "outlet()", 0, 0},
        {3, 0, true, "outlet(3, 'a'); outlet(1, 'b')", 1, 0},
    };
    for (const auto& f : faelle)
    {
        // mache does not clear the records, so each row has to start from empty ones.
        bus_.clear();
        editor.clear();
        JsKontext& k = mache(f.bus, f.midi);
        // Without an editor sink the message is dropped quietly.
        if (!f.mitEditor)
            k.nachEditor = nullptr;
        k.auswerten(f.code);
        EXPECT_EQ(bus_.size(), f.busZahl) << f.code;
        EXPECT_EQ(editor.size(), f.editorZahl) << f.code;
        // A message without a destination is not an error and leaves no log entry.
        EXPECT_EQ(k.meldungsZahl, 0u) << f.code;
    }
}

// Only script numbers stay numbers; everything else arrives as its script text, so true becomes
// "true" and [1, 2] becomes "1,2".
TEST_F(JsKontextTest, OutletWordsBecomeNumbersOrTexts)
{
    JsKontext& k = mache(1, -1);
    k.auswerten("outlet(0, 'x', 5, true, null, undefined, [1, 2], -0, 2.5, {})");
    ASSERT_EQ(editor.size(), 1u);
    const std::vector<JsWert> erwartet = {JsWert("x"),         JsWert(5.0),  JsWert("true"),
                                          JsWert("null"),      JsWert("undefined"), JsWert("1,2"),
                                          JsWert(-0.0),        JsWert(2.5),  JsWert("[object Object]")};
    EXPECT_EQ(editor[0], erwartet);
    // A conversion that throws gives the empty text.
    k.auswerten("outlet(0, { toString: function () { throw 1; } })");
    // The message is still sent, so a failed word does not shift or remove the others.
    ASSERT_EQ(editor.size(), 2u);
    EXPECT_EQ(editor[1], std::vector<JsWert>{JsWert("")});
}

// Four calls give three messages, since __post() without an argument is not even counted. The sink
// receives the bare text, while the context's own log ends each message with a newline.
TEST_F(JsKontextTest, PostLogsTheFirstArgument)
{
    JsKontext& k = mache(1, 0);
    k.auswerten("__post({}); __post(); __post('a', 'b'); __post(1.5)");
    EXPECT_EQ(meldungen, (std::vector<std::string>{"[object Object]", "a", "1.5"}));
    EXPECT_EQ(k.meldungen, "[object Object]\na\n1.5\n");
    EXPECT_EQ(k.meldungsZahl, 3u);
}

TEST_F(JsKontextTest, LogStopsGrowingAfter600Characters)
{
    JsKontext& k = mache(1, 0);
    const std::string zeile(99, 'm');   // 100 characters with the newline
    for (int i = 0; i < 10; ++i)
        k.melde(zeile);
    // Six lines of 100 fill the log exactly. The remaining four are not stored, but they are still
    // counted and passed to the sink.
    EXPECT_EQ(k.meldungen.size(), 600u);
    EXPECT_EQ(k.meldungsZahl, 10u);
    EXPECT_EQ(meldungen.size(), 10u);

    // From here k is gone. The length is checked before appending, so 599 still admits one whole
    // message: 599 + 7 = 606, and "danach" finds the log full.
    JsKontext& k2 = mache(1, 0);
    k2.melde(std::string(598, 'a'));   // 599 characters with its newline
    k2.melde("letzte");   // passes 600 with its last message, then no more
    k2.melde("danach");
    EXPECT_EQ(k2.meldungen.size(), 599u + 7u);
    EXPECT_EQ(k2.meldungsZahl, 3u);
}

// laden answers with success or failure, auswerten with the result as text, or an empty text on
// failure. Each failure logs one message, prefixed with the operation and, for laden, the file
// name.
TEST_F(JsKontextTest, LoadAndEvaluateReportFailuresWithTheirPrefix)
{
    JsKontext& k = mache(1, 0);
    const std::string code = "var geladen = 1;";
    EXPECT_TRUE(k.laden(code.data(), code.size(), "eins.js"));
    EXPECT_EQ(k.auswerten("geladen + 1"), "2");
    EXPECT_FALSE(k.laden("throw new Error('kaputt')", 25, "zwei.js"));
    // A missing name is logged as empty, which explains the space before the colon in "laden :
    // SyntaxError".
    EXPECT_FALSE(k.laden("(", 1, nullptr));
    EXPECT_EQ(k.auswerten("throw 'nein'"), "");
    // The length bounds the code, and a NUL among the bytes ends it early.
    EXPECT_TRUE(k.laden("var teil = 7; garbage here", 13, nullptr));
    const char mitNul[] = "var vorNul = 3;\0 kaputt(";
    // sizeof minus 1 drops the literal's own terminator but keeps the NUL inside. If the rest were
    // read, " kaputt(" would be a syntax error.
    EXPECT_TRUE(k.laden(mitNul, sizeof mitNul - 1, "nul.js"));
    EXPECT_EQ(k.auswerten("teil * vorNul"), "21");
    ASSERT_EQ(meldungen.size(), 3u);
    EXPECT_EQ(meldungen[0], "laden zwei.js: Error: kaputt");
    // Checks only the beginning, as the remaining wording comes from the engine.
    EXPECT_EQ(meldungen[1].rfind("laden : SyntaxError", 0), 0u) << meldungen[1];
    EXPECT_EQ(meldungen[2], "auswerten: nein");
}

// rufe returns true when the named function exists and returns without throwing. A missing or
// non-callable name gives false silently, while a throw gives false and a message prefixed with
// the function's name.
TEST_F(JsKontextTest, CallsPassWordsAndReportThrows)
{
    JsKontext& k = mache(1, 0);
    k.auswerten("var n = -1, letzte = ''; function zaehle() { n = arguments.length; letzte = arguments[arguments.length - 1]; }"
                "function wirf(a) { throw new TypeError('t' + a); } var zahl = 3;");
    EXPECT_TRUE(k.rufe("zaehle", {JsWert("a"), JsWert(2.0)}));
    EXPECT_EQ(k.auswerten("n + ':' + letzte + ':' + typeof letzte"), "2:2:number");

    // A tuning table of 128 values plus its command words gets through whole.
    std::vector<JsWert> tabelle = {JsWert("stimmung"), JsWert("setze")};
    for (int i = 0; i < 128; ++i)
        tabelle.emplace_back(i * 10.0);
    EXPECT_TRUE(k.rufe("zaehle", tabelle));
    // 2 command words and 128 values make 130 arguments; the last is 127 * 10 = 1270.
    EXPECT_EQ(k.auswerten("n + ':' + letzte"), "130:1270");

    // Surplus arguments are cut off at maxArgumente and the call still succeeds.
    std::vector<JsWert> zuViele(JsKontext::maxArgumente + 20, JsWert(1.0));
    EXPECT_TRUE(k.rufe("zaehle", zuViele));
    EXPECT_EQ(k.auswerten("n"), std::to_string(JsKontext::maxArgumente));

    // The explicit length puts a NUL inside the word; the script sees only the text before it.
    EXPECT_TRUE(k.rufe("zaehle", {JsWert(std::string("ab\0cd", 5))}));
    EXPECT_EQ(k.auswerten("letzte"), "ab");

    EXPECT_FALSE(k.rufe("zahl", {}));
    EXPECT_FALSE(k.rufe("fehlt", {}));
    EXPECT_EQ(k.meldungsZahl, 0u);
    EXPECT_FALSE(k.rufe("wirf", {JsWert("x")}));
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_EQ(meldungen[0], "wirf: TypeError: tx");
}

// naechste and lauf look up __naechste and __lauf by name. A failed lookup is not remembered, so
// functions defined later are still found, but a found function is kept for the life of the
// context.
TEST_F(JsKontextTest, ClockFunctionsAreFoundOnceAndKept)
{
    JsKontext& k = mache(1, 0);
    EXPECT_EQ(k.naechste(), -1.0);
    k.lauf(5);   // nothing defined yet: nothing happens, nothing logged
    EXPECT_EQ(k.meldungsZahl, 0u);

    k.auswerten("var gelaufen = []; function __naechste() { return '12'; }"
                "function __lauf(ms) { gelaufen.push(ms); }");
    // The script returned the text '12', which is converted to a number.
    EXPECT_EQ(k.naechste(), 12.0);
    k.lauf(5);
    // lauf adds 0.000001 to the time it passes on, so lauf(5) hands 5.000001 to the script.
    EXPECT_EQ(k.auswerten("gelaufen[0] === 5 + 0.000001"), "true");

    // Later replacements are not seen: the first functions stay cached.
    k.auswerten("__naechste = function () { return 99; }; __lauf = function () { throw 1; };");
    EXPECT_EQ(k.naechste(), 12.0);
    k.lauf(6);
    EXPECT_EQ(k.meldungsZahl, 0u);

    JsKontext& k2 = mache(1, 0);
    k2.auswerten("function __naechste() { throw new Error('n'); } function __lauf() { throw new Error('l'); }");
    // -1 stands for a throw as well as for a missing function; only the throw is logged.
    EXPECT_EQ(k2.naechste(), -1.0);
    k2.lauf(1);
    EXPECT_EQ(meldungen, (std::vector<std::string>{"__naechste: Error: n", "__lauf: Error: l"}));

    JsKontext& k3 = mache(1, 0);
    k3.auswerten("function __naechste() { return 'abc'; }");
    // A result that is not numeric comes back as NaN, not -1, so callers have to expect both.
    EXPECT_TRUE(std::isnan(k3.naechste()));
}

// The limit is set on the group, and contexts created in it are bound by it. A call that runs too
// long ends like a throw: rufe returns false, logs it, and the context can go on evaluating.
TEST_F(JsKontextTest, SetNumberAndTheTimeLimitFromTheOwner)
{
    JSContextGroupSetExecutionTimeLimit(gruppe, 0.05, nullptr, nullptr);
    JsKontext& k = mache(1, 0);
    k.setzeZahl("__now", 250.5);
    EXPECT_EQ(k.auswerten("__now"), "250.5");
    k.auswerten("function haengt() { for (;;) {} }");
    EXPECT_FALSE(k.rufe("haengt", {}));
    EXPECT_EQ(k.auswerten("1 + 2"), "3");
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_EQ(meldungen[0], "haengt: Error: JavaScript execution terminated.");
}

// The sink runs while the script is still inside outlet, so rufe enters the same context a second
// time. The script sets erhalten before calling outlet; afterwards it would erase the answer.
TEST_F(JsKontextTest, SinksMayCallTheContextAgain)
{
    JsKontext& k = mache(1, 0);
    k.nachBus = [&](const std::vector<JsWert>& w) { k.rufe("antwort", w); };
    k.auswerten("var erhalten = ''; function antwort(x) { erhalten = 'zurueck ' + x; } outlet(1, 'hallo');");
    EXPECT_EQ(k.auswerten("erhalten"), "zurueck hallo");
}

// The format is close to script text but not equal to it: 1e15 gives "1e+15" and 0.000001 gives
// "1e-06", where JavaScript writes both without an exponent. Whole numbers below that, such as
// 123456789012345, keep all digits, and -0.0 loses its sign.
TEST(JsWert, Text)
{
    const struct
    {
        JsWert wert;
        const char* text;
    } faelle[] = {
        {JsWert("wort"), "wort"},
        {JsWert(""), ""},
        {JsWert(123456789012345.0), "123456789012345"},
        {JsWert(1e15), "1e+15"},
        {JsWert(2.5), "2.5"},
        {JsWert(-0.0), "0"},
        {JsWert(-42.0), "-42"},
        {JsWert(0.1), "0.1"},
        {JsWert(0.000001), "1e-06"},
        {JsWert(1.0 / 3.0), "0.3333333333333333"},
        {JsWert(-1234.5678), "-1234.5678"},
        {JsWert(1e300), "1e+300"},
        {JsWert(std::nan("")), "NaN"},
        {JsWert(HUGE_VAL), "Infinity"},
        {JsWert(-HUGE_VAL), "-Infinity"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(f.wert.alsText(), f.text) << f.text;
}

// The argument's type decides, not its content: "0" stays a text. The literal 0 is also a null
// pointer constant, yet must choose the number, while a real null char pointer gives an empty
// text. In a text value zahl is 0, so istZahl has to be checked first.
TEST(JsWert, MadeFromNumbersOrTexts)
{
    EXPECT_TRUE(JsWert(0).istZahl);
    EXPECT_TRUE(JsWert(std::size_t{7}).istZahl);
    EXPECT_EQ(JsWert(2.5f).zahl, 2.5);
    EXPECT_FALSE(JsWert("0").istZahl);
    EXPECT_EQ(JsWert(static_cast<const char*>(nullptr)).text, "");
    EXPECT_EQ(JsWert(std::string("wort")).zahl, 0.0);
}
