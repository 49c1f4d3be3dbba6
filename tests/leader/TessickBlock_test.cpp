// The audio block with a synthetic play head: chords and sections at given positions,
// loop wrap and the bar-aligned scale override.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "TestBus.h"
#include "support/ProzessorHilfe.h"

using namespace vyxvst;

namespace
{

// At 120 bpm and 48000 Hz a quarter note lasts 24000 samples and a 4/4 bar 96000. Bar n therefore
// starts at (n - 1) * 96000, which is where the expected sample positions in these tests come
// from.
class Block : public ::testing::Test
{
protected:
    TessickProcessor p;
    TestKopf kopf;
    // Built from p and kopf, so it has to be declared after both.
    Lauf lauf{p, kopf};

    void SetUp() override
    {
        ASSERT_NE(testBus(), nullptr);
        p.setPlayHead(&kopf);
        p.prepareToPlay(48000.0, 512);
    }
    void setze(const char* id, float wert) { vyxtest::setzeParameter(p, id, wert); }
    // Events keep the order in which they were sent, so tests can check that note-offs come before
    // note-ons at the same sample.
    std::vector<MidiEreignis> bei(long long sample) const
    {
        std::vector<MidiEreignis> v;
        for (const auto& e : lauf.ereignisse)
            if (e.sample == sample)
                v.push_back(e);
        return v;
    }
    // The lower four bits carry the channel and are masked out: 0x95 is a note-on on channel 6.
    static bool istAn(const MidiEreignis& e) { return (e.status & 0xF0) == 0x90; }
    static bool istAus(const MidiEreignis& e) { return (e.status & 0xF0) == 0x80; }
    std::vector<int> anNoten(long long sample) const
    {
        std::vector<int> n;
        for (const auto& e : bei(sample))
            if (istAn(e))
                n.push_back(e.note);
        return n;
    }
};

} // namespace

TEST_F(Block, SectionBoundaryFallsOnItsSample)
{
    // The fourth number is the scale degree counted from 0: degree 3 of C major gives the triad on
    // F, 65 69 72, and degree 4 the one on G, 67 71 74.
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {3, 0, 0, 3, 1}}));
    lauf.bis(200000);
    EXPECT_EQ(anNoten(0), (std::vector<int>{60, 64, 67}));
    const auto grenze = bei(192000);
    ASSERT_EQ(grenze.size(), 6u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(istAus(grenze[static_cast<size_t>(i)])) << "note-offs come first";
        EXPECT_EQ(grenze[static_cast<size_t>(i)].velocity, 0);
    }
    EXPECT_EQ(anNoten(192000), (std::vector<int>{65, 69, 72}));
    for (const auto& e : lauf.ereignisse)
    {
        EXPECT_NE(e.note, 30) << "incoming MIDI is discarded";
        EXPECT_TRUE(e.sample == 0 || e.sample == 192000) << e.sample;
        if (istAn(e))
        {
            EXPECT_EQ(e.velocity, 90);
        }
    }
    EXPECT_EQ(p.aktuellerAbschnitt.load(), 1);
}

TEST_F(Block, IdenticalChordIsStruckAgainAtTheBoundary)
{
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 0, 1}}));
    lauf.bis(100000);
    const auto grenze = bei(96000);
    // Three note-offs and three note-ons, although the notes are equal: what counts is the new
    // section, not a difference between the chords.
    ASSERT_EQ(grenze.size(), 6u);
    EXPECT_TRUE(istAus(grenze[0]));
    EXPECT_EQ(anNoten(96000), (std::vector<int>{60, 64, 67}));
}

TEST_F(Block, BeforeTheFirstSectionNothingSounds)
{
    p.abschnitteSetzen(abschnitte({{2, 0, 0, 0, 1}}));
    lauf.bis(1000);
    EXPECT_TRUE(lauf.ereignisse.empty());
    // -1 stands for no section in force, as index 0 already names the first one.
    EXPECT_EQ(p.aktuellerAbschnitt.load(), -1);
    lauf.bis(100000);
    EXPECT_EQ(anNoten(96000), (std::vector<int>{60, 64, 67}));
}

TEST_F(Block, LoopWrapKeepsTheSameSectionSounding)
{
    setze("tesk_loop", 1);
    setze("tesk_loop_start", 2);
    // Start and end name bars and both are included, so 2 to 2 loops a single bar, quarter notes 4
    // to 8.
    setze("tesk_loop_end", 2);
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 4, 1}}));
    // Bar 1 .. about four bars later: the song enters bar 2 at 96000 and loops there.
    lauf.bis(96000 * 4);
    EXPECT_EQ(anNoten(96000), (std::vector<int>{67, 71, 74}));
    for (const auto& e : lauf.ereignisse)
        EXPECT_TRUE(e.sample == 0 || e.sample == 96000) << "re-struck at " << e.sample;
    // The host's own position has run on to quarter note 16 by now; the song position has to stay
    // inside the loop.
    EXPECT_GE(p.songPpq.load(), 4.0);
    EXPECT_LT(p.songPpq.load(), 8.0);
}

TEST_F(Block, LoopWrapReturnsToTheLoopStartSection)
{
    setze("tesk_loop", 1);
    setze("tesk_loop_start", 1);
    setze("tesk_loop_end", 2);
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 4, 1}}));
    lauf.bis(96000 * 2 + 1000);
    EXPECT_EQ(anNoten(96000), (std::vector<int>{67, 71, 74}));
    EXPECT_EQ(anNoten(192000), (std::vector<int>{60, 64, 67})) << "back to bar 1 at the wrap";
}

TEST_F(Block, OverrideSwitchesAtTheNextBarLine)
{
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}}));
    lauf.bis(48000); // half a bar in, playing
    setze("tesk_scale_override", 2); // row 1: natural minor
    lauf.bis(100000);
    EXPECT_EQ(anNoten(96000), (std::vector<int>{60, 63, 67}));
    // Nothing may sound at 48000, where the parameter changed; the chord is replaced at the bar
    // line at 96000.
    for (const auto& e : lauf.ereignisse)
        EXPECT_TRUE(e.sample == 0 || e.sample == 96000) << e.sample;
}

TEST_F(Block, OverrideWhileStoppedAppliesAtOnce)
{
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}}));
    kopf.spielt = false;
    lauf.bis(4096);
    setze("tesk_scale_override", 2);
    lauf.bis(8192);
    kopf.spielt = true;
    // The last two arguments place quarter note 0 at sample 8192, so playback starts at the
    // beginning of the section with the override already in force.
    lauf.bis(8192 + 512, 0.0, 8192);
    EXPECT_EQ(anNoten(8192), (std::vector<int>{60, 63, 67}));
}

TEST_F(Block, StopReleasesAndChordsOffSilences)
{
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}}));
    lauf.bis(2048);
    kopf.spielt = false;
    lauf.bis(4096, 0.0, 0);
    const auto stopp = bei(2048);
    ASSERT_EQ(stopp.size(), 3u);
    EXPECT_TRUE(std::all_of(stopp.begin(), stopp.end(), istAus));
    // Three note-ons at the start and three note-offs at the stop.
    EXPECT_EQ(lauf.ereignisse.size(), 6u) << "a stopped transport sends nothing else";

    kopf.spielt = true;
    lauf.bis(6144, 0.0, 0);
    // Playback resumes inside the section, and the chord is struck at once without waiting for the
    // next boundary.
    EXPECT_EQ(anNoten(4096), (std::vector<int>{60, 64, 67}));
    setze("tesk_chords", 0);
    lauf.bis(8192, 0.0, 0);
    const auto aus = bei(6144);
    ASSERT_EQ(aus.size(), 3u);
    EXPECT_TRUE(std::all_of(aus.begin(), aus.end(), istAus));
    // The 6 events so far, 3 note-ons on resuming and 3 note-offs now make 12.
    EXPECT_EQ(lauf.ereignisse.size(), 12u) << "chords off: note-offs and nothing more";
    setze("tesk_chords", 1);
    lauf.bis(8704, 0.0, 0);
    EXPECT_EQ(anNoten(8192), (std::vector<int>{60, 64, 67})) << "switched on mid-section: struck at once";
}

TEST_F(Block, NoPlayHeadRunsStoppedAtZero)
{
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}}));
    kopf.ohnePosition = true;
    lauf.bis(4096);
    // The host gives no position at all, which has to count as stopped although kopf.spielt was
    // not cleared.
    EXPECT_TRUE(lauf.ereignisse.empty());
    EXPECT_FALSE(p.laeuft.load());
}

TEST_F(Block, ChordChannelIsLatched)
{
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 4, 1}}));
    setze("vyx_midi_ch", 5); // channel 6
    lauf.bis(1024);
    setze("vyx_midi_ch", 0);
    lauf.bis(100000);
    for (const auto& e : bei(96000))
        EXPECT_EQ(e.status & 0x0F, istAus(e) ? 5 : 0);
}

TEST_F(Block, LayerDelayMovesLaterSectionsByOneBeat)
{
    setze("tesk_stagger", 1);       // b = 4 quarter beats
    setze("tesk_stagger_ord", 4);   // Free
    setze("tesk_stagger_harm", 1);  // versatz[harm] = 4 quarter beats: one beat
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {3, 0, 0, 3, 1}}));
    lauf.bis(230000);
    EXPECT_EQ(anNoten(0), (std::vector<int>{60, 64, 67})) << "the first section is on time";
    EXPECT_TRUE(anNoten(192000).empty());
    // One beat is 24000 samples, so the change due at 192000 arrives at 216000.
    EXPECT_EQ(anNoten(192000 + 24000), (std::vector<int>{65, 69, 72}));
}

TEST_F(Block, ChangesInsideBlocksLandOnTheirSample)
{
    // 96000 is not a multiple of 441: the first boundary falls 303 samples into its block, since
    // 217 * 441 = 95697.
    lauf.block = 441; // boundaries fall inside blocks
    setze("tesk_loop", 1);
    setze("tesk_loop_start", 1);
    setze("tesk_loop_end", 2);
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 4, 1}}));
    lauf.bis(96000 * 3 + 2000);
    EXPECT_EQ(anNoten(96000), (std::vector<int>{67, 71, 74}));
    EXPECT_EQ(anNoten(192000), (std::vector<int>{60, 64, 67})) << "wrap inside a block";
    EXPECT_EQ(anNoten(288000), (std::vector<int>{67, 71, 74}));
    // Three note-ons at the start, then three changes with three note-offs and three note-ons
    // each: 21 events.
    EXPECT_EQ(lauf.ereignisse.size(), 3u + 6u * 3u);
}

TEST_F(Block, DelayedSectionsFollowTheLoop)
{
    lauf.block = 441;
    setze("tesk_stagger", 1);
    setze("tesk_stagger_ord", 4);
    setze("tesk_stagger_harm", 1); // one beat
    setze("tesk_loop", 1);
    setze("tesk_loop_start", 1);
    setze("tesk_loop_end", 2);
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 4, 1}}));
    lauf.bis(330000);
    EXPECT_EQ(anNoten(0), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(anNoten(120000), (std::vector<int>{67, 71, 74})) << "bar 2 plus one beat";
    EXPECT_EQ(anNoten(216000), (std::vector<int>{60, 64, 67})) << "loop wrap plus one beat";
    EXPECT_EQ(anNoten(312000), (std::vector<int>{67, 71, 74}));
    std::vector<long long> zeiten;
    // Collects the strike times and merges the notes of one chord, so an additional strike at the
    // undelayed wrap at 192000 would show up as an extra entry.
    for (const auto& e : lauf.ereignisse)
        if (istAn(e) && (zeiten.empty() || zeiten.back() != e.sample))
            zeiten.push_back(e.sample);
    EXPECT_EQ(zeiten, (std::vector<long long>{0, 120000, 216000, 312000}));
}

TEST_F(Block, TimeSignatureSetsTheBarLength)
{
    kopf.zaehler = 3;
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 4, 1}}));
    lauf.bis(80000);
    // Three quarter notes of 24000 samples put bar 2 at 72000.
    EXPECT_EQ(anNoten(72000), (std::vector<int>{67, 71, 74})) << "bar 2 of 3/4 at 3 quarter notes";
    EXPECT_DOUBLE_EQ(p.taktViertel.load(), 3.0);
}

TEST_F(Block, HostNonsenseRunsAsDefaults)
{
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 4, 1}}));
    kopf.zaehler = 0;
    kopf.bpm = std::numeric_limits<double>::quiet_NaN();
    lauf.bis(2048, std::numeric_limits<double>::infinity());
    // The infinite position must be treated as the start of the song, because the chord of bar 1
    // is struck at the first sample.
    EXPECT_EQ(anNoten(0), (std::vector<int>{60, 64, 67}));
    EXPECT_DOUBLE_EQ(p.tempoBpm.load(), 120.0);
    EXPECT_DOUBLE_EQ(p.taktViertel.load(), 4.0);
}
