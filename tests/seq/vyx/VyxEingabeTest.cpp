// The main sequencer's keyboard side: MIDI pass-through with running status, step input
// and key transposition that swallow their notes, the audition voice, and MTS mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "seq/vyx/VyxMotor.h"

using namespace vyxvst;

namespace
{

struct Geraet
{
    VyxMotor motor{12345u, true};
    std::vector<std::string> status;
    std::vector<std::vector<std::string>> bilder;

    Geraet()
    {
        motor.nachEditor = [this](const std::vector<JsWert>& w) {
            if (w.size() >= 4 && w[1].text == "status" && w[2].text == "set")
                status.push_back(w[3].text);
            if (w.size() >= 4 && w[1].text == "bild")
            {
                std::vector<std::string> b;
                for (size_t i = 3; i < w.size(); ++i)
                    b.push_back(w[i].istZahl ? std::to_string(static_cast<int>(w[i].zahl)) : w[i].text);
                bilder.push_back(b);
            }
        };
        setze("g_erststart", 1);
        motor.nimmEreignisse();
    }
    void setze(const std::string& id, double v) { motor.setzeParameter(id, v); }
    double w(const std::string& id) { return std::stod(motor.auswerten("String(__W[\"" + id + "\"])")); }
    std::string js(const std::string& code) { return motor.auswerten(code); }
    void bytes(std::initializer_list<int> b)
    {
        for (int x : b)
            motor.nachricht("midi", {std::to_string(x)});
    }
    std::string zuletzt() const { return status.empty() ? std::string() : status.back(); }
    // Events as "status d1 d2" words, taken since the last call.
    std::vector<std::string> aus()
    {
        std::vector<std::string> a;
        for (const auto& e : motor.nimmEreignisse())
            a.push_back(std::to_string(e.status) + " " + std::to_string(e.daten1)
                        + (e.laenge == 3 ? " " + std::to_string(e.daten2) : std::string()));
        return a;
    }
};

using Liste = std::vector<std::string>;

} // namespace

TEST(vyxEingabe, PlainModePassesMessagesWhole)
{
    Geraet g;
    // Note with running status, a controller, a realtime byte in the middle, a program change.
    g.bytes({0x90, 60, 100, 62, 90, 0xB0, 1, 0xF8, 64, 0xC3, 5, 0x80, 60, 0});
    EXPECT_EQ(g.aus(), (Liste{"144 60 100", "144 62 90", "248 0", "176 1 64", "195 5", "128 60 0"}));
    // Controller data under running status after own notes went out: the status comes again.
    g.bytes({0xB0, 7, 100});
    g.js("outlet(0, 0x91, 50, 60)");
    g.bytes({10, 20});
    EXPECT_EQ(g.aus(), (Liste{"176 7 100", "145 50 60", "176 10 20"}));
}

TEST(vyxEingabe, StepInputSetsTheSelectedStageAndSwallowsItsNote)
{
    Geraet g;
    g.setze("g_skala", 0);            // major
    g.setze("g_root", 0);
    g.setze("g_okt", 3);              // root key 60
    g.setze("t1_len", 3);
    g.setze("t1_off", 1);
    g.setze("g_einsp", 1);
    g.motor.nachricht("waehle", {"0", "1"});
    g.bytes({0x90, 64, 100});         // E: degree 2
    EXPECT_EQ(g.w("t1s2_pitch"), 2.0);
    EXPECT_EQ(g.zuletzt(), "Step Input: track 1 stage 2 = +2");
    EXPECT_EQ(g.bilder.back(), (Liste{"sel", "0", "2"}));
    EXPECT_EQ(g.js("undoStapel[undoStapel.length - 1].name"), "Step input track 1 stage 2");
    g.bytes({0x80, 64, 0});           // its note-off is swallowed too
    EXPECT_TRUE(g.aus().empty());

    g.bytes({0x90, 55, 100, 55, 0});  // G below: degree -3, on stage 3, then back to stage 1
    EXPECT_EQ(g.w("t1s3_pitch"), -3.0);
    EXPECT_EQ(g.zuletzt(), "Step Input: track 1 stage 3 = -3");
    EXPECT_EQ(g.bilder.back(), (Liste{"sel", "0", "0"}));

    g.motor.nachricht("waehle", {"0", "6"});   // outside the window: goes to the offset stage
    g.bytes({0x90, 61, 100});                 // C#: between 0 and 1, tie to the lower degree
    EXPECT_EQ(g.w("t1s7_pitch"), 0.0);
    EXPECT_EQ(g.bilder.back(), (Liste{"sel", "0", "0"}));

    g.setze("g_lock_t1n", 1);
    const double vorher = g.w("t1s1_pitch");
    g.bytes({0x90, 72, 100});
    EXPECT_EQ(g.w("t1s1_pitch"), vorher);
    EXPECT_EQ(g.zuletzt().rfind("Step Input: track 1 stage 1 pitch locked \u00b7 nothing set \u00b7 ", 0), 0u) << g.zuletzt();

    // A note-off of a note that was never swallowed passes; leaving the mode forgets the rest.
    g.bytes({0x80, 40, 0});
    EXPECT_EQ(g.aus(), (Liste{"128 40 0"}));
    g.setze("g_einsp", 0);
    g.bytes({0x80, 72, 0});
    EXPECT_EQ(g.aus(), (Liste{"128 72 0"}));
}

TEST(vyxEingabe, KeyTransposeMovesEveryStageByDegrees)
{
    Geraet g;
    g.setze("g_skala", 0);
    g.setze("g_okt", 3);
    g.setze("g_keytr", 1);
    g.bytes({0x90, 67, 100, 0x80, 67, 0});
    EXPECT_EQ(g.zuletzt(), "Key Transpose: +4 degrees");
    EXPECT_TRUE(g.aus().empty());
    EXPECT_EQ(g.js("tastenTransp"), "4");
    g.bytes({0x90, 57, 100});
    EXPECT_EQ(g.zuletzt(), "Key Transpose: -2 degrees");
    g.setze("g_keytr", 0);
    EXPECT_EQ(g.js("tastenTransp"), "0");
}

TEST(vyxEingabe, AuditionPlaysADegreeForOneSecondAndAScaleStepByStep)
{
    Geraet g;
    g.setze("g_kanal", 1);
    g.setze("g_skala", 0);
    g.setze("g_okt", 3);
    g.setze("g_hoeren", 1);
    g.aus();
    g.motor.nachricht("hoer", {"2", "0", "4"});     // degree 4 on track 2: G on channel 2
    auto a = g.aus();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], "225 0 64");                    // no bend in a 12-tone major scale
    EXPECT_EQ(a[1], "145 67 90");
    g.motor.laufeBis(g.motor.stand() + 48 * 990);
    EXPECT_TRUE(g.aus().empty());
    g.motor.laufeBis(g.motor.stand() + 48 * 20);
    EXPECT_EQ(g.aus(), (Liste{"129 67 0"}));

    // A scale chosen by its command: degrees 0..7, 260 ms apart, the last for 700 ms.
    g.motor.nachricht("svor", {});
    std::vector<std::pair<int64_t, std::string>> noten;
    const int64_t start = g.motor.stand();
    for (int ms = 0; ms < 3000; ms += 5)
    {
        g.motor.laufeBis(start + 48 * ms);
        for (const auto& e : g.motor.nimmEreignisse())
            if ((e.status & 0xF0) == 0x90)
                noten.push_back({e.zeit - start, std::to_string(e.daten1)});
    }
    ASSERT_EQ(noten.size(), 8u);
    EXPECT_NEAR(static_cast<double>(noten[1].first), 48.0 * 260, 48.0 * 6);
    EXPECT_NEAR(static_cast<double>(noten[7].first), 48.0 * 260 * 7, 48.0 * 40);

    // A new audition stops the one before; switching audition off stops it too.
    g.setze("g_skala", 0);
    g.motor.nachricht("hoer", {"1", "0", "0"});
    g.motor.nachricht("hoer", {"1", "0", "2"});
    a = g.aus();
    EXPECT_NE(std::find(a.begin(), a.end(), "128 60 0"), a.end());
    g.setze("g_hoeren", 0);
    EXPECT_EQ(g.aus(), (Liste{"128 64 0"}));
    g.motor.nachricht("hoer", {"1", "0", "2"});
    EXPECT_TRUE(g.aus().empty());
}

TEST(vyxEingabe, MtsModeTakesTheClosestTunedKeyWithoutBend)
{
    Geraet g;
    g.setze("g_hoeren", 1);
    g.setze("g_kanal", 1);
    g.setze("g_okt", 3);
    g.setze("g_skala", 42);
    g.setze("g_tuning", 1);
    EXPECT_EQ(g.zuletzt(), "MTS synth: no answer from MTS-ESP. Install the \u00abMTS-ESP\u00bb library. Plays 12-TET keys meanwhile.");
    g.motor.laufeBis(g.motor.stand() + 48 * 3100);
    EXPECT_EQ(g.zuletzt(), "MTS synth: no answer from MTS-ESP. Install the \u00abMTS-ESP\u00bb library. Plays 12-TET keys meanwhile.");

    // Every key a quarter tone sharp, key 64 not playable: degree 4 (E, 64) goes to 63
    // (tuned 63.5, ties go to the higher key: 64 is out, 63.5 beats 62.5).
    std::vector<std::string> abw(128, "0.5"), spielbar(128, "1");
    spielbar[64] = "0";
    g.motor.nachricht("mtsplay", spielbar);
    g.motor.nachricht("mts", abw);
    EXPECT_EQ(g.zuletzt(), "MTS synth: plays the key the MTS-ESP master tunes closest, no scale bends. Use only with an MTS-ESP synth behind.");
    g.aus();
    g.motor.nachricht("hoer", {"1", "0", "4"});
    EXPECT_EQ(g.aus(), (Liste{"224 0 64", "144 63 90"}));
    EXPECT_EQ(g.js("mtsTaste(60.5)"), "60");        // exact hit
    EXPECT_EQ(g.js("mtsTaste(61)"), "61");          // 60.5 and 61.5 tie: the higher key
    std::vector<std::string> kurz(100, "0");
    g.motor.nachricht("mts", kurz);                 // a short table changes nothing
    EXPECT_EQ(g.js("mtsTaste(60.5)"), "60");

    g.setze("g_tuning", 0);
    EXPECT_EQ(g.zuletzt(), "Tuning Bend: scale notes via pitch bend.");
}
