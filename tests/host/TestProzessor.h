/*
 * Stands in for a hosted module so a chain test can see both directions of the traffic. Each block
 * it first records the MIDI that came in, then optionally replaces it with one note, and finally
 * fills the audio with a constant. The chain's calls for place, bend mode and state land in public
 * fields that a test reads or presets directly.
 */
#pragma once
// A plain module processor (not a VyxProcessor) for the chain tests: a constant source
// as instrument, or a sequencer-like MIDI device, that records what the host hands it.
#include <juce_audio_processors/juce_audio_processors.h>
#include "host/KettenGlied.h"

namespace vyxtest
{

class TestProzessor : public juce::AudioProcessor, public vyxvst::KettenGlied
{
public:
    explicit TestProzessor(float gleich = 0.5f)
        : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)), wert(gleich)
    {
        // addParameter hands ownership to the AudioProcessor base, so param and modus are only
        // borrowed pointers, valid as long as this object lives.
        addParameter(param = new juce::AudioParameterFloat(juce::ParameterID{"macro.bloom", 1}, "Bloom", 0.0f, 1.0f, 0.25f));
        addParameter(new juce::AudioParameterFloat(juce::ParameterID{"b.source.type", 1}, "Source", 0.0f, 1.0f, 0.0f));
        addParameter(modus = new juce::AudioParameterFloat(juce::ParameterID{"mode", 1}, "Mode", 0.0f, 1.0f, 0.0f));
    }
    const juce::String getName() const override { return "Test"; }
    void prepareToPlay(double, int) override { ++vorbereitet; }
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override
    {
        ++bloecke;
        // Holds the last block only, and is filled before the buffer is cleared below, so it shows
        // what arrived and not the note sent out.
        letzteMidi.clear();
        for (const auto m : midi)
            letzteMidi.push_back({m.samplePosition, m.getMessage()});
        if (notenAusgeben)
        {
            midi.clear();
            midi.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8) 90), 0);
        }
        // Overwrites whatever audio came in, so the output is wert whatever stood before this
        // processor.
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(c, i, wert);
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& m) override { m.append(zustand.data(), zustand.size()); }
    // Takes the bytes with their length, so a state containing zero bytes comes back whole.
    void setStateInformation(const void* d, int n) override { zustand.assign((const char*) d, (size_t) n); }

    void setzeKettenPlatz(int p, int n, int e) override
    {
        position = p;
        anzahl = n;
        ebene = e;
    }
    // Follows the "mode" parameter, which starts at 0, so input counts as consumed only once a
    // test raises it to 0.5 or more.
    bool verbrauchtEingang() override { return modus->get() >= 0.5f; }
    bool istHauptSequenzer() override { return haupt; }
    void setzeKanalBend(bool an) override { kanalBend = an; }

    float wert;
    int bloecke = 0, vorbereitet = 0;
    // The -1 values mean that setzeKettenPlatz has not been called yet.
    int position = -1, anzahl = -1, ebene = 0;
    bool haupt = false, kanalBend = false, notenAusgeben = false;
    std::vector<std::pair<int, juce::MidiMessage>> letzteMidi;
    std::string zustand = "opak";
    juce::AudioParameterFloat* param = nullptr;
    juce::AudioParameterFloat* modus = nullptr;
};

} // namespace vyxtest
