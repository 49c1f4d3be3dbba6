/*
 * Sends blocks through a whole chain and checks sound, MIDI and run-out sample by sample. The
 * processor modules put out a constant level, so a fade or a silence can be read straight from the
 * buffer, and they record the MIDI and chain data they were given. A test prepares the host,
 * inserts modules in chain order and calls block; the factories are registered anew before each
 * test of the fixture.
 */
#include <gtest/gtest.h>
#include "TestKerne.h"
#include "TestProzessor.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;
using vyxtest::TestProzessor;

namespace
{
// Points to the processor built last by one of the factories below. The chain owns it, so the
// pointer is good only as long as its slot exists.
TestProzessor* letzterTest = nullptr;

void testProzessorenRegistrieren()
{
    vyxtest::testModuleRegistrieren();
    registriereProzessorFabrik("shorrin", [] {
        auto p = std::make_unique<TestProzessor>(0.5f);
        letzterTest = p.get();
        return std::unique_ptr<juce::AudioProcessor>(std::move(p));
    });
    registriereProzessorFabrik("clambor", [] {
        auto p = std::make_unique<TestProzessor>(0.25f);
        p->notenAusgeben = true;
        letzterTest = p.get();
        return std::unique_ptr<juce::AudioProcessor>(std::move(p));
    });
    registriereProzessorFabrik("vyx", [] {
        auto p = std::make_unique<TestProzessor>(0.0f);
        p->haupt = true;
        letzterTest = p.get();
        return std::unique_ptr<juce::AudioProcessor>(std::move(p));
    });
}

class Kette : public ::testing::Test
{
protected:
    void SetUp() override { testProzessorenRegistrieren(); }

    void bereite(double rate, int block)
    {
        host.prepareToPlay(rate, block);
        puffer.setSize(2, block);
    }
    // Without an argument the block keeps the present buffer length, also after an earlier call
    // has changed it. The sound is cleared but midi is not: it carries the test's input in and the
    // chain's output back, so a test that goes on must clear it first.
    void block(int n = -1)
    {
        if (n < 0)
            n = puffer.getNumSamples();
        puffer.setSize(2, n, false, false, true);
        puffer.clear();
        host.processBlock(puffer, midi);
    }
    TestProzessor* einfuegen(const std::string& k)
    {
        // Reset first, so that a refused insertion or a module with a kernel gives null and not
        // the processor of an earlier call.
        letzterTest = nullptr;
        EXPECT_TRUE(host.fuegeEin(k, -1));
        return letzterTest;
    }

    OmnarelProcessor host;
    juce::AudioBuffer<float> puffer;
    juce::MidiBuffer midi;
};
} // namespace

// The fade lasts 7 ms but at least 8 samples: 48000 * 0.007 = 336, 44100 * 0.007 = 308.7 rounded
// to 309, and 1000 Hz would give 7, raised to 8. Index length - 2 has length - 1 steps behind it,
// so one step of level is left there, and the next sample reaches zero.
TEST_F(Kette, BlendeDauertMaxAchtOderSiebenMillisekunden)
{
    struct Fall { double rate; int block; int laenge; };
    for (const Fall f : {Fall{48000.0, 512, 336}, Fall{44100.0, 512, 309}, Fall{1000.0, 64, 8}})
    {
        OmnarelProcessor h;
        h.prepareToPlay(f.rate, f.block);
        ASSERT_TRUE(h.fuegeEin("shorrin", -1));
        juce::AudioBuffer<float> b(2, f.block);
        juce::MidiBuffer m;
        h.processBlock(b, m);
        EXPECT_FLOAT_EQ(b.getSample(0, 10), 0.5f);
        h.setzeAus(0, true);
        h.processBlock(b, m);
        // The first sample already carries one step; silence from the fade's length on.
        EXPECT_GT(b.getSample(0, f.laenge - 2), 0.0f) << f.rate;
        EXPECT_NEAR(b.getSample(0, f.laenge - 1), 0.0f, 1e-5f) << f.rate;
        EXPECT_EQ(b.getSample(0, f.laenge + 1), 0.0f) << f.rate;
        EXPECT_LT(b.getSample(0, 0), 0.5f);
    }
}

// At 1000 Hz six seconds are 6000 samples, or 12 blocks of 500. Of the 20 blocks after the fade
// the module therefore gets just the first 12, unheard, and is then left alone until it is
// switched on again.
TEST_F(Kette, AusgeschaltetesModulLaeuftSechsSekundenNach)
{
    bereite(1000.0, 500);
    auto* t = einfuegen("shorrin");
    ASSERT_NE(t, nullptr);
    block();
    host.setzeAus(0, true);
    block();   // fade of 8 samples, run-out counter set to 6000
    const int nachBlende = t->bloecke;
    for (int i = 0; i < 20; ++i)
        block();
    EXPECT_EQ(t->bloecke - nachBlende, 12);
    EXPECT_FLOAT_EQ(puffer.getMagnitude(0, 500), 0.0f);
    host.setzeAus(0, false);
    block();
    EXPECT_GT(puffer.getSample(0, 499), 0.49f);
}

TEST_F(Kette, AusgeschaltetesInstrumentBekommtAlleNotenAus)
{
    bereite(48000.0, 128);
    auto* t = einfuegen("shorrin");
    block();
    host.setzeAus(0, true);
    block();
    // One note-off for each of 128 keys on 16 channels makes 2048. They come in the same block in
    // which the fade starts.
    ASSERT_EQ(t->letzteMidi.size(), 2048u);
    EXPECT_TRUE(t->letzteMidi.front().second.isNoteOff());
    EXPECT_EQ(t->letzteMidi.front().first, 0);
    EXPECT_EQ(t->letzteMidi.back().second.getChannel(), 16);
    EXPECT_EQ(t->letzteMidi.back().second.getNoteNumber(), 127);
}

// The device turns 60 into 72, so the instrument holds a key the workstation never sent. Once the
// device is off, a release of 60 would pass unchanged and leave 72 sounding; the chain has to
// release 72 itself, at the start of the block.
TEST_F(Kette, AbgeschaltetesMidiGeraetLoestGehalteneNoten)
{
    bereite(48000.0, 128);
    ASSERT_TRUE(host.fuegeEin("fronwy", -1));
    auto* t = einfuegen("shorrin");
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 5);
    block();
    ASSERT_EQ(t->letzteMidi.size(), 1u);
    EXPECT_EQ(t->letzteMidi[0].second.getNoteNumber(), 72);
    // The buffer now holds the chain's output, which would otherwise go in as new input.
    midi.clear();
    host.setzeAus(0, true);
    block();
    ASSERT_GE(t->letzteMidi.size(), 1u);
    EXPECT_TRUE(t->letzteMidi[0].second.isNoteOff());
    EXPECT_EQ(t->letzteMidi[0].second.getNoteNumber(), 72);
    EXPECT_EQ(t->letzteMidi[0].first, 0);
}

TEST_F(Kette, MidiWege)
{
    bereite(48000.0, 256);
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    auto* v = dynamic_cast<VyxProcessor*>(host.modulProzessor(0));
    auto* k = static_cast<vyxtest::SinusKern*>(v->kernel());
    k->midiAus = true;
    // Both times lie outside the block of 256: -5 is moved to 0 and 266 to 255, so neither the
    // note-on nor its note-off gets lost.
    k->ausgabe = {{0x99, 36, 100, -5}, {0x89, 36, 0, 256 + 10}};
    midi.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
    block();
    // The workstation's note reached the instrument but is not passed on; the kernel's is.
    EXPECT_GT(puffer.getMagnitude(0, 256), 0.5f);
    // Both channels carry the instrument.
    EXPECT_GT(puffer.getMagnitude(0, 0, 256), 0.5f);
    EXPECT_GT(puffer.getMagnitude(1, 0, 256), 0.5f);
    std::vector<std::pair<int, int>> aus;
    for (const auto m : midi)
        aus.push_back({m.samplePosition, m.getMessage().getNoteNumber()});
    EXPECT_EQ(aus, (std::vector<std::pair<int, int>>{{0, 36}, {255, 36}}));
}

// A kernel's note leaves on the host sample where its sound leaves, at every rate and
// block size, although the slot renders the kernel ahead of the host block.
TEST_F(Kette, KernMidiVerlaesstDenSlotMitSeinemKlang)
{
    // The kernel sends a note together with an impulse in its sound, so the two can be matched in
    // the output.
    ASSERT_TRUE(registriereKernFabrik("moffra", [] { return std::make_unique<vyxtest::ImpulsMidiKern>(); }));
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0})
        for (int groesse : {64, 100, 512, 2048})
        {
            OmnarelProcessor h;
            h.prepareToPlay(rate, groesse);
            ASSERT_TRUE(h.fuegeEin("moffra", -1));
            juce::AudioBuffer<float> b(2, groesse);
            juce::MidiBuffer m;
            std::vector<float> aus;
            std::vector<int64_t> noten, impulse;
            while (aus.size() < (size_t) rate)
            {
                b.clear();
                m.clear();
                h.processBlock(b, m);
                // Offsets count from the start of the block; the samples collected so far turn
                // them into positions in the whole run.
                for (const auto x : m)
                    if (x.getMessage().isNoteOn())
                        noten.push_back((int64_t) aus.size() + x.samplePosition);
                aus.insert(aus.end(), b.getReadPointer(0), b.getReadPointer(0) + groesse);
            }
            // Near the end a note may be out while its sound's peak is not yet complete.
            const int64_t bis = (int64_t) aus.size() - 256;
            // An impulse is a local peak above 0.25. Comparing with >= on the left and > on the
            // right counts a peak of two equal samples once.
            for (size_t i = 1; i + 1 < aus.size(); ++i)
                if (aus[i] > 0.25f && aus[i] >= aus[i - 1] && aus[i] > aus[i + 1] && (int64_t) i < bis)
                    impulse.push_back((int64_t) i);
            // Notes get the same end limit as the impulses, or the counts could differ by a note
            // whose sound is still on its way.
            std::erase_if(noten, [bis](int64_t t) { return t >= bis; });
            // Keeps the comparison from passing on an empty or nearly silent run.
            ASSERT_GE(impulse.size(), 20u) << rate << " " << groesse;
            ASSERT_EQ(noten.size(), impulse.size()) << rate << " " << groesse;
            for (size_t k = 0; k < noten.size(); ++k)
                EXPECT_NEAR((double) noten[k], (double) impulse[k], 1.0) << rate << " " << groesse << " note " << k;
        }
    registriereKernFabrik("moffra", {});
}

// In mode 1 the device's own note 50 replaces the input, so 64 does not get past it; in mode 0
// both arrive.
TEST_F(Kette, SequenzerModusEntscheidetUeberEingangsnoten)
{
    for (float modus : {1.0f, 0.0f})
    {
        OmnarelProcessor h;
        h.prepareToPlay(48000.0, 128);
        letzterTest = nullptr;
        ASSERT_TRUE(h.fuegeEin("clambor", -1));
        // Kept now, because the next insertion overwrites letzterTest.
        auto* geraet = letzterTest;
        ASSERT_TRUE(h.fuegeEin("shorrin", -1));
        auto* inst = letzterTest;
        geraet->modus->setValueNotifyingHost(modus);
        juce::AudioBuffer<float> b(2, 128);
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), 3);
        h.processBlock(b, m);
        std::vector<int> noten;
        for (auto& e : inst->letzteMidi)
            noten.push_back(e.second.getNoteNumber());
        if (modus >= 0.5f)
            EXPECT_EQ(noten, std::vector<int>{50});
        else
            EXPECT_EQ(noten, (std::vector<int>{50, 64}));
        EXPECT_EQ(geraet->position, 0);
        EXPECT_EQ(inst->position, 1);
        EXPECT_EQ(inst->anzahl, 2);
        EXPECT_EQ(inst->ebene, -1);
        // With a MIDI device running, the output is the chain's MIDI.
        EXPECT_FALSE(m.isEmpty());
    }
}

// The flag reaches both kinds of module behind the main sequencer, those with a kernel and whole
// processors. It is set anew while a block runs, so switching the sequencer off takes it back with
// the next block.
TEST_F(Kette, HauptsequenzerSchaltetKanalBend)
{
    bereite(48000.0, 64);
    auto* seq = einfuegen("vyx");
    ASSERT_NE(seq, nullptr);
    ASSERT_TRUE(host.fuegeEin("sefiro", -1));
    auto* inst = einfuegen("shorrin");
    block();
    auto* v = dynamic_cast<VyxProcessor*>(host.modulProzessor(1));
    EXPECT_TRUE(v->kanalBend.load());
    EXPECT_TRUE(inst->kanalBend);
    host.setzeAus(0, true);
    block();
    EXPECT_FALSE(v->kanalBend.load());
}

// Before prepareToPlay, or with 257 samples where 256 were prepared, the modules are not called at
// all and the output is silent; no part of the block is rendered. The next block of a fitting
// length runs normally.
TEST_F(Kette, ZuLangerBlockUndUnvorbereitetSindStill)
{
    auto* t = einfuegen("shorrin");
    block(64);
    EXPECT_EQ(t->bloecke, 0);
    bereite(48000.0, 256);
    block(257);
    EXPECT_EQ(t->bloecke, 0);
    EXPECT_FLOAT_EQ(puffer.getMagnitude(0, 257), 0.0f);
    block(256);
    EXPECT_EQ(t->bloecke, 1);
    EXPECT_FLOAT_EQ(host.pegel.load(), 0.5f);
}

// An effect that is switched off must hand over to its input, not fall silent as an instrument
// does. With the gain at 0 the wet part is silent, so the rising level is the dry signal alone:
// one step of 336 at the first sample, full 0.5 once the fade is over.
TEST_F(Kette, EffektBlendeUndNachlauf)
{
    bereite(48000.0, 512);
    einfuegen("shorrin");
    ASSERT_TRUE(host.fuegeEin("lorrow", -1));
    auto* v = dynamic_cast<VyxProcessor*>(host.modulProzessor(1));
    v->setzeParameterWert(0, 0.0f, false);   // effect mutes
    block();
    EXPECT_NEAR(puffer.getSample(0, 100), 0.0f, 1e-6f);
    host.setzeAus(1, true);
    block();
    // Wet fades into dry: 0.5 * (1 - ramp).
    EXPECT_NEAR(puffer.getSample(0, 0), 0.5f / 336.0f, 1e-5f);
    EXPECT_NEAR(puffer.getSample(0, 400), 0.5f, 1e-6f);
}
