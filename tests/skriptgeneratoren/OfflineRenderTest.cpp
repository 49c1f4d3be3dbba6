// The script generators and the drum circle in Zandrup, bounced offline by vyx-render: two
// bounces of one project give the same bytes; cyrrel's drum notes leave on the sample its
// hits sound; amdrel's notes keep their beat grid; and at a stop amdrel's and vandril's
// notes end, none starting at or after the stop and none of zero length.
#include "support/RenderTool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/LeiterBus.h"

using namespace vyxtest;

namespace
{
struct Ton
{
    double an = 0.0, aus = -1.0;   // seconds; aus -1 while no note-off came
    int note = 0, kanal = 0;
};

// Every note-on with the note-off that ends it.
std::vector<Ton> toene(const juce::MidiFile& midi)
{
    juce::MidiMessageSequence alle;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        alle.addSequence(*midi.getTrack(t), 0.0);
    alle.sort();
    std::vector<Ton> v;
    for (const auto* e : alle)
    {
        const auto& m = e->message;
        if (m.isNoteOn())
            v.push_back({m.getTimeStamp(), -1.0, m.getNoteNumber(), m.getChannel()});
        else if (m.isNoteOff())
            for (auto& t : v)
                if (t.aus < 0.0 && t.note == m.getNoteNumber() && t.kanal == m.getChannel())
                {
                    t.aus = m.getTimeStamp();
                    break;
                }
    }
    return v;
}

juce::MemoryBlock bytes(const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData(m);
    return m;
}

TEST(OfflineRender, TwoBouncesOfOneProjectGiveTheSameBytes)
{
    struct Fall
    {
        const char* name;
        const char* module;
    };
    const Fall faelle[] = {{"cyrrel", "cyrrel\n"},
                           {"kette", "cyrrel\ncyrrelnotes\nsefiro\n"},
                           {"vandril", "vandril\nsefiro\n"}};
    const auto dir = workFolder();
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        const std::string a = std::string(f.name) + "_a", b = std::string(f.name) + "_b";
        const auto midiA = renderMidi(dir, a, f.module, 48000.0, 3);
        renderMidi(dir, b, f.module, 48000.0, 3);
        EXPECT_GE(toene(midiA).size(), 3u) << "nothing played";
        EXPECT_GT(readWav(dir.getChildFile(a + ".wav")).peak, 1e-3f) << "nothing sounded";
        EXPECT_TRUE(bytes(dir.getChildFile(a + ".mid")) == bytes(dir.getChildFile(b + ".mid"))) << "the MIDI differs";
        EXPECT_TRUE(bytes(dir.getChildFile(a + ".wav")) == bytes(dir.getChildFile(b + ".wav"))) << "the audio differs";
    }
}

TEST(OfflineRender, CyrrelsDrumNotesLeaveOnTheSampleTheirHitsSound)
{
    const auto dir = workFolder();
    const auto midi = renderMidi(dir, "kreis", "cyrrel\n", 48000.0, 4);
    const auto wav = readWav(dir.getChildFile("kreis.wav"));
    ASSERT_TRUE(wav.readable);
    const auto v = toene(midi);
    ASSERT_GE(v.size(), 4u);
    const int n = wav.samples.getNumSamples();
    for (const auto& t : v)
    {
        // The onset: the first sample within 25 ms either side to reach a fifth of that
        // stretch's peak (the file's times come in steps of 25 samples).
        const int s = static_cast<int>(std::lround(t.an * 48000.0));
        const int von = std::max(0, s - 1200), bis = std::min(n, s + 1200);
        float spitze = 0.0f;
        for (int i = von; i < bis; ++i)
            spitze = std::max(spitze, std::fabs(wav.samples.getSample(0, i)));
        int einsatz = -1;
        for (int i = von; i < bis && einsatz < 0; ++i)
            if (std::fabs(wav.samples.getSample(0, i)) >= 0.2f * spitze)
                einsatz = i;
        EXPECT_NEAR(einsatz, s, 48) << "note " << t.note << " at " << t.an << " s";
    }
}

// Renders the module alone for four seconds with the transport stopping at beat 6 (3 s at 120 bpm).
std::vector<Ton> mitStopp(const juce::File& dir, const std::string& modul)
{
    return toene(renderMidi(dir, modul, modul + "\n", 48000.0, 4, {"--stop", "6"}));
}

TEST(OfflineRender, AtAStopNotesEndAndNoneStartsAtOrAfterIt)
{
    const auto dir = workFolder();
    for (const std::string modul : {"amdrel", "vandril"})
    {
        SCOPED_TRACE(modul);
        const auto v = mitStopp(dir, modul);
        ASSERT_GE(v.size(), 3u) << "nothing played";
        for (const auto& t : v)
        {
            EXPECT_LT(t.an, 3.0 - 1e-6) << "note " << t.note << " starts at or after the stop";
            EXPECT_GE(t.aus, 0.0) << "note " << t.note << " at " << t.an << " s never ends";
            EXPECT_LE(t.aus, 3.0 + 1e-6) << "note " << t.note << " sounds on after the stop";
            if (t.aus >= 3.0 - 1e-6)
                EXPECT_GT(t.aus, t.an) << "note " << t.note << " at the stop has no length";
        }
    }
}

TEST(OfflineRender, AmdrelsNotesKeepTheirGrid)
{
    // Its first pattern plays sixteenths: at 120 bpm every eighth of a second, from the start.
    const auto dir = workFolder();
    const auto v = mitStopp(dir, "amdrel");
    ASSERT_GE(v.size(), 8u);
    for (const auto& t : v)
    {
        const double sechzehntel = t.an * 8.0;
        EXPECT_NEAR(sechzehntel, std::round(sechzehntel), 0.01) << "note " << t.note << " at " << t.an << " s";
        EXPECT_GT(t.aus, t.an) << "note " << t.note << " at " << t.an << " s has no length";
    }
}
} // namespace
