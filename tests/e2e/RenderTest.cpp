/*
 * End-to-end tests that run vyx-render as a subprocess and compare what it leaves behind with
 * values worked out by hand. A test makes a work folder, writes its input files there, runs the
 * tool and asserts the exit code before it opens the results, because the JSON summary and the
 * output files mean something only after a successful run. The parameterised suite sends three
 * different bundles through a range of rates, block sizes and bit depths. The other tests use the
 * fixture plug-in, whose saved state also reports the transport it was shown.
 */
#include "Fixture.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>

using namespace vyxtest;

namespace
{
    struct Format
    {
        const char* label;
        // Held as a function so that the path is asked for inside the running test, not while the
        // static table is being built.
        std::string (*bundle)();
        // These go to the command line as text. The expected numbers below are written out
        // separately, so the test does not repeat the tool's own conversion.
        std::string rate, block, seconds, bits;
        double expectedRate;
        juce::int64 expectedFrames;
        // GoogleTest finds this by argument-dependent lookup; without it a failing case would be
        // printed as the raw bytes of the struct.
        friend void PrintTo(const Format& f, std::ostream* os) { *os << f.label; }
    };

    // The expected length is rate times seconds, whatever the block size. 44100 * 0.5 = 22050 is
    // 66 blocks of 333 plus 72 samples, and 14400 is one block of 8192 plus 6208, so a length
    // rounded to whole blocks would fail.
    const Format formats[] = {
        { "Zandrup48k", zandrupBundle, "48000", "512", "1", "32", 48000.0, 48000 },
        { "Zandrup44k1OddBlock", zandrupBundle, "44100", "333", "0.5", "24", 44100.0, 22050 },
        { "Tessick96k", tessickBundle, "96000", "64", "0.25", "16", 96000.0, 24000 },
        { "FixtureSingleSampleBlocks", fixtureBundle, "22050", "1", "0.1", "32", 22050.0, 2205 },
        { "FixtureLargeBlock", fixtureBundle, "48000", "8192", "0.3", "24", 48000.0, 14400 },
    };

    class E2eRenderFormat : public ::testing::TestWithParam<Format> {};

    // Standard output must hold nothing but the JSON. Text that does not parse gives a void var
    // whose lookups convert to 0, so it is the non-zero expectations that prove a summary was
    // read.
    juce::var summaryOf(const SubprocessResult& r)
    {
        return juce::JSON::parse(juce::String(r.out));
    }

    // The file name is fixed, so a second call with the same folder replaces the first list.
    juce::File writeNotes(const juce::File& folder, const char* text)
    {
        auto f = folder.getChildFile("notes.txt");
        f.replaceWithText(text);
        return f;
    }
}

TEST_P(E2eRenderFormat, WritesAFiniteWavOfTheRequestedLengthAndRate)
{
    const auto& f = GetParam();
    const auto dir = workFolder();
    const auto out = dir.getChildFile("out.wav");
    const auto notes = writeNotes(dir, "0 C4 100 0.5\n0.25 E4 100 0.5\n");
    const auto r = vyxRender({ f.bundle(), "--notes", notes.getFullPathName().toStdString(), "--rate", f.rate,
                               "--block", f.block, "--seconds", f.seconds, "--bits", f.bits, "--play",
                               "--out", out.getFullPathName().toStdString(), "--fail-on-nonfinite", "--json" });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();

    const auto wav = readWav(out);
    ASSERT_TRUE(wav.readable);
    // Exact comparison is fine here: the rates are whole numbers, which a double holds without
    // rounding.
    EXPECT_EQ(wav.sampleRate, f.expectedRate);
    EXPECT_EQ(wav.frames, f.expectedFrames);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, std::stoi(f.bits));
    // Only the 32-bit format is expected as floating point; 16 and 24 bits are integer samples.
    EXPECT_EQ(wav.floatingPoint, f.bits == "32");
    EXPECT_EQ(wav.nonFinite, 0);

    const auto s = summaryOf(r);
    EXPECT_EQ(static_cast<juce::int64>(s["samples"]), f.expectedFrames);
    // Two notes give four events, an on and an off each. The count covers the whole list, not just
    // the rendered part: the 0.1 s format ends before the second note starts at 0.25 beats, which
    // is 0.125 s at 120 bpm.
    EXPECT_EQ(static_cast<int>(s["midiIn"]), 4);
    EXPECT_EQ(s["channels"].size(), 2);
    EXPECT_EQ(static_cast<juce::int64>(s["nonFinite"]), 0);
}

// The label becomes part of the test name, so it must be unique and hold only characters
// GoogleTest accepts there, with no spaces or dots.
INSTANTIATE_TEST_SUITE_P(Formats, E2eRenderFormat, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(E2eFixtureRender, NotesSoundAndComeBackAsMidi)
{
    const auto dir = workFolder();
    // The first note is timed in beats; "unit seconds" changes the lines after it, which puts the
    // chord at 1 s (sample 48000) instead of 0.5 s. The fifth field of the C4 line is its channel,
    // and 64 is E4 given as a bare note number.
    const auto notes = writeNotes(dir, "# one note, then a chord\n"
                                       "0 A4 100 1\n"
                                       "unit seconds\n"
                                       "1 C4 90 0.25 2\n"
                                       "1 64 90 0.25\n");
    const auto out = dir.getChildFile("out.wav");
    const auto midiOut = dir.getChildFile("out.mid");
    const auto midiList = dir.getChildFile("out.txt");
    const auto r = vyxRender({ fixtureBundle(), "--notes", notes.getFullPathName().toStdString(), "--seconds", "2",
                               "--param", "gain=1", "--out", out.getFullPathName().toStdString(),
                               "--midi-out", midiOut.getFullPathName().toStdString(),
                               "--midi-list", midiList.getFullPathName().toStdString(), "--json" });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();

    const auto s = summaryOf(r);
    EXPECT_EQ(static_cast<int>(s["midiIn"]), 6);
    EXPECT_EQ(static_cast<int>(s["midiOutNoteOns"]), 3);
    EXPECT_EQ(static_cast<int>(s["latency"]), 64);
    EXPECT_NEAR(static_cast<double>(s["channels"][0]["peak"]), 0.5, 0.01);
    EXPECT_GT(static_cast<double>(s["channels"][0]["rms"]), 0.1);

    // The first note sounds from the start (120 bpm: one beat = 0.5 s), silence after 0.5 s.
    const auto wav = readWav(out);
    ASSERT_TRUE(wav.readable);
    // The window ends where the note does, 0.5 s * 48000 = 24000. The silent window starts 100
    // samples later to allow for the note's end, and stops at 47100, before the chord.
    EXPECT_GT(wav.samples.getMagnitude(0, 0, 24000), 0.45f);
    EXPECT_LT(wav.samples.getMagnitude(0, 24100, 23000), 1e-6f);

    juce::MidiFile midi;
    juce::FileInputStream in(midiOut);
    ASSERT_TRUE(midi.readFrom(in));
    // isNoteOn() leaves out note-ons with velocity 0, which count as note-offs in MIDI.
    std::vector<int> notesOut;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack(t))
            if (e->message.isNoteOn())
                notesOut.push_back(e->message.getNoteNumber());
    // The fixture sends each note back an octave higher. The vector comparison also fixes the
    // order: the two chord notes share a time and must keep the order of the list.
    EXPECT_EQ(notesOut, (std::vector<int> { 69 + 12, 60 + 12, 64 + 12 }));

    // The list gives each event's own sample and channel.
    const std::vector<ListNote> listed { { 0, 1, 69 + 12 }, { 48000, 2, 60 + 12 }, { 48000, 1, 64 + 12 } };
    EXPECT_EQ(readMidiListNotes(midiList), listed);
}

TEST(E2eFixtureRender, AMidiListWithoutEventsIsAnEmptyFile)
{
    const auto dir = workFolder();
    const auto midiList = dir.getChildFile("out.txt");
    const auto r = vyxRender({ fixtureBundle(), "--seconds", "0.5", "--midi-list", midiList.getFullPathName().toStdString() });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    // Checked before the size, so that a list that was never written is not mistaken for one
    // without events.
    ASSERT_TRUE(midiList.existsAsFile());
    EXPECT_EQ(midiList.getSize(), 0);
}

TEST(E2eFixtureRender, InputAudioReachesAnEffect)
{
    const auto dir = workFolder();
    const auto in = dir.getChildFile("in.wav");
    {
        // Mono 24 kHz at a constant level: the host must convert the rate and copy to both sides.
        juce::AudioBuffer<float> dc(1, 24000);
        for (int i = 0; i < dc.getNumSamples(); ++i)
            dc.setSample(0, i, 0.25f);
        ASSERT_TRUE(writeWav(in, dc, 24000.0, 32));
    }
    const auto out = dir.getChildFile("out.wav");
    const auto r = vyxRender({ fixtureBundle(), "--in", in.getFullPathName().toStdString(), "--param", "gain=1",
                               "--seconds", "1.5", "--out", out.getFullPathName().toStdString() });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();

    const auto wav = readWav(out);
    ASSERT_TRUE(wav.readable);
    for (int c = 0; c < 2; ++c)
    {
        // The input lasts 1 s, which is 48000 frames after conversion to the output rate. Sample
        // 24000 lies in its middle, away from edge effects of the resampling; sample 60000 is 1.25
        // s, after the input but inside the 1.5 s render.
        EXPECT_NEAR(wav.samples.getSample(c, 24000), 0.25f, 0.01f) << "channel " << c;
        EXPECT_LT(std::abs(wav.samples.getSample(c, 60000)), 1e-6f) << "silence after the input ends";
    }
}

TEST(E2eFixtureRender, TransportReachesThePlugin)
{
    const auto dir = workFolder();
    const auto state = dir.getChildFile("after.state");
    // 90 bpm for 3 s = 4.5 quarter notes; a loop of 2 quarter notes jumps back twice.
    const auto r = vyxRender({ fixtureBundle(), "--play", "--tempo", "90", "--sig", "3/4", "--loop", "0:2",
                               "--seconds", "3", "--block", "500", "--save-state", state.getFullPathName().toStdString() });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();

    const auto seen = stateValues(state);
    EXPECT_EQ(seen["bpm"].getDoubleValue(), 90.0);
    EXPECT_EQ(seen["sig"], "3/4");
    EXPECT_EQ(seen["playing"], "1");
    EXPECT_EQ(seen["looping"], "1");
    EXPECT_EQ(seen["loop"], "0:2");
    EXPECT_EQ(seen["jumps"], "2");
    EXPECT_EQ(seen["max-block"], "500");
    EXPECT_EQ(seen["rate"].getDoubleValue(), 48000.0);
    // Two quarter notes at 90 bpm last 64000 samples, or 128 blocks of 500, so the jumps fall at
    // 64000 and 128000 of 144000 samples. The position left over is near 0.5; the test only asks
    // that it lies inside the loop.
    const double ppq = seen["ppq"].getDoubleValue();
    EXPECT_GE(ppq, 0.0);
    EXPECT_LT(ppq, 2.0);
}

TEST(E2eFixtureRender, StoppedTransportStaysPut)
{
    const auto dir = workFolder();
    const auto state = dir.getChildFile("after.state");
    // Without --play the position must be the same at the start and the end of the render, so both
    // reported values are 7.
    const auto r = vyxRender({ fixtureBundle(), "--ppq", "7", "--sig", "3/4", "--seconds", "0.5",
                               "--save-state", state.getFullPathName().toStdString() });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    const auto seen = stateValues(state);
    EXPECT_EQ(seen["playing"], "0");
    EXPECT_EQ(seen["ppq"].getDoubleValue(), 7.0);
    EXPECT_EQ(seen["first-ppq"].getDoubleValue(), 7.0);
    // A 3/4 bar is 3 quarter notes long, so the last bar line at or before 7 is 2 * 3 = 6.
    EXPECT_EQ(seen["bar-start"].getDoubleValue(), 6.0);
    EXPECT_EQ(seen["bpm"].getDoubleValue(), 120.0);
}

TEST(E2eFixtureRender, NonFiniteOutputIsCountedAndCanFailTheRun)
{
    const auto dir = workFolder();
    // 0.1 s at 48 kHz is 4800 samples, exactly 10 blocks of 480.
    const std::vector<std::string> base { fixtureBundle(), "--param", "poison=1", "--seconds", "0.1", "--block", "480", "--json" };

    const auto counted = vyxRender(base);
    ASSERT_TRUE(counted.exitedWith(0)) << counted.describe();
    EXPECT_EQ(static_cast<int>(summaryOf(counted)["nonFinite"]), 10); // one per block

    // The same run with one more option: bad samples alone leave the exit code at 0, and only the
    // option turns them into exit code 5.
    auto strict = base;
    strict.push_back("--fail-on-nonfinite");
    const auto failed = vyxRender(strict);
    EXPECT_TRUE(failed.exitedWith(5)) << failed.describe();
    EXPECT_NE(failed.err.find("non-finite"), std::string::npos);
}

TEST(E2eFixtureRender, MidiFileIsPlayed)
{
    const auto dir = workFolder();
    const auto file = dir.getChildFile("in.mid");
    {
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 60), 480.0); // one beat at 480 ticks per quarter
        track.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote(480);
        midi.addTrack(track);
        // The stream buffers its writes. It is destroyed at the end of this scope, which flushes
        // and closes the file before the subprocess opens it.
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(midi.writeTo(stream));
    }
    const auto out = dir.getChildFile("out.wav");
    // The file carries no tempo event, so --tempo sets the note's length: one beat at 60 bpm is 1
    // s, or 48000 samples.
    const auto r = vyxRender({ fixtureBundle(), "--midi", file.getFullPathName().toStdString(), "--tempo", "60",
                               "--param", "gain=1", "--out", out.getFullPathName().toStdString(), "--json" });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();

    // Without --seconds the render lasts to the last event plus 2 s: 1 beat at 60 bpm + 2 s.
    const auto wav = readWav(out);
    EXPECT_EQ(wav.frames, 3 * 48000);
    EXPECT_GT(wav.samples.getMagnitude(0, 0, 47000), 0.45f);
    EXPECT_LT(wav.samples.getMagnitude(0, 48100, 40000), 1e-6f);
}
