// The bytes the leader writes into its bus slot for a table of song settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "TestBus.h"
#include "support/ProzessorHilfe.h"

using namespace vyxvst;
using vyxtest::setzeParameter;

namespace
{

// The id and the plain value, not the normalised one, that setzeParameter gets: tesk_a4 takes 432,
// for instance.
struct Einstellung
{
    const char* id;
    float wert;
};

// One row of the table. regler and song go in before the first block; the fields from kanal on are
// what the slot must show afterwards. kanal serves both as the expected slot index and as the
// index for the octave.
struct Fall
{
    const char* name;
    std::vector<Einstellung> regler;
    std::vector<Abschnitt> song;
    int kanal;
    int oktave;
    float a4;
    int basisGrundton, basisStufen;
    std::vector<double> beginne;
    uint64_t kettenwort;     // expected first 8 bytes of basis
    bool stufenForm;         // entry 0 carries the chord in step form
};

// EXPECT and not ASSERT, because a failing ASSERT returns without a value and so needs a void
// function. A failed read marks the test as failed but still hands back the copy, so callers can
// go on.
std::unique_ptr<BusPlatz> kopie(const BusPlatz* slot)
{
    auto k = std::make_unique<BusPlatz>();
    uint32_t s = 0;
    EXPECT_TRUE(busLesen(slot, k.get(), &s));
    return k;
}

class Veroeffentlichen : public ::testing::TestWithParam<Fall>
{
};

} // namespace

TEST_P(Veroeffentlichen, SlotBytes)
{
    const Fall& f = GetParam();
    BusKopf* bus = testBus();
    ASSERT_NE(bus, nullptr);
    TessickProcessor p;
    TestKopf kopf;
    // The transport stands still, so the rows show that a stopped host is enough for the slot to
    // be filled.
    kopf.spielt = false;
    p.setPlayHead(&kopf);
    for (const auto& e : f.regler)
        setzeParameter(p, e.id, e.wert);
    p.abschnitteSetzen(f.song);
    p.prepareToPlay(48000.0, 512);
    Lauf lauf{p, kopf};
    lauf.bloecke(2);

    const BusPlatz* slot = busPlatz(bus, f.kanal);
    // Taken after the blocks, so the difference below is the age of the last heartbeat. The 200 ms
    // leave room for a slow machine.
    const int64_t jetzt = jetztMs();
    EXPECT_EQ(p.eigenerSlot(), f.kanal);
    EXPECT_TRUE(leiterLebt(slot, jetzt));
    EXPECT_LE(jetzt - herzschlagLesen(slot), 200);
    // Even is the resting state of the sequence number; once processBlock has returned it must not
    // be odd.
    EXPECT_EQ(sequenzLesen(slot) % 2, 0u);
    EXPECT_GE(slot->generation, 1u);
    EXPECT_EQ(oktaveLesen(bus, f.kanal), f.oktave);
    const auto k = kopie(slot);
    EXPECT_FLOAT_EQ(k->a4Hz, f.a4);
    EXPECT_EQ(k->basis.grundton, f.basisGrundton);
    EXPECT_EQ(k->basis.stufenZahl, f.basisStufen);
    EXPECT_EQ(k->basis.akkordZahl, 0);
    EXPECT_EQ(kettenBitsVon(k->basis), f.kettenwort);
    // ASSERT, because the loop below indexes the entries by the expected count.
    ASSERT_EQ(k->abschnittZahl, static_cast<int>(f.beginne.size()));
    // Begins are in quarter notes from 0 while bars count from 1. In the 4/4 of TestKopf bar 5
    // gives (5 - 1) * 4 = 16.0 and bar 2 gives 4.0.
    for (size_t i = 0; i < f.beginne.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(k->abschnitte[i].beginn, f.beginne[i]) << i;
        EXPECT_TRUE(abschnittBrauchbar(k->abschnitte[i]));
    }
    if (!f.beginne.empty())
    {
        const auto& a = k->abschnitte[0];
        // The top bit of the fifth note byte tells the two chord forms apart. In the table only
        // the Mikrotonal row expects it set.
        EXPECT_EQ((a.akkordNoten[4] & 0x80) != 0, f.stufenForm);
        uint8_t noten[8];
        EXPECT_EQ(akkordNotenVon(a, noten), a.akkordZahl);
    }

    // Nothing changed: the next blocks refresh only the heartbeat.
    const uint32_t s = sequenzLesen(slot);
    lauf.bloecke(3);
    EXPECT_EQ(sequenzLesen(slot), s);
    // The release must clear heartbeat and octave. The rows share one bus in this process, and
    // Leer and ZweiAbschnitte even share slot 0.
    p.releaseResources();
    EXPECT_EQ(herzschlagLesen(slot), 0);
    EXPECT_EQ(oktaveLesen(bus, f.kanal), 0);
}

// Each song entry lists bar, root, scale, degree and chord kind, in the order abschnitte() reads
// them. Read from its lowest byte up, the Staffel word starts 0, 0, 1, 0, 1, 1, the values named
// beside it. The row names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lieder, Veroeffentlichen,
    ::testing::Values(
        Fall{"Leer", {}, {}, 0, 0, 440.0f, 0, 7, {}, 0, false},
        Fall{"KanalC",
             {{"tesk_channel", 2}, {"tesk_root", 2}, {"tesk_scale", 42}, {"tesk_a4", 432}, {"tesk_octave", -2}},
             abschnitte({{1, 0, 0, 0, 1}, {5, 7, 1, 2, 2}}), 2, -2, 432.0f, 2, 12, {0.0, 16.0}, 0, false},
        Fall{"Staffel",
             {{"tesk_channel", 1}, {"tesk_stagger", 0.25f}},
             abschnitte({{1, 0, 0, 0, 1}, {2, 0, 0, 0, 1}}), 1, 0, 440.0f, 0, 7, {0.0, 4.0},
             // b = 1: Bass First gives {0, 0, 1, 0, 1, 1}
             0x4B11010100010000ull, false},
        Fall{"Mikrotonal", {{"tesk_channel", 3}}, abschnitte({{1, 0, 69, 0, 1}}), 3, 0, 440.0f, 0, 7, {0.0}, 0, true},
        Fall{"ZweiAbschnitte", {}, abschnitte({{1, 0, 0, 0, 1}, {3, 0, 0, 0, 1}}), 0, 0, 440.0f, 0, 7, {0.0, 8.0},
             0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BusLeiter, ChannelChangeClearsTheOldSlotInTheSameBlock)
{
    BusKopf* bus = testBus();
    ASSERT_NE(bus, nullptr);
    TessickProcessor p;
    TestKopf kopf;
    p.setPlayHead(&kopf);
    p.prepareToPlay(48000.0, 512);
    Lauf lauf{p, kopf};
    setzeParameter(p, "tesk_octave", 3);
    lauf.bloecke(1);
    ASSERT_TRUE(leiterLebt(busPlatz(bus, 0), jetztMs()));
    EXPECT_EQ(oktaveLesen(bus, 0), 3);
    setzeParameter(p, "tesk_channel", 2);
    // One block only: clearing slot 0 and filling slot 2 must both happen in it, or followers
    // would see two leaders or none in between.
    lauf.bloecke(1);
    EXPECT_EQ(herzschlagLesen(busPlatz(bus, 0)), 0);
    EXPECT_EQ(oktaveLesen(bus, 0), 0);
    EXPECT_TRUE(leiterLebt(busPlatz(bus, 2), jetztMs()));
    EXPECT_EQ(oktaveLesen(bus, 2), 3);
    p.releaseResources();
    p.releaseResources(); // a second release changes nothing
    EXPECT_EQ(herzschlagLesen(busPlatz(bus, 2)), 0);
}

// No releaseResources here: the end of the inner scope destroys the processor, and that alone must
// end the heartbeat. The bus pointer outlives it, so the slot can still be read.
TEST(BusLeiter, DestroyingTheLeaderLeavesNoLiveHeartbeat)
{
    BusKopf* bus = testBus();
    {
        TessickProcessor p;
        TestKopf kopf;
        p.setPlayHead(&kopf);
        p.prepareToPlay(48000.0, 512);
        Lauf lauf{p, kopf};
        setzeParameter(p, "tesk_channel", 1);
        lauf.bloecke(1);
        ASSERT_TRUE(leiterLebt(busPlatz(bus, 1), jetztMs()));
    }
    EXPECT_FALSE(leiterLebt(busPlatz(bus, 1), jetztMs()));
}

TEST(BusLeiter, UnrolledLoopAndPendingOverride)
{
    BusKopf* bus = testBus();
    TessickProcessor p;
    TestKopf kopf;
    p.setPlayHead(&kopf);
    // The loop runs over bars 5 to 8, 16 quarters from 16.0 on. The section at bar 9 lies behind
    // it and never gets an entry.
    setzeParameter(p, "tesk_loop", 1);
    setzeParameter(p, "tesk_loop_start", 5);
    setzeParameter(p, "tesk_loop_end", 8);
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {5, 5, 0, 0, 1}, {9, 7, 0, 0, 1}}));
    p.prepareToPlay(48000.0, 512);
    Lauf lauf{p, kopf};
    lauf.bloecke(2);
    auto k = kopie(busPlatz(bus, 0));
    // Entry 0 is the part before the loop, entries 1 to 63 are passes 0 to 62. The last one begins
    // at 16.0 * 63 = 1008.
    ASSERT_EQ(k->abschnittZahl, 64);
    EXPECT_DOUBLE_EQ(k->abschnitte[0].beginn, 0.0);
    EXPECT_EQ(k->abschnitte[1].grundton, 5);
    for (int i = 1; i < 64; ++i)
        EXPECT_DOUBLE_EQ(k->abschnitte[i].beginn, 16.0 * i) << i;
    const uint32_t vorher = sequenzLesen(busPlatz(bus, 0));
    lauf.bloecke(2);
    EXPECT_EQ(sequenzLesen(busPlatz(bus, 0)), vorher) << "before the loop the image stays in place";

    // Within the published passes nothing is rewritten.
    lauf.bis(lauf.jetzt + 512, 16.0 + 16.0 * 2 + 1.0, lauf.jetzt);
    EXPECT_EQ(sequenzLesen(busPlatz(bus, 0)), vorher);
    lauf.bis(lauf.jetzt + 512, 16.0 + 16.0 * 60 + 1.0, lauf.jetzt);
    EXPECT_EQ(sequenzLesen(busPlatz(bus, 0)), vorher);
    // Two passes before the published ones run out the image moves on: 64 passes from the
    // one before the current.
    lauf.bis(lauf.jetzt + 512, 16.0 + 16.0 * 61 + 1.0, lauf.jetzt);
    EXPECT_NE(sequenzLesen(busPlatz(bus, 0)), vorher);
    k = kopie(busPlatz(bus, 0));
    ASSERT_EQ(k->abschnittZahl, 64);
    EXPECT_DOUBLE_EQ(k->abschnitte[0].beginn, 16.0 + 60 * 16.0);
    EXPECT_DOUBLE_EQ(k->abschnitte[63].beginn, 16.0 + 123 * 16.0);
    lauf.bis(lauf.jetzt + 512, 0.0, lauf.jetzt); // jump back to the start

    // Mid-bar while playing: the override waits for the next bar line and the image
    // carries an extra entry exactly there.
    setzeParameter(p, "tesk_loop", 0);
    // With the default origin the position is jetzt / 24000 quarters. Eight blocks have run, so
    // this goes from 4096 to 52096 samples, about quarter 0.17 to 2.17, and the next bar line is
    // 4.0.
    lauf.bis(lauf.jetzt + 48000); // half a bar further
    // Choice 0 of the override is "Song", so the value is not the bare scale index. The third
    // degree tells the scales apart: 400 cents before, 300 after.
    setzeParameter(p, "tesk_scale_override", 2);
    lauf.bloecke(1);
    k = kopie(busPlatz(bus, 0));
    bool gefunden = false;
    for (int i = 0; i < k->abschnittZahl; ++i)
        if (std::fabs(k->abschnitte[i].beginn - 4.0) < 1e-9)
        {
            gefunden = true;
            EXPECT_FLOAT_EQ(k->abschnitte[i].stufenCent[2], 300.0f) << "re-evaluated under the new override";
        }
    EXPECT_TRUE(gefunden);
    EXPECT_FLOAT_EQ(k->basis.stufenCent[2], 400.0f) << "the basis keeps the override in force";
}

TEST(BusLeiter, RandomSettingsAndTransportsKeepTheSlotUsable)
{
    BusKopf* bus = testBus();
    TessickProcessor p;
    TestKopf kopf;
    p.setPlayHead(&kopf);
    p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {3, 4, 296, 6, 2}, {5, 9, 332, 70, 2}, {7, 2, 165, 71, 1}}));
    p.prepareToPlay(44100.0, 300);
    juce::AudioBuffer<float> puffer(2, 300);
    juce::MidiBuffer midi;
    juce::Random zufall(99);
    // Positions at the edges: far before the start, a hair after 0, a hair before the bar line at
    // 16.0, and very late in the song.
    const double ppqs[] = {-1e9, -3.5, 0.0, 1e-12, 15.999999999, 1e7, 123.456};
    for (int runde = 0; runde < 600; ++runde)
    {
        for (int k = 0; k < 4; ++k)
            p.getParameters()[zufall.nextInt(35)]->setValue(zufall.nextFloat());
        kopf.ppq = zufall.nextBool() ? ppqs[zufall.nextInt(7)] : zufall.nextDouble() * 200.0;
        // One round in ten reports tempo 0, which must not upset any division by the tempo.
        kopf.bpm = zufall.nextInt(10) == 0 ? 0.0 : 20.0 + zufall.nextDouble() * 300.0;
        kopf.zaehler = 1 + zufall.nextInt(12);
        kopf.nenner = 1 << zufall.nextInt(4);
        kopf.spielt = zufall.nextInt(5) != 0;
        // 0 to 300 samples, so empty blocks occur and the prepared size of 300 is never exceeded.
        const int n = zufall.nextInt(301);
        puffer.setSize(2, n, false, false, true);
        midi.clear();
        p.processBlock(puffer, midi);
        int an = 0;
        for (const auto m : midi)
        {
            ASSERT_GE(m.samplePosition, 0);
            // In an empty block position 0 is still allowed, hence the max with 1.
            ASSERT_LT(m.samplePosition, std::max(n, 1));
            an += m.getMessage().isNoteOn() ? 1 : 0;
        }
        ASSERT_LE(an, 8 * 260);
        const int k = p.eigenerSlot();
        // Checked first, since k picks the slot that is read next.
        ASSERT_GE(k, 0);
        auto kopieSlot = kopie(busPlatz(bus, k));
        ASSERT_GE(kopieSlot->abschnittZahl, 0);
        ASSERT_LE(kopieSlot->abschnittZahl, 64);
        ASSERT_TRUE(abschnittBrauchbar(kopieSlot->basis));
        for (int i = 0; i < kopieSlot->abschnittZahl; ++i)
            ASSERT_TRUE(abschnittBrauchbar(kopieSlot->abschnitte[i])) << runde << " " << i;
    }
    p.releaseResources();
}
