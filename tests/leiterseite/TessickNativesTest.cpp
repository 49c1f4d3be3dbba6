// The leader page's natives against a real leader processor: setter clamps, the loop
// range in one gesture, Tonnetz letters, section lists, zoom, song text and the poll and
// init replies. This program runs with a bus name that cannot be mapped, so the leader
// here never sees a bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "leader/TessickProcessor.h"
#include "leader/editor/TessickNatives.h"
#include "support/ProzessorHilfe.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{
// SetUp runs after main has started and before the first test, so the name is in the environment
// before a test builds its first processor.
class KeinBus : public ::testing::Environment
{
public:
    // A second "/" makes the shared-memory name invalid.
    void SetUp() override { setenv("VYX_LEITERBUS_NAME", "/vyxtest/kein_bus", 1); }
};
// The initialiser runs before main, early enough for googletest to call SetUp ahead of the tests.
// Googletest takes ownership of the environment and deletes it, so nothing here may delete the
// pointer.
const auto* keinBus = ::testing::AddGlobalTestEnvironment(new KeinBus);

// Counts the gestures each parameter saw.
struct GestenZaehler : juce::AudioProcessorParameter::Listener
{
    // Listens on each parameter of the processor. A counter must be declared after the Seite it
    // watches: it is then destroyed first, while the parameters that the destructor unregisters
    // from still exist.
    explicit GestenZaehler(juce::AudioProcessor& p) : prozessor(p)
    {
        for (auto* q : p.getParameters())
            q->addListener(this);
    }
    ~GestenZaehler() override
    {
        for (auto* q : prozessor.getParameters())
            q->removeListener(this);
    }
    void parameterValueChanged(int, float) override {}
    // A begin raises offen and an end lowers it, so maxOffen shows whether gestures overlapped.
    // Three gestures run one after another would leave it at 1, three nested ones at 3.
    void parameterGestureChanged(int index, bool anfang) override
    {
        if (anfang)
            ++anfaenge[index];
        offen += anfang ? 1 : -1;
        maxOffen = std::max(maxOffen, offen);
    }
    juce::AudioProcessor& prozessor;
    // Begins per parameter index. An entry appears only when a gesture begins, so the map's size
    // is the number of distinct parameters touched and an empty map means that no gesture began.
    std::map<int, int> anfaenge;
    int offen = 0, maxOffen = 0;
};

// One leader with its natives, built anew wherever a test needs default values. The member order
// matters: JUCE is initialised before the processor and shut down after it, and the natives, which
// are built from the processor, go before it.
struct Seite
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessickProcessor p;
    TessickNatives n{p};

    juce::var ruf(const char* name, std::initializer_list<juce::var> a = {}) { return ruf(name, juce::Array<juce::var>(a)); }
    // Finds the native by its registered name and calls it directly, without a web view. An
    // unknown name fails the test but does not stop it; the caller then gets a void var.
    juce::var ruf(const char* name, const juce::Array<juce::var>& a)
    {
        for (auto& [k, f] : n.alle())
            if (k == name)
                return f(a);
        ADD_FAILURE() << "no native " << name;
        return {};
    }
    // For natives that reply with JSON text. Text that does not parse becomes a void var, whose
    // subscripts are void as well.
    juce::var json(const char* name, std::initializer_list<juce::var> a = {}) { return juce::JSON::parse(ruf(name, a).toString()); }
    juce::var json(const char* name, const juce::Array<juce::var>& a) { return juce::JSON::parse(ruf(name, a).toString()); }
    // Builds one section row. Its columns come back from the leader under the keys t, r, s, d and
    // a, in that order.
    juce::var zeile(std::initializer_list<juce::var> w) { return juce::var(juce::Array<juce::var>(w)); }
};

// Wraps rows into a single var, because tesk_sections takes the whole list as its one argument.
juce::var liste(std::initializer_list<juce::var> zeilen) { return juce::var(juce::Array<juce::var>(zeilen)); }
} // namespace

TEST(TessickNatives, RegistriertInDieserReihenfolge)
{
    Seite s;
    juce::StringArray namen;
    for (auto& [name, f] : s.n.alle())
        namen.add(name);
    // Comparing one joined string catches a missing, an added and a moved native alike.
    EXPECT_EQ(namen.joinIntoString(","), "tesk_init,tesk_poll,tesk_get,tesk_set,tesk_sections,tesk_mts,tesk_size,"
                                         "tesk_songs,tesk_transport,tesk_log");
}

TEST(TessickNatives, SetzerKlemmenUndRunden)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Fall { const char* schluessel; juce::var wert; const char* id; float erwartet; };
    // Some keys cut the fraction off and others round: kanal 1.99 gives 1 and skala 17.9 gives 17,
    // but okt 2.5 gives 3 and ovr 3.5 gives 4. Limits hold after that, so ovr 409.6 ends at 409.
    // Root 5e10 gives 0 and not the upper limit 11, and a loop value of NaN or 0.001 switches the
    // loop on.
    const Fall faelle[] = {
        {"kanal", 7.9, "tesk_channel", 3},       {"kanal", -2, "tesk_channel", 0},
        {"kanal", 1.99, "tesk_channel", 1},      {"root", 11.7, "tesk_root", 11},
        {"root", 5e10, "tesk_root", 0},          {"skala", 500, "tesk_scale", 408},
        {"skala", 17.9, "tesk_scale", 17},       {"a4", 500, "tesk_a4", 466},
        {"a4", 100, "tesk_a4", 415},             {"a4", 432.5, "tesk_a4", 432.5f},
        {"akk", 0, "tesk_chords", 0},            {"akk", juce::var("x"), "tesk_chords", 1},
        {"midi", 15.5, "vyx_midi_ch", 15},       {"midi", 20, "vyx_midi_ch", 15},
        {"okt", 2.5, "tesk_octave", 3},          {"okt", -9, "tesk_octave", -3},
        {"okt", -0.4, "tesk_octave", 0},         {"loop", 0.001, "tesk_loop", 1},
        {"loop", nan, "tesk_loop", 1},           {"ovr", 409.6, "tesk_scale_override", 409},
        {"ovr", 3.5, "tesk_scale_override", 4},  {"mos_gen", 500, "tesk_mos_gen", 500},
        {"mos_gen", 5000, "tesk_mos_gen", 1100}, {"mos_size", 9, "tesk_mos_size", 9},
        {"dia_limit", 1, "tesk_dia_limit", 1},   {"stagger", 3.25, "tesk_stagger", 3.25f},
        {"stagger_fx", 0.5, "tesk_stagger_fx", 0.5f}, {"tn", 1, "tesk_tn", 1},
    };
    for (const auto& f : faelle)
    {
        // A fresh leader for each row, so that no row starts from a value an earlier one has set.
        Seite s;
        EXPECT_EQ((int) s.ruf("tesk_set", {f.schluessel, f.wert}), 1);
        EXPECT_NEAR(parameterWert(s.p, f.id), f.erwartet, 1e-3) << f.schluessel << " " << f.wert.toString();
    }
}

TEST(TessickNatives, SetzerOhneWirkung)
{
    Seite s;
    const auto vorher = zustand(s.p);
    // Attached after the snapshot and before the calls, so it sees the gestures of the calls below
    // and nothing from the set-up.
    GestenZaehler g(s.p);
    using A = juce::Array<juce::var>;
    // The first four calls lack an argument or name an unknown key. The last three are valid but
    // land on the value already held: okt 0.2 rounds to 0, and 440 is the default of a4. The reply
    // is 1 in each case.
    const A aufrufe[] = {A{}, A{juce::var("kanal")}, A{juce::var("unbekannt"), juce::var(3)}, A{juce::var("tn_unbekannt"), juce::var(3)},
                         A{juce::var("kanal"), juce::var(0)}, A{juce::var("okt"), juce::var(0.2)}, A{juce::var("a4"), juce::var(440)}};
    for (const auto& a : aufrufe)
        EXPECT_EQ((int) s.ruf("tesk_set", a), 1);
    EXPECT_EQ(zustand(s.p), vorher);
    EXPECT_TRUE(g.anfaenge.empty()) << "unchanged values are not written";
}

TEST(TessickNatives, LoopBereichInEinerGeste)
{
    struct Fall { double wert; int start, ende; };
    // The page packs both bars into one number, start times 10000 plus end: 120016 is 12 and 16.
    // An end before the start is raised to it, so 120005, which is 12 and 5, gives 12 and 12. A
    // negative number gives the lowest range, 1 to 1.
    const Fall faelle[] = {{120016, 12, 16}, {120005, 12, 12}, {9990999, 999, 999}, {-5, 1, 1}};
    for (const auto& f : faelle)
    {
        Seite s;
        GestenZaehler g(s.p);
        s.ruf("tesk_set", {"loopRange", f.wert});
        EXPECT_EQ(parameterWert(s.p, "tesk_loop_start"), f.start) << f.wert;
        EXPECT_EQ(parameterWert(s.p, "tesk_loop_end"), f.ende) << f.wert;
        EXPECT_EQ(parameterWert(s.p, "tesk_loop"), 1.0f) << f.wert;
        EXPECT_EQ(g.anfaenge.size(), 3u) << "one gesture on each of the three";
        // A maximum of 3 means that the third gesture began before the first one ended. Writing
        // the parameters one after another would give the same values but fail here.
        EXPECT_EQ(g.maxOffen, 3) << "the three gestures overlap";
        EXPECT_EQ(g.offen, 0);
        // No audio block runs between the write and the poll, so the reply has to follow the
        // parameters directly.
        const auto z = s.json("tesk_poll");
        EXPECT_EQ((int) z["loop"], 1);
        EXPECT_EQ((int) z["loopStart"], f.start);
        EXPECT_EQ((int) z["loopEnd"], f.ende);
    }
}

TEST(TessickNatives, TonnetzBuchstabenUndPlan)
{
    Seite s;
    const int gen0 = s.p.abschnittGeneration.load();
    struct Schritt { const char* schluessel; double wert; const char* wort; bool gebumpt; };
    // The value is a character code, and the steps build on each other. 81 is Q, which is no
    // operation and changes nothing; 108 is a small l and counts as L. Code 8 removes the last
    // letter and 0 clears the word. Codes are rounded: 6.6 becomes 7 and does nothing, 7.6 becomes
    // 8 and deletes. The last H stays for the poll check further down.
    const Schritt schritte[] = {
        {"tn_op", 'P', "P", true},    {"tn_op", 81, "P", false},  {"tn_op", 108, "P L", true},
        {"tn_op", 8, "P", true},      {"tn_op", 'r', "P R", true}, {"tn_op", 0, "", true},
        {"tn_op", 'H', "H", true},    {"tn_op", 6.6, "H", false}, {"tn_op", 7.6, "", true}, {"tn_op", 'H', "H", true},
    };
    int gen = gen0;
    for (const auto& st : schritte)
    {
        s.ruf("tesk_set", {st.schluessel, st.wert});
        EXPECT_EQ(s.p.tonnetzPlanHolen().wort, st.wort) << st.wert;
        const int jetzt = s.p.abschnittGeneration.load();
        // The generation must move exactly when the word changes. It is compared with the value
        // after the previous step, so a bump on an ignored code fails too.
        EXPECT_EQ(jetzt != gen, st.gebumpt) << st.wert;
        gen = jetzt;
    }
    // The pointer to member lets one table check different fields of the plan.
    struct Feld { const char* schluessel; double wert; int TonnetzPlan::*feld; int erwartet; };
    // Values are rounded and then held to the field's limits: a start of 4.6 becomes 5 and 20000
    // becomes 9999. The lower limit is 1 for start and takte but 0 for grad.
    const Feld felder[] = {
        {"tn_start", 0, &TonnetzPlan::start, 1},     {"tn_start", 20000, &TonnetzPlan::start, 9999},
        {"tn_start", 4.6, &TonnetzPlan::start, 5},   {"tn_takte", 17, &TonnetzPlan::takte, 16},
        {"tn_takte", -1, &TonnetzPlan::takte, 1},    {"tn_wdh", 9, &TonnetzPlan::wdh, 8},
        {"tn_grad", 120, &TonnetzPlan::grad, 99},    {"tn_grad", -4, &TonnetzPlan::grad, 0},
    };
    for (const auto& f : felder)
    {
        s.ruf("tesk_set", {f.schluessel, f.wert});
        EXPECT_EQ(s.p.tonnetzPlanHolen().*(f.feld), f.erwartet) << f.schluessel << " " << f.wert;
    }
    s.ruf("tesk_set", {"tn_moll", 2});
    EXPECT_TRUE(s.p.tonnetzPlanHolen().moll);
    // The plan's switch follows the parameter, whatever the plan held.
    s.ruf("tesk_set", {"tn", 1});
    // Written after the switch on purpose: changing another field of the plan must not lose the
    // switch.
    s.ruf("tesk_set", {"tn_wdh", 2});
    s.ruf("tesk_set", {"skala", 42}); // chromatic
    EXPECT_TRUE(s.p.tonnetzPlanHolen().an);
    const auto tnp = s.json("tesk_poll")["tnp"];
    EXPECT_EQ(tnp["wort"].toString(), "H");
    // The word H with two repeats is played out as HH, while wort keeps the single H.
    EXPECT_EQ(tnp["ops"].toString(), "HH");
    EXPECT_EQ((int) tnp["wdh"], 2);
    EXPECT_EQ((int) tnp["n"], 12);
    EXPECT_TRUE((bool) tnp["ok"]) << "the chromatic scale carries a Tonnetz";
    EXPECT_EQ((int) tnp["sM"], 4);
    EXPECT_EQ((int) tnp["sm"], 3);
}

TEST(TessickNatives, TonnetzReferenzSkala)
{
    // Scale 12 (major pentatonic) has 5 steps: the plan walks in the last section's scale
    // that starts by its start bar, and in the override's scale while one is in force.
    Seite s;
    // Sections start at bars 1, 5 and 9 with scales 0, 12 and 1. A plan starting at bar 6 falls
    // under the section of bar 5 and reports 5; one starting at bar 2 falls under the section of
    // bar 1, whose major scale gives 7.
    s.ruf("tesk_sections", {liste({s.zeile({1, 0, 0, 0, 1}), s.zeile({5, 0, 12, 0, 1}), s.zeile({9, 0, 1, 0, 1})})});
    s.ruf("tesk_set", {"tn_start", 6});
    EXPECT_EQ((int) s.json("tesk_poll")["tnp"]["n"], 5);
    s.ruf("tesk_set", {"tn_start", 2});
    EXPECT_EQ((int) s.json("tesk_poll")["tnp"]["n"], 7);
}

TEST(TessickNatives, AbschnittListen)
{
    Seite s;
    // 70 valid rows: the first 64 are taken.
    juce::Array<juce::var> viele;
    // The rows run backwards from bar 70 to bar 1, which shows the order of the steps: cutting
    // before sorting keeps bars 70 to 7, sorting first would keep 1 to 64.
    for (int i = 0; i < 70; ++i)
        viele.add(s.zeile({70 - i, i % 12, 0, 0, 1}));
    const int gen0 = s.p.abschnittGeneration.load();
    auto r = s.json("tesk_sections", {juce::var(viele)});
    EXPECT_EQ(r["sek"].size(), 64);
    // One call raises the generation by one, however many rows it carries.
    EXPECT_EQ((int) r["gen"], gen0 + 1);
    EXPECT_EQ((int) r["sek"][0]["t"], 7) << "sorted by start bar; rows 65..70 (bars 6..1) were dropped";

    // Short rows and non-rows are skipped; values are clamped and sorted.
    r = s.json("tesk_sections", {liste({s.zeile({9, 2, 0, 0, 1}), s.zeile({1, 2, 3, 4}), juce::var("x"),
                                        s.zeile({3, 40, 999, 80, 5, 77}), s.zeile({-4.7, 1.9, 0, 2, 2})})});
    ASSERT_EQ(r["sek"].size(), 3);
    // Traced from the five entries above: {1, 2, 3, 4} has too few columns and "x" is no row, so
    // three remain. In {-4.7, 1.9, 0, 2, 2} the bar is raised to 1 and 1.9 is cut to 1. In {3, 40,
    // 999, 80, 5, 77} the values drop to 11, 408, 71 and 2, and the sixth column is ignored.
    const int erwartet[3][5] = {{1, 1, 0, 2, 2}, {3, 11, 408, 71, 2}, {9, 2, 0, 0, 1}};
    const char* const felder[5] = {"t", "r", "s", "d", "a"};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ((int) r["sek"][i][felder[k]], erwartet[i][k]) << i << felder[k];
    // Chord tones: a triad on C major's second degree, a seventh on C# major's first.
    s.ruf("tesk_sections", {liste({s.zeile({1, 0, 0, 1, 1}), s.zeile({5, 1, 0, 0, 2}), s.zeile({9, 0, 0, 0, 0})})});
    // The last column of a row decides the number of tones: 1 gives three, 2 gives four and 0
    // none. The first row yields D, F and A from C major, the second C sharp, F, G sharp and C.
    r = s.json("tesk_get");
    EXPECT_EQ(juce::JSON::toString(r["sek"][0]["noten"], true), "[62, 65, 69]");
    EXPECT_EQ(juce::JSON::toString(r["sek"][1]["noten"], true), "[61, 65, 68, 72]");
    EXPECT_EQ(r["sek"][2]["noten"].size(), 0);

    // Not an array: nothing changes and the generation stays.
    const int gen1 = s.p.abschnittGeneration.load();
    using A = juce::Array<juce::var>;
    // No argument, a number and a string. The text "[]" is not parsed, so it counts as no array,
    // unlike the real empty array further down.
    for (const auto& a : {A{}, A{juce::var(7)}, A{juce::var("[]")}})
    {
        // The reply still carries the current list, so a refused call shows the page what is in
        // force.
        r = s.json("tesk_sections", a);
        EXPECT_EQ(r["sek"].size(), 3);
        EXPECT_EQ((int) r["gen"], gen1);
    }
    // An empty array removes every section and still bumps the generation.
    r = s.json("tesk_sections", {liste({})});
    EXPECT_EQ(r["sek"].size(), 0);
    EXPECT_EQ((int) r["gen"], gen1 + 1);
}

TEST(TessickNatives, ZoomUndNeuLayout)
{
    struct Fall { juce::Array<juce::var> a; int gespeichert; int layouts; };
    // A zoom of 110 is stored as 100 and 150.7 loses its fraction. A call without an argument
    // keeps the stored 60 and asks for no layout.
    const Fall faelle[] = {{juce::Array<juce::var>{juce::var(110)}, 100, 1}, {juce::Array<juce::var>{juce::var(125)}, 125, 1},
                           {juce::Array<juce::var>{juce::var(150.7)}, 150, 1}, {juce::Array<juce::var>{juce::var(75)}, 75, 1},
                           {juce::Array<juce::var>{}, 60, 0}};
    for (const auto& f : faelle)
    {
        Seite s;
        // 60 is not the result of any row that passes a zoom, so a write cannot be mistaken for
        // the old value.
        s.p.editorGroesse.store(60);
        int layouts = 0;
        s.n.neuLayouten = [&] { ++layouts; };
        EXPECT_EQ((int) s.ruf("tesk_size", f.a), 1);
        EXPECT_EQ(s.p.editorGroesse.load(), f.gespeichert);
        EXPECT_EQ(layouts, f.layouts);
    }
    Seite s;
    // Stored directly, past tesk_size, as the native itself would never leave 110 here. The init
    // reply has to map it on its own.
    s.p.editorGroesse.store(110);
    EXPECT_EQ((int) s.json("tesk_init")["groesse"], 100) << "a stored 110 counts as 100";
}

TEST(TessickNatives, SongText)
{
    Seite s;
    EXPECT_EQ(s.ruf("tesk_songs").toString(), "[]");
    // A string argument replaces the text and the reply is the stored text. The escape is six
    // plain characters here and must come back as such, not as the letter it stands for.
    EXPECT_EQ(s.ruf("tesk_songs", {"[{\"n\":\"Gr\\u00fcn\"}]"}).toString(), "[{\"n\":\"Gr\\u00fcn\"}]");
    EXPECT_EQ(s.ruf("tesk_songs", {42}).toString(), "[{\"n\":\"Gr\\u00fcn\"}]") << "a number reads the text";
    // Any text is kept as it is, JSON or not; the page decides what it means.
    EXPECT_EQ(s.ruf("tesk_songs", {"kein json"}).toString(), "kein json");
    const juce::String ue = juce::String::fromUTF8("\xc3\xbc");
    EXPECT_EQ(s.ruf("tesk_songs", {ue + ue}).toString(), ue + ue);
    // 500000 characters, of which the first 400000 are kept. The text is ASCII, so the length of
    // the reply and the size of the stored text agree.
    const juce::String lang = juce::String::repeatedString("ab", 250000);
    const auto r = s.ruf("tesk_songs", {lang}).toString();
    EXPECT_EQ(r.length(), 400000);
    EXPECT_EQ(r, lang.substring(0, 400000));
    EXPECT_EQ(s.p.songTextHolen().size(), 400000u);
}

TEST(TessickNatives, MtsSchalterUndTransport)
{
    Seite s;
    struct Fall { juce::Array<juce::var> a; bool an; };
    const auto eins = [](juce::var v) { return juce::Array<juce::var>{v}; };
    // Only a zero switches it off: -3 counts as on, and so does a call without an argument.
    const Fall faelle[] = {{eins(1), true}, {eins(0), false}, {eins(-3), true}, {{}, true}, {eins(0.0), false}};
    for (const auto& f : faelle)
    {
        EXPECT_EQ((int) s.ruf("tesk_mts", f.a), 1);
        EXPECT_EQ(s.p.mtsAn.load(), f.an);
        EXPECT_EQ((int) s.json("tesk_poll")["mts"], f.an ? 1 : 0);
    }
    // The transport native replies 0 where the setters reply 1.
    EXPECT_EQ((int) s.ruf("tesk_transport", {1, 2}), 0);
    EXPECT_EQ((int) s.ruf("tesk_log", {"x"}), 1);
}

TEST(TessickNatives, PollVorDemErstenBlock)
{
    Seite s;
    const auto text = s.ruf("tesk_poll").toString();
    const auto z = juce::JSON::parse(text);
    ASSERT_TRUE(z.isObject()) << text;
    // JUCE keeps the properties of a parsed object in the order of the text, so this list pins the
    // order in which the poll writes its keys. A new key has to be added here at its place.
    const char* const reihenfolge[] = {
        "ppq", "bpm", "lauf", "vpt", "akt", "kanal", "root", "skala", "a4", "akk", "midi", "okt", "ovr", "ovrW",
        "loop", "loopStart", "loopEnd", "mts", "mtsReg", "bus", "leben", "busHinweis", "mos_on", "mos_gen",
        "mos_bend", "mos_size", "mos_mode", "mos_period", "mos_glide", "dia_on", "dia_limit", "dia_axis", "dia_row", "dia_col",
        "dia_span", "dia_voicing", "dia_bars", "tn", "tnp", "stagger", "stagger_ord", "stagger_bass",
        "stagger_harm", "stagger_mel", "stagger_rhy", "stagger_tex", "stagger_fx", "plan", "gen"};
    const auto* obj = z.getDynamicObject();
    // Has to stop the test, because the loop below reads names by index up to this size.
    ASSERT_EQ(obj->getProperties().size(), (int) std::size(reihenfolge));
    for (int i = 0; i < (int) std::size(reihenfolge); ++i)
        EXPECT_EQ(obj->getProperties().getName(i).toString(), reihenfolge[i]);
    // What the page sees before a block has been processed. The bus stays 0 and its four flags
    // false because the environment above has set a name that cannot be mapped.
    EXPECT_EQ((int) z["akt"], -1);
    EXPECT_EQ((int) z["bus"], 0);
    EXPECT_EQ(juce::JSON::toString(z["leben"], true), "[false, false, false, false]");
    EXPECT_EQ((int) z["mtsReg"], 0);
    EXPECT_EQ(z["busHinweis"].toString(), "");
    EXPECT_EQ((double) z["bpm"], 120.0);
    EXPECT_EQ((double) z["a4"], 440.0);
    // An exact comparison: the text must say 701.96. The nearest float, printed with all its
    // digits, would read back as a slightly different double.
    EXPECT_EQ((double) z["mos_gen"], 701.96);
    EXPECT_EQ((int) z["akk"], 1);
    EXPECT_EQ(z["plan"].size(), 7);
    EXPECT_EQ((bool) z["lauf"], false);
}

TEST(TessickNatives, InitMitSkalenUndAbschnitten)
{
    Seite s;
    bool vergessen = false;
    // Set before tesk_init is called, since the native calls it while it builds the reply.
    s.n.stufenVergessen = [&] { vergessen = true; };
    s.ruf("tesk_sections", {liste({s.zeile({3, 2, 1, 0, 1})})});
    const auto text = s.ruf("tesk_init").toString();
    EXPECT_TRUE(vergessen) << "a page start clears the last zoom push";
    for (auto c : text)
        ASSERT_LT((int) c, 128) << "the bridge carries ASCII only";
    const auto z = juce::JSON::parse(text);
    // The count matches the upper limit of 408 that tesk_set puts on skala, so each index the page
    // can send has an entry here. The loop below relies on it as well.
    ASSERT_EQ(z["skalen"].size(), 409);
    for (int i = 0; i < 409; ++i)
    {
        const auto& k = z["skalen"][i];
        ASSERT_FALSE(k["name"].toString().startsWith("Archiv/")) << i;
        ASSERT_EQ(k["c"].size(), (int) k["n"]) << i;
    }
    EXPECT_EQ(z["skalen"][0]["name"].toString(), "Major (Ionian)");
    // Steps are in cents from the root, without the closing octave.
    EXPECT_EQ(juce::JSON::toString(z["skalen"][12]["c"], true), "[0, 200, 400, 700, 900]");
    EXPECT_EQ((double) z["skalen"][0]["p"], 1200.0);
    EXPECT_EQ(z["sek"].size(), 1);
    EXPECT_EQ((int) z["sek"][0]["t"], 3);
    EXPECT_EQ(z["version"].toString(), "1.0.0");
    EXPECT_EQ((int) z["groesse"], 100);
    // The poll keys come first, in the poll's order.
    const auto poll = juce::JSON::parse(s.ruf("tesk_poll").toString());
    const auto& a = z.getDynamicObject()->getProperties();
    const auto& b = poll.getDynamicObject()->getProperties();
    // Only the first b.size() names are compared; the keys that init adds, such as skalen and sek,
    // come after them.
    for (int i = 0; i < b.size(); ++i)
        EXPECT_EQ(a.getName(i), b.getName(i));
}
