// The dunvek figure script over the built runtime: the figure, its tools, tuning and the
// first link messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DunvekFigur.h"

using namespace vyxvst;

// Runs the figure script through parameter changes, direct calls of its functions and played
// ticks, and checks the notes, bends, status text and page state that come out. Tests set their
// values first and play afterwards, because the first step already sounds at tick 2 and would miss
// a later change. Most expectations rest on the default figure: eight steps on key 40, one every
// 96 ticks, each 77 ticks long at velocity 96. Link messages go straight to the script's handler
// as separate words here.
TEST(DunvekFigur, StartZustand)
{
    Figur f;
    EXPECT_NE(f.status().find("Ready. Start the transport"), std::string::npos);
    EXPECT_EQ(f.zahl("LISTE.length"), 135);
    EXPECT_EQ(f.zahl("KONFIG.params.length"), 277);
    EXPECT_EQ(f.zahl("KONFIG.patternParams.length"), 175);
    const std::string a = f.wert("__anz()");
    EXPECT_NE(a.find("\"kopf\":null"), std::string::npos) << a;
    EXPECT_NE(a.find("\"undo\":[0,0]"), std::string::npos) << a;
    // The list starts with the figure's length and then gives one key per step, so eight steps
    // make nine numbers.
    EXPECT_NE(a.find("\"figur\":[8,40,40,40,40,40,40,40,40]"), std::string::npos) << a;
}

TEST(DunvekFigur, Grundeinstellung)
{
    Figur f;
    // 394 ticks cover the starts at 2, 98, 194 and 290, and also a fifth at 386, which is why at
    // least four notes are asked for.
    f.spielen(0, 96 * 4 + 10);
    const auto an = f.an();
    ASSERT_GE(an.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(an[i].tick, 2 + 96 * (int) i);
        EXPECT_EQ(an[i].taste, 40);
        EXPECT_EQ(an[i].vel, 96);
        // Successive notes take successive channels, 2 to 5 here, so a bend sent for a new note
        // leaves the one before it alone.
        EXPECT_EQ(an[i].kanal, 2 + (int) i);
    }
    // Each note is 77 ticks long and preceded by a centred bend on its channel.
    int aus = -1;
    for (auto& n : f.noten)
        if (n.typ == 0 && n.kanal == 2)
        {
            aus = n.tick;
            break;
        }
    EXPECT_EQ(aus, 2 + 77);
    ASSERT_FALSE(f.biegungen.empty());
    EXPECT_EQ(f.biegungen[0].second, 8192);
}

TEST(DunvekFigur, Akkumulator)
{
    struct Fall
    {
        int modus;
        std::vector<int> tasten;
    };
    // The figure is one step long, so every 96 ticks begin a new pass that adds 2 scale steps
    // within a range of 3. The expected keys fit wrapping in mode 0, where the sums 0, 2, 4, 6
    // become 0, 2, 0, 2, and mirroring at 3 in mode 1, where 0, 2, 4, 6, 8, 10 become 0, 2, 2, 0,
    // 2, 2. Two steps above E in E major is key 44.
    const Fall faelle[] = {{0, {40, 44, 40, 44}}, {1, {40, 44, 44, 40, 44, 44}}};
    for (const Fall& c : faelle)
    {
        Figur f;
        f.p("len", 1);
        f.p("g_acc", 2);
        f.p("g_acc_rng", 3);
        f.p("g_acc_mode", c.modus);
        f.spielen(0, 96 * (int) c.tasten.size());
        const auto an = f.an();
        ASSERT_GE(an.size(), c.tasten.size());
        for (size_t i = 0; i < c.tasten.size(); ++i)
            EXPECT_EQ(an[i].taste, c.tasten[i]) << "mode " << c.modus << " pass " << i;
    }
}

// From 9 on the degree value is a choice and no longer a scale degree: 8 is the octave, 9 the
// fifth above it and 10 the approach note. Keys outside the fence are brought back by octaves, as
// 59 - 12 = 47, so the pitch class survives.
TEST(DunvekFigur, StufenGatesZaunUndTonleiter)
{
    struct Fall
    {
        std::vector<std::pair<const char*, double>> werte;
        int taste, ausNach;   // first note's key and length in ticks
    };
    const Fall faelle[] = {
        {{{"s1_stufe", 5}}, 47, 77},                                    // fifth of E major above 40
        {{{"s1_stufe", 3}, {"scale_mode", 1}}, 43, 77},                 // minor third
        {{{"s1_stufe", 9}}, 47, 77},                                    // 40 + 19 = 59 > 55: folded to 47
        {{{"s1_stufe", 8}, {"fence_lo", 40}, {"fence_hi", 45}}, 40, 77}, // narrow fence folds 52 to 40
        {{{"s1_gate", 50}}, 40, 48},
        {{{"s1_okt", 1}, {"fence_hi", 70}}, 52, 77},
        {{{"s1_stufe", 10}}, 39, 77},                                   // approach from below the next root
        {{{"s1_akz", 2}}, 40, 77},
    };
    for (size_t i = 0; i < std::size(faelle); ++i)
    {
        Figur f;
        for (auto [id, v] : faelle[i].werte)
            f.p(id, v);
        f.spielen(0, 100);
        const auto an = f.an();
        ASSERT_FALSE(an.empty()) << i;
        EXPECT_EQ(an[0].taste, faelle[i].taste) << "case " << i;
        int aus = -1;
        for (auto& n : f.noten)
            if (n.typ == 0 && n.kanal == an[0].kanal)
            {
                // The next note uses another channel, so the first note-off on this channel
                // belongs to the first note. Its distance gives the length: a gate of 50 makes 48
                // of the 96 ticks.
                aus = n.tick;
                break;
            }
        EXPECT_EQ(aus - an[0].tick, faelle[i].ausNach) << "case " << i;
    }
    Figur akzent;
    akzent.p("s1_akz", 2);
    akzent.spielen(0, 10);
    EXPECT_EQ(akzent.an().at(0).vel, 127);
}

// A step marked as a slide bends the sounding note to its pitch instead of striking a new one. Of
// the three steps up to tick 200 only those at 2 and 194 therefore appear as notes.
TEST(DunvekFigur, GleitenOhneNeuenAnschlag)
{
    Figur f;
    f.p("len", 2);
    f.p("s2_slide", 1);
    f.p("s2_stufe", 5);
    f.spielen(0, 200);
    const auto an = f.an();
    ASSERT_EQ(an.size(), 2u);   // steps 1 and 3 (step 2 glides, step 3 is the next pass)
    EXPECT_EQ(an[1].tick, 194);
    int biegungenNachAnschlag = 0;
    // The step at 98 has 18 ticks to glide from 40 to 47. Only bends away from the centre count,
    // because the centred ones belong to the start of a note.
    for (auto [t, v] : f.biegungen)
        if (t >= 98 && t <= 98 + 18 && v != 8192)
            ++biegungenNachAnschlag;
    EXPECT_EQ(biegungenNachAnschlag, 4);
    for (auto& n : f.noten)
        if (n.typ == 0)
            EXPECT_GT(n.tick, 98 + 18) << "the first note ends only with the glide's gate";
}

TEST(DunvekFigur, PresetsSchloesserUndUndo)
{
    Figur f;
    f.p("len", 5);
    f.rufe("pwahl", {JsWert(0)});
    EXPECT_EQ(f.status(), "Preset loaded: Basics \xc2\xb7 Root 8ths");
    EXPECT_EQ(f.zahl("pv('len')"), 8);
    EXPECT_EQ(f.zahl("pv('s1_akz')"), 2);
    f.rufe("rueckgaengig");
    EXPECT_EQ(f.zahl("pv('len')"), 5);
    // Undo brings back the values and also the chosen preset, and -1 means that none is chosen.
    EXPECT_EQ(f.zahl("pIdx"), -1);
    f.rufe("wieder");
    EXPECT_EQ(f.zahl("pv('len')"), 8);
    f.p("lock_figur", 1);
    f.rufe("pwahl", {JsWert(6)});
    EXPECT_NE(f.status().find("(160 locked values kept)"), std::string::npos) << f.status();
    // Step 2 keeps the degree that preset 0 gave it, because the closed padlock holds the figure's
    // values while the rest of preset 6 is loaded.
    EXPECT_EQ(f.zahl("pv('s2_stufe')"), 1);
    f.rufe("nwuerfeln");
    EXPECT_EQ(f.status(), "Dice notes: FIGURE padlock is closed, nothing changed.");
    // 25 loads are more than the undo list holds; it stops at 20 entries instead of growing.
    for (int i = 0; i < 25; ++i)
        f.rufe("pwahl", {JsWert(i % 3)});
    EXPECT_EQ(f.zahl("rueckSt.length"), 20);
    f.rufe("pwahl", {JsWert(999)});
    EXPECT_EQ(f.zahl("rueckSt.length"), 20);
}

TEST(DunvekFigur, WerkzeugeUndSchrittEingabe)
{
    Figur f;
    f.p("len", 4);
    const double stufen[] = {1, 5, 8, 0};
    for (int i = 0; i < 4; ++i)
        f.p(("s" + std::to_string(i + 1) + "_stufe").c_str(), stufen[i]);
    // Moving right takes the last step of the current length round to the front: 1, 5, 8, 0
    // becomes 0, 1, 5, 8.
    f.rufe("folge_schieben", {JsWert(1)});
    EXPECT_EQ(f.wert("[pv('s1_stufe'),pv('s2_stufe'),pv('s3_stufe'),pv('s4_stufe')].join()"), "0,1,5,8");
    EXPECT_EQ(f.status(), "Figure moved one step to the right.");
    f.rufe("tasten");
    EXPECT_EQ(f.status(), "KEYS STEP: each note goes into the selected step, then the next step.");
    // The status byte 0x90 comes once and holds for both key and velocity pairs. Key 45 is five
    // semitones above root 40, the fourth degree, and 52 is the octave, degree 8; the selection
    // moves on with each note and ends at 2.
    for (int b : {0x90, 45, 100, 52, 100})   // running status: two notes
        f.rufe("msg_int", {JsWert(b)});
    EXPECT_EQ(f.wert("[pv('s1_stufe'),pv('s1_okt'),pv('s2_stufe'),pv('s2_okt'),SEL].join()"), "4,0,8,0,2");
    // The echo list holds the script's own writes for the host.
    EXPECT_NE(f.wert("__echoHole()").find("[\"s1_stufe\",4]"), std::string::npos);
}

TEST(DunvekFigur, LeiterSkalaUndGrund)
{
    Figur f;
    // The leader's presence goes out before its scale, the same order in which the real exchange
    // is imitated by the other link tests.
    f.rufe("fronwy", {JsWert("wendril"), JsWert(1990000001.0), JsWert(1), JsWert(1), JsWert("")});
    std::vector<JsWert> leiter = {JsWert("leiter"), JsWert(1990000001.0), JsWert(0), JsWert(3), JsWert(1), JsWert(0), JsWert(62),
                                  JsWert(1200), JsWert(7)};
    for (int c : {200, 300, 500, 700, 900, 1000, 1200})
        leiter.push_back(JsWert(c));
    for (const char* w : {"VYX_Tessick", "Tessick_A", "Tessick_scale"})
        leiter.push_back(JsWert(w));
    f.rufe("fronwy", leiter);
    EXPECT_EQ(f.status(), "Scale from VYX Tessick: Tessick scale");
    // The cents 200, 300, 500, 700, 900, 1000 match the device's own dorian scale, so the scale
    // parameter follows to 2.
    EXPECT_EQ(f.zahl("pv('scale_mode')"), 2);
    f.p("s1_stufe", 3);
    f.spielen(0, 10);
    EXPECT_EQ(f.an().at(0).taste, 41);   // root 62 moved to 38 (D), its dorian third F
    // The same scale again sets nothing and says nothing.
    const std::string vorher = f.status();
    f.rufe("fronwy", leiter);
    EXPECT_EQ(f.status(), vorher);
    f.rufe("fronwy", {JsWert("grund"), JsWert(1990000001.0), JsWert(0), JsWert(2), JsWert(1)});
    EXPECT_EQ(f.zahl("pv('root_note')"), 38);
    f.rufe("fronwy", {JsWert("leiterweg"), JsWert(1990000001.0)});
    f.rufe("fronwy", {JsWert("weg"), JsWert(1990000001.0)});
    EXPECT_EQ(f.status(), "Left the Link: the device's own scale applies again.");
    // A question from another device is answered.
    f.bus.clear();
    f.rufe("fronwy", {JsWert("frage"), JsWert(12345)});
    ASSERT_FALSE(f.bus.empty()) << f.k->meldungen;
    // The leader has been released just before, so the reply ends with the clock word; with a
    // leader still followed, a follower word would come after it.
    EXPECT_EQ(f.bus.back().rfind("takthoerer ", 0), 0u) << f.bus.back();
}

TEST(DunvekFigur, StummUndStopp)
{
    Figur f;
    f.spielen(0, 50);
    f.p("g_stumm", 1);
    EXPECT_EQ(f.status(), "Muted.");
    const size_t vorher = f.an().size();
    f.spielen(51, 400);
    // Unmuted, the steps at 98, 194, 290 and 386 would have added four notes.
    EXPECT_EQ(f.an().size(), vorher);
    f.p("g_stumm", 0);
    f.rufe("run", {JsWert(0)});
    EXPECT_EQ(f.status(), "Transport stopped.");
}

// A device acting as clock replaces the script's own grid and triggers steps by pulses, unless its
// message names another device as the target.
TEST(DunvekFigur, TaktPulseSpielenDieSchritte)
{
    struct Fall
    {
        const char* ziel;   // fourth word of "taktgeber", or "" for none
        int vel;
        bool spielt;
    };
    const Fall faelle[] = {{"", 127, true}, {"", 64, true}, {"12345", 127, false}};
    for (const Fall& c : faelle)
    {
        Figur f;
        std::vector<JsWert> tg = {JsWert("taktgeber"), JsWert(777), JsWert(1)};
        if (*c.ziel)
            tg.push_back(JsWert(c.ziel));
        f.rufe("fronwy", tg);
        f.spielen(0, 1000);
        const size_t vorher = f.an().size();
        f.rufe("fronwy", {JsWert("puls"), JsWert(777), JsWert(960), JsWert(0), JsWert(c.vel)});
        f.spielen(1001, 1500);
        const auto an = f.an();
        if (!c.spielt)
        {
            // Not addressed to it: the own grid goes on (an eighth every 96 ticks).
            EXPECT_GT(an.size(), vorher + 3);
            continue;
        }
        // Under the clock the grid is off: the one pulse plays one step, 384 ticks later.
        ASSERT_EQ(an.size(), vorher + 1) << c.vel;
        // The pulse's 960 counts in 480ths of a beat, which is 384 ticks, and the note follows 2
        // ticks after its step as on the own grid. The pulse velocity scales the step's: 96 * 64 /
        // 127 = 48.4 gives 48.
        EXPECT_EQ(an.back().tick, 1384 + 2);
        EXPECT_EQ(an.back().vel, (int) std::lround(96.0 * c.vel / 127.0));
    }
}

TEST(DunvekFigur, AkkordGibtGrundtonUndTerz)
{
    struct Fall
    {
        int stufe, taste;
    };
    // A G minor chord from another device: its lowest note is the root, its third and fifth
    // are the figure's 3 and 5.
    const Fall faelle[] = {{1, 43}, {3, 46}, {5, 50}, {8, 55}};
    // The chord's own intervals replace the scale: its 300 cents make the third 46 and its 700
    // cents the fifth 50, while degree 8 adds the period of 1200 cents and gives 55.
    for (const Fall& c : faelle)
    {
        Figur f;
        f.p("s1_stufe", c.stufe);
        std::vector<JsWert> akkord = {JsWert("akkord"), JsWert(555), JsWert(0), JsWert(0), JsWert(0), JsWert(0), JsWert(43),
                                      JsWert(1200), JsWert(3), JsWert(0), JsWert(300), JsWert(700), JsWert("Gm")};
        f.rufe("fronwy", akkord);
        f.spielen(0, 10);
        ASSERT_FALSE(f.an().empty()) << c.stufe;
        EXPECT_EQ(f.an()[0].taste, c.taste) << "degree " << c.stufe;
    }
    // With the link off the chord is not taken.
    Figur aus;
    aus.p("g_sync", 0);
    aus.rufe("fronwy", {JsWert("akkord"), JsWert(555), JsWert(0), JsWert(0), JsWert(0), JsWert(0), JsWert(43), JsWert(1200),
                        JsWert(3), JsWert(0), JsWert(300), JsWert(700), JsWert("Gm")});
    aus.spielen(0, 10);
    EXPECT_EQ(aus.an().at(0).taste, 40);
}

TEST(DunvekFigur, GrundstimmungDesLeiters)
{
    Figur f;
    f.rufe("fronwy", {JsWert("wendril"), JsWert(1990000001.0), JsWert(1), JsWert(1), JsWert("")});
    std::vector<JsWert> leiter = {JsWert("leiter"), JsWert(1990000001.0), JsWert(0), JsWert(3), JsWert(1), JsWert(0), JsWert(62),
                                  JsWert(1200), JsWert(7)};
    for (int c : {200, 300, 500, 700, 900, 1000, 1200})
        leiter.push_back(JsWert(c));
    for (const char* w : {"VYX_Tessick", "Tessick_A", "Tessick_scale"})
        leiter.push_back(JsWert(w));
    f.rufe("fronwy", leiter);
    // Only the current leader tunes; 25 cents raise every note a quarter semitone by its bend.
    f.rufe("fronwy", {JsWert("stimmung"), JsWert(4242), JsWert(50), JsWert(440)});
    // The foreign message with 50 cents came first; the +25.0 in the status shows that it left no
    // trace.
    f.rufe("fronwy", {JsWert("stimmung"), JsWert(1990000001.0), JsWert(25), JsWert(440)});
    EXPECT_EQ(f.status(), "Tuning Bend: base tuning from the Tessick +25.0 ct");
    f.spielen(0, 10);
    ASSERT_FALSE(f.an().empty());
    EXPECT_EQ(f.an()[0].taste, 38);
    ASSERT_FALSE(f.biegungen.empty());
    // The bend range is 48 semitones to each side of the centre 8192, so a quarter semitone is
    // about 42.7 steps and the value rounds to 8235. The key itself stays 38.
    EXPECT_EQ(f.biegungen.back().second, (int) std::lround(8192 + 0.25 / 48 * 8192));
}

TEST(DunvekFigur, StimmungsArten)
{
    Figur f;
    f.p("g_tuning", 1);
    EXPECT_EQ(f.status().rfind("MTS synth: plays the key the MTS-ESP master tunes closest", 0), 0u) << f.status();
    f.spielen(0, 10);
    ASSERT_FALSE(f.an().empty());
    EXPECT_EQ(f.an()[0].taste, 40);
    // No table ever comes here: after 3 s the status says so.
    f.k->laufeBis(3100);
    EXPECT_EQ(f.status(), "MTS synth: no answer from MTS-ESP. Install the \xc2\xab" "MTS-ESP\xc2\xbb library. Plays 12-TET keys meanwhile.");
    f.p("g_tuning", 0);
    EXPECT_EQ(f.status(), "Tuning Bend: scale notes via pitch bend.");
    // The page state is ASCII: other characters travel as escapes.
    f.rufe("pwahl", {JsWert(0)});
    const std::string a = f.wert("__anz()");
    EXPECT_NE(a.find("Basics \\u00b7 Root 8ths"), std::string::npos) << a;
    // Read as unsigned char, since a signed char would turn bytes from 0x80 up into negative
    // numbers that pass the comparison.
    for (unsigned char c : a)
        EXPECT_LT(c, 0x80);
}
