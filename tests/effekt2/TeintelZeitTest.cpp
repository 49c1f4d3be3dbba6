// teintel in its single-module processor, rendered offline with the transport playing from
// beat 0: its arpeggiator steps and so all its sound fall on the same samples at every
// block size, though at rates other than 48 kHz the slot's rate conversion hands the kernel
// pieces of its own cut, behind the host block by the converters' delay.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effekt2/teintel/K_teintel.h"
#include "support/BlockVergleich.h"

TEST(TeintelZeit, SameSamplesAtEveryRateAndBlockSizeWhilePlaying)
{
    // The arpeggiator steps up through six voices every sixteenth over a saw chord.
    const auto machen = [] {
        auto p = vyxtest::kernProzessor("teintel", [] { return std::make_unique<vyxvst::K_teintel>(); });
        p->setzeParameterWert(teintel::pArp, 1.0f, false);
        p->setzeParameterWert(teintel::pRate, 2.0f, false);
        p->setzeParameterWert(teintel::pNotes, 6.0f, false);
        p->setzeParameterWert(teintel::pGlide, 0.0f, false);
        return p;
    };
    const auto saegen = [](juce::AudioBuffer<float>& b, juce::MidiBuffer&, int start, double rate) {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double t = (start + i) / rate;
            float x = 0.0f;
            for (double f : {110.0, 165.0, 220.0}) x += (float) (0.1 * (2.0 * std::fmod(f * t, 1.0) - 1.0));
            b.setSample(0, i, x);
            b.setSample(1, i, 0.8f * x);
        }
    };
    vyxtest::gleichInJedenBloecken(machen, saegen, 1.0);
}
