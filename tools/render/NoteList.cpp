/*
 * Reads notes and controllers from a text list or a MIDI file into one event list, and turns that
 * list into sorted sample positions. Events carry their own unit, so beats and seconds can stand
 * side by side; the tempo comes in only with toSamples and endSeconds. Text parsing stops at the
 * first mistake. Callers must look at the error text to tell a failure from a list that is merely
 * empty.
 */
#include "NoteList.h"

#include "NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace vyxrender
{

namespace
{
    std::vector<std::string> words(const std::string& line)
    {
        std::istringstream in(line);
        // Words are split at the classic locale's white space, whatever the global locale is.
        in.imbue(std::locale::classic());
        std::vector<std::string> out;
        for (std::string w; in >> w;)
            out.push_back(w);
        return out;
    }

    // Ranks events that share a sample: note-offs 0, others such as controllers 1, note-ons 2. A
    // controller change thus takes hold before a note struck with it.
    int orderAtSameTime(const juce::MidiMessage& m)
    {
        if (m.isNoteOff()) // includes note-ons of velocity 0
            return 0;
        return m.isNoteOn() ? 2 : 1;
    }

    // Far beyond any render (a render lasts at most an hour), yet small enough for sample counts.
    constexpr double maxTime = 1.0e6;

    // The limits are checked on the long long, before narrowing to int, so a huge number is
    // refused instead of wrapping into the range.
    std::optional<int> ranged(const std::string& text, int low, int high)
    {
        const auto v = NumberText::parseInteger(text);
        if (! v || *v < low || *v > high)
            return std::nullopt;
        return static_cast<int>(*v);
    }
}

// Plain numbers are tried first, then a letter in either case, a run of sharps and flats, and an
// octave. "F#3" is 5 + 1 = 6, then (3 + 1) * 12 + 6 = 54. In "bb3" the first b is the note and the
// second the flat, giving 58.
int NoteList::noteNumber(const std::string& text)
{
    if (const auto n = ranged(text, 0, 127))
        return *n;
    if (text.empty())
        return -1;
    static const int classes[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    const auto letter = std::toupper(static_cast<unsigned char>(text[0]));
    if (letter < 'A' || letter > 'G')
        return -1;
    int pitch = classes[letter - 'A'];
    size_t i = 1;
    for (; i < text.size() && (text[i] == '#' || text[i] == 'b'); ++i)
        pitch += text[i] == '#' ? 1 : -1;
    // An octave is required: for "C" the rest is empty, which does not parse.
    const auto octave = NumberText::parseInteger(text.substr(i));
    if (! octave || *octave < -1 || *octave > 9)
        return -1;
    const auto n = (*octave + 1) * 12 + pitch;
    // Accidentals can carry the pitch over an octave border or out of range: "Cb4" is 59, but
    // "Cb-1" comes to -1 and "G#9" to 128, and both are refused.
    return n >= 0 && n <= 127 ? static_cast<int>(n) : -1;
}

NoteList NoteList::parse(const std::string& text, std::string& error)
{
    NoteList list;
    bool seconds = false;
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++lineNumber;
        auto w = words(line);
        // A word that starts with '#' begins a comment; "F#3" inside a word is a note name.
        const auto comment = std::find_if(w.begin(), w.end(), [](const std::string& s) { return s.front() == '#'; });
        w.erase(comment, w.end());
        if (w.empty())
            continue;

        // The line number counts blank and comment lines too, so it matches what a text editor
        // shows.
        const auto bad = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            list.events.clear();
            return list;
        };

        // The unit holds for the lines after it and may change again; events already read keep
        // theirs. Without such a line times are in beats.
        if (w[0] == "unit")
        {
            if (w.size() != 2 || (w[1] != "seconds" && w[1] != "beats"))
                return bad("expected 'unit seconds' or 'unit beats'");
            seconds = w[1] == "seconds";
            continue;
        }

        const bool isController = w[0] == "cc";
        const size_t first = isController ? 1 : 0;
        const size_t fields = w.size() - first;
        // The channel is the optional last field, so "cc" takes 3 or 4 fields after the keyword
        // and a note takes 4 or 5.
        if (fields != 4 && ! (isController && fields == 3) && ! (! isController && fields == 5))
            return bad(isController ? "expected: cc <time> <controller> <value> [<channel>]"
                                    : "expected: <time> <note> <velocity> <length> [<channel>]");

        const auto time = NumberText::parseDouble(w[first]);
        if (! time || *time < 0.0 || *time > maxTime)
            return bad("bad time '" + w[first] + "'");

        const size_t channelField = isController ? first + 3 : first + 4;
        int channel = 1;
        if (w.size() > channelField)
        {
            const auto c = ranged(w[channelField], 1, 16);
            if (! c)
                return bad("bad channel '" + w[channelField] + "' (1..16)");
            channel = *c;
        }

        if (isController)
        {
            const auto controller = ranged(w[first + 1], 0, 127);
            const auto value = ranged(w[first + 2], 0, 127);
            if (! controller || ! value)
                return bad("controller and value must be 0..127");
            list.events.push_back({ *time, seconds, juce::MidiMessage::controllerEvent(channel, *controller, *value) });
            continue;
        }

        const int note = noteNumber(w[1]);
        if (note < 0)
            return bad("bad note '" + w[1] + "'");
        const auto velocity = ranged(w[2], 1, 127);
        if (! velocity)
            return bad("bad velocity '" + w[2] + "' (1..127)");
        const auto length = NumberText::parseDouble(w[3]);
        if (! length || *length <= 0.0 || *length > maxTime)
            return bad("bad length '" + w[3] + "'");

        // One note becomes two events in the same unit: a note at 1 with length 0.5 is struck at 1
        // and released at 1.5.
        list.events.push_back({ *time, seconds, juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(*velocity)) });
        list.events.push_back({ *time + *length, seconds, juce::MidiMessage::noteOff(channel, note) });
    }
    error.clear();
    return list;
}

NoteList NoteList::fromTextFile(const juce::File& file, std::string& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read note list " + file.getFullPathName().toStdString();
        return {};
    }
    auto list = parse(file.loadFileAsString().toStdString(), error);
    if (! error.empty())
        error = file.getFullPathName().toStdString() + ": " + error;
    return list;
}

NoteList NoteList::fromMidiFile(const juce::File& file, std::string& error)
{
    juce::FileInputStream stream(file);
    juce::MidiFile midi;
    if (! stream.openedOk() || ! midi.readFrom(stream))
    {
        error = "cannot read MIDI file " + file.getFullPathName().toStdString();
        return {};
    }

    const auto format = midi.getTimeFormat();
    // A positive format is ticks per quarter note, a negative one an SMPTE rate. Zero is sent the
    // SMPTE way too, which keeps it out of the division below.
    const bool smpte = format <= 0;
    if (smpte)
        midi.convertTimestampTicksToSeconds();

    NoteList list;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto* track = midi.getTrack(t);
        for (const auto* holder : *track)
        {
            const auto& m = holder->message;
            // The file's tempo changes are meta events and are dropped as well, so times in beats
            // follow the tempo given to toSamples.
            if (m.isMetaEvent())
                continue;
            const auto stamp = m.getTimeStamp();
            if (! std::isfinite(stamp) || stamp < 0.0)
                continue;
            // With 480 ticks per quarter note a stamp of 720 becomes beat 1.5.
            list.events.push_back({ smpte ? stamp : stamp / format, smpte, m });
        }
    }
    error.clear();
    return list;
}

std::vector<NoteList::Timed> NoteList::toSamples(double tempo, double sampleRate) const
{
    std::vector<Timed> out;
    out.reserve(events.size());
    for (const auto& e : events)
    {
        // Beat 3 at 120 BPM is 1.5 s, which is sample 72000 at 48000 Hz. The upper limit keeps the
        // product within a 64-bit count even for a very slow tempo.
        const double secs = std::clamp(e.inSeconds ? e.time : e.time * 60.0 / tempo, 0.0, maxTime * 60.0);
        out.emplace_back(static_cast<int64_t>(std::llround(secs * sampleRate)), e.message);
    }
    // The sort is stable, so events equal in sample and rank keep the order in which they were
    // read.
    std::stable_sort(out.begin(), out.end(), [](const Timed& a, const Timed& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return orderAtSameTime(a.second) < orderAtSameTime(b.second);
    });
    return out;
}

double NoteList::endSeconds(double tempo) const
{
    double end = 0.0;
    // Note-offs are events too, so the end covers the release of the last note and not just its
    // start.
    for (const auto& e : events)
        end = std::max(end, e.inSeconds ? e.time : e.time * 60.0 / tempo);
    return end;
}

} // namespace vyxrender
