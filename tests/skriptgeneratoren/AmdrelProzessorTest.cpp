// amdrel in its single-module processor, rendered offline at three rates: it follows a
// leader written onto a bus of its own from the very first block, follows a change of the
// leader's scale and root, and goes back to its own scale when Follow goes off; its state
// (the host's values of its parameters) round-trips, and malformed chunks leave it as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "amdrel/K_amdrel.h"
#include "host/LeiterBus.h"
#include "host/ModulBeschreibung.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;

namespace
{
struct Kopf : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm(120.0);
        p.setPpqPosition(ppq);
        p.setIsPlaying(true);
        return p;
    }
    double ppq = 0.0;
};

std::unique_ptr<VyxProcessor> prozessor()
{
    GeraetInfo info;
    info.kennung = "amdrel";
    info.anzeigeName = "Amdrel";
    info.kernFabrik = [] { return amdrelKernErzeugen(); };
    return std::make_unique<VyxProcessor>(info);
}

int index(VyxProcessor& p, const char* id)
{
    for (int i = 0; i < p.kernel()->paramAnzahl(); ++i)
        if (std::string(p.kernel()->paramInfo(i)->id) == id)
            return i;
    return -1;
}

juce::RangedAudioParameter* hostParameter(VyxProcessor& p, const char* id)
{
    for (auto* q : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(q); r && r->getParameterID() == id)
            return r;
    return nullptr;
}

struct Gehoert
{
    int note, bend;
};

// Renders sekunden of blocks of 512; note-ons with their channel's bend. With a leader bus,
// its channel-0 leader stamps its heartbeat before every block, as a running leader does:
// a leader written once dies 1.5 s later on the wall clock, which a loaded machine reaches
// before the first processor is even made.
std::vector<Gehoert> rendern(VyxProcessor& p, Kopf& kopf, double rate, double sekunden, BusKopf* leiter = nullptr)
{
    std::vector<Gehoert> v;
    int bend[16] = {};
    for (int b = 0; b < static_cast<int>(sekunden * rate / 512); ++b)
    {
        juce::AudioBuffer<float> puffer(2, 512);
        puffer.clear();
        juce::MidiBuffer midi;
        if (leiter != nullptr)
            herzschlagSetzen(busPlatz(leiter, 0), jetztMs());
        p.processBlock(puffer, midi);
        for (const auto m : midi)
        {
            const auto& x = m.getMessage();
            if (x.isPitchWheel())
                bend[x.getChannel() - 1] = x.getPitchWheelValue();
            if (x.isNoteOn())
                v.push_back({x.getNoteNumber(), bend[x.getChannel() - 1]});
        }
        kopf.ppq += 512 * 2.0 / rate;
    }
    return v;
}

void leiterSchreiben(BusKopf* bus, int grundton, const std::vector<float>& stufen)
{
    BusPlatz bild{};
    bild.herzschlagMs = jetztMs();
    bild.a4Hz = 440.0f;
    bild.basis.grundton = grundton;
    bild.basis.stufenZahl = static_cast<int>(stufen.size());
    bild.basis.periodeCent = 1200.0f;
    std::copy(stufen.begin(), stufen.end(), bild.basis.stufenCent);
    busSchreiben(busPlatz(bus, 0), &bild);
}

class AmdrelProzessor : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        name = "/vyx_amdrel_test_" + std::to_string(getpid());
        setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
    }
    static void TearDownTestSuite() { busEntfernen(name); }
    // No leader from the test before: one it left alive would die on the wall clock in the
    // middle of the next test (the whole program run at once, not a test a process).
    void SetUp() override
    {
        if (BusKopf* bus = leiterBus())
            std::memset(busPlatz(bus, 0), 0, sizeof(BusPlatz));
    }
    static inline std::string name;
};

TEST_F(AmdrelProzessor, FollowsTheLeaderAndItsChangeUntilFollowGoesOff)
{
    BusKopf* bus = leiterBus();
    ASSERT_NE(bus, nullptr);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        // D with a quarter-tone-low third and seventh.
        leiterSchreiben(bus, 2, {0, 200, 350, 500, 700, 900, 1050});
        Kopf kopf;
        auto p = prozessor();
        p->setPlayHead(&kopf);
        p->setNonRealtime(true);
        p->prepareToPlay(rate, 512);
        p->setzeParameterWert(index(*p, "g_leiterwahl"), 0.0f, false);   // stacked degrees

        // The host attaches to the bus within its first blocks; the chords after that are the leader's.
        auto noten = rendern(*p, kopf, rate, 0.5, bus);
        ASSERT_GE(noten.size(), 6u);
        const size_t z = noten.size() - 3;
        EXPECT_EQ(noten[z].note, 62);
        EXPECT_EQ(noten[z + 1].note, 66);
        EXPECT_EQ(noten[z + 1].bend, 8107);   // 350 cents: F# bent down a quarter tone
        EXPECT_EQ(noten[z + 2].note, 69);

        leiterSchreiben(bus, 5, {0, 200, 400, 500, 700, 900, 1100});   // the leader moves to F major
        rendern(*p, kopf, rate, 0.5, bus);
        noten = rendern(*p, kopf, rate, 0.5, bus);
        ASSERT_GE(noten.size(), 3u);
        EXPECT_EQ(noten.back().note % 12, 0);   // F A C: the last tone of the chord
        for (const auto& n : noten)
        {
            EXPECT_TRUE(n.note % 12 == 5 || n.note % 12 == 9 || n.note % 12 == 0) << n.note;
            EXPECT_EQ(n.bend, 8192);
        }

        auto* folgen = hostParameter(*p, "vyx_follow");
        ASSERT_NE(folgen, nullptr);
        folgen->setValueNotifyingHost(0.0f);
        rendern(*p, kopf, rate, 0.5, bus);
        noten = rendern(*p, kopf, rate, 0.5, bus);
        ASSERT_GE(noten.size(), 3u);
        for (const auto& n : noten)
            EXPECT_TRUE(n.note % 12 == 0 || n.note % 12 == 4 || n.note % 12 == 7) << "own C major: " << n.note;
    }
}

struct Zeitnote
{
    int64_t zeit;   // host samples
    int status, note;
};

// Renders bloecke blocks: every note-on and note-off on its host sample. Live, each block
// waits until the worker has run the script up to the block's start, as it does when the
// host calls a block per block's worth of time. With a leader bus, as rendern.
std::vector<Zeitnote> zeitRendern(VyxProcessor& p, Kopf& kopf, double rate, int block, int bloecke, bool live,
                                  BusKopf* leiter = nullptr)
{
    auto* k = dynamic_cast<K_amdrel*>(p.kernel());
    std::vector<Zeitnote> v;
    for (int64_t b = 0, pos = 0; b < bloecke; ++b, pos += block)
    {
        if (leiter != nullptr)
            herzschlagSetzen(busPlatz(leiter, 0), jetztMs());
        if (live)
        {
            const int64_t start48 = std::llround(static_cast<double>(pos) * 48000.0 / rate);
            for (int i = 0; i < 20000 && k->bearbeitet() < start48; ++i)
                usleep(500);
        }
        juce::AudioBuffer<float> puffer(2, block);
        juce::MidiBuffer midi;
        p.processBlock(puffer, midi);
        for (const auto m : midi)
        {
            const auto& x = m.getMessage();
            if (x.isNoteOnOrOff())
                v.push_back({pos + m.samplePosition, x.isNoteOn() ? 0x90 : 0x80, x.getNoteNumber()});
        }
        kopf.ppq += block * 2.0 / rate;
    }
    return v;
}

// Live the notes leave one fixed delay after their script time, and the host hears of it:
// a block longer than the worker's lead lengthens the delay to the block, so each note
// leaves on its offline sample plus the delay reported (at 44.1 kHz the delay in host
// samples is not whole: the figure reported rounds it up).
TEST_F(AmdrelProzessor, LiveTheNotesKeepTheDelayReportedInEveryBlockSize)
{
    struct Fall
    {
        double rate;
        int block;
    };
    for (const auto& f : {Fall{48000.0, 512}, Fall{48000.0, 2048}, Fall{44100.0, 2048}, Fall{96000.0, 4096}})
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(f.rate)) + " Hz, blocks of " + std::to_string(f.block));
        const int bloecke = static_cast<int>(0.6 * f.rate / f.block) + 1;
        Kopf a;
        auto offline = prozessor();
        offline->setPlayHead(&a);
        offline->setNonRealtime(true);
        offline->prepareToPlay(f.rate, f.block);
        EXPECT_EQ(offline->getLatencySamples(), 0);
        const auto bezug = zeitRendern(*offline, a, f.rate, f.block, bloecke, false);
        ASSERT_GE(bezug.size(), 6u);

        Kopf b;
        auto live = prozessor();
        live->setPlayHead(&b);
        live->setNonRealtime(false);
        live->prepareToPlay(f.rate, f.block);
        const int latenz = live->getLatencySamples();
        EXPECT_GE(latenz, std::max(f.block, static_cast<int>(std::ceil(1024 * f.rate / 48000.0))));
        const auto r = zeitRendern(*live, b, f.rate, f.block, bloecke + latenz / f.block + 1, true);
        const int toleranz = f.rate == 44100.0 ? 1 : 0;
        size_t gesehen = 0;
        for (const auto& n : r)
        {
            if (gesehen >= bezug.size())
                break;
            const auto& e = bezug[gesehen++];
            EXPECT_EQ(n.status, e.status);
            EXPECT_EQ(n.note, e.note);
            EXPECT_LE(n.zeit - e.zeit, latenz) << "note " << e.note << " of sample " << e.zeit;
            EXPECT_GE(n.zeit - e.zeit, latenz - toleranz) << "note " << e.note << " of sample " << e.zeit;
        }
        EXPECT_EQ(gesehen, bezug.size());
    }
}

BusAbschnitt abschnitt(double beginn, int grundton, const std::vector<float>& stufen)
{
    BusAbschnitt a{};
    a.beginn = beginn;
    a.grundton = grundton;
    a.stufenZahl = static_cast<int>(stufen.size());
    a.periodeCent = 1200.0f;
    std::copy(stufen.begin(), stufen.end(), a.stufenCent);
    return a;
}

// The leader's section changes reach amdrel on their own samples, not at the start of the
// block that holds them: a bounce across four of them (the first 504 samples into a block of
// 2048 at 48 kHz, after a chord that starts in that block; the next two 200 samples either
// side of the eighth at 11.5, in one block of 2048) sends the same notes on the same samples
// in blocks of 64, 333 and 2048 as in 512, at the kernel's rate and away from it.
TEST_F(AmdrelProzessor, ALeadersSectionChangeIsHeardOnItsSampleInEveryBlockSize)
{
    BusKopf* bus = leiterBus();
    ASSERT_NE(bus, nullptr);
    const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100}, schief = {0, 200, 350, 500, 700, 900, 1050},
                             moll = {0, 200, 300, 500, 700, 800, 1000};
    for (const double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz");
        // C major, from 9.3137 quarter notes D with a low third and seventh, from 11.4917 A
        // minor, from 11.5083 C major, from 13.771 F major.
        BusPlatz bild{};
        bild.herzschlagMs = jetztMs();
        bild.a4Hz = 440.0f;
        bild.abschnittZahl = 5;
        bild.basis = abschnitt(0.0, 0, dur);
        bild.abschnitte[0] = abschnitt(0.0, 0, dur);
        bild.abschnitte[1] = abschnitt(9.3137, 2, schief);
        bild.abschnitte[2] = abschnitt(11.4917, 9, moll);
        bild.abschnitte[3] = abschnitt(11.5083, 0, dur);
        bild.abschnitte[4] = abschnitt(13.771, 5, dur);
        busSchreiben(busPlatz(bus, 0), &bild);
        const auto ende = static_cast<int64_t>(7.5 * rate);
        const auto bounce = [&](int block) {
            Kopf kopf;
            auto p = prozessor();
            p->setPlayHead(&kopf);
            p->setNonRealtime(true);
            p->prepareToPlay(rate, block);
            auto v = zeitRendern(*p, kopf, rate, block, static_cast<int>(ende / block) + 1, false, bus);
            v.erase(std::remove_if(v.begin(), v.end(), [&](const Zeitnote& n) { return n.zeit >= ende; }), v.end());
            return v;
        };
        const auto soll = bounce(512);
        ASSERT_GE(soll.size(), 20u);
        for (const int block : {64, 333, 2048})
        {
            const auto ist = bounce(block);
            EXPECT_EQ(ist.size(), soll.size()) << "blocks of " << block;
            for (size_t i = 0; i < std::min(ist.size(), soll.size()); ++i)
                if (ist[i].zeit != soll[i].zeit || ist[i].status != soll[i].status || ist[i].note != soll[i].note)
                {
                    ADD_FAILURE() << "blocks of " << block << ", event " << i << ": note " << ist[i].note << " ("
                                  << ist[i].status << ") on sample " << ist[i].zeit << ", in blocks of 512 note "
                                  << soll[i].note << " (" << soll[i].status << ") on sample " << soll[i].zeit;
                    break;
                }
        }
    }
}

TEST_F(AmdrelProzessor, StateRoundTripsAndMalformedChunksLeaveItAsItWas)
{
    Kopf kopf;
    auto a = prozessor();
    a->setPlayHead(&kopf);
    a->setNonRealtime(true);
    a->prepareToPlay(48000.0, 512);
    const int stufe = index(*a, "s3_stufe"), skala = index(*a, "g_skala"), tempo = index(*a, "a_swing");
    a->setzeParameterWert(stufe, 5.0f, false);
    a->setzeParameterWert(skala, 100.0f, false);
    a->setzeParameterWert(tempo, 62.0f, false);
    rendern(*a, kopf, 48000.0, 0.05);
    juce::MemoryBlock chunk;
    a->getStateInformation(chunk);

    auto wert = [](VyxProcessor& p, int i) {
        auto* q = dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[i]);
        return q->convertFrom0to1(q->getValue());
    };
    auto b = prozessor();
    b->setPlayHead(&kopf);
    b->setNonRealtime(true);
    b->prepareToPlay(48000.0, 512);
    b->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    EXPECT_EQ(wert(*b, stufe), 5.0f);
    EXPECT_EQ(wert(*b, skala), 100.0f);
    EXPECT_EQ(wert(*b, tempo), 62.0f);

    const auto* bytes = static_cast<const char*>(chunk.getData());
    const std::vector<std::string> kaputt = {
        "",
        "VYX",
        std::string(bytes, std::min<size_t>(chunk.getSize(), 9)),
        std::string(bytes, chunk.getSize() / 2),
        "VYXV\x01\x00\x00\x00garbage that is no state",
        std::string(512, '\xff'),
    };
    for (size_t i = 0; i < kaputt.size(); ++i)
    {
        b->setStateInformation(kaputt[i].data(), static_cast<int>(kaputt[i].size()));
        EXPECT_EQ(wert(*b, stufe), 5.0f) << i;
        EXPECT_EQ(wert(*b, skala), 100.0f) << i;
        EXPECT_EQ(wert(*b, tempo), 62.0f) << i;
    }
    EXPECT_FALSE(rendern(*b, kopf, 48000.0, 0.25).empty());
}
} // namespace
