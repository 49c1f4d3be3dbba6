// The dunvek figure script on the link: announced changes at their tick and their mirror,
// presence checks, the track text, chord devices and melody notes, late ticks and the
// MTS key table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DunvekFigur.h"

using namespace vyxvst;

namespace
{
// Sends the figure script link messages as lines of text, plays ticks or lets time pass, and
// compares the recorded notes, the bus words, the status text and script variables with expected
// values. The table tests build a fresh Figur for each row, so no row inherits a leader, chord or
// clock from the one before; the track text test instead runs its steps on one instance, where
// their order matters. A message takes its place in time from where it stands between the play and
// wait calls, so moving such a call changes what is tested.
const char* const hostLeiter =
    "leiter 1990000001 0 3 1 0 62 1200 7 200 300 500 700 900 1000 1200 VYX_Tessick Tessick_A Tessick_scale";
// Milliseconds per tick at 120 beats a minute and 192 ticks a beat: 60000 / 23040 is about 2.604,
// so 96 ticks last 250 ms.
const double msTick = 60000.0 / (120 * 192);

// Plays to tick 1000 with the leader present; the question at 400 ms is answered as the
// kernel does, with the leader's pair.
void bisTausend(Figur& f)
{
    // Tick 200 is about 521 ms, just past the question at 400 ms. Announcing the leader earlier
    // would leave the question unanswered, and the leader would count as gone later in the run.
    f.spielen(0, 200);
    f.leiterDa();
    f.spielen(201, 1000);
}

bool hatNoteAn(const Figur& f, int tick)
{
    for (auto& n : f.an())
        if (n.tick == tick)
            return true;
    return false;
}
} // namespace

TEST(DunvekLink, WechselGiltAmTickUndWirdGespiegelt)
{
    // One row is one change message and the state expected after it. A faellig of -1 marks a
    // message that must be refused: root 40, no mute and the old scale stay, and nothing is echoed
    // to the host.
    struct Fall
    {
        const char* name;
        bool laeuft;
        std::string wechsel;
        int faellig;   // tick the change takes effect; 0 at once
        int grund, stumm;
        const char* skala;   // name of the scale in force afterwards
    };
    const std::string dur = " 7 200 400 500 700 900 1100 1200", moll = " 7 200 300 500 700 900 1000 1200";
    // The second number is the lead in 480ths of a beat: 960 is two beats, or 384 ticks of 192 a
    // beat, so a change sent at tick 1000 falls due at 1384. The number before the scale carries
    // the mute: 64 sets it, 0 clears it and -1 leaves it alone. A stopped transport has no tick to
    // wait for, so the lead is ignored there.
    const Fall faelle[] = {
        {"running, 960 ahead, mute bit", true, "wechsel 1990000001 960 2 2 1 0 64" + dur, 1384, 38, 1, "7-note scale"},
        {"running, at once, mute untouched", true, "wechsel 1990000001 0 2 2 1 0 -1" + dur, 0, 38, 0, "7-note scale"},
        {"stopped: at once", false, "wechsel 1990000001 960 2 2 1 0 64" + dur, 0, 38, 1, "7-note scale"},
        {"remembered name, leading 0 dropped", false, "wechsel 1990000001 0 3 2 1 0 0 8 0" + moll.substr(2), 0, 38, 0,
         "Tessick scale"},
        {"not from the leader", false, "wechsel 4242 0 2 2 1 0 64" + dur, -1, 40, 0, "Tessick scale"},
        {"pitch class 12", false, "wechsel 1990000001 0 2 12 1 0 64" + dur, -1, 40, 0, "Tessick scale"},
        {"period 0", false, "wechsel 1990000001 0 2 2 1 0 64 3 200 700 0", -1, 40, 0, "Tessick scale"},
        {"a word missing", false, "wechsel 1990000001 0 2 2 1 0 64 7 200 400", -1, 40, 0, "Tessick scale"},
    };
    for (const Fall& c : faelle)
    {
        SCOPED_TRACE(c.name);
        Figur f;
        f.leiterDa();
        if (c.laeuft)
            bisTausend(f);
        // Reading the echo list empties it. The result is thrown away so that later reads show
        // only what the change itself wrote, not what the leader's arrival wrote.
        f.wert("__echoHole()");
        f.sag(c.wechsel);
        int t = 1000;
        if (c.faellig > 0)
        {
            // Stops one tick short of the due tick to prove that nothing takes effect early,
            // neither root nor mute; the single tick after it must then bring both.
            f.spielen(1001, c.faellig - 1);
            EXPECT_EQ(f.zahl("pv('root_note')"), 40);
            EXPECT_EQ(f.zahl("pv('g_stumm')"), 0);
            f.spielen(c.faellig, c.faellig);
            t = c.faellig;
        }
        EXPECT_EQ(f.zahl("pv('root_note')"), c.grund);
        EXPECT_EQ(f.zahl("pv('g_stumm')"), c.stumm);
        EXPECT_EQ(f.wert("skalaAktiv.name"), c.skala);
        if (c.faellig < 0)
        {
            EXPECT_EQ(f.wert("__echoHole()"), "[]");
            continue;
        }
        if (c.laeuft)
        {
            // The host hears of it 275 ms later (about 106 ticks).
            f.spielen(t + 1, t + 100);
            EXPECT_EQ(f.wert("__echoHole()").find("root_note"), std::string::npos);
            f.spielen(t + 101, t + 120);
        }
        const std::string echo = f.wert("__echoHole()");
        EXPECT_NE(echo.find("[\"root_note\",38]"), std::string::npos) << echo;
        // The mute is echoed only where the change really set it; with -1 or 0 in that place the
        // list must not mention g_stumm.
        EXPECT_EQ(echo.find("[\"g_stumm\",1]") != std::string::npos, c.stumm == 1) << echo;
        EXPECT_EQ(f.status(), std::string("Scale from VYX Tessick: ") + c.skala);
        if (c.laeuft && c.stumm == 1)
        {
            // The sounding note stops at the change's tick, and nothing plays after it.
            bool aus = false;
            // Notes start at 2 + 96 * k and last 77 ticks, so the one begun at 1346 would end at
            // 1423. The mute has to cut it with a note-off at 1384.
            for (auto& n : f.noten)
                aus = aus || (n.typ == 0 && n.tick == c.faellig);
            EXPECT_TRUE(aus);
            f.spielen(t + 121, 1800);
            for (auto& n : f.an())
                EXPECT_LT(n.tick, c.faellig);
        }
        if (c.laeuft && c.stumm == 0)
        {
            // Major from the leader: the own scale follows, and the figure plays on D.
            EXPECT_EQ(f.zahl("pv('scale_mode')"), 0);
            // The next step after the echo window starts at 1154, and the last one before 1400 at
            // 1346, so the final note has certainly been chosen under the new root.
            f.spielen(t + 121, 1400);
            EXPECT_EQ(f.an().back().taste, 38);
        }
    }
}

// A waiting change has two triggers, its tick and a timed fallback, and whichever comes first must
// use it up. The test lets the fallback win and then plays over the tick.
TEST(DunvekLink, AngekuendigtesLaeuftNurEinmal)
{
    Figur f;
    f.leiterDa();
    bisTausend(f);
    const std::string w = "wechsel 1990000001 960 2 2 1 0 -1 7 200 400 500 700 900 1100 1200";
    f.sag(w);
    // The same announcement a second time must not queue a second run, hence the single waiting
    // entry.
    f.sag(w);
    EXPECT_EQ(f.zahl("wartendeBefehle.length"), 1);
    // No ticks come: the fallback task runs it after 960 / 480 beats + 30 ms = 1030 ms.
    f.warte(1020);
    EXPECT_EQ(f.zahl("pv('root_note')"), 40);
    f.warte(20);
    EXPECT_EQ(f.zahl("pv('root_note')"), 38);
    // The host sets another root; the change's tick then passes without running it again.
    f.p("root_note", 45);
    // Waiting moved the clock on by 1040 ms without any ticks. The offset puts tick 1000 at the
    // present moment, so tick 1001 follows one tick later instead of lying in the past, and tick
    // 1384 is passed on the way to 1500.
    const double versatz = f.jetztMs - 1000 * msTick;
    f.spielenZu(1001, 1500, [versatz](int t) { return t * msTick + versatz; });
    EXPECT_EQ(f.zahl("pv('root_note')"), 45);
    EXPECT_EQ(f.zahl("wartendeBefehle.length"), 0);
}

// In a scale message the lead counts in the 192-a-beat ticks themselves, unlike the 480ths of a
// change message: 192 sent at tick 1000 means tick 1192. Until then the old scale stays in force.
TEST(DunvekLink, LeiterSkalaMitVorlaufWartetAufIhrenTick)
{
    Figur f;
    f.leiterDa();
    bisTausend(f);
    f.sag("leiter 1990000001 0 3 1 192 62 1200 7 200 400 500 700 900 1100 1200 VYX_Tessick Tessick_A Bright");
    f.spielen(1001, 1191);
    EXPECT_EQ(f.wert("skalaAktiv.name"), "Tessick scale");
    f.spielen(1192, 1192);
    EXPECT_EQ(f.wert("skalaAktiv.name"), "Bright");
    EXPECT_EQ(f.status(), "Scale from VYX Tessick: Bright");
}

// After its start the script asks once who is there, and a leader that does not confirm itself in
// time is dropped. A leader known through a presence line must answer with such a line, its scale
// alone is not enough; one known only by its scale confirms itself by sending that scale.
TEST(DunvekLink, FrageZeitUndVeralteteLeiter)
{
    const std::string fremd = "leiter 777 5 0 1 0 60 1200 7 200 400 500 700 900 1100 1200 VYX_Ulm Spur_2 Ulm_major";
    struct Fall
    {
        const char* name;
        std::vector<std::string> vorher;
        std::string antwort;   // sent 1 s after start, after the question went out
        bool bleibt;
    };
    const Fall faelle[] = {
        {"leader answers with its section", {"wendril 1990000001 1 1 ", hostLeiter}, "wendril 1990000001 1 1 ", true},
        {"leader sends only its scale", {"wendril 1990000001 1 1 ", hostLeiter}, hostLeiter, false},
        {"leader silent", {"wendril 1990000001 1 1 ", hostLeiter}, "", false},
        {"other leader confirms", {fremd}, fremd, true},
        {"other leader silent", {fremd}, "", false},
        {"another device answers", {fremd}, "leiter 778 5 0 1 0 60 1200 2 700 1200 X Y Z", true},
    };
    for (const Fall& c : faelle)
    {
        SCOPED_TRACE(c.name);
        Figur f;
        for (auto& m : c.vorher)
            f.sag(m);
        ASSERT_NE(f.wert("skalaAktiv ? 1 : 0"), "0");
        f.warte(1000);
        // The question must have gone out exactly once before the answer is given, otherwise the
        // answer would not count as a reply to it.
        ASSERT_EQ(f.gesendet("frage ").size(), 1u);
        if (!c.antwort.empty())
            f.sag(c.antwort);
        f.warte(3000);
        if (c.bleibt)
            EXPECT_NE(f.wert("skalaAktiv ? skalaAktiv.id : 0"), "0");
        else
        {
            EXPECT_EQ(f.wert("leiter[777] || leiter[1990000001] ? 1 : 0"), "0");
            EXPECT_EQ(f.status(), "Left the Link: the device's own scale applies again.");
        }
    }
}

TEST(DunvekLink, SpurTextFolgerUndAntworten)
{
    Figur f;
    const std::string id = f.wert("MEINE_ID");
    struct Schritt
    {
        const char* name;
        std::function<void()> tun;
        std::vector<std::string> erwartet;   // bus words sent by this step, in order
    };
    // The steps share one figure and build on each other: the rename needs the leader followed in
    // the first step, and the last step needs that leader still present. The words are compared
    // with their order, which differs between a rename and the reply to a question.
    const std::vector<Schritt> schritte = {
        {"leader followed", [&] { f.leiterDa(); }, {"folger 1990000001 " + id + " VYX_Dunvek Quib_1"}},
        // The kernel answers the question with the leader's pair; that sends nothing.
        {"first link actions", [&] { f.warte(500); f.leiterDa(); }, {"takthoerer " + id + " VYX_Dunvek Quib_1", "frage " + id}},
        {"unchanged track", [&] { f.warte(2500); }, {}},
        {"track renamed", [&] { f.k->setzeZahl("__spur", 2); f.warte(2500); },
         {"folger 1990000001 " + id + " VYX_Dunvek Quib_3", "takthoerer " + id + " VYX_Dunvek Quib_3"}},
        {"clock question", [&] { f.sag("taktfrage 31"); }, {"takthoerer " + id + " VYX_Dunvek Quib_3"}},
        {"own clock question", [&] { f.sag("taktfrage " + id); }, {}},
        {"question from another", [&] { f.sag("frage 31"); },
         {"takthoerer " + id + " VYX_Dunvek Quib_3", "folger 1990000001 " + id + " VYX_Dunvek Quib_3"}},
        {"leader leaves", [&] { f.sag("weg 1990000001"); }, {"folgeweg " + id}},
    };
    for (const Schritt& s : schritte)
    {
        // Emptied before each step, so that the list holds only this step's words and an empty
        // expectation proves silence.
        f.bus.clear();
        s.tun();
        EXPECT_EQ(f.bus, s.erwartet) << s.name;
    }
}

// Among several chord devices role 3 wins, even with the later start 20 against 10; with equal
// roles the earlier start decides, then the smaller id. Messages that withdraw the winner hand the
// root to the next device, and a melody note counts only while no chord is there. Rows listing b
// before a show that the order of arrival does not matter.
TEST(DunvekLink, DerVordersteAkkordGeraetGibtDenGrundton)
{
    const std::string a = "akkord 500 10 0 0 0 43 1200 3 0 300 700 Gm";   // G, role 0
    const std::string b = "akkord 600 20 3 0 0 45 1200 3 0 300 700 Am";   // A, role 3
    struct Fall
    {
        const char* name;
        std::vector<std::string> worte;
        int taste;
    };
    const Fall faelle[] = {
        {"role 3 first", {a, b}, 45},
        {"same start: the smaller id", {a, "akkord 400 10 0 0 0 48 1200 3 0 400 700 C"}, 36},
        {"the earlier start", {a, "akkord 700 5 0 0 0 47 1200 3 0 300 700 Bm"}, 35},
        {"leader without chords now", {b, a, "akkordstand 600 20 3 0 0"}, 43},
        {"leader's chords forgotten", {b, a, "akkordweg 600"}, 43},
        {"leader gone", {b, a, "weg 600"}, 43},
        {"a word missing", {"akkord 500 10 0 0 0 43 1200 3 0 300"}, 40},
        {"melody note", {"ton 555 0 0 0 0 43 0"}, 43},
        {"melody note with cents", {"ton 555 0 0 0 0 43 100"}, 44},
        {"melody note forgotten", {"ton 555 0 0 0 0 43 0", "tonweg 555"}, 40},
        {"chord before melody", {"ton 555 0 0 0 0 43 0", b}, 45},
    };
    for (const Fall& c : faelle)
    {
        Figur f;
        for (auto& w : c.worte)
            f.sag(w);
        // The first step sounds at tick 2, so its key shows the chosen root. Roots are moved by
        // octaves towards the bass: 48 plays as 36 and 47 as 35, while 43 and 45 stay.
        f.spielen(0, 10);
        ASSERT_FALSE(f.an().empty()) << c.name;
        EXPECT_EQ(f.an()[0].taste, c.taste) << c.name;
    }
}

// Switching the following off releases the leader at once; switching it on has to ask again,
// because the old answer no longer holds.
TEST(DunvekLink, SchalterFolgenUndLink)
{
    Figur f;
    f.leiterDa();
    f.p("g_folgen", 0);
    EXPECT_EQ(f.status(), "Left the Link: the device's own scale applies again.");
    f.bus.clear();
    f.p("g_folgen", 1);
    EXPECT_TRUE(f.gesendet("frage ").empty()) << "the question goes out from a task";
    f.warte(1);
    EXPECT_EQ(f.gesendet("frage ").size(), 1u);
    f.leiterDa();
    EXPECT_EQ(f.status(), "Scale from VYX Tessick: Tessick scale");

    // Link off forgets every other leader, and it stays forgotten when the link comes back.
    Figur g;
    g.sag("leiter 777 5 0 1 0 60 1200 7 200 400 500 700 900 1100 1200 VYX_Ulm Spur_2 Ulm_major");
    EXPECT_EQ(g.status(), "Scale from VYX Ulm: Ulm major");
    g.p("g_sync", 0);
    EXPECT_EQ(g.status(), "Left the Link: the device's own scale applies again.");
    g.p("g_sync", 1);
    EXPECT_EQ(g.zahl("Object.keys(leiter).length"), 0);
}

// A step that comes 50 ms late is still played, one 100 ms late is skipped, and the following step
// at 1154 must sound in each case.
TEST(DunvekLink, SpaeteTicksUndGangabweichung)
{
    // Ticks 1040..1070 arrive late; the step at 1056 plays at 1058.
    struct Fall
    {
        double spaet;
        bool spielt;
    };
    const Fall faelle[] = {{0, true}, {50, true}, {100, false}};
    for (const Fall& c : faelle)
    {
        Figur f;
        f.spielenZu(0, 1300, [&](int t) { return t * msTick + (t >= 1040 && t <= 1070 ? c.spaet : 0); });
        EXPECT_EQ(hatNoteAn(f, 1058), c.spielt) << c.spaet << " ms late";
        EXPECT_TRUE(hatNoteAn(f, 1154)) << "on time again: " << c.spaet;
    }
    // A clock 0.3 % slow for 40 s: the drift is taken into the reference, no note is lost.
    Figur f;
    // 15360 ticks are 40 s, so at 0.3 % the clock ends 120 ms behind, more than the 100 ms that
    // cost a note above. All 160 notes (15360 / 96) survive only if the reference follows the
    // drift.
    f.spielenZu(0, 15360, [](int t) { return t * msTick * 1.003; });
    EXPECT_EQ(f.an().size(), 160u);
}

// With a table the script plays the key whose tuned pitch lies closest to the wanted one and
// leaves the bend centred. For wanted pitch 40, all keys a semitone high make key 39 sound as 40;
// at 30 cents low, key 40 sounds as 39.7 and still beats 41 at 40.7.
TEST(DunvekLink, MtsTastentabelle)
{
    struct Fall
    {
        const char* name;
        std::function<JsWert(int)> abweichung;   // per key
        int anzahl, taste;
    };
    const Fall faelle[] = {
        {"no table", nullptr, 0, 40},
        {"every key a semitone high", [](int) { return JsWert(1.0); }, 128, 39},
        {"30 cents low", [](int) { return JsWert(-0.3); }, 128, 40},
        {"tie goes to the higher key",
         [](int k) { return k == 40 ? JsWert("x") : JsWert(k == 39 ? 0.5 : (k == 41 ? -0.5 : 0.0)); }, 128, 41},
        {"a short table is ignored", [](int) { return JsWert(1.0); }, 127, 40},
    };
    for (const Fall& c : faelle)
    {
        SCOPED_TRACE(c.name);
        Figur f;
        f.p("g_tuning", 1);
        if (c.abweichung)
        {
            std::vector<JsWert> t;
            for (int k = 0; k < c.anzahl; ++k)
                t.push_back(c.abweichung(k));
            f.rufe("mts", t);
        }
        f.spielen(0, 10);
        ASSERT_FALSE(f.an().empty());
        EXPECT_EQ(f.an()[0].taste, c.taste);
        EXPECT_EQ(f.biegungen.back().second, 8192);
    }
    // The table comes after the missing-table status: the status says so, and the sounding
    // voice moves to its new key with the same velocity.
    Figur f;
    f.p("g_tuning", 1);
    f.spielen(0, 10);
    f.warte(3100);
    EXPECT_EQ(f.status().rfind("MTS synth: no answer from MTS-ESP.", 0), 0u) << f.status();
    f.rufe("mts", std::vector<JsWert>(128, JsWert(1.0)));
    EXPECT_EQ(f.status().rfind("MTS synth: plays the key the MTS-ESP master tunes closest", 0), 0u) << f.status();
    ASSERT_GE(f.noten.size(), 3u);
    // Ticks stop at 10, so the note begun at tick 2 is still held when the table arrives. The last
    // two events are then its note-off and the new note-on, in that order.
    const MidiNote& aus = f.noten[f.noten.size() - 2];
    const MidiNote& neu = f.noten.back();
    EXPECT_EQ(aus.typ, 0);
    EXPECT_EQ(aus.taste, 40);
    EXPECT_EQ(neu.typ, 1);
    EXPECT_EQ(neu.taste, 39);
    EXPECT_EQ(neu.vel, 96);
    // In Bend tuning the table is not used.
    Figur b;
    b.rufe("mts", std::vector<JsWert>(128, JsWert(1.0)));
    b.spielen(0, 10);
    EXPECT_EQ(b.an().at(0).taste, 40);
}
