// vintrel in its single-module processor, as a workstation drives it: a chosen program
// brings its values and its line, a program re-selected right after a state restore
// leaves the restored line in place, and a leader's scale retunes every note.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/LeiterProbe.h"
#include "vintrel/K_vintrel.h"

using namespace vyxvst;
using vyxmuster::VintrelMotor;

namespace
{
using Kopf = vyxtest::FesterKopf;

std::unique_ptr<VyxProcessor> prozessor(Kopf& kopf)
{
    auto p = vyxtest::kernProzessor("vintrel", [] { return vintrelKernErzeugen(); }, "Vintrel");
    p->setPlayHead(&kopf);
    p->prepareToPlay(48000.0, 512);
    return p;
}

// Renders bloecke blocks of 512 and hands every note-on over with the bend of its channel.
template <class Fn>
void rendern(VyxProcessor& p, Kopf& kopf, int bloecke, Fn&& note)
{
    int bend[16] = {};
    for (int b = 0; b < bloecke; ++b)
    {
        juce::AudioBuffer<float> puffer(2, 512);
        puffer.clear();
        juce::MidiBuffer midi;
        p.processBlock(puffer, midi);
        for (const auto m : midi)
        {
            const auto& x = m.getMessage();
            if (x.isPitchWheel()) bend[x.getChannel() - 1] = x.getPitchWheelValue();
            if (x.isNoteOn()) note(x.getNoteNumber(), bend[x.getChannel() - 1]);
        }
        if (kopf.spielt) kopf.ppq += 512 / 24000.0;
    }
}

void rendern(VyxProcessor& p, Kopf& kopf, int bloecke) { rendern(p, kopf, bloecke, [](int, int) {}); }

float parameter(VyxProcessor& p, int i)
{
    auto* q = dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[i]);
    return q->convertFrom0to1(q->getValue());
}
} // namespace

TEST(VintrelProzessor, AChosenProgramBringsItsValuesAndItsLine)
{
    Kopf kopf;
    auto p = prozessor(kopf);
    rendern(*p, kopf, 2);
    p->setCurrentProgram(42);   // "Two Poles"
    rendern(*p, kopf, 2);
    EXPECT_EQ(p->kernel()->zustand(), "vintrel1;0,4,0,4,0,4,0,4,0,4,0,4,0,4,0,4");
    EXPECT_FLOAT_EQ(parameter(*p, VintrelMotor::pLen), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<K_vintrel*>(p->kernel())->motor.param(VintrelMotor::pAim), 85.0f);
}

TEST(VintrelProzessor, ReselectingTheProgramAfterARestoreKeepsTheLine)
{
    Kopf kopf;
    auto a = prozessor(kopf);
    a->setCurrentProgram(42);
    rendern(*a, kopf, 2);
    a->kernel()->extra("scaf", "5,-9");
    juce::MemoryBlock chunk;
    a->getStateInformation(chunk);

    auto b = prozessor(kopf);
    b->setStateInformation(chunk.getData(), (int) chunk.getSize());
    b->setCurrentProgram(b->getCurrentProgram());
    rendern(*b, kopf, 2);
    EXPECT_EQ(b->kernel()->zustand(), "vintrel1;0,4,0,4,0,-9,0,4,0,4,0,4,0,4,0,4");
}

class VintrelLeiter : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { name = vyxtest::eigenenLeiterBusWaehlen("vintrel"); }
    static void TearDownTestSuite() { busEntfernen(name); }
    static inline std::string name;
};

TEST_F(VintrelLeiter, ALeadersQuarterToneScaleRetunesEveryNote)
{
    BusKopf* bus = leiterBus();
    ASSERT_NE(bus, nullptr);
    std::vector<float> vierteltoene(24);
    for (int i = 0; i < 24; ++i)
        vierteltoene[(size_t) i] = 50.0f * (float) i;

    Kopf kopf;
    auto p = prozessor(kopf);
    // Every pulse a scaffold tone in the root's octave: steps 1 and 3 in turn.
    p->setzeParameterWert(VintrelMotor::pZoom, 0.0f, false);
    p->setzeParameterWert(VintrelMotor::pOct0, 0.0f, false);
    p->kernel()->ladeZustand("vintrel1;1,3,1,3,1,3,1,3,1,3,1,3,1,3,1,3");
    std::vector<std::pair<int, int>> gehoert;
    for (int b = 0; b < 200 && gehoert.size() < 6; ++b)
    {
        vyxtest::leiterSchreiben(bus, 2, vierteltoene);
        rendern(*p, kopf, 1, [&](int note, int bend) { gehoert.push_back({note, bend}); });
    }
    ASSERT_GE(gehoert.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        // 50 cents over D rounds up to D#, 150 cents to E, each bent down by a quarter tone.
        const bool drei = gehoert[i].first == 64;
        EXPECT_EQ(gehoert[i].first, drei ? 64 : 63) << i;
        EXPECT_EQ(gehoert[i].second, 8107) << i;
        if (i > 0) { EXPECT_NE(gehoert[i].first, gehoert[i - 1].first) << i; }
    }
}
