/*
 * Keeps the song position in quarter notes and moves it on by the samples rendered. For each block
 * the caller gets a length from samplesBeforeLoopEnd, renders it while the plug-in may ask for
 * getPosition, then passes the same length to advance. That way a loop jump or a stop falls
 * between two blocks, not inside one.
 */
#include "TransportPlayHead.h"

#include <algorithm>
#include <cmath>

namespace vyxrender
{

TransportPlayHead::TransportPlayHead(const Settings& s, double rate)
    : settings(s), sampleRate(rate), ppq(s.startPpq)
{
}

double TransportPlayHead::quarterNotesPerBar() const
{
    // In 6/8 this is 6 * 4 / 8 = 3 quarter notes.
    return settings.numerator * 4.0 / settings.denominator;
}

bool TransportPlayHead::looping() const
{
    return settings.playing && settings.loop.has_value() && ppq < settings.loop->second;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    PositionInfo info;
    const double secondsPerQuarter = 60.0 / settings.tempo;
    const double seconds = ppq * secondsPerQuarter;
    const double perBar = quarterNotesPerBar();
    // The small margin keeps a position just short of a bar line through rounding in the new bar.
    const double bars = std::floor(ppq / perBar + 1.0e-9);

    info.setBpm(settings.tempo);
    info.setTimeSignature(TimeSignature { settings.numerator, settings.denominator });
    info.setPpqPosition(ppq);
    info.setPpqPositionOfLastBarStart(bars * perBar);
    info.setBarCount(static_cast<int64_t>(bars));
    info.setTimeInSeconds(seconds);
    info.setTimeInSamples(static_cast<int64_t>(std::llround(seconds * sampleRate)));
    info.setIsPlaying(settings.playing);
    info.setIsRecording(false);
    info.setIsLooping(settings.loop.has_value());
    if (settings.loop)
        info.setLoopPoints(LoopPoints { settings.loop->first, settings.loop->second });
    return info;
}

int TransportPlayHead::samplesBeforeLoopEnd(int wanted) const
{
    const double quartersPerSample = settings.tempo / 60.0 / sampleRate;
    const auto bis = [&](double ziel)
    {
        // Rounds up to whole samples, with a margin so that 240.0000001 stays 240. The lower bound
        // of 1 keeps the render loop moving.
        const auto n = static_cast<long long>(std::ceil((ziel - ppq) / quartersPerSample - 1.0e-6));
        return static_cast<int>(std::clamp<long long>(n, 1, wanted));
    };
    int n = wanted;
    if (looping())
        n = bis(settings.loop->second);
    if (settings.playing && settings.stopPpq && ppq < *settings.stopPpq)
        n = std::min(n, bis(*settings.stopPpq));
    return n;
}

void TransportPlayHead::advance(int numSamples)
{
    if (! settings.playing)
        return;
    // Must be read before the move, since looping() turns false once the position reaches the loop
    // end.
    const bool wasLooping = looping();
    ppq += numSamples * settings.tempo / 60.0 / sampleRate;
    // The overshoot carries over: in a loop from 4 to 8, position 8.25 becomes 4.25.
    if (wasLooping && ppq >= settings.loop->second - 1.0e-9)
        ppq = settings.loop->first
              + std::fmod(std::max(0.0, ppq - settings.loop->second), settings.loop->second - settings.loop->first);
    if (settings.stopPpq && ppq >= *settings.stopPpq - 1.0e-9)
    {
        // A stopped transport stays where it stopped, as a workstation's does.
        settings.playing = false;
        ppq = *settings.stopPpq;
    }
}

} // namespace vyxrender
