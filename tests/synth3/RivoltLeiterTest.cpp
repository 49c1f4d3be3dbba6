// rivolt in its single-module processor, following a running leader on a bus of its own:
// the section's steps reach the engine with the period, so snapping and the harmonic
// mask use the leader's real scale, and a new section takes over while notes sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/LeiterProbe.h"
#include "synth3/rivolt/K_rivolt.h"
#include "synth3/rivolt/RivoltSkala.h"

using namespace vyxvst;
using namespace vyxquib::rivolt;

namespace
{
class RivoltLeiter : public vyxtest::LeiterFolgeTest
{
protected:
    static void SetUpTestSuite() { busWaehlen("rivolt"); }

    void SetUp() override
    {
        LeiterFolgeTest::SetUp();
        starte("rivolt", [] { return rivoltKernErzeugen(); }, 44100.0);
        p->setzeParameterWert(pSnap, 1.0f, false);
    }

    void block(juce::MidiBuffer m = {})
    {
        juce::AudioBuffer<float> b(2, 512);
        b.clear();
        p->processBlock(b, m);
        kopf.ppq += 512 / 44100.0 * 2.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(b.getSample(c, i)));
    }

    vyxquib::RivoltInstrument& engine() { return *static_cast<K_rivolt*>(p->kernel())->dsp; }
};
} // namespace

TEST_F(RivoltLeiter, FollowsTheRunningLeadersScale)
{
    leiter(2, {0, 200, 300, 500, 700, 900, 1000});   // D Dorian
    block();
    ASSERT_TRUE(p->leiterDa.load());
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 75, (juce::uint8) 100), 0);   // D#5 snaps to D5
    m.addEvent(juce::MidiMessage::noteOn(1, 74, (juce::uint8) 100), 1);   // D5, the octave of the root
    m.addEvent(juce::MidiMessage::controllerEvent(1, 1, 100), 2);
    m.addEvent(juce::MidiMessage::pitchWheel(1, 12000), 3);
    block(m);
    block();
    auto& e = engine();
    EXPECT_EQ(e.aktiveStimmen(), 2);
    const float dorian[] = {200, 300, 500, 700, 900, 1000, 1200};
    const auto s = skalaAus(62, dorian, 7);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(e.stimme(i).ton, 74.0) << i;
        EXPECT_EQ(e.stimme(i).maske, harmonieMaske(&s, 0, 74)) << i;
    }
    EXPECT_NE(e.stimme(0).maske, 0.0);

    // A new harmony while the notes sound: their masks follow it.
    leiter(7, {0, 200, 400, 500, 700, 900, 1100});   // G major
    block();
    block();
    const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
    const auto g = skalaAus(67, dur, 7);
    EXPECT_EQ(e.stimme(0).maske, harmonieMaske(&g, 0, 74));
    EXPECT_NE(harmonieMaske(&g, 0, 74), harmonieMaske(&s, 0, 74));
}

TEST_F(RivoltLeiter, ProcessorStateCarriesTheRecordedGesture)
{
    // Record a hand on the chain for a quarter bar, then save the processor's state.
    p->setzeParameterWert(pGlen, 0.0f, false);
    p->setzeParameterWert(pPullon, 2.0f, false);
    p->setzeParameterWert(pPullpos, 0.2f, false);
    p->setzeParameterWert(pPullamt, -0.5f, false);
    p->setzeParameterWert(pGrec, 1.0f, false);
    p->setzeParameterWert(pGclear, 7.0f, false);
    for (int i = 0; i < 60; ++i) block();
    const std::string geste = p->kernel()->zustand();
    ASSERT_FALSE(geste.empty());
    juce::MemoryBlock stand;
    p->getStateInformation(stand);

    GeraetInfo info;
    info.kennung = "rivolt";
    info.anzeigeName = "Rivolt";
    info.kernFabrik = [] { return rivoltKernErzeugen(); };
    auto zweiter = std::make_unique<VyxProcessor>(info);
    zweiter->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    zweiter->processBlock(b, m);   // already playing with gclear 0 when the state arrives
    zweiter->setStateInformation(stand.getData(), (int) stand.getSize());
    EXPECT_EQ(zweiter->kernel()->zustand(), geste);
    zweiter->processBlock(b, m);
    zweiter->processBlock(b, m);
    EXPECT_EQ(zweiter->kernel()->zustand(), geste);
    juce::MemoryBlock wieder;
    zweiter->getStateInformation(wieder);
    EXPECT_EQ(wieder, stand);
}

TEST_F(RivoltLeiter, EveryProgramSetsItsSeventeenValues)
{
    ASSERT_EQ(p->getNumPrograms(), 72);
    p->setzeParameterWert(pVol, 0.4f, false);
    for (int i = 0; i < 72; ++i)
    {
        SCOPED_TRACE(i);
        p->setCurrentProgram(i);
        const auto& z = preset(i);
        EXPECT_EQ(p->getProgramName(i).toStdString(), z.name);
        for (int k = 0; k < presetWerte; ++k) EXPECT_NEAR(p->parameterWert(k), z.werte[k], 1e-4 * (1 + std::fabs(z.werte[k]))) << k;
        EXPECT_EQ(p->parameterWert(pVol), 0.4f);   // no program touches the volume
        block();
    }
}
