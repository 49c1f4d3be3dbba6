/*
 * Gathers MIDI events block by block and writes them out as a MIDI file or as a plain text list.
 * The add method puts events into one sequence stamped in absolute samples; both writers only read
 * that sequence, so they may run in either order once the blocks are in. Both hand their data to
 * replaceFile, which moves a finished temporary file into place.
 */
#include "MidiRecorder.h"

#include <functional>

namespace vyxrender
{

namespace
{
// Writes the file through a temporary one beside it, so a failed write leaves the old file.
bool replaceFile(const juce::File& file, const std::function<bool(juce::OutputStream&)>& write, const char* what,
                 std::string& error)
{
    juce::TemporaryFile temporary(file);
    bool ok = false;
    if (auto stream = temporary.getFile().createOutputStream())
        ok = write(*stream);
    // The stream has gone out of scope by now, so its data is flushed and the file closed before
    // the swap.
    if (! ok || ! temporary.overwriteTargetFileWithTemporary())
    {
        error = std::string("cannot write ") + what + " " + file.getFullPathName().toStdString();
        return false;
    }
    return true;
}
} // namespace

void MidiRecorder::add(const juce::MidiBuffer& output, int64_t blockStart)
{
    for (const auto meta : output)
    {
        auto m = meta.getMessage();
        // JUCE does not count a note-on of velocity 0 as a note-on here, so the tally holds real
        // strikes only.
        if (m.isNoteOn())
            ++noteOns;
        // An event at position 10 of the block that starts at 512 is stamped 522.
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
    // At 120 BPM and 48000 Hz one sample is 0.04 ticks, so an event at sample 24000 lands on tick
    // 960, one quarter note in.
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

    return replaceFile(file, [&](juce::OutputStream& out) { return midi.writeTo(out, 1); }, "MIDI file", error);
}

bool MidiRecorder::writeList(const juce::File& file, std::string& error) const
{
    juce::MemoryOutputStream text;
    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        text << juce::String(static_cast<juce::int64>(m.getTimeStamp()));
        const auto* bytes = m.getRawData();
        // Two digits a byte: a note-on at sample 480 gives a line such as "480 90 3c 64".
        for (int i = 0; i < m.getRawDataSize(); ++i)
            text << " " << juce::String::toHexString(static_cast<int>(bytes[i])).paddedLeft('0', 2);
        text << "\n";
    }
    // Not File::replaceWithData: it deletes the file for a render without MIDI, whose list is empty.
    return replaceFile(
        file, [&](juce::OutputStream& out) { return text.getDataSize() == 0 || out.write(text.getData(), text.getDataSize()); },
        "MIDI list", error);
}

} // namespace vyxrender
