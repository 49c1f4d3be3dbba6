/*
 * Gives the leader tests a bus section named after the process id, and drives the processor
 * through simulated host blocks. A global environment sets the name before the first test and
 * removes the section after the last, so nothing may map the bus during static initialisation.
 * Lauf carries its sample position from call to call and collects the MIDI that comes out.
 */
#include "TestBus.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
std::string busNameFuerTest()
{
    return "/vyxtest_leader_" + std::to_string(static_cast<long>(getpid()));
}

class BusUmgebung : public ::testing::Environment
{
public:
    void SetUp() override { setenv("VYX_LEITERBUS_NAME", busNameFuerTest().c_str(), 1); }
    void TearDown() override { vyxvst::busEntfernen(busNameFuerTest()); }
};

const auto* umgebung = ::testing::AddGlobalTestEnvironment(new BusUmgebung);
} // namespace

vyxvst::BusKopf* testBus()
{
    return vyxvst::leiterBus();
}

// Values go in unclamped, so tests can pass bad ones.
std::vector<vyxvst::Abschnitt> abschnitte(std::initializer_list<std::array<int, 5>> werte)
{
    std::vector<vyxvst::Abschnitt> l;
    for (const auto& w : werte)
    {
        vyxvst::Abschnitt a;
        a.takt = w[0];
        a.grundton = w[1];
        a.skala = w[2];
        a.stufe = w[3];
        a.akkordArt = w[4];
        l.push_back(a);
    }
    return l;
}

void Lauf::bis(long long ende, double ppqStart, long long sampleStart)
{
    juce::AudioBuffer<float> puffer(2, block);
    juce::MidiBuffer midi;
    while (jetzt < ende)
    {
        const int n = static_cast<int>(std::min<long long>(block, ende - jetzt));
        puffer.setSize(2, n, false, false, true);
        // At 120 bpm and 48 kHz, 24000 samples past sampleStart add one quarter.
        kopf.ppq = ppqStart + (jetzt - sampleStart) / rate * kopf.bpm / 60.0;
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 30, static_cast<juce::uint8>(100)), 0); // must never come out
        p.processBlock(puffer, midi);
        for (const auto m : midi)
        {
            const auto msg = m.getMessage();
            ereignisse.push_back({jetzt + m.samplePosition, msg.getRawData()[0], msg.getNoteNumber(),
                                  msg.getRawData()[2]});
        }
        jetzt += n;
    }
}

void Lauf::bloecke(int zahl)
{
    bis(jetzt + static_cast<long long>(zahl) * block);
}
