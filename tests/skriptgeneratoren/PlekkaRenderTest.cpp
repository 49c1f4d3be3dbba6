// plekka inserted in Zandrup before an instrument and rendered by vyx-render at three
// rates with the transport playing: before bruntar it links through the string hub and
// strums its first progression bar by bar (the strokes it hands over change the sound
// against the same notes sent unlinked); before sefiro it sends MPE, one channel a string.
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

using namespace vyxtest;

namespace
{
std::string str(const juce::File& f) { return f.getFullPathName().toStdString(); }

struct Ergebnis
{
    WavFacts wav;
    std::vector<std::pair<double, juce::MidiMessage>> noten;   // note-ons with their time in seconds
};

Ergebnis rendern(const juce::File& dir, const std::string& name, const std::string& kette, double rate, double sekunden,
                 std::vector<std::string> weitere = {})
{
    const auto demo = dir.getChildFile(name);
    demo.createDirectory();
    demo.getChildFile("demo.notes").replaceWithText("");
    demo.getChildFile("demo.modules").replaceWithText(kette);
    const auto wav = dir.getChildFile(name + ".wav"), mid = dir.getChildFile(name + ".mid");
    std::vector<std::string> args = {"--demo", str(demo), "--plugin", zandrupBundle(), "--out", str(wav), "--rate",
                                     std::to_string((int) rate), "--seconds", std::to_string(sekunden), "--play", "--tempo",
                                     "120", "--midi-out", str(mid)};
    args.insert(args.end(), weitere.begin(), weitere.end());
    const auto r = vyxRender(args, 300);
    EXPECT_TRUE(r.exitedWith(0)) << r.describe();
    Ergebnis e;
    e.wav = readWav(wav);
    juce::MidiFile midi;
    juce::FileInputStream in(mid);
    if (in.openedOk() && midi.readFrom(in))
    {
        midi.convertTimestampTicksToSeconds();
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* m : *midi.getTrack(t))
                if (m->message.isNoteOn())
                    e.noten.push_back({m->message.getTimeStamp(), m->message});
    }
    return e;
}

void klingt(const WavFacts& w)
{
    ASSERT_TRUE(w.readable);
    EXPECT_EQ(w.nonFinite, 0);
    EXPECT_GT(w.peak, 1e-3f);
    EXPECT_LE(w.peak, 1.0f);
}

class PlekkaRender : public ::testing::TestWithParam<double>
{
};

TEST_P(PlekkaRender, StrumsBruntarThroughTheHubAndSendsMpeToSefiro)
{
    const double rate = GetParam();
    // A leader bus of the test's own and nobody on it: plekka plays its own progression.
    setenv("VYX_LEITERBUS_NAME", ("/vyx_plekka_e2e_" + std::to_string(getpid())).c_str(), 1);
    const auto dir = workFolder();

    const auto gebunden = rendern(dir, "bruntar", "plekka\nbruntar\n", rate, 8.0);
    klingt(gebunden.wav);
    // Bar by bar (two seconds each at 120 bpm) the first progression: Em7, G, Dsus4, Cadd9.
    const std::set<int> takte[4] = {{4, 7, 11, 2}, {7, 11, 2}, {2, 7, 9}, {0, 4, 7, 2}};
    std::set<int> gehoert[4];
    std::set<int> kanaele;
    for (const auto& [zeit, m] : gebunden.noten)
    {
        const int takt = (int) (zeit / 2.0);
        const double imTakt = zeit - takt * 2.0;   // strokes start up to a millisecond early
        if (takt >= 0 && takt < 4 && imTakt > 0.05 && imTakt < 1.95) gehoert[takt].insert(m.getNoteNumber() % 12);
        kanaele.insert(m.getChannel());
    }
    for (int t = 0; t < 4; ++t) EXPECT_EQ(gehoert[t], takte[t]) << "bar " << t + 1;
    for (int k : kanaele) EXPECT_TRUE(k >= 2 && k <= 7) << k;

    // The same notes sent as plain MPE (Target Mode "MPE"): bruntar plays without the strokes.
    const auto frei = rendern(dir, "frei", "plekka\nbruntar\n", rate, 8.0, {"--param", "u1_15=0.5"});
    klingt(frei.wav);
    ASSERT_EQ(frei.noten.size(), gebunden.noten.size());
    double unterschied = 0.0;
    const int n = (int) std::min(frei.wav.samples.getNumSamples(), gebunden.wav.samples.getNumSamples());
    for (int i = 0; i < n; ++i) unterschied += std::fabs(frei.wav.samples.getSample(0, i) - gebunden.wav.samples.getSample(0, i));
    EXPECT_GT(unterschied / std::max(n, 1), 1e-4) << "the hub's strokes changed nothing";

    const auto mpe = rendern(dir, "sefiro", "plekka\nsefiro\n", rate, 3.0);
    klingt(mpe.wav);
    std::set<int> mpeKanaele;
    for (const auto& [zeit, m] : mpe.noten) mpeKanaele.insert(m.getChannel());
    EXPECT_GE(mpeKanaele.size(), 4u);
    EXPECT_EQ(mpeKanaele.count(1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Raten, PlekkaRender, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });
} // namespace
