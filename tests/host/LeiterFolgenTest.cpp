/*
 * Puts one VyxProcessor with a logging kernel behind a leader bus of its own and checks what the
 * kernel is told about scale, chord and notes. A test writes an image into slot 0, runs a block,
 * and compares log and leiterDa with what that image should cause. The processor looks at the slot
 * while processing, so a change on the bus shows no earlier than the next block. The bus lasts for
 * the whole suite, while processor, log and transport are new for each test.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>
#include "TestKerne.h"
#include "host/LeiterBus.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;

namespace
{
// The tempo stays at 120, so a quarter note lasts 24000 samples at 48 kHz. The position does not
// advance by itself: a test that runs several blocks sees the same ppq in each.
struct TestKopf : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm(120.0);
        p.setPpqPosition(ppq);
        p.setIsPlaying(spielt);
        return p;
    }
    double ppq = 0.0;
    bool spielt = false;
};

class LeiterFolgen : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A bus of this test's own, never a real session's.
        name = "/vyx_host_test_" + std::to_string(getpid());
        // Has to happen before SetUp first calls leiterBus. The process id in the name keeps test
        // programs running side by side off each other's bus.
        setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
    }
    static void TearDownTestSuite() { busEntfernen(name); }

    void SetUp() override
    {
        kopf = leiterBus();
        ASSERT_NE(kopf, nullptr);
        // The bus outlives the single test, so the leader and octave left by the one before must
        // go. A zeroed slot has heartbeat 0, which is far too old to count as live.
        std::memset(busPlatz(kopf, 0), 0, sizeof(BusPlatz));
        oktaveSetzen(kopf, 0, 0);
        GeraetInfo info;
        info.kennung = "bruntar";
        info.anzeigeName = "B";
        info.kernFabrik = [this] { return std::make_unique<vyxtest::SinusKern>(&log, true); };
        p = std::make_unique<VyxProcessor>(info);
        p->setPlayHead(&transport);
        p->prepareToPlay(48000.0, 256);
    }
    // The processor goes before the members it points to: its kernel writes into log and it reads
    // the transport.
    void TearDown() override { p.reset(); }

    // Publishes a leader with root D, seven steps and a chord in step form.
    void leiterSchreiben(int64_t herzschlag, int abschnitte = 0)
    {
        BusPlatz bild{};
        bild.herzschlagMs = herzschlag;
        bild.a4Hz = 442.0f;
        bild.abschnittZahl = abschnitte;
        auto& b = bild.basis;
        b.grundton = 2;
        b.stufenZahl = 7;
        b.periodeCent = 1200.0f;
        const float stufen[] = {0, 200, 400, 500, 700, 900, 1100};
        std::copy(std::begin(stufen), std::end(stufen), b.stufenCent);
        b.akkordZahl = 3;
        // The chord arrives as the root plus the low bits of the three entries with the top bit
        // set: 0x80, 0x82 and 0x84 on root 62 give 62, 64 and 66. The entries 10 to 13 must not
        // show up in it.
        const uint8_t noten[] = {10, 11, 12, 13, 0x80, 0x82, 0x84, 0};
        std::copy(std::begin(noten), std::end(noten), b.akkordNoten);
        for (int i = 0; i < abschnitte; ++i)
        {
            // Sections copy the basis but take roots from 5 upwards, so the root in the log tells
            // a section from the basis with its root 2.
            bild.abschnitte[i] = b;
            bild.abschnitte[i].beginn = 0.5 * (i + 1);
            bild.abschnitte[i].grundton = 5 + i;
        }
        busSchreiben(busPlatz(kopf, 0), &bild);
    }
    void block(juce::MidiBuffer m = {})
    {
        juce::AudioBuffer<float> b(2, 256);
        // The events are those of this block alone; calls, scale and chord stay in the log until a
        // test resets them.
        log.ereignisse.clear();
        p->processBlock(b, m);
    }

    static inline std::string name;
    BusKopf* kopf = nullptr;
    vyxtest::Protokoll log;
    TestKopf transport;
    std::unique_ptr<VyxProcessor> p;
};
} // namespace

// Root 2 reaches the kernel as key 62, that is 60 + 2. In the second half just the heartbeat is
// moved back, by exactly the lifetime, which already counts as gone; scale and chord in the slot
// are still intact.
TEST_F(LeiterFolgen, LebenderLeiterGibtSkalaUndAkkord)
{
    leiterSchreiben(jetztMs());
    block();
    EXPECT_TRUE(p->leiterDa.load());
    EXPECT_EQ(log.skalaGrundton, 62);
    EXPECT_EQ(log.akkord, (std::vector<uint8_t>{62, 64, 66}));
    EXPECT_TRUE(log.stufenAkkord);

    // Heartbeat gone: the chord is cleared and Follow/Root reach the kernel again.
    herzschlagSetzen(busPlatz(kopf, 0), jetztMs() - busLebensdauerMs);
    log.aufrufe.clear();
    block();
    EXPECT_FALSE(p->leiterDa.load());
    EXPECT_EQ(log.akkordAnzahl, 0);
    EXPECT_FALSE(log.stufenAkkord);
    EXPECT_EQ(log.aufrufe, std::vector<std::string>{"folge 1 0"});
}

// A live leader is ignored while Follow is off or kanalParam selects something other than slot 0.
// Both can be turned back without a new write to the slot, and the next block finds the leader
// again.
TEST_F(LeiterFolgen, FolgenAusUndFremderKanal)
{
    leiterSchreiben(jetztMs());
    p->setzeFolgen(false);
    block();
    EXPECT_FALSE(p->leiterDa.load());
    p->setzeFolgen(true);
    *p->kanalParam = 1;
    block();
    EXPECT_FALSE(p->leiterDa.load());
    *p->kanalParam = 0;
    block();
    EXPECT_TRUE(p->leiterDa.load());
}

TEST_F(LeiterFolgen, UngueltigerSlotZaehltNicht)
{
    // The age is taken when the slot is written, so the time until the block adds to it; 1000 ms
    // leaves room below the 1500 ms that is already dead. A heartbeat from the future and a
    // negative section count are refused too, the latter despite its fresh heartbeat.
    struct Fall { const char* name; int64_t alter; int abschnitte; bool lebt; };
    const Fall faelle[] = {{"frisch", 0, 0, true}, {"1 s", 1000, 0, true}, {"1500 ms", 1500, 0, false},
                           {"Zukunft", -5000, 0, false}, {"unbrauchbar", 0, -1, false}};
    for (const auto& f : faelle)
    {
        leiterSchreiben(jetztMs() - f.alter, 0);
        if (f.abschnitte < 0)
        {
            BusPlatz bild{};
            bild.herzschlagMs = jetztMs();
            bild.abschnittZahl = -1;
            busSchreiben(busPlatz(kopf, 0), &bild);
        }
        block();
        EXPECT_EQ(p->leiterDa.load(), f.lebt) << f.name;
    }
}

// One octave up turns 60 into 72, while 120 would become 132, above the highest MIDI note 127, and
// is dropped. At the release the shift is 0 again, so computing the key anew would send 60 and 120
// instead of the one note-off at 72.
TEST_F(LeiterFolgen, OktavVerschiebungUndFallengelasseneNoten)
{
    leiterSchreiben(jetztMs());
    oktaveSetzen(kopf, 0, 1);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    m.addEvent(juce::MidiMessage::noteOn(1, 120, (juce::uint8) 100), 1);
    block(m);
    ASSERT_EQ(log.ereignisse.size(), 1u);
    EXPECT_EQ(log.ereignisse[0].a, 72);
    // Released after the shift changed: at the shifted key; the dropped note stays dropped.
    oktaveSetzen(kopf, 0, 0);
    juce::MidiBuffer aus;
    aus.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
    aus.addEvent(juce::MidiMessage::noteOff(1, 120), 1);
    block(aus);
    ASSERT_EQ(log.ereignisse.size(), 1u);
    EXPECT_EQ(log.ereignisse[0].a, 72);
    EXPECT_EQ(log.ereignisse[0].typ, 0);
}

TEST_F(LeiterFolgen, AbschnittImBlockWirdAmVersatzGesetzt)
{
    transport.spielt = true;
    leiterSchreiben(jetztMs(), 1);   // section 0 starts at 0.5 quarter notes
    // The section starts at 0.5 * 24000 = 12000 samples, far beyond the 256 that SetUp prepares
    // for.
    p->prepareToPlay(48000.0, 16384);
    juce::AudioBuffer<float> b(2, 16384);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 12000);
    p->processBlock(b, m);
    // basis at 0, the section at 12000 before the note at the same offset.
    EXPECT_EQ(log.skalaGrundton, 65);
    ASSERT_EQ(log.ereignisse.size(), 1u);
    EXPECT_EQ(log.ereignisse[0].zeit, 12000);
}

TEST_F(LeiterFolgen, NichtEndlicheLeiterwerte)
{
    BusPlatz bild{};
    bild.herzschlagMs = jetztMs();
    bild.a4Hz = NAN;
    bild.basis.grundton = 99;
    bild.basis.stufenZahl = 3;
    bild.basis.periodeCent = NAN;   // unusable: ignored
    busSchreiben(busPlatz(kopf, 0), &bild);
    // A marker no scale call can leave behind: if it is still -1 after the block, the kernel was
    // given no scale.
    log.skalaGrundton = -1;
    block();
    EXPECT_EQ(log.skalaGrundton, -1);
    // With the period mended the scale is taken, although a4Hz is still not a number and the root
    // is out of range: 99 becomes 11, hence 60 + 11 = 71.
    bild.basis.periodeCent = 1200.0f;
    busSchreiben(busPlatz(kopf, 0), &bild);
    block();
    EXPECT_EQ(log.skalaGrundton, 71);   // root clamped to 11
}

TEST_F(LeiterFolgen, UnbrauchbareSkalaEinesLebendenLeitersGibtDieEigene)
{
    // The slot stays live, but its scale cannot be used: the module drops the leader's
    // chord and plays its own Root, as with no leader, until a usable scale comes.
    struct Fall { const char* name; void (*verderben)(BusAbschnitt&); };
    const Fall faelle[] = {
        {"no steps", [](BusAbschnitt& a) { a.stufenZahl = 0; }},
        {"period not finite", [](BusAbschnitt& a) { a.periodeCent = NAN; }},
        {"step past the period", [](BusAbschnitt& a) { a.stufenCent[3] = 1300.0f; }},
    };
    // Differs from the leader's root 2, so "folge 1 3" can come from nothing but the module's own
    // setting.
    p->setzeGrundton(3);
    for (const auto& f : faelle)
    {
        leiterSchreiben(jetztMs());
        block();
        ASSERT_EQ(log.skalaGrundton, 62) << f.name;
        ASSERT_EQ(log.akkordAnzahl, 3) << f.name;

        BusPlatz bild{};
        // Starts from the image that was just accepted and spoils one field, so the refusal has a
        // single cause. The fresh heartbeat below rules out age as the reason.
        ASSERT_TRUE(busLesen(busPlatz(kopf, 0), &bild, nullptr));
        f.verderben(bild.basis);
        bild.herzschlagMs = jetztMs();
        busSchreiben(busPlatz(kopf, 0), &bild);
        log.aufrufe.clear();
        log.skalaGrundton = -1;
        block();
        EXPECT_TRUE(p->leiterDa.load()) << f.name;
        EXPECT_EQ(log.skalaGrundton, -1) << f.name;
        EXPECT_EQ(log.akkordAnzahl, 0) << f.name;
        EXPECT_FALSE(log.stufenAkkord) << f.name;
        EXPECT_EQ(log.aufrufe, std::vector<std::string>{"folge 1 3"}) << f.name;
    }
}
