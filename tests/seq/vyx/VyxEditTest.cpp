// The main sequencer's editing layer: presets with locks, undo and transitions, own
// presets in the user preset file, dice and value packages, and an undo step that
// works in a processor restored from a saved state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../SeqTestUmgebung.h"
#include "seq/SeqHauptQuelle.h"
#include "seq/VyxSeqProcessor.h"
#include "seq/vyx/VyxMotor.h"
#include "seq/vyx/VyxMotorSeq.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{

// A motor with its status texts, and its first start done.
struct VyxGeraet
{
    VyxMotor motor{12345u, true};
    std::vector<std::string> status;

    VyxGeraet()
    {
        // The callback holds this, so a VyxGeraet must stay where it was built and not be copied
        // or moved. Only messages of the form "status", "set", text after the first word are kept.
        motor.nachEditor = [this](const std::vector<JsWert>& w) {
            if (w.size() >= 4 && w[1].text == "status" && w[2].text == "set")
                status.push_back(w[3].text);
        };
        // Marks the first start as done before a test sets anything. Otherwise the first sound
        // could load later and change the values and the undo stack under the test.
        setze("g_erststart", 1);
    }
    void setze(const std::string& id, double v) { motor.setzeParameter(id, v); }
    // Goes through the script's own value table, so it shows what the script sees. Text that is no
    // number, such as "undefined", reads as 0, so a mistyped id looks like a zero value.
    double w(const std::string& id) { return std::strtod(motor.auswerten("String(__W[\"" + id + "\"])").c_str(), nullptr); }
    std::string befehl(const std::string& name, const std::vector<std::string>& a = {})
    {
        // Cleared first, so the returned text can only come from this command. When a command
        // reports several texts the last one counts, and an empty result means it reported none.
        status.clear();
        motor.nachricht(name, a);
        return status.empty() ? std::string() : status.back();
    }
    std::string js(const std::string& code) { return motor.auswerten(code); }
};

bool endetMit(const std::string& t, const std::string& ende)
{
    // The size check comes first because the subtraction would wrap around for a text shorter than
    // the ending.
    return t.size() >= ende.size() && t.compare(t.size() - ende.size(), ende.size(), ende) == 0;
}

std::string zustandMit(VyxGeraet& g, const std::string& datei)
{
    // Stringified twice because the state holds the preset file as a text, not as an object: the
    // inner call makes the file text, the outer one quotes and escapes it. datei is pasted in as a
    // script expression, so it must be a valid object literal.
    return "{\"v\":1,\"presets\":" + g.js("JSON.stringify(JSON.stringify(" + datei + "))") + "}";
}

} // namespace

TEST(vyxPresets, PresetRueckgaengigUndWieder)
{
    VyxGeraet g;
    g.setze("t1_div", 3);
    g.setze("g_skala", 5);
    const std::string geladen = g.befehl("preset", {"1"});   // "Ascending"
    // rfind with position 0 tests for a prefix. The rest of the status is left open here and only
    // printed on failure.
    EXPECT_EQ(geladen.rfind("Preset \u201cAscending\u201d loaded \u00b7 ", 0), 0u) << geladen;
    EXPECT_EQ(g.w("t1_div"), 1.0);
    EXPECT_EQ(g.w("g_skala"), 1.0);
    // Loading a preset is one undo step however many values it changes, and the plain parameter
    // calls before it added none.
    EXPECT_EQ(g.js("JSON.stringify([undoStapel.length, redoStapel.length])"), "[1,0]");

    const std::string undo = g.befehl("rueckgaengig");
    EXPECT_EQ(undo.rfind("Undo: Preset change \u00b7 ", 0), 0u) << undo;
    EXPECT_EQ(g.w("t1_div"), 3.0);
    EXPECT_EQ(g.w("g_skala"), 5.0);
    // No preset was selected before the load, so the undo returns to -1. The redo below brings the
    // selection back together with the values.
    EXPECT_EQ(g.js("auswahl"), "-1");
    EXPECT_EQ(g.befehl("rueckgaengig"), "Nothing to undo");

    EXPECT_EQ(g.befehl("wieder").rfind("Redo: Preset change", 0), 0u);
    EXPECT_EQ(g.w("t1_div"), 1.0);
    EXPECT_EQ(g.js("auswahl"), "1");
    EXPECT_EQ(g.befehl("wieder"), "Nothing to redo");

    // Out of range: nothing happens, no undo step.
    g.befehl("preset", {"9999"});
    // The one step is the preset change that the redo put back on the stack.
    EXPECT_EQ(g.js("undoStapel.length"), "1");
}

TEST(vyxPresets, SchloesserBehaltenIhreWerte)
{
    VyxGeraet g;
    g.setze("schloss_verbund", 0);
    // These four values differ from what the preset brings, so each shows whether the lock held
    // it.
    g.setze("g_skala", 5);
    g.setze("g_root", 3);
    g.setze("g_okt", 4);
    g.setze("g_fremd", 50);
    EXPECT_EQ(g.befehl("schloss", {"ton"}), "Lock Key closed");
    const std::string t = g.befehl("preset", {"1"});
    EXPECT_TRUE(endetMit(t, " \u00b7 Key locked (4 values unchanged)")) << t;
    for (auto [id, v] : {std::pair{"g_skala", 5.0}, {"g_root", 3.0}, {"g_okt", 4.0}, {"g_fremd", 50.0}})
        EXPECT_EQ(g.w(id), v) << id;
    EXPECT_EQ(g.w("t1_div"), 1.0);   // the rest of the preset applies

    // Locked notes: the dice refuse and change nothing.
    g.setze("g_lock_t1n", 1);
    // Read after the preset has loaded and before the dice are tried, so the comparisons below
    // cover both dice and the track copy.
    const double vorher = g.w("t1s2_pitch");
    EXPECT_EQ(g.befehl("mwuerfeln", {"1"}), "Roll pattern: track 1 Notes locked \u00b7 nothing changed");
    EXPECT_EQ(g.befehl("nwuerfeln", {"1"}), "Roll pitches: track 1 Notes locked \u00b7 nothing changed");
    EXPECT_EQ(g.w("t1s2_pitch"), vorher);
    // A package over locked values keeps them and says how many.
    const std::string kopie = g.befehl("spur_kopieren", {"2", "1"});
    // The search stops at the bracket because the number of kept values depends on the preset's
    // notes.
    EXPECT_NE(kopie.find("Track 1 Notes locked ("), std::string::npos) << kopie;
    EXPECT_EQ(g.w("t1s2_pitch"), vorher);
}

TEST(vyxPresets, UebergangGleitetUeberVierTakteUndSchaltetAmEnde)
{
    VyxGeraet g;
    const std::string datei = "{\"eigene\":[{\"n\":\"Glide\",\"b\":\"\",\"w\":{\"t1_swing\":74,\"t1_len\":3}}],\"geloescht\":[]}";
    ASSERT_TRUE(g.motor.setzeZustand(zustandMit(g, datei)));
    // Own presets are numbered after the factory ones, which take 0 to 336, so the first own
    // preset is 337 and the second 338. A change to the number of factory presets moves these
    // indexes throughout the tests.
    ASSERT_EQ(g.js("presetListe()[337].n"), "Glide");
    g.setze("g_uebergang", 3);
    g.setze("t1_swing", 50);
    g.setze("t1_len", 8);
    g.motor.setzeTempo(120);
    g.motor.nachricht("__run", {"1"});
    int64_t tick = 0;
    // Sends the ticks below ende, so bis(721) ends with tick 720. tick is kept between calls,
    // which makes the position run on without gaps or repeats.
    auto bis = [&](int64_t ende) {
        for (; tick < ende; ++tick)
            g.motor.nachricht("__pos", {std::to_string(tick)});
    };
    // The preset is asked for at tick 100, in the middle of the first bar, so the transition has
    // to wait for the bar line at 768.
    bis(100);
    const std::string t = g.befehl("preset", {"337"});
    EXPECT_NE(t.find(" \u00b7 transition over 4 bars from the next bar line"), std::string::npos) << t;
    // Computed 48 ticks ahead: the bar line at 768 is reached with the host at 720.
    bis(720);
    EXPECT_EQ(g.w("t1_swing"), 50.0);
    bis(720 + 1);   // computes 769: the first step at 768 is the start value
    EXPECT_EQ(g.w("t1_swing"), 50.0);
    std::vector<double> schritte;
    // Samples the glide every 24 ticks from 792 to 3816, which makes 127 values. The transition
    // itself runs from 768 to 768 + 4 * 768 = 3840.
    for (int k = 768 + 24; k < 768 + 4 * 768; k += 24)
    {
        bis(k - 48 + 1);
        const double vor = g.w("t1_swing");
        schritte.push_back(vor);
        // The length does not glide: it keeps its old value until the end and then switches to 3.
        EXPECT_EQ(g.w("t1_len"), 8.0) << k;
    }
    // Equal neighbours are allowed, since a rise of 24 spread over 127 samples need not show at
    // each one.
    for (size_t i = 1; i < schritte.size(); ++i)
        EXPECT_GE(schritte[i], schritte[i - 1]);
    // Index 63 belongs to tick 792 + 63 * 24 = 2304, exactly halfway, where a straight glide from
    // 50 to 74 stands at 62.
    EXPECT_NEAR(schritte[schritte.size() / 2], 62.0, 1.0);
    // The last tick sent is 3792, which computes 3840, the end of the fourth bar. Only then are
    // the target values complete and the closing status sent.
    bis(768 + 4 * 768 - 48 + 1);
    EXPECT_EQ(g.w("t1_swing"), 74.0);
    EXPECT_EQ(g.w("t1_len"), 3.0);
    EXPECT_EQ(g.status.back(), "Transition done: \u201cGlide\u201d");
}

TEST(vyxPresets, EigenePresetsInDerPresetDatei)
{
    VyxGeraet g;
    g.setze("t1_div", 6);
    // The name arrives as separate words and is joined with a space, which makes it equal to a
    // factory name and brings out the "Copy of" rule.
    g.befehl("pname", {"First", "Sound"});
    EXPECT_EQ(g.befehl("pneu"),
              "Preset \u201cCopy of First Sound\u201d newly saved (1 own) \u00b7 factory name, so \u201cCopy of\u201d");
    EXPECT_EQ(g.js("auswahl"), "337");
    // Own presets travel in the motor's state, so a host project that saves this text carries them
    // along.
    EXPECT_NE(g.motor.zustand().find("Copy of First Sound"), std::string::npos);
    g.befehl("pname", {"Mine"});
    EXPECT_EQ(g.befehl("pneu"), "Preset \u201cMine\u201d newly saved (2 own)");
    // Overwriting the first under the second's name makes it unique.
    g.befehl("preset", {"337"});
    EXPECT_EQ(g.befehl("pspeichern"), "Preset \u201cMine 2\u201d overwritten");

    // Deleting needs two presses; the preset stays in "geloescht".
    g.befehl("preset", {"338"});
    EXPECT_EQ(g.befehl("ploeschen"), "\u00abMine\u00bb really delete? Press \u00abDelete\u00bb again (within 6 s)");
    EXPECT_EQ(g.befehl("ploeschen"), "Preset \u201cMine\u201d deleted \u2013 kept in the file under \u201cgeloescht\u201d");
    // Of the two saved presets "Mine 2" is left, and "Mine" has moved to the deleted list instead
    // of vanishing.
    EXPECT_EQ(g.js("JSON.stringify([eigenePresets.length, geloeschtePresets.length, geloeschtePresets[0].n])"),
              "[1,1,\"Mine\"]");
    // Deleting also clears the selection, so a further press finds nothing to delete.
    EXPECT_EQ(g.befehl("ploeschen"), "No preset selected");
    g.befehl("preset", {"0"});
    EXPECT_EQ(g.befehl("ploeschen"), "Factory preset \u201cFirst Sound\u201d stays \u2013 only your own can be deleted");

    // A file restored from the host is what the next save compares against; it saves.
    const std::string datei = "{\"eigene\":[{\"n\":\"Host\",\"b\":\"\",\"w\":{}}],\"geloescht\":[]}";
    // Restoring replaces the whole list: only "Host" is left, and so the next save counts two own
    // presets.
    ASSERT_TRUE(g.motor.setzeZustand(zustandMit(g, datei)));
    g.befehl("pname", {"After"});
    EXPECT_EQ(g.befehl("pneu"), "Preset \u201cAfter\u201d newly saved (2 own)");
    // A file changed behind the script's back is not overwritten.
    g.js("__DATEIEN[__PRESETDATEI] = '{\"eigene\":[]}'");
    g.befehl("pname", {"Lost"});
    EXPECT_EQ(g.befehl("pneu"),
              "Preset file was changed by another device \u00b7 nothing written, list reloaded \u00b7 please select or save again");
    // The list now mirrors the changed file, which is empty, and "Lost" was not added to it.
    EXPECT_EQ(g.js("eigenePresets.length"), "0");
    // A repaired file keeps a backup of the text as it was read.
    const std::string kaputt = "{\"eigene\":[5,{\"w\":{}}],\"geloescht\":[]}";
    ASSERT_TRUE(g.motor.setzeZustand(zustandMit(g, kaputt)));
    EXPECT_EQ(g.js("JSON.stringify(eigenePresets.map(function (p) { return p.n; }))"), "[\"Preset 2\"]");
    g.befehl("pname", {"Neu"});
    g.befehl("pneu");
    EXPECT_EQ(g.js("Object.keys(__DATEIEN).filter(function (k) { return k.indexOf('-defekt-') > 0; }).length"), "1");
}

TEST(vyxWuerfel, WuerfelUndWertepakete)
{
    VyxGeraet g;
    // Set here for the track copy near the end, which must leave the mute of track 2 alone.
    g.setze("t2_mute", 1);
    // This 7 is the same bound that the loop below checks for the rolled pitches.
    g.setze("t1_ww", 7);
    g.setze("t1_wd", 70);
    const std::string muster = g.befehl("mwuerfeln", {"1"});
    ASSERT_EQ(muster.rfind("Pattern rolled \u00b7 track 1 \u00b7 ", 0), 0u) << muster;
    // The reported calm is the winner's track rating plus at most 2 points of chance.
    const auto pos = muster.find("calm ");
    ASSERT_NE(pos, std::string::npos);
    // "calm " has five characters, so the pointer lands on the number, and atof stops at the first
    // character after it.
    const double ruhig = std::atof(muster.c_str() + pos + 5);
    // Rated while the rolled pattern is still in place, so it has to come before the undo below.
    const double bewertung = 100.0 * std::strtod(g.js("klangBewertung().spur[0]").c_str(), nullptr);
    // With a rating of 63.4 the status may say 63 to 65: the rounded rating plus up to 2. The tiny
    // margin absorbs floating-point error.
    EXPECT_GE(ruhig, std::round(bewertung) - 1e-9);
    EXPECT_LE(ruhig, std::round(bewertung) + 2.0);
    EXPECT_EQ(g.w("t1s1_pitch"), 0.0);
    for (int s = 2; s <= 8; ++s)
        EXPECT_LE(std::abs(g.w("t1s" + std::to_string(s) + "_pitch")), 7.0);
    EXPECT_EQ(g.befehl("rueckgaengig").rfind("Undo: Pattern rolled", 0), 0u);

    EXPECT_EQ(g.befehl("rwuerfeln", {"1"}).rfind("Rhythm rolled \u00b7 track 1", 0), 0u);
    for (int s = 1; s <= 8; ++s)
    {
        const std::string st = "t1s" + std::to_string(s) + "_";
        EXPECT_GE(g.w(st + "pulse"), 1.0);
        EXPECT_LE(g.w(st + "pulse"), 4.0);
        EXPECT_NE(g.w(st + "gate"), 1.0);   // Hold, Rest or Multi
        // The roll is random, so only its grid is checked: 85 passes, while 97 or 42 would fail.
        const double p = g.w(st + "prob");
        EXPECT_TRUE(p == 100.0 || (p >= 40.0 && p <= 95.0 && std::fmod(p, 5.0) == 0.0)) << p;
    }

    const std::string skala = g.befehl("swuerfeln");
    ASSERT_EQ(skala.rfind("Rolled: ", 0), 0u) << skala;
    EXPECT_EQ(g.js("ruhigeSkala(__W.g_skala)"), "true");
    g.setze("g_lock_ton", 1);
    EXPECT_EQ(g.befehl("swuerfeln"), "Roll: key locked \u00b7 scale stays");

    // Reverse, shift and copy move the eight stage fields.
    for (int s = 1; s <= 8; ++s)
        g.setze("t1s" + std::to_string(s) + "_pitch", s);
    // The pitches 1 to 8 set above are all different, so each move can be followed: reversed they
    // read 8, 7, 6, 5, 4, 3, 2, 1.
    EXPECT_EQ(g.befehl("folge_umkehren", {"1"}).rfind("Sequence reversed \u00b7 track 1 \u00b7 ", 0), 0u);
    EXPECT_EQ(g.w("t1s1_pitch"), 8.0);
    EXPECT_EQ(g.w("t1s8_pitch"), 1.0);
    // The shift wraps around and gives 1, 8, 7, 6, 5, 4, 3, 2.
    g.befehl("folge_schieben", {"1", "1"});
    EXPECT_EQ(g.w("t1s1_pitch"), 1.0);   // stage 8 moved to stage 1
    EXPECT_EQ(g.w("t1s2_pitch"), 8.0);
    // Stages are counted from 0 here, so 1 and 4 mean stage 2 onto stage 5, whose pitch goes from
    // 5 to 8. The status counts from 1.
    g.befehl("stage_kopieren", {"1", "1", "4"});
    EXPECT_EQ(g.w("t1s5_pitch"), 8.0);
    // The same copy again finds equal values and says so instead of reporting a change.
    EXPECT_EQ(g.befehl("stage_kopieren", {"1", "1", "4"}), "Stage 2 to 5 copied \u00b7 track 1 \u00b7 nothing changed");
    g.befehl("spur_kopieren", {"1", "2"});
    EXPECT_EQ(g.w("t2s5_pitch"), 8.0);
    EXPECT_EQ(g.w("t2_mute"), 1.0);   // the mute stays the track's own

    // Reset all, and its undo.
    g.setze("g_lock_ton", 0);
    g.setze("t1_div", 9);
    EXPECT_EQ(g.befehl("resetall").rfind("Everything reset \u00b7 ", 0), 0u);
    // The expected default is read from the script's own table, so a new default does not break
    // the test. The next check makes sure that 9 is not the default, or the reset could not be
    // seen.
    EXPECT_EQ(g.w("t1_div"), std::strtod(g.js("String(PD.std.t1_div)").c_str(), nullptr));
    EXPECT_NE(g.w("t1_div"), 9.0);
    EXPECT_EQ(g.w("g_okt"), 2.0);
    g.befehl("rueckgaengig");
    EXPECT_EQ(g.w("t1_div"), 9.0);

    // A mouse drag is one undo step.
    const std::string tiefe = g.js("undoStapel.length");
    g.befehl("maus", {"1"});
    g.setze("t1_vel", 20);
    g.setze("t1_vel", 30);
    g.befehl("maus", {"0"});
    EXPECT_EQ(std::stoi(g.js("undoStapel.length")), std::stoi(tiefe) + 1);
    // Two changes were made to the same parameter, and the step counts it as one value.
    EXPECT_EQ(g.befehl("rueckgaengig").rfind("Undo: Edit \u00b7 1 values", 0), 0u);
}

TEST(vyxErststart, FrischerEinschubBekommtFirstSoundWiederhergestellterNicht)
{
    {
        VyxMotor m(12345u, false);
        // Positions run at 48 per millisecond, so this is 1.6 seconds, by which time the first
        // sound has to be loaded.
        m.laufeBis(48 * 1600);
        EXPECT_EQ(m.auswerten("auswahlName"), "First Sound");
        EXPECT_EQ(m.auswerten("String(__W.g_erststart)"), "1");
        EXPECT_EQ(m.auswerten("String(__W.g_skala)"), "13");
    }
    {
        // Values of a saved project arrive before the check: they stay, no undo step.
        VyxMotor m(12345u, false);
        m.setzeParameter("t1_div", 5);
        // Runs to 5 seconds, well past the point where the first sound would have loaded, to show
        // that it stays away.
        m.laufeBis(48 * 5000);
        EXPECT_EQ(m.auswerten("auswahl"), "-1");
        EXPECT_EQ(m.auswerten("undoStapel.length"), "0");
        EXPECT_EQ(m.auswerten("String(__W.t1_div)"), "5");
    }
    {
        // The user's own edit right after the first sound is no saved state: the program
        // stays named and no status says a saved state applies.
        VyxMotor m(12345u, true);
        std::vector<std::string> status;
        m.nachEditor = [&](const std::vector<JsWert>& w) {
            if (w.size() >= 4 && w[1].text == "status" && w[2].text == "set")
                status.push_back(w[3].text);
        };
        m.laufeBis(48 * 1600);
        ASSERT_EQ(m.auswerten("auswahlName"), "First Sound");
        // The "maus" pair marks the change as the user's own. The last block makes a bare
        // parameter call at the same moment, and that one is taken for a saved state.
        m.nachricht("maus", {"1"});
        m.setzeParameter("t1_swing", 78);
        m.nachricht("maus", {"0"});
        m.laufeBis(48 * 5000);
        EXPECT_EQ(m.auswerten("auswahlName"), "First Sound");
        for (const auto& t : status)
            EXPECT_EQ(t.find("Saved set state"), std::string::npos) << t;
    }
    {
        // Values that arrive after the first sound win; its undo step goes with it.
        VyxMotor m(12345u, false);
        m.laufeBis(48 * 1600);
        m.setzeParameter("t1_div", 5);
        m.laufeBis(48 * 5000);
        EXPECT_EQ(m.auswerten("auswahl"), "-1");
        EXPECT_EQ(m.auswerten("undoStapel.length"), "0");
        EXPECT_EQ(m.auswerten("String(__W.t1_div)"), "5");
    }
}

TEST(vyxWiederhergestellt, PresetWechselLaesstSichImWiederhergestelltenProzessorRueckgaengigMachen)
{
    // Registered before any processor is built, so the ones below have the main sequencer to run.
    registriereHauptSequenzer(vyxHauptQuelle());
    auto index = [](VyxSeqProcessor& p, const char* id) { return p.einschub()->parameterIndex(id); };
    // No answer becomes "?", which equals none of the expected values, so the polling simply goes
    // on.
    auto frage = [](VyxSeqProcessor& p, const char* code) { return p.einschub()->anfrage(code).value_or("?"); };
    juce::MemoryBlock b;
    {
        // The first processor is gone before the second is built, so the saved block is the only
        // thing that links them.
        VyxSeqProcessor a(nullptr);
        a.setzeParameterWert(index(a, "g_erststart"), 1);
        a.setzeParameterWert(index(a, "t1_div"), 3);
        a.setzeParameterWert(index(a, "g_skala"), 5);
        // Parameter changes reach the script with a delay, so the state is saved only once the
        // script has seen the value.
        ASSERT_TRUE(warteAuf([&] { return frage(a, "String(__W.t1_div)") == "3"; }, 3000));
        a.getStateInformation(b);
    }
    VyxSeqProcessor p(nullptr);
    p.setStateInformation(b.getData(), static_cast<int>(b.getSize()));
    // Both values are read in one query and so belong to the same moment; the poll cannot succeed
    // on a half-restored state.
    ASSERT_TRUE(warteAuf([&] { return frage(p, "String(__W.t1_div) + ',' + __W.g_skala") == "3,5"; }, 3000));
    EXPECT_EQ(frage(p, "String(undoStapel.length)"), "0");   // restoring is no preset change

    p.einschub()->editorBefehl("preset", {"1"});
    ASSERT_TRUE(warteAuf([&] { return frage(p, "String(__W.t1_div)") == "1"; }, 3000));
    p.einschub()->editorBefehl("rueckgaengig", {});
    ASSERT_TRUE(warteAuf([&] { return frage(p, "String(__W.t1_div) + ',' + __W.g_skala") == "3,5"; }, 3000));
    // The host parameters follow the script.
    EXPECT_TRUE(warteAuf([&] { return p.parameter()[static_cast<size_t>(index(p, "t1_div"))]->get() == 3.0f; }, 3000));
    EXPECT_EQ(p.parameter()[static_cast<size_t>(index(p, "g_skala"))]->get(), 5.0f);
}

TEST(vyxSkalen, SucheKategorieUndWahl)
{
    VyxGeraet g;
    EXPECT_NE(g.befehl("suche", {"pentatonic"}).find(" matches for \u201cpentatonic\u201d"), std::string::npos);
    const int n = std::stoi(g.js("treffer.length"));
    EXPECT_GE(n, 3);
    // treffer holds scale numbers, not names, so each hit is looked up in S.namen and compared in
    // lower case.
    EXPECT_EQ(g.js("treffer.every(function (i) { return S.namen[i].toLowerCase().indexOf('pentatonic') >= 0; })"), "true");
    g.befehl("wahl", {"0"});
    // The word 0 is a place in the hit list, not a scale number, so the chosen scale is whatever
    // the search put first.
    EXPECT_EQ(g.w("g_skala"), std::strtod(g.js("String(treffer[0])").c_str(), nullptr));
    // Tame: unfamiliarity below 40, sorted by it.
    g.befehl("text", {"major", "tame"});
    EXPECT_EQ(g.js("treffer.every(function (i, k) { return S.wVon[i] < 40 && (k === 0 || S.wVon[treffer[k - 1]] <= S.wVon[i]); })"),
              "true");
    // A category alone; the current scale jumps into it.
    g.setze("g_skala", 0);
    EXPECT_EQ(g.befehl("kategorie", {"3"}), "Antiquity \u00b7 11 scales");
    // The command counts categories from 1 and the table from 0, so category 3 is stored as 2.
    EXPECT_EQ(g.js("S.katVon[__W.g_skala]"), "2");
    g.befehl("kategorie", {"0"});

    // Stepping wraps around: forward from 408 comes 0, and backward from 0 comes 408 again.
    g.setze("g_skala", 408);
    EXPECT_EQ(g.befehl("svor"), "Next scale: Major (Ionian)");
    EXPECT_EQ(g.w("g_skala"), 0.0);
    EXPECT_EQ(g.befehl("szurueck").rfind("Previous scale: ", 0), 0u);
    EXPECT_EQ(g.w("g_skala"), 408.0);
    EXPECT_EQ(g.befehl("szuletzt", {"1"}), "Recent: Major (Ionian)");

    // The second word is a place in a list and not the value itself: choice 4 for track 2 stores
    // 6.
    g.befehl("divwahl", {"2", "4"});
    EXPECT_EQ(g.w("t2_div"), 6.0);
    g.befehl("vwahl", {"1"});
    EXPECT_EQ(g.w("g_sync"), 2.0);
    g.befehl("vwahl", {"2"});
    EXPECT_EQ(g.w("g_sync"), 1.0);
    EXPECT_EQ(g.w("g_akkordfolgen"), 1.0);
    // g_root takes whole numbers, so 4.4 is rounded to 4.
    g.befehl("bset", {"g_root", "4.4"});
    EXPECT_EQ(g.w("g_root"), 4.0);
}

TEST(vyxSkalen, SkalenfolgeBearbeitenUndZurueck)
{
    VyxGeraet g;
    g.setze("f_an", 1);
    g.setze("f_len", 1);
    g.setze("f1_skala", 0);
    g.setze("f1_takte", 2);
    // fplus appends the current scale and root: scale 13 is Minor pentatonic, and root 9, counted
    // from C as 0, is A.
    g.setze("g_skala", 13);
    g.setze("g_root", 9);
    EXPECT_EQ(g.befehl("fplus"), "Step 2 appended: A Minor pentatonic");
    EXPECT_EQ(g.w("f_len"), 2.0);
    EXPECT_EQ(g.w("f2_takte"), 2.0);
    g.befehl("suche", {"dorian"});
    // The last word picks a hit from the search just before, so the search has to come first. The
    // root again comes from g_root.
    EXPECT_EQ(g.befehl("fdrop", {"einfuegen", "1", "0"}).rfind("Step 1 inserted: A ", 0), 0u);
    EXPECT_EQ(g.w("f_len"), 3.0);
    EXPECT_EQ(g.w("f2_skala"), 0.0);   // the old first step moved on
    // Moves the inserted step from the first place to the third, which brings the old first step,
    // scale 0, back to the front.
    g.befehl("fverschieb", {"1", "3"});
    EXPECT_EQ(g.w("f1_skala"), 0.0);
    EXPECT_EQ(g.befehl("entf", {"1"}), "Step 1 removed");
    EXPECT_EQ(g.w("f_len"), 2.0);
    // A step holds at most 16 bars, so 40 is cut to 16.
    g.befehl("ftakte", {"1", "40"});
    EXPECT_EQ(g.w("f1_takte"), 16.0);
    // The length returns to 3, so the undo takes back the removal; the change of bars in between
    // made no step of its own.
    EXPECT_EQ(g.befehl("zurueck"), "Scale sequence: one step undone");
    EXPECT_EQ(g.w("f_len"), 3.0);
    // Three steps plus five make the maximum of eight, so the call after the loop is the first to
    // be refused.
    for (int i = 0; i < 5; ++i)
        g.befehl("fplus");
    EXPECT_EQ(g.befehl("fplus"), "Scale sequence full \u2013 8 steps at most");
    EXPECT_EQ(g.w("f_len"), 8.0);
}

TEST(vyxSkalen, HandaenderungOhneWirkungWirdGemeldet)
{
    VyxGeraet g;
    struct Fall
    {
        std::vector<std::pair<std::string, double>> vorher;
        std::string id;
        double wert;
        std::string meldung;   // empty: no message
    };
    // The cases run in order on one motor and keep each other's settings, so each sets the
    // switches it depends on. f3_root gets 4 and then 5, so that the second edit is again a real
    // change.
    const Fall faelle[] = {
        {{{"f_an", 0}}, "f3_root", 4, "no effect: Scale sequence is off"},
        {{{"f_an", 1}, {"f_len", 2}}, "f3_root", 5, "no effect: Step 3 is beyond the sequence length 2"},
        {{{"t1_loopy", 1}}, "t1_len", 3, "no effect: Loopy is on: the Loopy range sets the stages"},
        {{{"t1_loopy", 0}}, "t1_lvon", 2, "no effect: Loopy is off"},
        {{{"t1_len", 4}, {"t1_off", 1}}, "t1s6_pitch", 3, "no effect: Stage 6 is beyond the length 4"},
        {{{"t1_vzuf", 0}}, "t1_vmin", 10, "no effect: Velocity random is off"},
        {{{"m1_dest", 0}}, "m1_len", 3, "no effect: Lane has no target"},
        {{{"t1_len", 8}, {"t1s2_skip", 0}, {"t1s2_gate", 0}}, "t1s2_ratch", 3, "no effect: Stage is a rest: no note, no ratchets"},
        {{{"t1_len", 8}, {"t1s2_skip", 0}, {"t1s2_gate", 1}}, "t1s2_ratch", 2, ""},
    };
    for (const auto& f : faelle)
    {
        for (auto& [id, v] : f.vorher)
            g.setze(id, v);
        // The edit is made as a pointer edit. The status list is cleared after the press, so only
        // messages caused by the value itself are judged.
        g.befehl("maus", {"1"});
        g.status.clear();
        g.setze(f.id, f.wert);
        const std::string t = g.status.empty() ? std::string() : g.status.back();
        // A status of another kind counts as no message, so the last case passes as long as
        // nothing says "no effect".
        EXPECT_EQ(t.rfind("no effect", 0) == 0 ? t : std::string(), f.meldung) << f.id;
        g.befehl("maus", {"0"});
    }
}

// A page's pointer edit reaches the script in the order the page sent it, however long the
// worker is held up: "maus" 1, the value, "maus" 0 are one undo step.
TEST(vyxWiederhergestellt, EinZeigerSchrittBleibtEinUndoSchrittWennDerArbeiterAufgehaltenIst)
{
    registriereHauptSequenzer(vyxHauptQuelle());
    auto frage = [](VyxSeqProcessor& p, const char* code) { return p.einschub()->anfrage(code).value_or("?").toStdString(); };
    VyxSeqProcessor p(nullptr);
    const int laenge = p.einschub()->parameterIndex("t1_len");
    p.setzeParameterWert(p.einschub()->parameterIndex("g_erststart"), 1);
    // Waits until the first start is marked as done in the script, so that no first sound can load
    // during the test and add an undo step.
    ASSERT_TRUE(warteAuf([&] { return frage(p, "String(__W.g_erststart)") == "1"; }, 3000));
    const std::string vorher = frage(p, "String(__W.t1_len)");
    // If the length were 3 already, the edit below would change nothing and the test would prove
    // nothing.
    ASSERT_NE(vorher, "3");
    ASSERT_EQ(frage(p, "String(undoStapel.length)"), "0");

    // The script is busy while the page's edit arrives, as on a loaded machine.
    std::thread beschaeftigt([&] { frage(p, "var s = 0; for (var i = 0; i < 4e6; ++i) s += i; String(s)"); });
    // Gives the other thread time to get its long query running, so the three calls below arrive
    // while the script is busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p.einschub()->editorBefehl("maus", {"1"});
    // The value takes a different call from the two "maus" commands around it, and still has to
    // reach the script between them.
    p.setzeParameterWert(laenge, 3);
    p.einschub()->editorBefehl("maus", {"0"});
    // Joined before the next ASSERT, which leaves the function on failure; destroying a thread
    // that is still joinable would end the whole test program.
    beschaeftigt.join();

    ASSERT_TRUE(warteAuf([&] { return frage(p, "String(__W.t1_len)") == "3"; }, 3000));
    EXPECT_EQ(frage(p, "String(undoStapel.length)"), "1");
    p.einschub()->editorBefehl("rueckgaengig", {});
    EXPECT_TRUE(warteAuf([&] { return frage(p, "String(__W.t1_len)") == vorher; }, 3000));
}
