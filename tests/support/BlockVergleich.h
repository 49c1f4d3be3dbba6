#pragma once
// For processor tests of a bounce that must not hang on the workstation's block size: a
// single-module processor rendered offline with the transport playing, compared to the bit
// across host rates and block sizes. Header only: the programs that include it link the
// host library.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
#include "LeiterProbe.h"
#include "host/VyxProcessor.h"

namespace vyxtest
{
// Writes a host block's input and MIDI; start is the block's first host sample.
using BlockFuellen = std::function<void(juce::AudioBuffer<float>& b, juce::MidiBuffer& midi, int start, double rate)>;

// sekunden of the processor offline, the transport playing at 120 bpm from beat 0, in host
// blocks of block samples. Both channels, interleaved.
inline std::vector<float> spielendRendern(vyxvst::VyxProcessor& p, double rate, int block, double sekunden,
                                          const BlockFuellen& fuellen)
{
    FesterKopf kopf;
    p.setPlayHead(&kopf);
    p.setNonRealtime(true);
    p.prepareToPlay(rate, block);
    const int gesamt = (int) (sekunden * rate);
    std::vector<float> s;
    for (int start = 0; start < gesamt; start += block)
    {
        const int n = std::min(block, gesamt - start);
        juce::AudioBuffer<float> b(2, n);
        b.clear();
        juce::MidiBuffer midi;
        fuellen(b, midi, start, rate);
        p.processBlock(b, midi);
        kopf.ppq += n * kopf.bpm / (60.0 * rate);
        for (int i = 0; i < n; ++i)
            s.push_back(b.getSample(0, i)), s.push_back(b.getSample(1, i));
    }
    p.setPlayHead(nullptr);
    return s;
}

// At 44.1, 48 and 96 kHz: the processors machen() gives render in host blocks of 64, 100,
// 333 and 2048 the samples they render in blocks of 512.
inline void gleichInJedenBloecken(const std::function<std::unique_ptr<vyxvst::VyxProcessor>()>& machen,
                                  const BlockFuellen& fuellen, double sekunden)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        const auto bezug = spielendRendern(*machen(), rate, 512, sekunden, fuellen);
        for (int block : {64, 100, 333, 2048})
        {
            const auto s = spielendRendern(*machen(), rate, block, sekunden, fuellen);
            size_t erste = 0;
            while (erste < s.size() && erste < bezug.size() && s[erste] == bezug[erste])
                ++erste;
            EXPECT_EQ(erste, s.size()) << (int) rate << " Hz, blocks of " << block << " against 512: first difference at sample "
                                       << erste / 2;
        }
    }
}
} // namespace vyxtest
