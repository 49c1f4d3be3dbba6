#pragma once
// Every leader test in this program publishes on a section of its own (set before the
// first mapping, which a process keeps), so tests never disturb a running session.
#include <juce_audio_processors/juce_audio_processors.h>
#include <string>
#include <vector>

#include "host/LeiterBus.h"
#include "leader/TessickProcessor.h"

// A host transport the test moves by hand.
class TestKopf : public juce::AudioPlayHead
{
public:
    double ppq = 0, bpm = 120;
    int zaehler = 4, nenner = 4;
    bool spielt = true;
    bool ohnePosition = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (ohnePosition)
            return {};
        PositionInfo p;
        p.setPpqPosition(ppq);
        p.setBpm(bpm);
        p.setTimeSignature(TimeSignature{zaehler, nenner});
        p.setIsPlaying(spielt);
        return p;
    }
};

struct MidiEreignis
{
    long long sample;
    int status, note, velocity;
};

// Runs the processor over [von, bis) samples in blocks, the play head following at 48 kHz.
struct Lauf
{
    Lauf(vyxvst::TessickProcessor& prozessor, TestKopf& k) : p(prozessor), kopf(k) {}

    vyxvst::TessickProcessor& p;
    TestKopf& kopf;
    double rate = 48000.0;
    int block = 512;
    long long jetzt = 0;
    std::vector<MidiEreignis> ereignisse;

    void bis(long long ende, double ppqStart = 0.0, long long sampleStart = 0);
    void bloecke(int zahl);
};

vyxvst::BusKopf* testBus();
std::vector<vyxvst::Abschnitt> abschnitte(std::initializer_list<std::array<int, 5>> werte);
