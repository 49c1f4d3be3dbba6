// teintel in its single-module processor, following a running leader on a bus of its own:
// the section's scale and chord tune the voices, a new section retunes them, and once the
// leader is gone the Follow switch's major scale on the Root takes over without a chord.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "effekt2/teintel/K_teintel.h"
#include "support/LeiterProbe.h"

using namespace vyxvst;

namespace
{
double hz(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

class TeintelLeiter : public vyxtest::LeiterFolgeTest
{
protected:
    static void SetUpTestSuite() { busWaehlen("teintel"); }

    void SetUp() override
    {
        LeiterFolgeTest::SetUp();
        starte("teintel", [] { return std::make_unique<K_teintel>(); }, 48000.0);
        p->setzeParameterWert(teintel::pGlide, 0.0f, false);
        p->setzeParameterWert(teintel::pColor, 0.0f, false);
        p->setzeParameterWert(teintel::pNotes, 3.0f, false);
        p->setzeParameterWert(teintel::pSpread, 0.0f, false);
    }

    void bloecke(int n)
    {
        for (int k = 0; k < n; ++k)
        {
            juce::AudioBuffer<float> b(2, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i) b.setSample(c, i, 0.2f * (float) std::sin(0.05 * (i + 512 * k)));
            juce::MidiBuffer m;
            p->processBlock(b, m);
            kopf.ppq += 512 / 48000.0 * 2.0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(b.getSample(c, i)));
        }
    }

    void stimmenSind(std::initializer_list<int> midi)
    {
        float v[teintel::statusZahl];
        static_cast<K_teintel*>(p->kernel())->dsp->status(v, teintel::statusZahl);
        int i = 0;
        for (int m : midi)
        {
            EXPECT_NEAR(v[i], hz(m), hz(m) * 1e-4) << "voice " << i;
            ++i;
        }
    }
};
} // namespace

TEST_F(TeintelLeiter, VoicesFollowTheLeadersScaleAndChord)
{
    leiter(2, {0, 200, 300, 500, 700, 900, 1000}, {62, 65, 69});   // D dorian, D minor
    bloecke(4);
    ASSERT_TRUE(p->leiterDa.load());
    stimmenSind({50, 53, 57});
    const std::string j = p->kernel()->anzeigeJson();
    EXPECT_NE(j.find("\"sc\":[0.00,200.00,300.00,500.00,700.00,900.00,1000.00],\"f0\":293.665"), std::string::npos) << j;

    leiter(7, {0, 200, 400, 500, 700, 900, 1100}, {67, 71, 74});   // G major, G major triad
    bloecke(4);
    stimmenSind({55, 59, 62});

    // The leader leaves: the major scale on the Root, no chord, the stack on the root.
    herzschlagSetzen(busPlatz(bus, 0), jetztMs() - busLebensdauerMs);
    bloecke(4);
    EXPECT_FALSE(p->leiterDa.load());
    stimmenSind({48, 52, 55});
}
