// scrivane in its single-module processor at three rates: a drawn table and an analysed
// sample survive a save and load of the processor's state, its programs load the factory
// sounds, and a host change of the factory sound is built while blocks keep running (and,
// in an offline bounce, before the next block renders).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "host/VyxProcessor.h"
#include "probe/scrivane/K_scrivane.h"
#include "probe/scrivane/ZellTabelle.h"

using namespace vyxvst;
namespace fs = std::filesystem;

namespace
{
std::unique_ptr<VyxProcessor> prozessor(double rate)
{
    GeraetInfo info;
    info.kennung = "scrivane";
    info.anzeigeName = "Scrivane";
    info.istInstrument = true;
    info.kernFabrik = [] { return K_scrivane::erzeugen(); };
    auto p = std::make_unique<VyxProcessor>(info);
    p->setPlayConfigDetails(0, 2, rate, 512);
    p->prepareToPlay(rate, 512);
    return p;
}

K_scrivane& kern(VyxProcessor& p) { return *dynamic_cast<K_scrivane*>(p.kernel()); }

std::vector<float> tabelle(VyxProcessor& p)
{
    std::vector<float> t(vyxquib::abzugGroesse);
    kern(p).dsp->werkAbwarten();
    kern(p).dsp->tabelleKopieren(t.data(), nullptr, nullptr);
    return t;
}

// Peak of a chord held for half a second, in blocks of 512; -1 when a sample is not finite.
float spielen(VyxProcessor& p, double rate)
{
    float spitze = 0;
    for (int b = 0; b < (int) (0.5 * rate / 512); ++b)
    {
        juce::AudioBuffer<float> puffer(2, 512);
        puffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            for (int t : {48, 60, 67}) midi.addEvent(juce::MidiMessage::noteOn(1, t, (juce::uint8) 110), 0);
        p.processBlock(puffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                const float v = puffer.getSample(c, i);
                if (!std::isfinite(v)) return -1;
                spitze = std::max(spitze, std::fabs(v));
            }
    }
    return spitze;
}

void wavSchreiben(const fs::path& pfad)
{
    juce::AudioBuffer<float> b(1, 48000);
    for (int i = 0; i < 48000; ++i)
        b.setSample(0, i, (float) (0.4 * std::sin(6.283185307179586 * 196.0 * i / 48000) + 0.2 * std::sin(6.283185307179586 * 392.0 * i / 48000)));
    juce::WavAudioFormat wav;
    auto strom = std::make_unique<juce::FileOutputStream>(juce::File(pfad.string()));
    ASSERT_TRUE(strom->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(strom.get(), 48000, 1, 24, {}, 0));
    ASSERT_NE(w, nullptr);
    strom.release();
    ASSERT_TRUE(w->writeFromAudioSampleBuffer(b, 0, b.getNumSamples()));
}

class ScrivaneProzessor : public ::testing::TestWithParam<double> {};
} // namespace

TEST_P(ScrivaneProzessor, DrawnTableAndAnalysedSampleSurviveAReload)
{
    const double rate = GetParam();
    const fs::path ordner = fs::temp_directory_path() / ("scrivane_prozessor_" + std::to_string(getpid()));
    fs::create_directories(ordner);
    wavSchreiben(ordner / "ton.wav");

    auto p = prozessor(rate);
    // The first block hands every host value over, the factory sound among them, as a workstation
    // does right after inserting the module; the page edits come after it.
    EXPECT_GT(spielen(*p, rate), 1e-3f);
    kern(*p).hostDatei("sample", (ordner / "ton.wav").string());
    kern(*p).analyseAbwarten();
    EXPECT_EQ(kern(*p).statusMeldung().rfind("Analysed: 1.0 s, root 196.0 Hz", 0), 0u) << kern(*p).statusMeldung();
    kern(*p).extra("cmd", "5");
    kern(*p).extra("cmd", "1 1 0 3 0 99 0.1 0.8");
    EXPECT_GT(spielen(*p, rate), 1e-3f);
    ASSERT_EQ(kern(*p).zustand().rfind("VYXSC1 0 100 10 -1\n", 0), 0u) << "the analysed table is saved";
    juce::MemoryBlock zustand;
    p->getStateInformation(zustand);

    auto q = prozessor(rate);
    q->setStateInformation(zustand.getData(), (int) zustand.getSize());
    EXPECT_EQ(tabelle(*q), tabelle(*p));
    const float spitze = spielen(*q, rate);
    EXPECT_GT(spitze, 1e-3f);
    EXPECT_LE(spitze, 1.0f);
    // The loaded table survives the host's parameter values arriving again.
    EXPECT_EQ(tabelle(*q), tabelle(*p));
    // Undo still reaches back in the original, not in the reloaded one (its history starts empty).
    kern(*p).extra("cmd", "6");
    EXPECT_NE(tabelle(*p), tabelle(*q));
    fs::remove_all(ordner);
}

TEST_P(ScrivaneProzessor, ProgramsLoadFactorySoundsAndTheHostPicksOneWhilePlaying)
{
    const double rate = GetParam();
    auto p = prozessor(rate);
    ASSERT_EQ(p->getNumPrograms(), 75);
    EXPECT_EQ(p->getProgramName(52), "Pendulum Pad");
    for (int prog : {1, 36, 74})
    {
        p->setCurrentProgram(prog);
        const float spitze = spielen(*p, rate);
        EXPECT_GT(spitze, 1e-3f) << prog;
        EXPECT_LE(spitze, 1.0f) << prog;
    }
    std::vector<float> chor = tabelle(*p);
    for (auto* q : p->getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(q); r && r->getParameterID() == "werk")
            r->setValueNotifyingHost(r->convertTo0to1(20));
    EXPECT_GT(spielen(*p, rate), 1e-3f);
    EXPECT_NE(tabelle(*p), chor);
}

// Every sample of a chord held for half a second, in blocks of 512.
std::vector<float> aufnehmen(VyxProcessor& p, double rate)
{
    std::vector<float> v;
    for (int b = 0; b < (int) (0.5 * rate / 512); ++b)
    {
        juce::AudioBuffer<float> puffer(2, 512);
        puffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            for (int t : {48, 60, 67}) midi.addEvent(juce::MidiMessage::noteOn(1, t, (juce::uint8) 110), 0);
        p.processBlock(puffer, midi);
        for (int c = 0; c < 2; ++c) v.insert(v.end(), puffer.getReadPointer(c), puffer.getReadPointer(c) + 512);
    }
    return v;
}

void werkWaehlen(VyxProcessor& p, int werk)
{
    for (auto* q : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(q); r && r->getParameterID() == "werk")
            r->setValueNotifyingHost(r->convertTo0to1((float) werk));
}

TEST_P(ScrivaneProzessor, AnOfflineBounceUsesAChosenFactorySoundFromItsFirstBlock)
{
    // The bounce right after the choice sounds as one whose sound was built long before.
    const double rate = GetParam();
    auto frisch = prozessor(rate);
    frisch->setNonRealtime(true);
    werkWaehlen(*frisch, 20);
    const std::vector<float> gleich = aufnehmen(*frisch, rate);

    auto gebaut = prozessor(rate);
    gebaut->setNonRealtime(true);
    werkWaehlen(*gebaut, 20);
    juce::AudioBuffer<float> still(2, 512);
    juce::MidiBuffer keine;
    gebaut->processBlock(still, keine);
    kern(*gebaut).dsp->werkAbwarten();
    gebaut->prepareToPlay(rate, 512);
    const std::vector<float> vorher = aufnehmen(*gebaut, rate);
    ASSERT_EQ(gleich.size(), vorher.size());
    EXPECT_TRUE(gleich == vorher) << "the first blocks still play the sound before the choice";
    EXPECT_GT(*std::max_element(vorher.begin(), vorher.end()), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Raten, ScrivaneProzessor, ::testing::Values(44100.0, 48000.0, 96000.0));
