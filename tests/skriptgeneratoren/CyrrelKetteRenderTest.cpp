// The drum circle drives a melody through the bundle: cyrrel's audible hits reach
// cyrrelnotes over the host's hub, and the notes it makes of them play sefiro, rendered by
// vyx-render at 48 kHz. Without a leader the notes keep to cyrrelnotes' own C major; with a
// leader written onto a bus of the test's own they take its scale and root.
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "TestLeiter.h"

using namespace vyxtest;

namespace
{
struct Kette
{
    WavFacts wav;
    std::vector<double> schlaege;                  // cyrrel's drum notes (36..39 on channel 1), seconds
    std::vector<std::pair<double, int>> melodie;   // every other note-on: time, key
};

Kette rendern(const juce::File& dir, const std::string& name, const std::string& module)
{
    Kette k;
    const juce::MidiFile midi = renderMidi(dir, name, module, 48000.0, 4);
    k.wav = readWav(dir.getChildFile(name + ".wav"));
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack(t))
            if (e->message.isNoteOn())
            {
                const int n = e->message.getNoteNumber();
                if (n >= 36 && n <= 39 && e->message.getChannel() == 1)
                    k.schlaege.push_back(e->message.getTimeStamp());
                else
                    k.melodie.push_back({e->message.getTimeStamp(), n});
            }
    return k;
}

// The summed energy of a minus b from 1 s on (both the same length), over the energy of a.
double anteilDerDifferenz(const WavFacts& a, const WavFacts& b)
{
    double d = 0.0, e = 0.0;
    const int n = std::min(a.samples.getNumSamples(), b.samples.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 48000; i < n; ++i)
        {
            const double x = a.samples.getSample(c, i), y = b.samples.getSample(c, i);
            d += (x - y) * (x - y);
            e += x * x;
        }
    return e > 0.0 ? d / e : 0.0;
}

bool aufDur(const std::vector<std::pair<double, int>>& toene, int grundton)
{
    static const std::set<int> dur = {0, 2, 4, 5, 7, 9, 11};
    return std::all_of(toene.begin(), toene.end(), [&](const auto& t) { return dur.count(((t.second - grundton) % 12 + 12) % 12) > 0; });
}

// Each melody note sounds with one of the drum circle's hits (the two reach the MIDI output
// along different roads, so within 60 ms of each other).
bool vonSchlaegenGefuehrt(const std::vector<std::pair<double, int>>& melodie, const std::vector<double>& schlaege)
{
    return std::all_of(melodie.begin(), melodie.end(), [&](const auto& m) {
        return std::any_of(schlaege.begin(), schlaege.end(), [&](double s) { return std::fabs(m.first - s) < 0.06; });
    });
}

TEST(CyrrelKette, TheDrumCirclePlaysAMelodyOnTheInstrument)
{
    TestLeiter leiter("cyrrelkette_" + std::to_string(getpid()));
    ASSERT_TRUE(leiter.bereit());
    const auto dir = workFolder();

    const Kette trommeln = rendern(dir, "trommeln", "cyrrel\n");
    const Kette eigen = rendern(dir, "eigen", "cyrrel\ncyrrelnotes\nsefiro\n");
    ASSERT_TRUE(eigen.wav.readable);
    EXPECT_EQ(eigen.wav.nonFinite, 0);
    EXPECT_GT(eigen.wav.peak, 1e-3f);
    EXPECT_LE(eigen.wav.peak, 1.0f);
    // The host sends the chain's MIDI after the note device, so the hits are read from the
    // drum circle rendered alone (its factory pattern repeats render by render).
    ASSERT_GE(trommeln.schlaege.size(), 4u) << "the drum circle played no pattern";
    ASSERT_GE(eigen.melodie.size(), 4u) << "no melody came of the hits";
    EXPECT_TRUE(vonSchlaegenGefuehrt(eigen.melodie, trommeln.schlaege));
    EXPECT_TRUE(aufDur(eigen.melodie, 0)) << "the notes leave cyrrelnotes' own C major";
    EXPECT_GT(anteilDerDifferenz(eigen.wav, trommeln.wav), 0.05) << "the instrument adds nothing to the drums";

    const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100};
    leiter.schreiben(6, dur);   // F# major: five keys C major has not
    const Kette gefuehrt = rendern(dir, "gefuehrt", "cyrrel\ncyrrelnotes\nsefiro\n");
    ASSERT_GE(gefuehrt.melodie.size(), 4u);
    std::vector<std::pair<double, int>> spaeter;
    for (const auto& m : gefuehrt.melodie)
        if (m.first >= 1.0)   // after the host attached to the bus
            spaeter.push_back(m);
    ASSERT_GE(spaeter.size(), 3u);
    EXPECT_TRUE(aufDur(spaeter, 6)) << "the notes do not take the leader's F# major";
    EXPECT_FALSE(aufDur(spaeter, 0)) << "the notes still keep to C major";
    EXPECT_EQ(gefuehrt.wav.nonFinite, 0);
}
} // namespace
