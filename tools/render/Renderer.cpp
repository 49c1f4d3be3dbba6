/*
 * Drives the plug-in through the whole render: run picks each block's length from the samples left
 * and the transport, and renderBlock fills, processes and hands on that block. The sample position
 * and the transport move on only after the block has been delivered, so notes and recorded MIDI
 * are both placed relative to its start. Notes must come sorted by time, since nextNote only moves
 * forward.
 */
#include "Renderer.h"

#include "InputAudio.h"
#include "WavSink.h"

#include <chrono>
#include <thread>

namespace vyxrender
{

Renderer::Renderer(juce::AudioProcessor& p, TransportPlayHead& t, const Setup& s)
    : plugin(p), transport(t), setup(s), signal(p.getTotalNumOutputChannels())
{
    // Input and output share one buffer, so it needs the larger of the two channel counts.
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    buffer.setSize(std::max(1, channels), setup.blockSize);
    midiBuffer.ensureSize(4096);
}

void Renderer::run(const std::atomic<bool>& stop)
{
    const auto start = std::chrono::steady_clock::now();
    while (position < setup.totalSamples && ! stop.load())
    {
        const auto left = setup.totalSamples - position;
        const int wanted = static_cast<int>(std::min<int64_t>(setup.blockSize, left));
        renderBlock(transport.samplesBeforeLoopEnd(wanted));

        if (setup.paced)
        {
            // Due times count from the start of the run, so late wake-ups don't add up. At 48000
            // Hz, 24000 rendered samples are due after 0.5 s.
            const auto due = start + std::chrono::duration<double>(static_cast<double>(position) / setup.sampleRate);
            std::this_thread::sleep_until(std::chrono::time_point_cast<std::chrono::steady_clock::duration>(due));
        }
    }
}

void Renderer::renderBlock(int numSamples)
{
    buffer.setSize(buffer.getNumChannels(), numSamples, false, false, true);
    buffer.clear();
    if (input != nullptr)
        input->read(buffer, plugin.getTotalNumInputChannels(), numSamples);

    midiBuffer.clear();
    const auto blockEnd = position + numSamples;
    // For a block from 512 to 1024, a note at 700 gets offset 188 and one at 1024 waits for the
    // next block.
    for (; nextNote < notes.size() && notes[nextNote].first < blockEnd; ++nextNote)
        midiBuffer.addEvent(notes[nextNote].second, static_cast<int>(std::max<int64_t>(0, notes[nextNote].first - position)));

    {
        // As the framework's own audio player does: never run a block while the plug-in
        // has suspended processing.
        const juce::ScopedLock lock(plugin.getCallbackLock());
        if (plugin.isSuspended())
        {
            buffer.clear();
            midiBuffer.clear();
        }
        else
        {
            plugin.processBlock(buffer, midiBuffer);
        }
    }

    signal.add(buffer, numSamples);
    midi.add(midiBuffer, position);
    if (sink != nullptr)
        sink->write(buffer, numSamples);

    transport.advance(numSamples);
    position = blockEnd;
}

} // namespace vyxrender
