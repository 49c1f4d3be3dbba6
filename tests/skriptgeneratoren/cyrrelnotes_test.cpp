// Cyrrel Notes' device script headless on virtual time: hits of the drum circle become
// notes of the own or the leader's scale (angle, radius, zones, motif memory, mute, source),
// the leader announcement arriving and leaving as the kernel sends it, golden traces of
// seeded runs, the id per instance and the script time bound.
#include <gtest/gtest.h>

#include "GoldSpur.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cyrrelnotes/CyrrelNotes.h"
#include "gemeinsam/BusNachricht.h"
#include "gemeinsam/LeiterPost.h"
#include "modul/TextZahl.h"

using vyxquib::CyrrelNotes;
using vyxquib::CyrrelNotesNote;
using vyxvst::BusNachricht;
using vyxvst::JsWert;

namespace
{
using Werte = std::map<std::string, double>;

// The script host as the kernel drives it, on a clock the test advances; "frage" is
// answered from the stored announcement, as the kernel does.
struct Lauf
{
    // The callbacks capture this, so a Lauf has to stay where it was built. They are installed
    // before the first parameter is set, so that nothing sent from then on is lost.
    explicit Lauf(const Werte& w = {}, double id = 4242.0) : m(0, 48000.0, id)
    {
        m.notiz = [this](const CyrrelNotesNote& n) { noten.push_back(n); };
        // Runs while the script is still busy, so the answer to a question is only queued here;
        // bis delivers it once laufeBis has returned.
        m.worte = [this](const std::vector<JsWert>& w) {
            worte.push_back(w);
            if (!w.empty() && w[0].text == "frage")
                for (const auto& a : ansage.meldung())
                    warten.push_back(a);
        };
        m.anzeige = [this](const std::string& t) { anzeige += t; };
        for (const auto& [id, v] : w)
            setze(id, v);
        ms(800);   // ready after 300 ms, the first question at 700 ms
    }
    void setze(const std::string& id, double v) { m.setzeParam(t, id, v); }
    // Moves t first, so queued answers are stamped with the time reached. Each one is copied and
    // erased before delivery, because handling it may send words that append to warten again. An
    // answer to a question raised in setze or nachricht therefore waits for the next call of bis
    // or ms.
    void bis(int64_t z)
    {
        m.laufeBis(z);
        t = z;
        while (!warten.empty())
        {
            const auto w = warten.front();
            warten.erase(warten.begin());
            m.busWorte(t, vyxvst::worteAlsJsWerte(w));
        }
    }
    void ms(double d) { bis(t + std::llround(d * 48.0)); }
    void nachricht(const BusNachricht& w) { m.busWorte(t, vyxvst::worteAlsJsWerte(w)); }
    // Words after the kind: sender, 0, point, strength, angle, 0 and, unless radius is negative,
    // the radius from 0 to 1000. Sender 777 must differ from the instance's id, as a script
    // ignores its own hits.
    void hit(double winkel, int vel = 100, int punkt = 0, int radius = -1)
    {
        BusNachricht w = {"schlag", "777", "0", std::to_string(punkt), std::to_string(vel), vyxquib::zahlAlsText(winkel), "0"};
        if (radius >= 0)
            w.push_back(std::to_string(radius));
        nachricht(w);
    }
    // The leader's scale as the kernel announces it.
    void leiter(int grund, const std::vector<float>& cent)
    {
        post.skalaMelden(grund, cent.data(), static_cast<int>(cent.size()), 1200.0f);
        for (const auto& w : ansage.pruefen(post))
            nachricht(w);
    }
    // The withdrawal also empties the stored announcement, so a later question gets no answer.
    void folgeAus()
    {
        post.zurueckziehen();
        for (const auto& w : ansage.pruefen(post))
            nachricht(w);
    }
    // Keys of the note-ons in the order they came; the mask drops the channel. Note-offs stay in
    // noten for the tests that check lengths.
    std::vector<int> tasten() const
    {
        std::vector<int> v;
        for (const auto& n : noten)
            if ((n.status & 0xF0) == 0x90)
                v.push_back(n.daten1);
        return v;
    }
    int letzte() const { return tasten().empty() ? -1 : tasten().back(); }
    // Searches everything logged since worte was last cleared, so a test looking for a new
    // question must clear it first.
    bool gefragt() const
    {
        for (const auto& w : worte)
            if (!w.empty() && w[0].text == "frage")
                return true;
        return false;
    }

    CyrrelNotes m;
    // Current sample at 48 kHz, moved by bis alone; parameters and messages are stamped with it.
    int64_t t = 0;
    std::vector<CyrrelNotesNote> noten;
    std::vector<std::vector<JsWert>> worte;
    std::string anzeige;
    vyxvst::LeiterPost post;
    vyxvst::LeiterAnsage ansage;
    // Announcements owed to the script, filled by the worte callback and emptied by bis.
    std::vector<BusNachricht> warten;
};

// The own C major with the line free to jump: the angle alone picks the step.
Werte frei() { return {{"gravity", 0}, {"leap", 7}, {"g_folgen", 0}}; }

// Entries of dazu win over those of w, so a case can override what frei sets.
Werte mit(Werte w, const Werte& dazu)
{
    for (const auto& [k, v] : dazu)
        w[k] = v;
    return w;
}

TEST(CyrrelNotesSkala, TheHitsAngleRadiusAndStrengthChooseKeyAndVelocity)
{
    struct Fall
    {
        const char* was;
        Werte werte;
        std::vector<std::pair<double, int>> hits;   // angle, radius (-1 none)
        std::vector<int> tasten;
    };
    // The circle is cut into equal steps, rounded down: a seven-step scale over two periods has
    // 14, so 180 degrees is step 7 (72) and 359 is step 13 (60 + 12 + 11 = 83). With leap 2 the
    // jump from step 0 to 7 stops at step 2, which is 64.
    const Fall faelle[] = {
        {"angle steps over two periods", frei(), {{0, -1}, {180, -1}, {359, -1}}, {60, 72, 83}},
        {"leap 2 clamps the second hit", mit(frei(), {{"leap", 2}}), {{0, -1}, {180, -1}}, {60, 64}},
        {"major pentatonic, one period", mit(frei(), {{"skala", 9}, {"range", 1}}), {{180, -1}, {300, -1}}, {64, 69}},
        {"octave up", mit(frei(), {{"okt", 1}}), {{0, -1}}, {72}},
        {"radius at the edge lifts two periods", mit(frei(), {{"radius", 100}}), {{0, 1000}, {0, 0}, {0, 500}}, {84, 36, 60}},
        {"a hit without radius is not shifted", mit(frei(), {{"radius", 100}}), {{0, -1}}, {60}},
        {"root and minor", mit(frei(), {{"root", 57}, {"skala", 1}}), {{90, -1}}, {62}},
    };
    for (const auto& f : faelle)
    {
        Lauf l(f.werte);
        for (const auto& [w, r] : f.hits)
        {
            l.hit(w, 100, 0, r);
            // Longer than the default gate of 120 ms, so the next hit meets no sounding note.
            l.ms(300);
        }
        EXPECT_EQ(l.tasten(), f.tasten) << f.was;
    }

    Lauf tief(mit(frei(), {{"veltiefe", 50}}));
    tief.hit(0, 20);
    tief.ms(10);
    // 10 ms is well inside the gate, so the note-on is the only event so far.
    ASSERT_EQ(tief.noten.size(), 1u);
    EXPECT_EQ(tief.noten[0].daten2, 60);   // halfway between the hit's 20 and 100
    // At depth 0 the hit's strength no longer counts: even a 3 plays at 100.
    Lauf flach(mit(frei(), {{"veltiefe", 0}}));
    flach.hit(0, 3);
    flach.ms(10);
    ASSERT_EQ(flach.noten.size(), 1u);
    EXPECT_EQ(flach.noten[0].daten2, 100);
}

TEST(CyrrelNotesSkala, ZonesKickToTheRootAndSnareToTheChord)
{
    Lauf l(mit(frei(), {{"zone", 1}}));
    // These angles lie on both sides of 0, so the zone has to wrap around. By angle alone 350
    // would be step 13 (83) and 30 would be step 1 (62).
    for (double w : {350.0, 10.0, 5.0, 30.0})
    {
        l.hit(w);
        l.ms(200);
    }
    EXPECT_EQ(l.tasten(), (std::vector<int>{60, 60, 60, 60}));
    l.noten.clear();
    for (double w : {150.0, 170.0, 190.0, 210.0})
    {
        l.hit(w);
        l.ms(200);
    }
    ASSERT_EQ(l.tasten().size(), 4u);
    // The remainder by 12 names the chord tones C, E and G only because the root here is C.
    for (int k : l.tasten())
        EXPECT_TRUE(k % 12 == 0 || k % 12 == 4 || k % 12 == 7) << k;
}

TEST(CyrrelNotesSpiel, MuteSourceAndRetriggeredKeys)
{
    // With a gate of 2000 ms, a note-off after 5 ms can only come from the mute. It is expected
    // straight after setze, without running the clock.
    Lauf stumm(mit(frei(), {{"gate", 2000}}));
    stumm.hit(0);
    stumm.ms(5);
    stumm.setze("g_stumm", 1);
    ASSERT_EQ(stumm.noten.size(), 2u);
    EXPECT_EQ(stumm.noten[1].status, 0x80);   // silenced at once, not after the gate
    EXPECT_EQ(stumm.noten[1].zeit, stumm.noten[0].zeit + 5 * 48);
    EXPECT_NE(stumm.anzeige.find("C Major \\u00b7 muted"), std::string::npos) << stumm.anzeige;
    stumm.anzeige.clear();
    stumm.hit(90);
    stumm.ms(50);
    EXPECT_EQ(stumm.noten.size(), 2u);
    EXPECT_EQ(stumm.anzeige.find("\"hit\""), std::string::npos);

    Lauf quelle(mit(frei(), {{"quelle", 3}}));
    // Each point strikes at its own angle and so would give its own key; the key that sounds tells
    // which point got through.
    for (int punkt = 0; punkt < 5; ++punkt)
    {
        quelle.hit(punkt * 60.0, 100, punkt);
        quelle.ms(200);
    }
    EXPECT_EQ(quelle.tasten(), (std::vector<int>{67}));   // only point 2 (120 degrees: step 4)

    Lauf zweimal(frei());
    zweimal.hit(0);
    zweimal.ms(20);
    zweimal.hit(0);
    zweimal.ms(300);
    // The second hit falls 20 ms into a 120 ms gate. Exactly four events show that the first
    // note's planned end does not come as well and cut the second note short.
    ASSERT_EQ(zweimal.noten.size(), 4u);
    EXPECT_EQ(zweimal.noten[0].status, 0x90);
    EXPECT_EQ(zweimal.noten[1].status, 0x80);   // the first note ends before the second starts
    EXPECT_EQ(zweimal.noten[1].zeit, zweimal.noten[2].zeit);
    EXPECT_EQ(zweimal.noten[2].status, 0x90);
    EXPECT_EQ(zweimal.noten[3].zeit - zweimal.noten[2].zeit, 120 * 48);   // the default gate
}

TEST(CyrrelNotesSpiel, MotifRepeatsItsStepsWithoutVariation)
{
    // The walk and the changing angles would move the line at every hit, so with vary 0 a repeat
    // after four notes can only come from the motif memory.
    Lauf l({{"seed", 1}, {"motiv", 3}, {"vary", 0}, {"walk", 60}, {"g_folgen", 0}});
    for (int i = 0; i < 16; ++i)
    {
        l.hit((i * 77) % 360, 60 + i);
        l.ms(150);
    }
    const auto k = l.tasten();
    ASSERT_EQ(k.size(), 16u);
    for (size_t i = 4; i < k.size(); ++i)
        EXPECT_EQ(k[i], k[i - 4]) << i;
}

// Cents above the root, without the closing 1200, which skalaMelden takes as a separate argument.
std::vector<float> dur() { return {0, 200, 400, 500, 700, 900, 1100}; }

TEST(CyrrelNotesLeiter, FollowsTheAnnouncedScaleAndLetsGoOnlyWithFollow)
{
    // g_folgen is left at its default, which follows a leader.
    Lauf l({{"gravity", 0}, {"leap", 7}});
    l.leiter(61, dur());
    l.ms(10);
    l.hit(0);
    l.ms(200);
    l.hit(180);
    l.ms(200);
    EXPECT_EQ(l.tasten(), (std::vector<int>{61, 73}));
    EXPECT_NE(l.anzeige.find("Follows VYX Tessick \\u00b7 C# Tessick scale"), std::string::npos) << l.anzeige;

    l.setze("g_folgen", 0);   // the own scale, the announcement kept
    l.ms(50);
    l.hit(0);
    l.ms(200);
    EXPECT_EQ(l.letzte(), 60);
    // The script already asked while starting up; without clearing, gefragt would be true whatever
    // the next line does.
    l.worte.clear();
    l.setze("g_folgen", 1);   // asks again; the replayed announcement brings the scale back
    l.ms(50);
    EXPECT_TRUE(l.gefragt());
    l.hit(0);
    l.ms(200);
    EXPECT_EQ(l.letzte(), 61);

    l.anzeige.clear();
    l.folgeAus();
    l.ms(50);
    l.hit(0);
    l.ms(200);
    EXPECT_EQ(l.letzte(), 60);
    EXPECT_NE(l.anzeige.find("Waiting for a Tessick \\u00b7 own scale C Major"), std::string::npos) << l.anzeige;
}

TEST(CyrrelNotesLeiter, MalformedAnnouncementsAndForeignHitsAreIgnored)
{
    Lauf l(frei());
    // frei turns following off; it must be on here, or the bad announcements would be ignored for
    // that reason alone.
    l.setze("g_folgen", 1);
    l.ms(50);
    const BusNachricht boese[] = {
        {"leiter", "55", "0", "3", "1", "0", "62", "1200", "200", "100", "1200"},     // count far above the cents
        {"leiter", "55", "0", "3", "7", "0", "62", "1200", "2", "700", "1200"},       // kind 7
        {"leiter", "55", "x", "3", "1", "0", "62", "1200", "2", "700", "1200"},       // t0 not a number
        {"leiter", "4242", "0", "3", "1", "0", "62", "1200", "2", "700", "1200"},     // its own id
        {"schlag", "4242", "0", "0", "100", "0", "0"},                               // its own hit
        {"schlag", "777", "0", "16", "100", "0", "0"},                               // no such point
        {"schlag", "777", "0", "0", "0.5", "0", "0"},                                // too soft
        {"schlag", "777", "0", "0", "100", "x", "0"},                                // no angle
        {"schlag"},
    };
    for (const auto& w : boese)
        l.nachricht(w);
    l.ms(50);
    EXPECT_TRUE(l.noten.empty());
    // The bad announcements all carry root 62, so a 60 shows that none was taken and that the
    // script still plays.
    l.hit(0);
    l.ms(50);
    EXPECT_EQ(l.tasten(), std::vector<int>{60});
}

// ---- golden traces ------------------------------------------------------------------------

std::string spur(const Werte& w)
{
    Lauf l(w);
    // Strengths run from 30 to 126 and radii from 0 to 1000. Every third gap is 60 ms, shorter
    // than the default gate, so notes overlap too. Changing any number here changes every trace
    // and so breaks the comparison with the stored ones.
    for (int i = 0; i < 40; ++i)
    {
        l.hit((i * 47) % 360 + 0.5, 30 + (i * 13) % 97, i % 4, (i * 97) % 1001);
        l.ms(i % 3 == 0 ? 60 : 125);
    }
    // Lets the last notes end; the longest gate set in the cases is 300 ms.
    l.ms(2500);
    std::ostringstream o;
    for (const auto& n : l.noten)
        o << n.zeit << ' ' << std::hex << n.status << std::dec << ' ' << n.daten1 << ' ' << n.daten2 << '\n';
    return o.str();
}

TEST(CyrrelNotesGold, SeededRunsRepeatTheirTraces)
{
    struct Fall
    {
        const char* datei;
        Werte werte;
    };
    const Fall faelle[] = {
        {"standard", {{"g_folgen", 0}}},
        {"walk_gravity", {{"g_folgen", 0}, {"walk", 60}, {"richtung", 20}, {"gravity", 50}, {"leap", 3}, {"pause", 20}, {"seed", 7}}},
        {"motif_vary", {{"g_folgen", 0}, {"motiv", 5}, {"vary", 40}, {"walk", 30}, {"seed", 42}, {"range", 3}}},
        {"zone_radius", {{"g_folgen", 0}, {"zone", 1}, {"radius", 60}, {"skala", 11}, {"root", 55}, {"gate", 300}}},
    };
    for (const auto& f : faelle)
    {
        const std::string jetzt = spur(f.werte);
        // A second run in a fresh Lauf must match before the stored trace is consulted, which
        // tells a run that does not repeat from a changed result. The check for emptiness keeps
        // two silent runs from passing as equal.
        EXPECT_EQ(jetzt, spur(f.werte)) << f.datei;
        EXPECT_FALSE(jetzt.empty()) << f.datei;
        goldVergleichen("cyrrelnotes_gold", f.datei, jetzt);
    }
}

// ---- host -------------------------------------------------------------------------------

TEST(CyrrelNotesHost, EachInstanceAsksUnderItsOwnId)
{
    // Two different ids, so a fixed number in the script could not pass.
    for (double id : {1234.0, 98765.0})
    {
        Lauf l({}, id);
        ASSERT_TRUE(l.gefragt());
        for (const auto& w : l.worte)
            if (w[0].text == "frage")
                EXPECT_EQ(w.at(1).zahl, id);
    }
}

TEST(CyrrelNotesHost, RunawayCallIsStoppedAndLoggedAndHitsGoOn)
{
    Lauf l(frei());
    // Wraps the script's own p: the id endlos loops forever, and every other id still reaches the
    // former function.
    l.m.auswerten("var __altP = p; p = function (id, v) { if (id === 'endlos') for (;;) {} return __altP(id, v); };");
    // Returns only because the time bound ends the call; the hit afterwards shows that the script
    // goes on working.
    l.setze("endlos", 1);
    EXPECT_NE(l.m.meldungen().find("p"), std::string::npos) << l.m.meldungen();
    l.hit(0);
    l.ms(50);
    EXPECT_EQ(l.tasten(), std::vector<int>{60});
}
} // namespace
