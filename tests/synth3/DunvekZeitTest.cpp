// dunvek in its single-module processor, rendered offline with the transport playing from
// beat 0: the figure's notes leave, after the latency the slot reports, on the beat at
// every host rate, and on the same samples at every block size, though at rates other than
// 48 kHz the slot's rate conversion hands the kernel blocks of its own cut.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/LeiterProbe.h"
#include "synth3/dunvek/K_dunvek.h"

using namespace vyxvst;

namespace
{
struct Anschlag
{
    int taste;
    int64_t probe;   // host sample the note-on leaves at
};

struct Lauf
{
    std::vector<Anschlag> noten;
    int latenz = 0;
    std::vector<float> mitte;
};

// sekunden of the default figure at 120 bpm; the kernel's MIDI collected from the slot after
// each block, as the host does. With muster false the pattern is off and the host plays C2
// at 0.1 s.
Lauf spielen(double rate, int block, double sekunden, bool muster = true)
{
    auto p = vyxtest::kernProzessor("dunvek", [] { return dunvekKernErzeugen(); });
    vyxtest::FesterKopf kopf;
    p->setPlayHead(&kopf);
    p->setNonRealtime(true);
    if (!muster)
        p->setzeParameterWert(K_dunvek::indexPatAn, 0.0f, false);
    p->prepareToPlay(rate, block);
    const int hostNote = (int) (0.1 * rate);
    Lauf lauf;
    lauf.latenz = p->getLatencySamples();
    const int gesamt = (int) (sekunden * rate);
    for (int start = 0; start < gesamt; start += block)
    {
        const int n = std::min(block, gesamt - start);
        juce::AudioBuffer<float> b(2, n);
        juce::MidiBuffer midi;
        if (!muster && hostNote >= start && hostNote < start + n)
            midi.addEvent(juce::MidiMessage::noteOn(1, 36, (juce::uint8) 100), hostNote - start);
        p->processBlock(b, midi);
        kopf.ppq += n * kopf.bpm / (60.0 * rate);
        for (int i = 0; i < n; ++i)
            lauf.mitte.push_back(0.5f * (b.getSample(0, i) + b.getSample(1, i)));
        KernEreignis e[256] = {};
        const int z = p->kernMidiAbholen(e, 256);
        for (int i = 0; i < z; ++i)
            if ((e[i].status & 0xF0) == 0x90 && e[i].daten2 > 0)
                lauf.noten.push_back({e[i].daten1, start + e[i].versatz});
    }
    return lauf;
}

// The program follows a leader bus of its own, which nobody writes.
class DunvekZeit : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { bus = vyxtest::eigenenLeiterBusWaehlen("dunvek_zeit"); }
    static void TearDownTestSuite() { vyxvst::busEntfernen(bus); }
    static inline std::string bus;
};
} // namespace

TEST_F(DunvekZeit, NotenNachDerLatenzAufDemSchlagBeiJederRateUndBlockgroesse)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        Lauf bezug;
        for (int block : {64, 100, 256, 512, 1024, 2048})
        {
            SCOPED_TRACE(std::to_string((int) rate) + " Hz, blocks of " + std::to_string(block));
            const Lauf lauf = spielen(rate, block, 3.0);
            ASSERT_GE(lauf.noten.size(), 10u);
            // The default figure plays every eighth (96 ticks of 192 a quarter), each note 2
            // ticks after its step (so that a chord meant for the step can still arrive).
            const double probenProTick = 60.0 / (120.0 * 192.0) * rate;
            for (size_t i = 0; i < lauf.noten.size(); ++i)
            {
                const double schlag = (96.0 * (double) i + 2.0) * probenProTick;
                EXPECT_NEAR((double) (lauf.noten[i].probe - lauf.latenz), schlag, 1.0) << "note " << i;
            }
            size_t einsatz = 0;
            while (einsatz < lauf.mitte.size() && std::fabs(lauf.mitte[einsatz]) < 1e-3f)
                ++einsatz;
            EXPECT_NEAR((double) einsatz - lauf.latenz, 2.0 * probenProTick, 3.0) << "the first note's sound";
            if (bezug.noten.empty())
            {
                bezug = lauf;
                continue;
            }
            EXPECT_EQ(lauf.latenz, bezug.latenz);
            ASSERT_EQ(lauf.noten.size(), bezug.noten.size());
            for (size_t i = 0; i < lauf.noten.size(); ++i)
            {
                EXPECT_EQ(lauf.noten[i].taste, bezug.noten[i].taste) << "note " << i;
                EXPECT_EQ(lauf.noten[i].probe, bezug.noten[i].probe) << "note " << i;
            }
            EXPECT_TRUE(lauf.mitte == bezug.mitte) << "the sound differs from blocks of 64";
        }
    }
}

// With the pattern off the module is an ordinary synthesiser: the host's notes play at once,
// and no lead is reported.
TEST_F(DunvekZeit, OhneMusterSpieltDerHostOhneVorlauf)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(std::to_string((int) rate) + " Hz");
        const Lauf lauf = spielen(rate, 512, 0.3, false);
        EXPECT_LT(lauf.latenz, (int) (0.005 * rate)) << "only the rate conversion's delay";
        EXPECT_TRUE(lauf.noten.empty());
        size_t einsatz = 0;
        while (einsatz < lauf.mitte.size() && std::fabs(lauf.mitte[einsatz]) < 1e-3f)
            ++einsatz;
        EXPECT_NEAR((double) einsatz - lauf.latenz, 0.1 * rate, 3.0) << "the host's note";
    }
}
