// The engine host's timing: MIDI from the test motor lands at exact host samples across
// block boundaries, a loop and a transport jump, at several rates and block sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <tuple>

#include "SeqTestUmgebung.h"
#include "SkriptTestMotor.h"
#include "seq/ArbeiterZustand.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{

struct Ereignis
{
    int64_t sample;
    uint8_t status, d1, d2;
    bool operator==(const Ereignis& o) const
    {
        return sample == o.sample && status == o.status && d1 == o.d1 && d2 == o.d2;
    }
};

std::ostream& operator<<(std::ostream& os, const Ereignis& e)
{
    char t[64];
    std::snprintf(t, sizeof t, "@%lld %02X %d %d", static_cast<long long>(e.sample), e.status, e.d1, e.d2);
    return os << t;
}

// A synthetic host: renders blocks with a transport snapshot and collects the MIDI with
// absolute sample positions.
struct Wirt
{
    SeqEinschub& e;
    std::vector<int> groessen;
    size_t naechste = 0;
    int64_t stand = 0;
    bool offline = true;
    std::vector<Ereignis> ereignisse;
    bool versatzOk = true;

    int blockGroesse() { return groessen[naechste++ % groessen.size()]; }

    void block(const TransportStand& t, int n)
    {
        juce::MidiBuffer midi;
        e.verarbeite(t, offline, n, midi);
        for (const auto m : midi)
        {
            versatzOk = versatzOk && m.samplePosition >= 0 && m.samplePosition < n;
            ereignisse.push_back({stand + m.samplePosition, m.data[0], m.numBytes > 1 ? m.data[1] : uint8_t(0),
                                  m.numBytes > 2 ? m.data[2] : uint8_t(0)});
        }
        stand += n;
    }
};

// Where a clock tick sounds: the tick's exact host sample, carried through the motor's
// 48 kHz positions and back.
int64_t tickSample(int64_t k, double p0, int64_t s0, double rate, double bpm)
{
    const double spb = rate * 60.0 / bpm;
    const double s = (static_cast<double>(k) / 192.0 - p0) * spb + static_cast<double>(s0);
    const long long m = std::llround((s - static_cast<double>(s0)) * 48000.0 / rate);
    return s0 + std::llround(static_cast<double>(m) * rate / 48000.0);
}

// What the insert lets out of the test motor's notes: counted note-ons, note-offs only
// for sounding notes, and the panic at a new generation.
struct Erwartung
{
    std::vector<Ereignis> liste;
    int gehalten = 0;      // the motor's last note-on (it keeps it across generations)
    int klingt = -1;       // note sounding at the output

    void tick(int64_t sample, int64_t gefaltet)
    {
        if (gefaltet % 96 != 0)
            return;
        if ((gefaltet / 96) % 2 == 0)
        {
            gehalten = 60 + static_cast<int>((gefaltet / 192) % 12);
            liste.push_back({sample, 0x90, static_cast<uint8_t>(gehalten), 100});
            klingt = gehalten;
        }
        else if (gehalten != 0 && klingt == gehalten)
        {
            liste.push_back({sample, 0x80, static_cast<uint8_t>(gehalten), 0});
            klingt = -1;
        }
    }
    void panik(int64_t sample)
    {
        if (klingt < 0)
            return;
        liste.push_back({sample, 0x80, static_cast<uint8_t>(klingt), 0});
        liste.push_back({sample, 0xE0, 0x00, 0x40});
        liste.push_back({sample, 0xD0, 0x00, 0x00});
        klingt = -1;
    }
};

double falten(double u, double a, double b) { return u >= b ? a + std::fmod(u - b, b - a) : u; }

struct TaktFall
{
    double rate;
    std::vector<int> bloecke;
};

void PrintTo(const TaktFall& f, std::ostream* os)
{
    *os << f.rate << " Hz, blocks";
    for (int b : f.bloecke)
        *os << " " << b;
}

class seqTakt : public ::testing::TestWithParam<TaktFall>
{
};

} // namespace

// Stopped, play from 0, a jump into a loop, two passes of the loop, stop.
void szenario(const TaktFall& fall, TestEinschub& t, bool mitLog)
{
    const double rate = fall.rate, bpm = 120.0, spb = rate * 60.0 / bpm;
    t.starten(rate);
    Wirt w{*t.einschub, fall.bloecke};
    Erwartung erw;

    TransportStand halt;
    for (int i = 0; i < 3; ++i)
        w.block(halt, w.blockGroesse());

    // Play from ppq 0 until a block would start at or after 2.2 (a note sounds there).
    const int64_t sB = w.stand;
    TransportStand t1;
    t1.spielt = true;
    t1.bpm = bpm;
    while (true)
    {
        t1.ppq = static_cast<double>(w.stand - sB) / spb;
        if (t1.ppq >= 2.2)
            break;
        w.block(t1, w.blockGroesse());
    }
    const int64_t sJ = w.stand;
    for (int64_t k = 0;; ++k)
    {
        const int64_t s = tickSample(k, 0.0, sB, rate, bpm);
        if (s >= sJ)
            break;
        erw.tick(s, k);
    }
    erw.panik(sJ);

    // Jump to 10.3 inside a loop 10..12 and play 4.6 quarter notes (two wraps).
    const double p0 = 10.3, la = 10.0, le = 12.0;
    TransportStand t2 = t1;
    t2.schleife = true;
    t2.schleifeAnfang = la;
    t2.schleifeEnde = le;
    while (true)
    {
        const double u = p0 + static_cast<double>(w.stand - sJ) / spb;
        if (u >= p0 + 4.6)
            break;
        t2.ppq = falten(u, la, le);
        w.block(t2, w.blockGroesse());
    }
    const int64_t sS = w.stand;
    for (int64_t k = static_cast<int64_t>(std::ceil(p0 * 192.0 - 1e-6));; ++k)
    {
        const int64_t s = tickSample(k, p0, sJ, rate, bpm);
        if (s >= sS)
            break;
        erw.tick(s, std::llround(falten(static_cast<double>(k) / 192.0, la, le) * 192.0));
    }
    erw.panik(sS);

    TransportStand halt2;
    halt2.ppq = 11.0;
    for (int i = 0; i < 2; ++i)
        w.block(halt2, w.blockGroesse());

    EXPECT_TRUE(w.versatzOk);
    EXPECT_EQ(t.einschub->verspaetet.load(), 0);
    ASSERT_GE(erw.liste.size(), 10u);
    EXPECT_EQ(w.ereignisse, erw.liste);

    if (!mitLog)
        return;
    // The script saw the run, the jump and the stop in the documented words.
    auto runs = t.log->mitNamen("__run");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].worte, std::vector<std::string>{"1"});
    EXPECT_EQ(runs[1].worte, std::vector<std::string>{"0"});
    EXPECT_EQ(t.log->mitNamen("panik").size(), 1u);
}

TEST_P(seqTakt, NotenSampleGenauUeberSchleifeUndSprung)
{
    TestEinschub t;
    szenario(GetParam(), t, true);
}

// The same timeline with the notes made by a tiny device script in the script runtime.
TEST(seqSkriptTakt, SkriptNotenSampleGenau)
{
    for (const TaktFall& f : {TaktFall{48000, {512}}, TaktFall{44100, {441}}, TaktFall{96000, {32, 2048, 77}}})
    {
        TestEinschub t;
        t.profil.fabrik = [] {
            return std::make_unique<SkriptTestMotor>(std::string(VYX_SOURCE_DIR) + "/tests/seq/taktskript.js");
        };
        szenario(f, t, false);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RatenUndBloecke, seqTakt,
    ::testing::Values(TaktFall{44100, {32}}, TaktFall{44100, {64}}, TaktFall{44100, {441}}, TaktFall{44100, {512}},
                      TaktFall{44100, {1024}}, TaktFall{44100, {2048}}, TaktFall{48000, {32}}, TaktFall{48000, {128}},
                      TaktFall{48000, {480}}, TaktFall{48000, {512}}, TaktFall{48000, {2048}}, TaktFall{96000, {32}},
                      TaktFall{96000, {256}}, TaktFall{96000, {1000}}, TaktFall{96000, {2048}},
                      TaktFall{44100, {32, 2048, 77, 511}}, TaktFall{96000, {1024, 33, 2000, 64}}),
    [](const ::testing::TestParamInfo<TaktFall>& i) {
        std::string n = std::to_string(static_cast<int>(i.param.rate));
        for (int b : i.param.bloecke)
            n += "_" + std::to_string(b);
        return n;
    });

// Start, stop and the clock words: "__zeit", the tempo and "__run" in order; the first
// "__pos" is the first tick at or after the start.
TEST(seqTaktWorte, StartSendetZeitTempoRunUndErstenTick)
{
    struct Fall
    {
        double ppq;
        long ersterTick;
    };
    for (const Fall f : {Fall{3.999999, 768}, Fall{4.001, 769}, Fall{0.0, 0}})
    {
        TestEinschub t;
        t.starten(48000);
        Wirt w{*t.einschub, {512}};
        TransportStand s;
        s.spielt = true;
        s.ppq = f.ppq;
        s.taktZaehler = 0;
        s.taktNenner = 0;
        w.block(s, 512);
        auto alle = t.log->kopie();
        std::vector<std::string> folge;
        for (auto& n : alle)
            if (n.name == "__zeit" || n.name == "tempo" || n.name == "__run")
                folge.push_back(n.name);
        ASSERT_GE(folge.size(), 3u);
        EXPECT_EQ((std::vector<std::string>{folge[0], folge[1], folge[2]}),
                  (std::vector<std::string>{"__zeit", "tempo", "__run"}));
        EXPECT_EQ(t.log->mitNamen("__zeit")[0].worte, (std::vector<std::string>{"1", "1"}));
        auto pos = t.log->mitNamen("__pos");
        ASSERT_FALSE(pos.empty());
        EXPECT_EQ(pos[0].worte[0], std::to_string(f.ersterTick)) << f.ppq;
    }
}

// Incoming MIDI reaches the script byte by byte with the tick, never the output; system
// messages do not reach it at all.
TEST(seqTaktWorte, EingangsMidiGehtNurAnDasSkript)
{
    TestEinschub t;
    t.starten(48000);
    Wirt w{*t.einschub, {512}};
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, static_cast<uint8_t>(90)), 10);
    const uint8_t sysex[] = {0xF0, 0x01, 0xF7};
    midi.addEvent(sysex, 3, 20);
    midi.addEvent(juce::MidiMessage(0xF8), 30);
    TransportStand halt;
    t.einschub->verarbeite(halt, true, 512, midi);
    EXPECT_TRUE(midi.isEmpty());
    w.stand = 512;
    w.block(halt, 512);
    auto m = t.log->mitNamen("midi");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].worte, (std::vector<std::string>{"144", "-1"}));
    EXPECT_EQ(m[1].worte, (std::vector<std::string>{"64", "-1"}));
    EXPECT_EQ(m[2].worte, (std::vector<std::string>{"90", "-1"}));
}

// Offline, a played note meets the script at its own sample: the clock has reached the
// note's tick and the motor its position, not the place the worker could have run ahead to.
// A note on the very sample of a tick comes just before that tick, so its step sees it.
TEST(seqTaktWorte, OfflineErreichtEingangsMidiDasSkriptAnSeinemSample)
{
    struct Fall
    {
        double rate;
        int block;
        int64_t sample;   // host sample of the note-on, a few blocks into the render
    };
    for (const Fall f : {Fall{44100.0, 512, 3 * 512 + 17}, Fall{48000.0, 64, 40 * 64 + 63},
                         Fall{48000.0, 1000, 2 * 1000}, Fall{96000.0, 2048, 5 * 2048 + 1500},
                         Fall{44100.0, 333, 44100}})
    {
        SCOPED_TRACE(std::to_string(f.rate) + " Hz, blocks of " + std::to_string(f.block));
        TestEinschub t;
        t.starten(f.rate);
        Wirt w{*t.einschub, {f.block}};
        TransportStand s;
        s.spielt = true;
        const int64_t bloecke = f.sample / f.block + 3;
        for (int64_t i = 0; i < bloecke; ++i)
        {
            s.ppq = static_cast<double>(w.stand) * 2.0 / f.rate;   // 120 bpm
            juce::MidiBuffer midi;
            if (f.sample / f.block == i)
                midi.addEvent(juce::MidiMessage::noteOn(1, 64, static_cast<uint8_t>(90)),
                              static_cast<int>(f.sample % f.block));
            t.einschub->verarbeite(s, true, f.block, midi);
            w.stand += f.block;
        }

        const auto alle = t.log->kopie();
        const auto erste = std::find_if(alle.begin(), alle.end(), [](const MotorNachricht& n) { return n.name == "midi"; });
        ASSERT_NE(erste, alle.end());
        const long tick = static_cast<long>(std::floor(static_cast<double>(f.sample) * 2.0 / f.rate * 192.0 + 1e-6));
        EXPECT_EQ(erste->worte, (std::vector<std::string>{"144", std::to_string(tick)}));
        EXPECT_EQ(erste->stand, std::llround(static_cast<double>(f.sample) * 48000.0 / f.rate)) << "the motor ran ahead";
        const auto pos = std::find_if(std::make_reverse_iterator(erste), alle.rend(),
                                      [](const MotorNachricht& n) { return n.name == "__pos"; });
        ASSERT_NE(pos, alle.rend());
        const bool aufTick = std::llround(static_cast<double>(tick) / 192.0 * f.rate / 2.0) == f.sample;
        EXPECT_EQ(pos->worte[0], std::to_string(aufTick ? tick - 1 : tick)) << "the clock was not at the note's tick";
        if (aufTick)
        {
            const auto danach = std::find_if(erste, alle.end(), [](const MotorNachricht& n) { return n.name == "__pos"; });
            ASSERT_NE(danach, alle.end());
            EXPECT_EQ(danach->worte[0], std::to_string(tick)) << "the note's own tick did not follow it";
        }
    }
}

// In real time the audio side never waits, even while the worker is stuck in the motor.
TEST(seqTaktWorte, EchtzeitWartetNieAufDenArbeiter)
{
    TestEinschub t;
    t.starten(48000);
    t.log->haengtMs.store(400);
    Wirt w{*t.einschub, {512}};
    w.offline = false;
    TransportStand s;
    s.spielt = true;
    const auto anfang = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
    {
        s.ppq = i * 512 / 24000.0;
        w.block(s, 512);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count();
    EXPECT_LT(ms, 200.0);
}

// A pulse 100 ms after a block, with the clock half a quarter note ahead of the sound:
// its delay of 960/480 quarter notes shrinks to 720.
TEST(seqTaktWorte, UhrVorausFuerDiePulsKorrektur)
{
    ArbeiterZustand z;
    z.sampleRate = 48000.0;
    z.samplesProBeat = 24000.0;
    z.tempoStand = 0.0;
    z.tempoPpq = 0.0;
    z.letzterBlock.stand = 7200;   // + 100 ms = 12000 samples = 0.5 quarter notes sounding
    z.letzterBlockMs = 1000.0;
    z.tick = 192;                   // the clock is at 1.0
    EXPECT_DOUBLE_EQ(z.uhrVoraus(1100.0), 0.5);
    EXPECT_EQ(std::llround(std::max(960.0 - z.uhrVoraus(1100.0) * 480.0, 0.0)), 720);
    EXPECT_DOUBLE_EQ(z.uhrVoraus(1000.0 + 5000.0), 0.0);   // at most 500 ms are counted, never below 0
    z.tick = 0;
    EXPECT_DOUBLE_EQ(z.uhrVoraus(1100.0), 0.0);
}
