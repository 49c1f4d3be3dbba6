// vandril in its single-module processor, rendered offline beside a leader on a bus of the
// test's own whose song changes from C major to D major at beat 10: the notes before that
// beat are C's root, the hit on the beat itself and those after it D's.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/LeiterProbe.h"
#include "vandril/K_vandril.h"

using namespace vyxvst;

namespace
{
class VandrilProzessor : public vyxtest::LeiterFolgeTest
{
protected:
    static void SetUpTestSuite() { busWaehlen("vandril"); }

    // The leader's song: C major from the start, D major from beat 10.
    void lied()
    {
        BusPlatz bild{};
        bild.herzschlagMs = jetztMs();
        bild.a4Hz = 440.0f;
        const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
        for (BusAbschnitt* a : {&bild.basis, &bild.abschnitte[0]})
        {
            a->stufenZahl = 7;
            a->periodeCent = 1200.0f;
            std::copy(std::begin(dur), std::end(dur), a->stufenCent);
        }
        bild.abschnitte[0].beginn = 10.0;
        bild.abschnitte[0].grundton = 2;
        bild.abschnittZahl = 1;
        busSchreiben(busPlatz(bus, 0), &bild);
    }

    // Renders blocks up to beat bis; each note-on with the beat its block reaches.
    std::vector<std::pair<double, int>> rendern(double rate, double bis)
    {
        std::vector<std::pair<double, int>> v;
        const double schlaegeProBlock = 512 * 2.0 / rate;   // 120 bpm
        while (kopf.ppq < bis)
        {
            juce::AudioBuffer<float> puffer(2, 512);
            puffer.clear();
            juce::MidiBuffer midi;
            herzschlagSetzen(busPlatz(bus, 0), jetztMs());
            p->processBlock(puffer, midi);
            for (const auto m : midi)
                if (m.getMessage().isNoteOn())
                    v.push_back({std::floor(kopf.ppq + schlaegeProBlock - 1e-9), m.getMessage().getNoteNumber()});
            kopf.ppq += schlaegeProBlock;
        }
        return v;
    }
};

TEST_F(VandrilProzessor, ALeaderChangeLandsOnItsBeat)
{
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        lied();
        kopf.ppq = 0.0;
        starte("vandril", [] { return vandrilKernErzeugen(); }, rate);
        p->setNonRealtime(true);
        rendern(rate, 3.0);                  // the script gets ready and hears the leader
        p->kernel()->presetGewaehlt(7);      // "Init": one point at the top, a hit each quarter
        const auto noten = rendern(rate, 14.0);
        int vorher = 0, danach = 0;
        for (const auto& [beat, note] : noten)
        {
            if (beat < 5.0)
                continue;
            EXPECT_EQ(note, beat < 10.0 ? 60 : 62) << beat;
            ++(beat < 10.0 ? vorher : danach);
        }
        EXPECT_GE(vorher, 4);
        EXPECT_GE(danach, 3);
        p.reset();
    }
}
} // namespace
