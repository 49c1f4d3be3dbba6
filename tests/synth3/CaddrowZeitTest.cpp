// caddrow in its single-module processor, rendered offline with the transport playing from
// beat 0 and keys held over block boundaries: its steps fall on the same samples, and so
// does all its sound, at every block size, though at rates other than 48 kHz the slot's rate
// conversion hands the kernel pieces of its own cut, rendered ahead of the host block.
#include <gtest/gtest.h>

#include "support/BlockVergleich.h"
#include "synth3/caddrow/K_caddrow.h"

TEST(CaddrowZeit, SameSamplesAtEveryRateAndBlockSize)
{
    const auto machen = [] { return vyxtest::kernProzessor("caddrow", [] { return vyxvst::caddrowKernErzeugen(); }); };
    // C3 and G3 held from 0.0427 s to 0.61 s choose the notes.
    const auto tasten = [](juce::AudioBuffer<float>& b, juce::MidiBuffer& midi, int start, double rate) {
        const int n = b.getNumSamples(), an = (int) (0.0427 * rate), aus = (int) (0.61 * rate);
        for (int taste : {48, 55})
        {
            if (an >= start && an < start + n)
                midi.addEvent(juce::MidiMessage::noteOn(1, taste, (juce::uint8) 100), an - start);
            if (aus >= start && aus < start + n)
                midi.addEvent(juce::MidiMessage::noteOff(1, taste), aus - start);
        }
    };
    vyxtest::gleichInJedenBloecken(machen, tasten, 1.0);
}
