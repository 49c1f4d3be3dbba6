// bondray in its single-module processor at host rates other than its own: the lanes' pattern
// position runs with the host transport and jumps with it, and a running leader's scale sets
// the pitch steps of the echo taps, after the Follow switch's major scale.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "effekt2/bondray/K_bondray.h"
#include "support/LeiterProbe.h"

using namespace vyxvst;

namespace
{
class BondrayTakt : public vyxtest::LeiterFolgeTest
{
protected:
    static void SetUpTestSuite() { busWaehlen("bondray"); }

    void starte(double rate)
    {
        LeiterFolgeTest::starte("bondray", [] { return std::make_unique<K_bondray>(); }, rate);
        this->rate = rate;
    }

    K_bondray& kern() { return *static_cast<K_bondray*>(p->kernel()); }

    // n blocks of quiet input; the transport moves on by each block.
    void bloecke(int n, float pegel = 0.0f)
    {
        for (int k = 0; k < n; ++k)
        {
            juce::AudioBuffer<float> b(2, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i) b.setSample(c, i, pegel * (float) std::sin(0.05 * (i + 512 * k)));
            juce::MidiBuffer m;
            p->processBlock(b, m);
            kopf.ppq += 512 / rate * kopf.bpm / 60.0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(b.getSample(c, i)));
        }
    }

    double position()
    {
        const std::string j = kern().anzeigeJson();
        return std::stod(j.substr(j.find("\"pos\":") + 6));
    }

    double rate = 48000.0;
};
} // namespace

TEST_F(BondrayTakt, PatternPositionRunsAndJumpsWithTheHost)
{
    for (double r : {44100.0, 96000.0})
    {
        SCOPED_TRACE(r);
        starte(r);
        kopf.ppq = 1.0;
        bloecke(40);
        // One bar of four quarter notes: the position is the bar's share the host has reached.
        const double block = 512 / r * 2.0 / 4.0;
        EXPECT_NEAR(position(), std::fmod(kopf.ppq / 4.0, 1.0), 1.5 * block);
        kopf.ppq = 6.5;   // the host loops back into another bar
        bloecke(2);
        EXPECT_NEAR(position(), std::fmod(kopf.ppq / 4.0, 1.0), 1.5 * block);
        kopf.bpm = 90.0;
        bloecke(20);
        EXPECT_NEAR(position(), std::fmod(kopf.ppq / 4.0, 1.0), 1.5 * block);
    }
}

TEST_F(BondrayTakt, LeaderScaleStepsTheTaps)
{
    starte(48000.0);
    kern().extra("kurve", "5:0.65,0.65,0.65,0.65,0.65,0.65,0.65,0.65");
    bloecke(60);
    EXPECT_NEAR(kern().dsp->tapVerhaeltnis(0), std::exp2(400.0 / 1200.0), 1e-3) << "Follow's major scale on C: two steps";
    leiter(2, {0, 200, 300, 500, 700, 800, 1000});   // D minor
    bloecke(60);
    ASSERT_TRUE(p->leiterDa.load());
    EXPECT_NEAR(kern().dsp->tapVerhaeltnis(0), std::exp2(300.0 / 1200.0), 1e-3) << "two steps of the leader's minor scale";
}
