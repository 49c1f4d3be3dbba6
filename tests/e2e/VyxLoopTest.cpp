// The main sequencer in a fresh Zandrup before sefiro, rendered by vyx-render with the
// transport looping: its notes stay on the sixteenth grid of the loop at every rate and
// block size, every note ends before its key is struck again, and the loop keeps playing;
// when the transport stops, every note ends and none starts.
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace vyxtest;

namespace
{
struct Fall
{
    double rate;
    int block;
};

// 48 kHz at 2048 and 96 kHz at 256 end a block a hair short of the loop end.
const Fall faelle[] = { { 44100.0, 512 }, { 48000.0, 64 }, { 48000.0, 777 }, { 48000.0, 2048 }, { 96000.0, 256 }, { 96000.0, 1024 } };

class E2eVyxSchleife : public ::testing::TestWithParam<Fall> {};

// Renders vyx before sefiro with the given transport options; the MIDI the host sent out.
juce::MidiFile vyxMidi(const Fall& fall, const std::vector<std::string>& transport)
{
    const auto dir = workFolder();
    const auto demo = dir.getChildFile("demo");
    demo.createDirectory();
    demo.getChildFile("demo.modules").replaceWithText("vyx\nsefiro\n");
    demo.getChildFile("demo.notes").replaceWithText("");
    const auto midiOut = dir.getChildFile("out.mid");
    std::vector<std::string> args { "--demo", demo.getFullPathName().toStdString(), "--plugin", zandrupBundle(), "--out",
                                    dir.getChildFile("out.wav").getFullPathName().toStdString(), "--rate",
                                    std::to_string(static_cast<int>(fall.rate)), "--block", std::to_string(fall.block),
                                    "--midi-out", midiOut.getFullPathName().toStdString(), "--json", "--play" };
    args.insert(args.end(), transport.begin(), transport.end());
    const auto r = vyxRender(args);
    juce::MidiFile midi;
    EXPECT_TRUE(r.exitedWith(0)) << r.describe();
    if (! r.exitedWith(0)) return midi;
    const auto summary = juce::JSON::parse(juce::String(r.out));
    EXPECT_TRUE(summary["modules"].getArray() != nullptr && summary["modules"].getArray()->contains("vyx"))
        << "vyx is not in this build";
    juce::FileInputStream in(midiOut);
    EXPECT_TRUE(midi.readFrom(in));
    midi.convertTimestampTicksToSeconds();
    return midi;
}
}

TEST_P(E2eVyxSchleife, NotenImRasterDerSchleifeOhneHaenger)
{
    // One bar looped (2 s at 120 bpm), four passes.
    const juce::MidiFile midi = vyxMidi(GetParam(), { "--seconds", "8", "--loop", "0:4" });
    std::map<std::pair<int, int>, double> offen;
    int ons = 0, spaet = 0;
    double letzte = 0.0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack(t))
        {
            const auto& m = e->message;
            const double s = m.getTimeStamp();
            const std::pair<int, int> taste { m.getChannel(), m.getNoteNumber() };
            if (m.isNoteOn())
            {
                EXPECT_EQ(offen.count(taste), 0u) << "key struck again without its note-off at " << s << " s";
                offen[taste] = s;
                ++ons;
                letzte = std::max(letzte, s);
                // On the sixteenth grid (0.125 s) of the loop, within a millisecond.
                const double imTakt = std::fmod(s, 2.0) / 0.125;
                EXPECT_NEAR(imTakt, std::round(imTakt), 0.008) << "note at " << s << " s";
                spaet += s > 6.0;
            }
            else if (m.isNoteOff())
                offen.erase(taste);
        }
    EXPECT_GT(ons, 16);
    EXPECT_GT(spaet, 2) << "the loop stopped playing";   // the fourth pass still plays
    EXPECT_LE(offen.size(), 4u);                         // at most the notes sounding at the end
}

INSTANTIATE_TEST_SUITE_P(RatenUndBloecke, E2eVyxSchleife, ::testing::ValuesIn(faelle), [](const auto& info) {
    return std::to_string(static_cast<int>(info.param.rate)) + "_" + std::to_string(info.param.block);
});

TEST_P(E2eVyxSchleife, StopEndetJedeNote)
{
    // Two bars (4 s at 120 bpm), then two stopped seconds.
    const juce::MidiFile midi = vyxMidi(GetParam(), { "--seconds", "6", "--stop", "8" });
    std::map<std::pair<int, int>, double> offen;
    int ons = 0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack(t))
        {
            const auto& m = e->message;
            const std::pair<int, int> taste { m.getChannel(), m.getNoteNumber() };
            if (m.isNoteOn())
            {
                EXPECT_LT(m.getTimeStamp(), 4.0 + 1.0e-3) << "a note started after the stop";
                offen[taste] = m.getTimeStamp();
                ++ons;
            }
            else if (m.isNoteOff())
                offen.erase(taste);
        }
    EXPECT_GT(ons, 8);
    EXPECT_TRUE(offen.empty()) << offen.size() << " notes still sound after the stop";
}
