// The drum circle drives a melody through the bundle: cyrrel's audible hits reach
// cyrrelnotes over the host's hub, and the notes it makes of them play sefiro, rendered by
// vyx-render. Without a leader the notes keep to cyrrelnotes' own C major; with a leader
// written onto a bus of the test's own they take its scale and root. A bounce of the chain
// gives the same samples and MIDI at every block size, and the same notes at every rate.
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// Every note cyrrelnotes makes of a hit leaves on the hit's own sample, not at the start of the
// block that heard of it: the chain's bounce is the same, sample for sample and event for
// event, in blocks of 64, 333 and 2048 as in 512, and its notes fall at 44.1 and 96 kHz within
// a sample and a half of where they fall at 48 kHz.
TEST(CyrrelKette, ABounceIsTheSameAtEveryBlockSizeAndItsNotesAtEveryRate)
{
    TestLeiter ohneLeiter("cyrrelkette_bloecke_" + std::to_string(getpid()));   // no leader's scale mid-render
    ASSERT_TRUE(ohneLeiter.bereit());
    const auto dir = workFolder();
    const auto rendernIn = [&](double rate, int block) {
        const std::string name = "kette" + std::to_string(static_cast<int>(rate)) + "_" + std::to_string(block);
        const auto liste = dir.getChildFile(name + ".txt");
        renderMidi(dir, name, "cyrrel\ncyrrelnotes\nsefiro\n", rate, 4.0,
                   {"--block", std::to_string(block), "--midi-list", liste.getFullPathName().toStdString()});
        return std::make_pair(readWav(dir.getChildFile(name + ".wav")), liste);
    };
    std::vector<ListNote> noten48;
    for (const double rate : {48000.0, 44100.0, 96000.0})
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz");
        const auto [soll, sollListe] = rendernIn(rate, 512);
        ASSERT_TRUE(soll.readable);
        const auto noten = readMidiListNotes(sollListe);
        ASSERT_GE(noten.size(), 6u) << "no melody came of the hits";
        for (const int block : {64, 333, 2048})
        {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            const auto [wav, liste] = rendernIn(rate, block);
            ASSERT_TRUE(wav.readable);
            EXPECT_EQ(liste.loadFileAsString(), sollListe.loadFileAsString()) << "other MIDI than in blocks of 512";
            const int n = std::min(wav.samples.getNumSamples(), soll.samples.getNumSamples());
            ASSERT_GT(n, static_cast<int>(3.5 * rate));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (wav.samples.getSample(c, i) != soll.samples.getSample(c, i))
                    {
                        ADD_FAILURE() << "parts from blocks of 512 at sample " << i << " (" << i / rate << " s) of channel " << c + 1;
                        c = 2;
                        break;
                    }
        }
        if (rate == 48000.0)
        {
            noten48 = noten;
            continue;
        }
        ASSERT_EQ(noten.size(), noten48.size()) << "another count of notes than at 48 kHz";
        for (size_t i = 0; i < noten.size(); ++i)
        {
            EXPECT_EQ(noten[i].key, noten48[i].key) << "note " << i;
            EXPECT_NEAR(static_cast<double>(noten[i].sample) / rate, static_cast<double>(noten48[i].sample) / 48000.0, 1.5 / 48000.0)
                << "note " << i;
        }
    }
}
} // namespace
