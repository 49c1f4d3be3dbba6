// copelle: the factor oracle, the phrase notation, learning and trimming, the hash, the
// walk with its jumps at exact samples, voices, loops and relocations, thru notes, the
// scale mapping, presets with Freeze, status and state texts, driven as the host does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include "MusterHilfe.h"
#include "copelle/CopelleMotor.h"
#include "copelle/K_copelle.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = CopelleMotor;

// "copelle1;" with the notes as the state text writes them.
std::string zustand(const std::vector<GedaechtnisNote>& n)
{
    // Twelve hex digits and the closing zero take 13 of the 16 bytes, as long as stufe stays
    // within -128..127; a step outside that range would widen its field and shift the digits after
    // it.
    char b[16];
    // The count is hexadecimal with three digits, so sixteen notes are written "010;".
    std::snprintf(b, sizeof b, "%03x;", (unsigned) n.size());
    std::string s = std::string("copelle1;") + b;
    for (const auto& x : n)
    {
        // The step is stored with 128 added, which keeps it unsigned: step 0 becomes 80. A note
        // {0, 24, 20, 96} gives 80 0018 0014 60, the text the state test loads.
        std::snprintf(b, sizeof b, "%02x%04x%04x%02x", x.stufe + 128, x.abstand, x.dauer, x.velocity);
        s += b;
    }
    return s;
}

// A memory of count notes stufe 0, 1, 2, ... each an eighth apart.
std::vector<GedaechtnisNote> leiter(int zahl, uint16_t abstand = 48, uint16_t dauer = 40)
{
    // The rising steps are all different, so a test can tell from the pitch of a note which memory
    // position the walk stands on.
    std::vector<GedaechtnisNote> n;
    for (int i = 0; i < zahl; ++i)
        n.push_back({(int16_t) i, abstand, dauer, 100});
    return n;
}

// Takes a restored memory in with one stopped block.
void einspielen(M& m, const std::vector<GedaechtnisNote>& n)
{
    // zustandLaden only lays the memory ready; the render below takes it over. A failed ASSERT
    // here leaves this helper and not the calling test.
    ASSERT_TRUE(m.zustandLaden(zustand(n)));
    vyxvst::KernEreignis aus[256];
    // The block covers samples 0 to 63, which is why the tests go on rendering from sample 64. It
    // also carries off the MPE set-up messages, so they don't appear among the events a test
    // collects later.
    m.transport(false, 120, 0, 4);
    m.renderEreignisse(aus, 256, 0, 64);
    ASSERT_EQ(m.laenge(), (int) n.size());
}

// Reads a number by text search instead of parsing. The quotes and the colon belong to the search
// text, so "n" doesn't match "nj". A missing field gives -99999, a value none of the expectations
// here accept.
long long jsonZahl(const std::string& s, const char* name)
{
    const auto i = s.find(std::string("\"") + name + "\":");
    if (i == std::string::npos) return -99999;
    // The skipped length is the name plus two quotes and a colon; atoll then stops by itself at
    // the comma or bracket after the number.
    return std::atoll(s.c_str() + i + std::string(name).size() + 3);
}

// For 0x90 it leaves out velocity 0, which means a note-off in MIDI, so the result can be counted
// as sounding onsets.
std::vector<Ereignis> nurTyp(const std::vector<Ereignis>& e, int typ)
{
    std::vector<Ereignis> a;
    for (const auto& x : e)
        if (x.typ() == typ && !(typ == 0x90 && x.daten2 == 0)) a.push_back(x);
    return a;
}
} // namespace

TEST(CopelleParam, ClampsIgnoresNonFiniteAndFlagsTheWholeOnes)
{
    struct Fall { int index; float wert, erwartet; };
    // Values past an end are held to it, and whole parameters are rounded (root 12.4 to 12) while
    // jump keeps 33.3. NaN and infinity leave the old value: gate stays at 100 and isn't raised to
    // its upper end, which lies at 160 or more since a preset row uses that.
    const Fall faelle[] = {
        {M::pPhrase, 40, 31}, {M::pMemory, -1, 0}, {M::pJump, 33.3f, 33.3f}, {M::pBias, -250, -100},
        {M::pRange, 1, 3}, {M::pSeed, NAN, 1}, {M::pGate, INFINITY, 100}, {M::pRoot, 12.4f, 12}, {M::pOut, 0.6f, 0.6f},
    };
    for (const auto& f : faelle)
    {
        // A new engine for each case, so that a refused value is compared with the default and not
        // with what the case before it wrote.
        M m;
        m.setzeParam(f.index, f.wert);
        EXPECT_FLOAT_EQ(m.param(f.index), f.erwartet) << M::zeilen()[f.index].id << " " << f.wert;
    }
    M m;
    // The indices run from 0 to 21. Reading parameter 0 afterwards shows that index -1 was dropped
    // and not held to the first parameter.
    m.setzeParam(22, 5);
    m.setzeParam(-1, 5);
    EXPECT_FLOAT_EQ(m.param(0), 0);
    // The 0.6 stays stored as a fraction, as the table above expects, yet the output already
    // counts as single and MPE is off.
    m.setzeParam(M::pOut, 0.6f);
    EXPECT_FALSE(m.sendetMpe());
    // Indices of the parameters that take fractions. The loop also runs two past either end of the
    // table, where the answer must be false.
    const std::set<int> gebrochen = {3, 6, 9, 11, 16, 18};
    for (int i = -2; i < 24; ++i)
        EXPECT_EQ(M::istGanzzahlig(i), i >= 0 && i < 22 && gebrochen.count(i) == 0) << i;
}

// Fixed numbers pin the function itself; comparing two runs with each other would pass under any
// repeatable hash, even one that gives a seed a different walk than before.
TEST(CopelleHash, WorkedValuesAndPercentDraw)
{
    EXPECT_EQ(M::zufallsHash(1, 0, 0, 1), 1038126319u);
    // The draw drops the low eight bits and takes the rest modulo 1000: 1038126319 >> 8 is
    // 4055180, which leaves 180.
    EXPECT_EQ((M::zufallsHash(1, 0, 0, 1) >> 8) % 1000, 180u);
    EXPECT_EQ(M::zufallsHash(1, 0, 0, 2), 1853381241u);
    // Changing the second argument or the first alone must change the result, so neither drops out
    // of the mix.
    EXPECT_NE(M::zufallsHash(1, 1, 0, 2), M::zufallsHash(1, 0, 0, 2));
    EXPECT_NE(M::zufallsHash(2, 0, 0, 2), M::zufallsHash(1, 0, 0, 2));
}

// States are numbered from 1 in the order the steps were added, and state 0 is the empty start. A
// suffix link names the earlier state where the longest repeated ending was seen before, and the
// repeat length says how many steps that ending has.
TEST(CopelleOrakel, SuffixLinksRepeatedSuffixesAndTransitions)
{
    struct Fall
    {
        std::vector<int> stufen, links, laengen;
        // Counts the forward transitions from one state to the next as well as the added ones. For
        // 0, 1, 2 that is three forward and two from state 0, to states 2 and 3: five.
        int uebergaenge;
    };
    // In the last row the 3 at state 4 is new, so transitions are added from state 1 and from
    // state 0, and its link falls to 0. With six forward ones and the one from state 0 to state 2
    // that makes nine. The closing 1, 2 repeats the opening, so state 6 links to state 2 with
    // length 2.
    const Fall faelle[] = {
        {{0, 1, 0, 1}, {0, 0, 1, 2}, {0, 0, 1, 2}, 5},
        {{0, 0, 0}, {0, 1, 2}, {0, 1, 2}, 3},
        {{0, 1, 2}, {0, 0, 0}, {0, 0, 0}, 5},
        {{3, 5, 3, 5, 3}, {0, 0, 1, 2, 3}, {0, 0, 1, 2, 3}, 6},
        {{1, 2, 1, 3, 1, 2}, {0, 0, 1, 0, 1, 2}, {0, 0, 1, 0, 1, 2}, 9},
    };
    for (const auto& f : faelle)
    {
        M m;
        for (int s : f.stufen)
            ASSERT_TRUE(m.orakelAnfuegen((int16_t) s));
        for (size_t i = 0; i < f.stufen.size(); ++i)
        {
            EXPECT_EQ(m.suffixLink((int) i + 1), f.links[i]) << "state " << i + 1;
            EXPECT_EQ(m.wiederholung((int) i + 1), f.laengen[i]) << "state " << i + 1;
        }
        EXPECT_EQ(m.uebergangZahl(), f.uebergaenge);
    }
    // 512 states at most; the common suffix stops at 32.
    M m;
    // One repeated step is the longest possible repetition: without the cap, state 100 would share
    // 99 steps with state 99, and states 512 and 511 would share 511.
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(m.orakelAnfuegen(0));
    EXPECT_FALSE(m.orakelAnfuegen(0));
    EXPECT_EQ(m.wiederholung(100), 32);
    EXPECT_EQ(m.gemeinsamesEnde(512, 511), 32);
}

// Times are in ticks of 96 to the quarter. The number after the colon counts units of 12 ticks, so
// 4 is an eighth, which is also the length when none is given.
TEST(CopellePhrase, NotationTokensLengthsModifiersAndTheLoop)
{
    struct N { int stufe, abstand, dauer, velocity; };
    // The abstand of a note is the time since the note before it. In the long first text the first
    // note takes 48, the length of the last one, so the phrase closes into a loop.
    struct Fall
    {
        const char* text;
        std::vector<N> noten;
    };
    // A plain note sounds for 85 percent of its length, cut to whole ticks: 48 gives 40, 96 gives
    // 81. A t takes two thirds (24 to 16, sounding 13), a dot sounds half and an underscore the
    // full length. A rest adds to the next gap: 36 + 24 = 60. Unknown tokens take no time, step
    // 200 is held to 127, and a length of 0 or none after the colon counts as 1.
    const Fall faelle[] = {
        {"0:4! 1:2t, 2:8. 3:3_ r:2 4",
         {{0, 48, 40, 118}, {1, 48, 13, 66}, {2, 16, 48, 92}, {3, 96, 36, 92}, {4, 60, 40, 92}}},
        {"x:8 0:4", {{0, 48, 40, 92}}},
        {"r:8 2:8", {{2, 96, 81, 92}}},
        {"-3+200+1:2|5", {{-3, 48, 20, 92}, {127, 0, 20, 92}, {1, 0, 20, 92}, {5, 24, 40, 92}}},
        {"0:0 1:", {{0, 12, 10, 92}, {1, 12, 10, 92}}},
        {"r:4 r", {}},
        {"", {}},
    };
    // The sizes are compared with ASSERT before the notes, since the inner loop indexes both lists
    // by the size of the parsed one.
    for (const auto& f : faelle)
    {
        const auto ist = M::phraseLesen(f.text);
        ASSERT_EQ(ist.size(), f.noten.size()) << f.text;
        for (size_t i = 0; i < ist.size(); ++i)
        {
            EXPECT_EQ(ist[i].stufe, f.noten[i].stufe) << f.text << " #" << i;
            EXPECT_EQ(ist[i].abstand, f.noten[i].abstand) << f.text << " #" << i;
            EXPECT_EQ(ist[i].dauer, f.noten[i].dauer) << f.text << " #" << i;
            EXPECT_EQ(ist[i].velocity, f.noten[i].velocity) << f.text << " #" << i;
        }
    }
    // "Pairs": 24 notes over 768 ticks, chords' second notes together with their first.
    const auto& paare = M::phraseNoten(30);
    ASSERT_EQ(paare.size(), 24u);
    EXPECT_EQ(paare[0].abstand, 24);
    EXPECT_EQ(paare[1].abstand, 0);
    // A gap of 0 marks a chord note, so the sum counts a chord once. 768 ticks are eight quarters,
    // two bars of 4/4.
    int summe = 0;
    for (const auto& n : paare) summe += n.abstand;
    EXPECT_EQ(summe, 768);
    const auto& stufen = M::phraseNoten(31);
    ASSERT_EQ(stufen.size(), 18u);
    for (const auto& n : stufen)
    {
        EXPECT_EQ(n.abstand, 48);
        EXPECT_EQ(n.dauer, 40);
        EXPECT_EQ(n.velocity, 92);
    }
    // Later tests rely on this count: a new engine loads phrase 0, so a memory of 26 notes there
    // means that the phrase was loaded or kept.
    EXPECT_EQ(M::phraseNoten(0).size(), 26u);
    EXPECT_STREQ(M::phraseName(0), "Ladder");
    // An index past the end is held to the last phrase, 31.
    EXPECT_STREQ(M::phraseName(99), "Steps");
    for (int i = 0; i < 32; ++i)
        EXPECT_FALSE(M::phraseNoten(i).empty()) << i;
}

// At 48000 Hz and 120 bpm a quarter has 24000 samples and a tick 250, so every gap in the table
// divided by 250 gives its ticks before rounding.
TEST(CopelleLernen, GapsBecomeQuantisedTicksAndChords)
{
    struct Fall { int grid; int64_t luecke; int abstand; };
    // The gap is rounded to a multiple of the grid's quantum. 12480 samples are 49.92 ticks: on
    // 1/8T with 32 ticks that is 1.56 steps, rounded to 2, so 64; on 1/32 with 12 ticks it is
    // 4.16, so 48. The chord test works on the raw time, which is why 1500 samples become a full
    // step of 24 and not 0.
    const Fall faelle[] = {
        {2, 960, 0},        // 20 ms: a chord
        {2, 12480, 48},     // 0.26 s = 49.92 ticks to the nearest sixteenth
        {2, 144000, 384},   // 3 s, held to 384
        {2, 1500, 24},      // 6 ticks, raised to the quantum
        {0, 12480, 50},     // free
        {0, 1500, 6},
        {3, 12480, 64},     // 1/8T
        {4, 12480, 48},     // 1/8
        {1, 12480, 48},     // 1/32
    };
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(M::pGrid, (float) f.grid);
        m.setzeRate(48000);
        m.transport(false, 120, 0, 4);
        m.vorbereitenFuerLernen();
        // The third argument is the onset as an absolute sample; the engine gets the gap from the
        // difference between two onsets.
        m.lerneNote(0, 100, 1000);
        m.lerneNote(2, 200, 1000 + f.luecke);
        ASSERT_EQ(m.laenge(), 2);
        // A gap of 0 isn't passed back to the first note: when the second one joins it as a chord,
        // the first keeps 24.
        EXPECT_EQ(m.note(2).abstand, f.abstand) << "grid " << f.grid << " gap " << f.luecke;
        // The first note of a run takes the gap of the second.
        EXPECT_EQ(m.note(1).abstand, f.abstand == 0 ? 24 : f.abstand);
        // The learned velocity of 200 is held to the MIDI limit.
        EXPECT_EQ(m.note(2).velocity, 127);
        // No release was reported for this note, so it still carries the 12 ticks it was entered
        // with. dauerSetzen replaces them once the key goes up.
        EXPECT_EQ(m.note(2).dauer, 12);
    }
}

TEST(CopelleLernen, FullMemoryDropsTheOldestQuarterAndLengthsAreHeld)
{
    M m;
    // Setting 0 gives a memory of 16 notes.
    m.setzeParam(M::pMemory, 0);
    m.vorbereitenFuerLernen();
    for (int i = 0; i < 16; ++i)
        m.lerneNote(i, 90, 10000 * (int64_t) i);
    ASSERT_EQ(m.laenge(), 16);
    // The seventeenth note leaves twelve, three quarters of 16, with the new one among them: steps
    // 0 to 4 go and 5 to 16 stay. Positions are counted anew from 1, so a position noted before
    // the trim means another note after it.
    m.lerneNote(16, 90, 160000);
    EXPECT_EQ(m.laenge(), 12);
    EXPECT_EQ(m.note(1).stufe, 5);
    EXPECT_EQ(m.note(12).stufe, 16);
    // The oracle is rebuilt over the kept steps.
    EXPECT_EQ(m.suffixLink(12), 0);

    M d;
    d.vorbereitenFuerLernen();
    d.lerneNote(0, 90, 5000);
    d.lerneNote(1, 90, 50000);
    // The arguments are the note's number, counted from 1, and the sample of its release. Held for
    // no time at all, the note is raised to one tick.
    d.dauerSetzen(1000 * 0 + 1, 5000);       // held 0 samples
    // 100 quarters would be 9600 ticks; the length is held to 4000.
    d.dauerSetzen(2, 50000 + 24000 * 100);   // 100 quarters
    EXPECT_EQ(d.note(1).dauer, 1);
    EXPECT_EQ(d.note(2).dauer, 4000);
    d.dauerSetzen(3, 60000);                 // no such note
    d.dauerSetzen(0, 60000);
    EXPECT_EQ(d.note(2).dauer, 4000);

    M g;
    std::vector<GedaechtnisNote> viele(600);
    // A direct load is cut to 512 notes, as many as the oracle takes states.
    g.ladeGedaechtnis(viele.data(), 600);
    EXPECT_EQ(g.laenge(), 512);
}

// A step runs through the scale and carries into the period: with seven steps in major, step 9 is
// step 2 one octave up, 1200 + 400 cents, so 76 over 60. Step -1 is the seventh of the octave
// below.
TEST(CopelleSkala, StepsToNotesAndBends)
{
    struct Fall
    {
        const char* was;
        std::vector<float> cent;
        int grundton, stufe, oktave;
        bool single;
        int note, bend;
        double a4 = 440.0;
    };
    // The lists hold the steps after the root without the root itself, so 23 quarter tones make a
    // scale of 24 steps.
    std::vector<float> viertel, halb, dur = {200, 400, 500, 700, 900, 1100};
    for (int i = 1; i < 24; ++i) viertel.push_back(50.0f * i);
    for (int i = 1; i < 12; ++i) halb.push_back(100.0f * i);
    // The bend spans 48 semitones over 8192 values. A quarter tone over 60 rounds up to 61 and is
    // bent down by 50 cents: 8192 * 0.5 / 48 is 85, giving 8107. An A4 of 442 lies 7.85 cents
    // above 440, which gives 13. A note outside 0..127 moves by whole octaves: 128 becomes 116 and
    // -1 becomes 11.
    const Fall faelle[] = {
        {"quarter tones MPE", viertel, 60, 1, 0, false, 61, 8107},
        {"quarter tones single", viertel, 60, 1, 0, true, 61, -1},
        {"major ninth step", dur, 60, 9, 0, false, 76, 8192},
        {"major octave down", dur, 60, 0, -1, false, 48, 8192},
        {"major below root", dur, 60, -1, 0, false, 59, 8192},
        {"above 127 folds", halb, 127, 1, 0, false, 116, 8192},
        {"below 0 folds", halb, 0, -1, 0, false, 11, 8192},
        {"A4 442 bends up", halb, 60, 0, 0, false, 60, 8192 + 13},
        {"A4 442 single rounds", halb, 60, 0, 0, true, 60, -1},
    };
    // Taken by value, because the reference pitch is changed below for the rows that name 442.
    for (auto f : faelle)
    {
        if (std::string(f.was).find("442") != std::string::npos) f.a4 = 442.0;
        M m;
        m.setzeSkala(f.grundton, f.cent.data(), (int) f.cent.size(), 1200.0f, f.a4);
        int note = 0, bend = 0;
        m.stufeZuNote(f.stufe, f.oktave, f.single, note, bend);
        EXPECT_EQ(note, f.note) << f.was;
        // Single mode sends no bends: only the note counts there.
        if (f.bend >= 0)
        {
            EXPECT_EQ(bend, f.bend) << f.was;
        }
    }
    // Steps out of order, non-finite or past the period are skipped (0, 700, 950 remain);
    // no steps: major.
    M m;
    // 300 falls because it lies below the 700 before it, and 1199.8 because it is too near the
    // period; had that one been kept, 950 would be out of order as well. Step 2 is then 950 cents
    // over 62, which is 71.5, rounded to 72 and bent down.
    const float schlecht[] = {NAN, 700, 300, 1199.8f, 950};
    m.setzeSkala(62, schlecht, 5, 1200.0f, 440.0);
    int note = 0, bend = 0;
    m.stufeZuNote(2, 0, false, note, bend);
    EXPECT_EQ(note, 72);
    EXPECT_EQ(bend, 8107);
    // A null pointer is allowed with a count of 0. Step 2 of major is 400 cents, so 69 over 65.
    m.setzeSkala(65, nullptr, 0, 1200.0f, 440.0);
    m.stufeZuNote(2, 0, false, note, bend);
    EXPECT_EQ(note, 69);
}

// The expected onsets are computed from the rate alone, and the event lists of the four block
// sizes are then compared with one another. Together this catches both a wrong clock and an onset
// that depends on where a block ends.
TEST(CopelleRender, WalksTheMemoryAtExactSamplesAtEveryRateAndBlockSize)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        std::vector<Ereignis> bezug;
        for (int block : {32, 100, 512, 2048})
        {
            SCOPED_TRACE("rate " + std::to_string(rate) + " block " + std::to_string(block));
            M m;
            m.setzeParam(M::pJump, 0);
            einspielen(m, leiter(5));
            Lauf l;
            l.rate = rate;
            l.block = block;
            const auto e = spielen(m, (int64_t) (rate * 4), l, 64);
            const auto an = noteAn(e);
            // 11025, 12000 or 24000 samples, so four seconds hold sixteen eighths and the fifteen
            // checked below are sure to fit.
            const int64_t achtel = std::llround(rate * 60 / 120 / 2);
            ASSERT_GE(an.size(), 15u);
            for (size_t i = 0; i < 15; ++i)
            {
                // The generator waits for the next sixteenth after its start position.
                EXPECT_EQ(an[i].zeit, 64 + (int64_t) i * achtel) << i;
                // Steps 0 to 4 of major on 60. After the fifth note the walk returns to the first,
                // since without jumps it goes round the memory.
                const int dur[5] = {60, 62, 64, 65, 67};
                EXPECT_EQ(an[i].daten1, dur[i % 5]) << i;
            }
            // 32 is the first size in the list and supplies the reference for the others; if the
            // list is reordered, this number has to follow.
            if (block == 32)
                bezug = e;
            else
                mustertest::gleicheEreignisse(e, bezug);
        }
    }
}

TEST(CopelleRender, NoteLengthsBendsBeforeNotesAndTheBendRangeSetUp)
{
    M m;
    m.setzeParam(M::pJump, 0);
    m.setzeParam(M::pGate, 50);
    einspielen(m, leiter(4, 96, 96));
    const auto e = spielen(m, 96000, {}, 64);
    // The set-up went out with the first block; here the first notes.
    const auto an = noteAn(e);
    ASSERT_GE(an.size(), 3u);
    // The bend must stand directly before its note on the same channel, otherwise the receiver
    // would start the note with the bend of the one before. Channel 0 is the MPE master channel
    // and carries no notes.
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].typ() == 0x90)
        {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(e[i - 1].typ(), 0xE0);
            EXPECT_EQ(e[i - 1].kanal(), e[i].kanal());
            EXPECT_NE(e[i].kanal(), 0);
        }
    const auto aus = nurTyp(e, 0x80);
    ASSERT_FALSE(aus.empty());
    // The note lasts 96 ticks; half of that is 48 ticks of 250 samples.
    EXPECT_EQ(aus[0].zeit - an[0].zeit, 12000);   // a quarter at half gate

    M frisch;
    vyxvst::KernEreignis puffer[256];
    frisch.transport(false, 120, 0, 4);
    // The set-up goes out whole or not at all. With room for 63 events nothing is sent and nothing
    // is lost: the next call, with room for 64, delivers it.
    EXPECT_EQ(frisch.renderEreignisse(puffer, 63, 0, 256), 0);
    const int k = frisch.renderEreignisse(puffer, 64, 256, 256);
    // Three controllers for each of the 15 member channels.
    ASSERT_EQ(k, 45);
    for (int i = 0; i < 45; ++i)
    {
        EXPECT_EQ(puffer[i].status, 0xB0 | (1 + i / 3));
        // 101 and 100 select registered parameter 0, the bend range, and 6 then sets it to 48
        // semitones. The order counts, because data entry acts on the parameter selected last.
        const int regler[3] = {101, 100, 6};
        EXPECT_EQ(puffer[i].daten1, regler[i % 3]);
        EXPECT_EQ(puffer[i].daten2, i % 3 == 2 ? 48 : 0);
        EXPECT_EQ(puffer[i].versatz, 0);
    }
    // The set-up is sent once and not per block. Switching to single and back makes it due again,
    // as the receiver may have been set differently in between.
    EXPECT_EQ(frisch.renderEreignisse(puffer, 64, 512, 256), 0);
    frisch.setzeParam(M::pOut, 1);
    EXPECT_EQ(frisch.renderEreignisse(puffer, 64, 768, 256), 0);
    frisch.setzeParam(M::pOut, 0);
    EXPECT_EQ(frisch.renderEreignisse(puffer, 64, 1024, 256), 45);
}

// Two runs with seed 7 must agree event for event, while seed 8 has to differ in the status. Each
// run uses a new engine, so nothing but the parameters and the transport can carry the walk.
TEST(CopelleRender, JumpsFollowTheOracleAndReplayTheSame)
{
    auto lauf = [](int seed)
    {
        M m;
        m.setzeParam(M::pPhrase, 0);
        // Jump at 100 with run and context at 1 gives the walk as many chances to jump as
        // possible, so that eight seconds hold more than ten jumps.
        m.setzeParam(M::pJump, 100);
        m.setzeParam(M::pRun, 1);
        m.setzeParam(M::pCtx, 1);
        m.setzeParam(M::pSeed, (float) seed);
        auto e = spielen(m, 48000 * 8);
        return std::make_pair(e, m.anzeigeJson());
    };
    const auto [e1, s1] = lauf(7);
    const auto [e2, s2] = lauf(7);
    const auto [e3, s3] = lauf(8);
    mustertest::gleicheEreignisse(e1, e2);
    EXPECT_GT(jsonZahl(s1, "nj"), 10);
    EXPECT_NE(s1.find("\"j\":[["), std::string::npos) << s1;
    EXPECT_NE(s1, s3);
    EXPECT_FALSE(noteAn(e3).empty());

    // With jump 0 the memory repeats from its start: every step the next position.
    M m;
    m.setzeParam(M::pJump, 0);
    einspielen(m, leiter(3));
    std::vector<int> positionen;
    vyxvst::KernEreignis puffer[256];
    // 70 blocks of 1000 samples end just before the seventh eighth at 72000, so six positions are
    // expected.
    for (int b = 0; b < 70; ++b)
    {
        m.transport(true, 120, b * 1000 / 24000.0, 4);
        m.renderEreignisse(puffer, 256, 1000 + (int64_t) b * 1000, 1000);
        // A position is noted only when it changes; this works because two neighbouring steps of
        // the walk differ here.
        if (positionen.empty() || positionen.back() != m.position())
            positionen.push_back(m.position());
    }
    EXPECT_EQ(positionen, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(m.sprungZahl(), 0);
}

TEST(CopelleRender, StartRestsSingleModeAndVoiceStealing)
{
    {
        M m;
        m.setzeParam(M::pJump, 0);
        // The start counts from 0 and positions from 1, so 5 begins at position 6. The 6000
        // samples rendered are shorter than an eighth, which leaves a single onset.
        m.setzeParam(M::pStart, 5);
        einspielen(m, leiter(12));
        const auto an = noteAn(spielen(m, 6000, {}, 64));
        ASSERT_FALSE(an.empty());
        EXPECT_EQ(an[0].daten1, 69);   // position 6: step 5 of the major scale
        EXPECT_EQ(m.position(), 6);
    }
    {
        M m;
        m.setzeParam(M::pRests, 90);
        m.setzeParam(M::pJump, 0);
        // A gap of 12 ticks is 3000 samples, so ten seconds hold about 160 steps. The counter goes
        // on through rests, and that makes the share of sounding notes measurable.
        einspielen(m, leiter(8, 12, 10));
        const auto an = noteAn(spielen(m, 48000 * 10, {}, 64));
        const uint32_t schritte = m.notenZaehler();
        EXPECT_GT(schritte, 150u);
        EXPECT_LT(an.size(), schritte / 5);
        EXPECT_GT(an.size(), 0u);
    }
    {
        // Single: one pitch never overlaps itself; the older note ends at the new onset.
        M m;
        m.setzeParam(M::pOut, 1);
        m.setzeParam(M::pJump, 0);
        // Both notes have the same pitch and last 200 ticks at a gap of 48, so without the early
        // end they would overlap.
        einspielen(m, {{0, 48, 200, 100}, {0, 48, 200, 100}});
        const auto e = spielen(m, 48000, {}, 64);
        int klingt = 0;
        for (const auto& x : e)
        {
            EXPECT_NE(x.typ(), 0xE0);
            EXPECT_EQ(x.kanal(), 0);
            // The count depends on the order of events: at a shared sample the note-off has to
            // come before the new note-on, or the count would reach 2.
            if (x.typ() == 0x90) ++klingt;
            if (x.typ() == 0x80) --klingt;
            EXPECT_LE(klingt, 1);
            EXPECT_GE(klingt, 0);
        }
    }
    {
        // Sixteen notes together in MPE: the sixteenth ends the oldest voice.
        M m;
        m.setzeParam(M::pJump, 0);
        auto n = leiter(16, 0, 90);
        // One gap has to be above 0 so that time passes between two rounds of the memory. The next
        // round is 24000 samples away, well beyond the 2000 rendered.
        n[0].abstand = 96;
        einspielen(m, n);
        const auto e = spielen(m, 2000, {}, 64);
        EXPECT_EQ(nurTyp(e, 0x90).size(), 16u);
        const auto aus = nurTyp(e, 0x80);
        // There are 15 member channels, so the sixteenth note needs one that is taken. The notes
        // would last 22500 samples, so this note-off can only come from the taken voice, and the
        // new note gets that voice's channel.
        ASSERT_EQ(aus.size(), 1u);
        EXPECT_EQ(aus[0].zeit, nurTyp(e, 0x90)[0].zeit);
        EXPECT_EQ(aus[0].kanal(), nurTyp(e, 0x90)[0].kanal());
    }
}

TEST(CopelleRender, RelocationsLoopsAndStops)
{
    // After a move of the host position the walk starts afresh from step 0 at the next
    // sixteenth; a drift within the tolerance goes on with step 2.
    struct Fall { const char* was; int64_t sprung; int naechste; };
    // After 20 blocks the walk has played at samples 0 and 7500 and is due next at 15000 with step
    // 2, note 64. The jump lands at 10340 instead, and the fresh walk begins with note 60 at the
    // sixteenth on 12000. Both fall within the 8192 samples rendered afterwards.
    const Fall faelle[] = {{"jump of 100 samples", 100, 60}, {"drift of 10 samples", 10, 64}};
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(M::pJump, 0);
        einspielen(m, leiter(8, 30, 20));
        vyxvst::KernEreignis puffer[256];
        int64_t s = 64;
        for (int b = 0; b < 20; ++b, s += 512)
        {
            m.transport(true, 120, (s - 64) / 24000.0, 4);
            m.renderEreignisse(puffer, 256, s, 512);
        }
        ASSERT_EQ(m.position(), 2) << f.was;
        const auto an = noteAn(spielen(m, 8192, {.startBeat = (s - 64 + f.sprung) / 24000.0}, s));
        ASSERT_FALSE(an.empty()) << f.was;
        EXPECT_EQ(an[0].daten1, f.naechste) << f.was;
    }

    // A loop end inside a block: held notes end at the wrap sample and the first
    // position sounds exactly there, the loop start lying on a sixteenth.
    M m;
    m.setzeParam(M::pJump, 0);
    einspielen(m, leiter(8, 48, 200));
    // The loop from beat 1 to 2 is 24000 samples long. With blocks of 700 the first wrap lies 200
    // samples into the block that starts at 23800, so the engine has to split that block by the
    // loop bounds it was given here.
    m.setzeSchleife(true, 1.0, 2.0);
    vyxvst::KernEreignis puffer[256];
    std::vector<Ereignis> e;
    for (int64_t s = 0; s < 48000 * 2; s += 700)
    {
        m.transport(true, 120, 1.0 + std::fmod(s / 24000.0, 1.0), 4);
        const int k = m.renderEreignisse(puffer, 256, s, 700);
        for (int i = 0; i < k; ++i)
            e.push_back({s + puffer[i].versatz, puffer[i].status, puffer[i].daten1, puffer[i].daten2});
    }
    const auto an = noteAn(e);
    std::vector<int64_t> erste;
    for (const auto& x : an)
        if (x.daten1 == 60) erste.push_back(x.zeit);
    ASSERT_GE(erste.size(), 3u);
    EXPECT_EQ(erste[1], 24000);
    EXPECT_EQ(erste[2], 48000);
    // The notes last 200 ticks, 50000 samples, more than two loop lengths; a note-off at 24000 can
    // therefore only come from the wrap.
    bool endetAmUmbruch = false;
    for (const auto& x : nurTyp(e, 0x80))
        endetAmUmbruch |= x.zeit == 24000;
    EXPECT_TRUE(endetAmUmbruch);

    // Stopping ends every note at the next block start.
    M h;
    h.setzeParam(M::pJump, 0);
    // 4000 ticks last far beyond the 10000 samples played, so the note is still sounding when the
    // transport stops.
    einspielen(h, leiter(4, 96, 4000));
    spielen(h, 10000, {}, 64);
    h.transport(false, 120, 0.5, 4);
    const int k = h.renderEreignisse(puffer, 256, 10064, 512);
    ASSERT_GE(k, 1);
    EXPECT_EQ(puffer[0].status & 0xF0, 0x80);
    EXPECT_EQ(puffer[0].versatz, 0);
}

TEST(CopelleMidi, LearnsPlayedNotesThenImprovisesOnThem)
{
    M m;
    // Loading an empty memory keeps the start phrase out, so that the ten played notes are the
    // whole memory and position 1 is the first key.
    ASSERT_TRUE(m.zustandLaden("copelle1;000;"));
    m.setzeParam(M::pJump, 60);
    m.setzeParam(M::pRun, 1);
    m.setzeParam(M::pCtx, 1);
    vyxvst::KernEreignis puffer[256];
    const int tasten[] = {60, 62, 64, 60, 62, 67, 60, 62, 64, 65};
    int64_t s = 0;
    for (int i = 0; i < 10; ++i, s += 12000)
    {
        // Events carry absolute samples and are handed over before the block they fall into is
        // rendered. The engine learns here while the transport stands still.
        m.midiEin(s + 10, 0x90, tasten[i], 100);
        m.midiEin(s + 6000, 0x80, tasten[i], 0);
        m.transport(false, 120, 0, 4);
        m.renderEreignisse(puffer, 256, s, 12000);
    }
    ASSERT_EQ(m.laenge(), 10);
    EXPECT_EQ(m.note(1).stufe, 0);
    EXPECT_EQ(m.note(2).stufe, 1);
    EXPECT_EQ(m.note(6).stufe, 4);
    EXPECT_EQ(m.note(3).abstand, 48);
    // Held for 5990 samples, which is 23.96 ticks, rounded to 24.
    EXPECT_EQ(m.note(3).dauer, 24);
    // The key's stufe is rounded half upward from semitones to steps.
    M r;
    r.midiEin(5, 0x90, 61, 90);
    r.renderEreignisse(puffer, 256, 0, 64);
    // This engine didn't get an empty memory, so the learned note is looked up at the end and not
    // at position 1.
    EXPECT_EQ(r.note(r.laenge()).stufe, 1);

    const auto e = spielen(m, 48000 * 6, {}, s);
    EXPECT_GT(noteAn(e).size(), 20u);
    EXPECT_GT(m.sprungZahl(), 0);
    EXPECT_GT(jsonZahl(m.anzeigeJson(), "nj"), 0);
}

TEST(CopelleMidi, ThruNotesFollowTheScaleAndTheirKeys)
{
    M m;
    ASSERT_TRUE(m.zustandLaden("copelle1;000;"));
    m.setzeParam(M::pThru, 1);
    m.setzeParam(M::pLearn, 0);
    m.setzeParam(M::pOct, 1);
    vyxvst::KernEreignis puffer[256];
    m.transport(false, 120, 0, 4);
    // Takes the MPE set-up out of the way, so that the counts below cover nothing but the thru
    // notes.
    m.renderEreignisse(puffer, 256, 0, 512);
    m.midiEin(512 + 100, 0x90, 64, 80);
    int k = m.renderEreignisse(puffer, 256, 512, 512);
    ASSERT_EQ(k, 2);
    EXPECT_EQ(puffer[0].status & 0xF0, 0xE0);
    EXPECT_EQ(puffer[1].status & 0xF0, 0x90);
    // Key 64 is step 2 of major; one octave up gives 76.
    EXPECT_EQ(puffer[1].daten1, 76);
    EXPECT_EQ(puffer[1].daten2, 80);
    EXPECT_EQ(puffer[1].versatz, 100);
    const int kanal = puffer[1].status & 15;
    EXPECT_EQ(m.renderEreignisse(puffer, 256, 1024, 512), 0);   // held across blocks
    // The release names the key that was played, 64, and not the note sent, 76: the engine has to
    // remember which note and channel it gave that key.
    m.midiEin(1536 + 300, 0x80, 64, 0);
    k = m.renderEreignisse(puffer, 256, 1536, 512);
    ASSERT_EQ(k, 1);
    EXPECT_EQ(puffer[0].status, 0x80 | kanal);
    EXPECT_EQ(puffer[0].daten1, 76);
    EXPECT_EQ(puffer[0].versatz, 300);
    EXPECT_EQ(m.laenge(), 0);   // learn off

    m.midiEin(2048, 0x90, 60, 90);
    // Controller 123, all notes off, ends the held note at its own sample. The three events are
    // the bend, the note-on and this note-off; the volume controller adds none.
    m.midiEin(2050, 0xB0, 123, 0);
    m.midiEin(2052, 0xB0, 7, 100);   // not taken
    k = m.renderEreignisse(puffer, 256, 2048, 512);
    ASSERT_EQ(k, 3);
    EXPECT_EQ(puffer[2].status & 0xF0, 0x80);
    EXPECT_EQ(puffer[2].versatz, 2);
}

TEST(CopelleZustand, RoundTripsExamplesAndMalformedTexts)
{
    M m;
    ASSERT_TRUE(m.zustandLaden("copelle1;001;800018001460"));
    // Before a render the text already comes from the restore that lies ready, so a host that
    // saves directly after loading gets its state back.
    EXPECT_EQ(m.zustandText(), "copelle1;001;800018001460");
    vyxvst::KernEreignis puffer[256];
    m.renderEreignisse(puffer, 256, 0, 64);
    ASSERT_EQ(m.laenge(), 1);
    EXPECT_EQ(m.note(1).stufe, 0);
    EXPECT_EQ(m.note(1).abstand, 24);
    EXPECT_EQ(m.note(1).dauer, 20);
    EXPECT_EQ(m.note(1).velocity, 96);
    EXPECT_EQ(m.zustandText(), "copelle1;001;800018001460");
    ASSERT_TRUE(m.zustandLaden("copelle1;001;800018001400"));
    m.renderEreignisse(puffer, 256, 64, 64);
    // The stored velocity 00 is raised to 1, since a note-on with velocity 0 would be a note-off.
    EXPECT_EQ(m.note(1).velocity, 1);

    // A new instance holds "Ladder" after its first block, and its state carries it.
    M neu;
    neu.renderEreignisse(puffer, 256, 0, 64);
    const std::string text = neu.zustandText();
    // Nine characters of "copelle1;", four for the count with its semicolon and twelve for each of
    // the 26 notes.
    EXPECT_EQ(text.size(), 9u + 4 + 12 * 26);
    EXPECT_EQ(jsonZahl(neu.anzeigeJson(), "n"), 26);
    M kopie;
    ASSERT_TRUE(kopie.zustandLaden(text));
    kopie.renderEreignisse(puffer, 256, 0, 64);
    EXPECT_EQ(kopie.zustandText(), text);
    // The comparison starts at the field n, which leaves out the status fields before it.
    EXPECT_EQ(kopie.anzeigeJson().substr(kopie.anzeigeJson().find("\"n\":")),
              neu.anzeigeJson().substr(neu.anzeigeJson().find("\"n\":")));

    // The newest of two restores before a render is the one the player takes.
    M zwei;
    ASSERT_TRUE(zwei.zustandLaden(zustand(leiter(3))));
    ASSERT_TRUE(zwei.zustandLaden(zustand(leiter(5))));
    EXPECT_EQ(zwei.zustandText(), zustand(leiter(5)));
    zwei.renderEreignisse(puffer, 256, 0, 64);
    EXPECT_EQ(zwei.laenge(), 5);

    const std::string gut = zustand(leiter(2));
    // Some of these would pass a lenient number reader: a leading space, 0x1 and -01. 201 is
    // hexadecimal for 513, one more than the memory holds. The rest have a wrong heading, a count
    // that isn't three digits, or notes that don't match the count in length.
    mustertest::zustaendeAbgelehnt<M>(gut, {
        "", "copelle1;", "copelle1;000", "copelle2;000;", "Copelle1;000;", "copelle1;00;", "copelle1;0000;",
        "copelle1;201;", "copelle1;001;80001800146", "copelle1;001;8000180014600", "copelle1;001;80001800146g",
        "copelle1;002;800018001460", "copelle1;001; 00018001460", "copelle1;0x1;800018001460", "copelle1;-01;",
        "copelle1;001;800018001460;",
    });
}

TEST(CopelleAnzeige, StatusFieldsClearAndTheLockFreeImage)
{
    M m;
    m.setzeParam(M::pRange, 2);
    m.setzeParam(M::pMemory, 5);
    const auto e = spielen(m, 48000);
    ASSERT_FALSE(noteAn(e).empty());
    const std::string s = m.anzeigeJson();
    // rfind from position 0 can only match at the very start, so this tests the prefix.
    EXPECT_EQ(s.rfind("{\"play\":1,\"pos\":", 0), 0u) << s;
    EXPECT_EQ(jsonZahl(s, "m"), 7);
    // The range set to 2 above is held to its minimum of 3, and the status shows the value in use.
    EXPECT_EQ(jsonZahl(s, "R"), 3);
    EXPECT_EQ(jsonZahl(s, "mem"), 512);
    EXPECT_EQ(jsonZahl(s, "n"), 26);
    EXPECT_EQ(jsonZahl(s, "hit"), (long long) m.notenZaehler());
    EXPECT_NE(s.find("\"s\":[2,1,4,6,-1,"), std::string::npos) << s;
    EXPECT_EQ(s.substr(s.size() - 2), "]}");

    m.loescheGedaechtnis();
    // Clearing is checked after more blocks have been rendered, and the saved text must then be
    // the empty memory and not the phrase loaded again.
    spielen(m, 4096, {}, 48000);
    const std::string leer = m.anzeigeJson();
    EXPECT_EQ(jsonZahl(leer, "n"), 0);
    EXPECT_NE(leer.find("\"s\":[],"), std::string::npos);
    EXPECT_EQ(m.zustandText(), "copelle1;000;");
    // An empty memory stays silent.
    EXPECT_TRUE(noteAn(spielen(m, 48000, {}, 60000)).empty());
}

TEST(CopelleRender, HostileTransportsStayBounded)
{
    // Here the engine has the phrase it loads by itself, at the highest speed the tests use.
    mustertest::feindlicheTransporte<M>(512, [](M& m) { m.setzeParam(M::pSpeed, 4); });
    mustertest::feindlicheTransporte<M>(300, [](M& m)
    {
        // With every gap at 0 the walk gains no time from its own steps, so the number of steps in
        // a block needs a bound of its own; without one the render would not come back.
        auto n = leiter(16, 0, 1);
        m.zustandLaden(zustand(n));   // chords only: no time between steps
        m.setzeParam(M::pJump, 100);
    });
}

TEST(CopellePresets, SeventyTwoRowsByCategoryWithTheirRules)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 72u);
    // One known id and one unknown: the message must name the unknown one and stay silent about
    // the other.
    const TabellenWert fremd[] = {{"phrase", 3}, {"nope", 1}};
    const TabellenPreset probe{"Probe", "Follow", fremd, fremd + 2};
    EXPECT_EQ(mustertest::presetMeldungen("Copelle", &probe, 1, M::zeilen(), M::paramZahl),
              "Copelle-Preset Probe: Parameter nope fehlt\n");
    const char* kategorien[] = {"Follow", "Wander", "Leap", "Faithful", "Bass", "Arp", "Sparse", "Rhythm", "Strange"};
    auto wert = [&](int i, int p) { return l[(size_t) i].werte[(size_t) p]; };
    for (int i = 0; i < 72; ++i)
    {
        const std::string k = l[(size_t) i].kategorie;
        // The rows stand in blocks of eight per category, so the index alone gives the category.
        // Inserting a row moves the ones behind it into other categories and changes their
        // expected seeds.
        EXPECT_EQ(k, kategorien[i / 8]) << i;
        // The seed follows from the index: row 21 gives 1 + 777 = 778, and row 27 gives 1000,
        // which wraps to 3.
        EXPECT_FLOAT_EQ(wert(i, M::pSeed), (float) ((1 + 37 * i) % 997)) << i;
        const float j = wert(i, M::pJump);
        if (k == "Follow") { EXPECT_LE(j, 10) << i; }
        if (k == "Wander") { EXPECT_GE(j, 25) << i; EXPECT_LE(j, 50) << i; }
        if (k == "Leap") { EXPECT_GE(j, 65) << i; EXPECT_LE(wert(i, M::pCtx), 2) << i; EXPECT_LE(wert(i, M::pRun), 2) << i; }
        if (k == "Faithful") { EXPECT_GE(wert(i, M::pCtx), 4) << i; EXPECT_GE(wert(i, M::pBias), 60) << i; }
        if (k == "Bass") { EXPECT_LE(wert(i, M::pOct), -1) << i; EXPECT_LE(wert(i, M::pRange), 12) << i; }
        if (k == "Arp") { EXPECT_GE(wert(i, M::pSpeed), 3) << i; }
        if (k == "Sparse") { EXPECT_GE(wert(i, M::pRests), 40) << i; EXPECT_LE(wert(i, M::pRests), 85) << i; }
        for (int p = 0; p < M::paramZahl; ++p)
        {
            EXPECT_GE(wert(i, p), M::zeilen()[p].min);
            EXPECT_LE(wert(i, p), M::zeilen()[p].max);
        }
    }
    struct Zeile { int index; const char* name; std::vector<std::pair<int, float>> werte; };
    // Samples from the table, with the values their rows set; the seeds among them agree with the
    // formula above.
    const Zeile zeilen[] = {
        {0, "Straight", {{M::pPhrase, 0}, {M::pJump, 0}, {M::pSeed, 1}}},
        {5, "Loop Of Four", {{M::pPhrase, 31}, {M::pJump, 0}, {M::pGate, 90}}},
        {14, "Wanderlust", {{M::pPhrase, 20}, {M::pJump, 50}, {M::pRun, 3}, {M::pCtx, 2}, {M::pBias, -30}}},
        {21, "Glitch Walk", {{M::pPhrase, 23}, {M::pJump, 95}, {M::pGrid, 1}, {M::pHuman, 0}, {M::pSeed, 778}}},
        {27, "Deep Recall", {{M::pPhrase, 27}, {M::pCtx, 7}, {M::pBias, 100}, {M::pSeed, 3}}},
        {32, "Floor Walk", {{M::pOct, -2}, {M::pRange, 12}, {M::pVel, 104}}},
        {49, "Held Breath", {{M::pRests, 65}, {M::pGate, 160}, {M::pSpeed, 0}}},
        {65, "Wide Folds", {{M::pPhrase, 13}, {M::pRange, 36}, {M::pFold, 0}}},
        {69, "Rooted Fifth", {{M::pRoot, 4}, {M::pRange, 12}, {M::pSeed, 560}}},
        {71, "Odd Start", {{M::pPhrase, 17}, {M::pJump, 38}, {M::pStart, 11}, {M::pRun, 3}, {M::pSeed, 634}}},
    };
    for (const auto& z : zeilen)
    {
        EXPECT_EQ(l[(size_t) z.index].name, z.name);
        for (const auto& [p, v] : z.werte)
            EXPECT_FLOAT_EQ(wert(z.index, p), v) << z.name << " " << M::zeilen()[p].id;
        // The rest keep their defaults.
        EXPECT_FLOAT_EQ(wert(z.index, M::pMemory), 3) << z.name;
    }
    vyxvst::K_copelle k;
    EXPECT_EQ(k.presetZahl(), 72);
    EXPECT_STREQ(k.presetName(40), "Glass Run");
    // An index outside the table is held to its first or last row.
    EXPECT_STREQ(k.presetName(-5), "Straight");
    EXPECT_STREQ(k.presetName(500), "Odd Start");
    int n = 0;
    EXPECT_NE(k.presetWerte(3, &n), nullptr);
    EXPECT_EQ(n, 22);
}

TEST(CopellePresets, FreezeKeepsTheMemoryOtherwiseThePhraseReloads)
{
    struct Fall { float learn; bool behaelt; };
    for (const Fall f : {Fall{2, true}, Fall{1, false}, Fall{0, false}})
    {
        vyxvst::K_copelle k;
        std::vector<std::pair<int, float>> echo;
        k.parameterEcho = [&](int i, float v) { echo.push_back({i, v}); };
        // Differs from the phrase of the chosen row, so that choosing it really changes the
        // phrase.
        k.setzeParam(M::pPhrase, 5);
        ASSERT_TRUE(k.motor.zustandLaden(zustand(leiter(3))));
        k.setzeParam(M::pLearn, f.learn);
        vyxvst::KernEreignis puffer[256];
        // The restored memory is taken over here although a phrase was chosen before it; that
        // gives the three notes the preset then keeps or replaces.
        k.noten(puffer, 256, 0, 64, false);
        ASSERT_EQ(k.motor.laenge(), 3);
        // The host holds the row's values (Learn On, phrase 0) and tells the kernel; at its
        // next sync it hands the kernel its parameters, echoes included.
        int n = 0;
        const float* w = k.presetWerte(0, &n);
        std::vector<float> host(w, w + n);
        k.presetGewaehlt(0);
        // The echoes have to be entered before the sync. Otherwise the host would hand back the
        // row's Learn On, Freeze would be lost and the phrase would replace the memory.
        for (const auto& [i, v] : echo) host[(size_t) i] = v;
        for (int i = 0; i < n; ++i) k.setzeParam(i, host[(size_t) i]);
        k.noten(puffer, 256, 64, 64, false);
        // Three notes are the restored memory, 26 the row's phrase 0.
        EXPECT_EQ(k.motor.laenge(), f.behaelt ? 3 : 26) << f.learn;
        EXPECT_FLOAT_EQ(k.motor.param(M::pLearn), f.behaelt ? 2 : 1) << f.learn;
        EXPECT_EQ(echo.size(), f.behaelt ? 1u : 0u);
        if (f.behaelt)
        {
            EXPECT_EQ(echo[0], std::make_pair((int) M::pLearn, 2.0f));
        }
    }
}

TEST(CopelleKern, DirectFormLimitsMidiInputAndPageCommand)
{
    vyxvst::K_copelle k;
    EXPECT_TRUE(k.nimmtMidi());
    EXPECT_TRUE(k.istNotengeber());
    EXPECT_TRUE(k.sendetMpe());
    EXPECT_EQ(k.paramAnzahl(), 22);
    EXPECT_STREQ(k.paramInfo(99)->id, "out");
    k.setzeRate(48000);
    k.transport(true, 0, 0, 0);   // 120 bpm, 4/4
    k.setzeParam(M::pSpeed, 4);
    k.setzeParam(M::pJump, 0);
    std::vector<vyxvst::KernEreignis> aus(1000);
    int64_t s = 0;
    for (int b = 0; b < 40; ++b, s += 8192)
    {
        k.transport(true, 120, s / 24000.0, 4);
        // The buffer has room for 1000, but one call gives at most 256 events, even with long
        // blocks at high speed.
        EXPECT_LE(k.noten(aus.data(), 1000, s, 8192, false), 256);
    }
    // Follow off: major on the root's pitch class.
    k.setzeFolgeGrundton(false, 14);
    int note = 0, bend = 0;
    k.motor.stufeZuNote(0, 0, false, note, bend);
    EXPECT_EQ(note, 62);
    // An unknown command that merely begins like "clear" must leave the memory alone.
    k.extra("clearx", "");
    k.noten(aus.data(), 256, s, 512, false);
    EXPECT_EQ(k.motor.laenge(), 26);
    k.extra("clear", "");
    k.noten(aus.data(), 256, s + 512, 512, false);
    EXPECT_EQ(k.motor.laenge(), 0);
    EXPECT_EQ(k.zustand(), "copelle1;000;");
    float l[4] = {1, 1, 1, 1}, r[4] = {1, 1, 1, 1};
    // The kernel makes notes and no sound, so it overwrites the ones in both channels with
    // silence.
    k.rechne(l, r, 4);
    EXPECT_EQ(l[3] + r[3], 0.0f);
}
