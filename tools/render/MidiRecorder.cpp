#include "MidiRecorder.h"

namespace vyxrender
{

void MidiRecorder::add(const juce::MidiBuffer& output, int64_t blockStart)
{
    for (const auto meta : output)
    {
        auto m = meta.getMessage();
        if (m.isNoteOn())
            ++noteOns;
        m.setTimeStamp(static_cast<double>(blockStart + meta.samplePosition));
        sequence.addEvent(m);
    }
}

bool MidiRecorder::writeFile(const juce::File& file, double tempo, double sampleRate, std::string& error) const
{
    constexpr int ticksPerQuarter = 960;
    juce::MidiMessageSequence track;
    auto tempoEvent = juce::MidiMessage::tempoMetaEvent(static_cast<int>(60000000.0 / tempo));
    tempoEvent.setTimeStamp(0.0);
    track.addEvent(tempoEvent);
    const double ticksPerSample = tempo / 60.0 / sampleRate * ticksPerQuarter;
    for (const auto* holder : sequence)
    {
        auto m = holder->message;
        m.setTimeStamp(std::round(m.getTimeStamp() * ticksPerSample));
        track.addEvent(m);
    }
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(ticksPerQuarter);
    midi.addTrack(track);

    juce::TemporaryFile temporary(file);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr || ! midi.writeTo(*stream, 1))
        {
            error = "cannot write MIDI file " + file.getFullPathName().toStdString();
            return false;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write MIDI file " + file.getFullPathName().toStdString();
        return false;
    }
    return true;
}

bool MidiRecorder::writeList(const juce::File& file, std::string& error) const
{
    juce::MemoryOutputStream text;
    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        text << juce::String(static_cast<juce::int64>(m.getTimeStamp()));
        const auto* bytes = m.getRawData();
        for (int i = 0; i < m.getRawDataSize(); ++i)
            text << " " << juce::String::toHexString(static_cast<int>(bytes[i])).paddedLeft('0', 2);
        text << "\n";
    }
    // replaceWithData would delete the file for a render without MIDI; the list is empty then.
    juce::TemporaryFile temporary(file);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr || ! stream->write(text.getData(), text.getDataSize()))
        {
            error = "cannot write MIDI list " + file.getFullPathName().toStdString();
            return false;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write MIDI list " + file.getFullPathName().toStdString();
        return false;
    }
    return true;
}

} // namespace vyxrender
