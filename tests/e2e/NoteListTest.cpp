/*
 * Turns text note lists and a small MIDI file into timed MIDI messages and compares them with
 * positions worked out by hand. NoteList::parse and NoteList::fromMidiFile both return a list and
 * report trouble through a string the caller owns, empty on success. Times become sample positions
 * in toSamples, from a tempo and a sample rate, so the cases use round values for both.
 */
#include "NoteList.h"

#include <gtest/gtest.h>

using namespace vyxrender;

TEST(RenderNoteList, NoteNames)
{
    struct Case { const char* text; int note; };
    // C4 is 60, so a note is 12 * (octave + 1) plus its semitone: F#3 is 48 + 6 = 54. An
    // accidental may cross the octave, as B#3 does to reach 60, but a result past 127, such as G#9
    // at 128, gives -1.
    const Case cases[] = {
        { "60", 60 }, { "0", 0 }, { "127", 127 }, { "C4", 60 }, { "c4", 60 }, { "A4", 69 }, { "F#3", 54 },
        { "Bb2", 46 }, { "C-1", 0 }, { "G9", 127 }, { "B#3", 60 }, { "Cb4", 59 },
        { "128", -1 }, { "-1", -1 }, { "H4", -1 }, { "C", -1 }, { "G#9", -1 }, { "C10", -1 }, { "", -1 }, { "C4.5", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteList::noteNumber(c.text), c.note) << c.text;
}

TEST(RenderNoteList, ParsesNotesControllersUnitsAndComments)
{
    std::string error;
    const auto list = NoteList::parse("# header\n"
                                      "0 C4 100 1      # a comment after the note\n"
                                      "\n"
                                      "0.5 F#3 90 0.25 3\n"
                                      "cc 2 64 127\n"
                                      "unit seconds\n"
                                      "1 A4 1 0.5 16\n",
                                      error);
    ASSERT_EQ(error, "");
    // Three notes give an on and an off each and the controller line gives one message: 3 * 2 + 1
    // = 7.
    ASSERT_EQ(list.size(), 7u);

    const auto timed = list.toSamples(120.0, 1000.0); // 1 beat = 500 samples
    std::vector<std::tuple<int64_t, int, int, int>> got; // sample, channel, note or controller, kind
    for (const auto& [at, m] : timed)
        got.emplace_back(at, m.getChannel(), m.isController() ? m.getControllerNumber() : m.getNoteNumber(),
                         m.isNoteOn() ? 1 : m.isNoteOff() ? 0 : 2);
    // F#3 starts at beat 0.5 (250) and lasts 0.25 beats, so it ends at 375. After the unit line
    // times are seconds, which puts A4 at 1000 and not 500. Notes without a fifth field land on
    // channel 1.
    const std::vector<std::tuple<int64_t, int, int, int>> expected {
        { 0, 1, 60, 1 }, { 250, 3, 54, 1 }, { 375, 3, 54, 0 }, { 500, 1, 60, 0 },
        { 1000, 1, 64, 2 }, { 1000, 16, 69, 1 }, { 1500, 16, 69, 0 },
    };
    EXPECT_EQ(got, expected);
    EXPECT_DOUBLE_EQ(list.endSeconds(120.0), 1.5);
}

TEST(RenderNoteList, ReleasesBeforeStrikingAgainAtTheSameTime)
{
    std::string error;
    const auto list = NoteList::parse("0 C4 100 1\n1 C4 100 1\n", error);
    const auto timed = list.toSamples(60.0, 100.0);
    ASSERT_EQ(timed.size(), 4u);
    EXPECT_EQ(timed[1].first, 100);
    // The first C4 ends on the sample where the second starts. The off has to come first, or it
    // would end the note just struck.
    EXPECT_TRUE(timed[1].second.isNoteOff());
    EXPECT_TRUE(timed[2].second.isNoteOn());
}

TEST(RenderNoteList, RejectsBadLinesWithTheirNumber)
{
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        { "0 C4 100", "line 1: expected: <time> <note>" },
        { "0 C4 100 1 1 1", "line 1: expected" },
        { "\n-1 C4 100 1", "line 2: bad time '-1'" },
        { "x C4 100 1", "bad time 'x'" },
        { "1e300 C4 100 1", "bad time" },
        { "0 C4 100 1e300", "bad length" },
        { "0 Q4 100 1", "bad note 'Q4'" },
        { "0 C4 0 1", "bad velocity '0'" },
        { "0 C4 128 1", "bad velocity" },
        { "0 C4 100 0", "bad length '0'" },
        { "0 C4 100 1,5", "bad length" },
        { "0 C4 100 1 17", "bad channel '17'" },
        { "cc 0 128 0", "controller and value" },
        { "cc 0 1", "expected: cc" },
        { "unit minutes", "expected 'unit seconds'" },
    };
    for (const auto& c : cases)
    {
        std::string error;
        const auto list = NoteList::parse(c.text, error);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
        EXPECT_TRUE(list.empty()) << c.text;
    }
}

TEST(RenderNoteList, MidiFilesAreReadInBeats)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0.0);
    track.addEvent(juce::MidiMessage::noteOn(2, 62, (juce::uint8) 80), 96.0);
    track.addEvent(juce::MidiMessage::noteOff(2, 62), 192.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(96);
    midi.addTrack(track);
    const auto file = juce::File::createTempFile(".mid");
    {
        // The inner block closes the stream, so the data is written out before fromMidiFile opens
        // the file.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(midi.writeTo(out));
    }

    std::string error;
    const auto list = NoteList::fromMidiFile(file, error);
    file.deleteFile();
    ASSERT_EQ(error, "");
    ASSERT_EQ(list.size(), 2u) << "meta events are not played";
    // At 96 ticks per beat the events lie at beats 1 and 2. The tempo passed here decides their
    // positions; the file's own 500000 microseconds per beat would put the first at 500.
    const auto timed = list.toSamples(60.0, 1000.0); // 1 beat = 1000 samples
    EXPECT_EQ(timed[0].first, 1000);
    EXPECT_EQ(timed[1].first, 2000);
    EXPECT_EQ(timed[0].second.getChannel(), 2);
}

TEST(RenderNoteList, UnreadableFilesGiveErrors)
{
    std::string error;
    NoteList::fromMidiFile(juce::File("/nonexistent/x.mid"), error);
    EXPECT_NE(error.find("cannot read MIDI file"), std::string::npos);

    const auto garbage = juce::File::createTempFile(".mid");
    garbage.replaceWithText("MThd but not really a MIDI file");
    NoteList::fromMidiFile(garbage, error);
    garbage.deleteFile();
    EXPECT_NE(error.find("cannot read MIDI file"), std::string::npos);
}
