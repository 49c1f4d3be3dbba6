// The generated factory sets: every description has the sizes and layout its set must
// have, the audio files match them, and the tool writes the same bytes on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include "PurloFixturen.h"
#include "bibliothek/AudioDatei.h"
#include "support/Subprocess.h"
#include "vokal/purlo/PurloSatz.h"

using namespace vyxquib;

namespace
{
// The expected figures of one factory set, kept apart from the generated descriptions so that a
// change in the generator's output shows up as a failing test.
struct Soll
{
    const char* name;
    // Total length in frames, counting the 64-frame gap after each tone, the last one too.
    int64_t frames;
    // tief and hoch bound the notes that have tones, vonTaste and bisTaste the playable keys. In
    // each row the keys reach two semitones further both ways: Voices has notes 41 to 84 and keys
    // 39 to 86, which makes 48 keys.
    int toene, tief, hoch, tasten, vonTaste, bisTaste, saenger;
    // Target RMS level in dBFS.
    double pegel;
};

// The position is the set's index for werkBeschreibung, karten and pfadVon, so the rows must keep
// the generator's order.
const Soll soll[9] = {
    { "Voices", 7075427, 349, 41, 84, 48, 39, 86, 20, -11.86 },
    { "Female", 2276502, 140, 60, 79, 24, 58, 81, 7, -11.34 },
    { "Male", 4756407, 254, 41, 77, 41, 39, 79, 11, -15.96 },
    { "Breathy", 4990138, 281, 47, 75, 33, 45, 77, 20, -12.63 },
    { "Belt", 4296613, 234, 48, 77, 34, 46, 79, 19, -12.22 },
    { "Vibrato", 6657483, 289, 47, 77, 35, 45, 79, 20, -12.52 },
    { "Textures", 6253229, 348, 40, 77, 42, 38, 79, 20, -15.66 },
    { "World", 2484171, 134, 43, 68, 30, 41, 70, 32, -13.56 },
    { "Speech", 5461985, 526, 40, 82, 47, 38, 84, 9, -16.00 },
};

// Set 0 lies directly in wurzel, the others in a folder named after the set: index 2 gives
// wurzel/Presets/Male.
std::string pfadVon(const std::string& wurzel, int i)
{
    return i == 0 ? wurzel + "/VYX Purlo Set.wav" : wurzel + "/Presets/" + soll[i].name + "/VYX Purlo Set.wav";
}

// Binary mode keeps line-end translation from changing the bytes; a file that can't be opened
// yields an empty string.
std::string bytes(const std::string& pfad)
{
    std::ifstream in(pfad, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(PurloWerkSaetze, DescriptionsHaveTheirSizesAndLayout)
{
    for (int i = 0; i < 9; ++i)
    {
        const auto& s = soll[i];
        const auto& b = werkBeschreibung(i);
        SCOPED_TRACE(s.name);
        EXPECT_STREQ(b.name, s.name);
        EXPECT_EQ(b.frames, s.frames);
        EXPECT_EQ(b.rate, 48000);
        ASSERT_EQ(b.tonZahl, s.toene);
        EXPECT_EQ(b.saengerZahl, s.saenger);
        EXPECT_DOUBLE_EQ(b.zielRmsDbfs, s.pegel);
        int64_t at = 0;
        // Sorted and free of duplicates, so several takes of a note count once and begin and
        // rbegin give the range.
        std::set<int> noten;
        for (int t = 0; t < b.tonZahl; ++t)
        {
            const auto& x = b.toene[t];
            ASSERT_EQ(x.anfang, at) << "tone " << t;
            // The next tone must start 64 frames after this one ends: in Voices, 0 + 12972 + 64 =
            // 13036, the start of tone 1.
            at += x.laenge + 64;
            // The cast avoids integer division, which would give 0 here. Tone 0 of Voices has 6933
            // / 12972, about 0.53.
            const double anteil = (double) x.schleifenStart / x.laenge;
            EXPECT_GE(anteil, 0.51) << t;
            EXPECT_LE(anteil, 0.62) << t;
            EXPECT_GE(x.saenger, 0);
            EXPECT_LT(x.saenger, b.saengerZahl);
            EXPECT_LE(x.vokal, 4);
            EXPECT_GT(x.periode, 1.0);
            noten.insert(x.note);
        }
        EXPECT_EQ(at, b.frames) << "tones and gaps fill the set";
        EXPECT_EQ(*noten.begin(), s.tief);
        EXPECT_EQ(*noten.rbegin(), s.hoch);
        // With both ends checked above, the count proves there is no hole: Voices needs 84 - 41 +
        // 1 = 44 different notes.
        EXPECT_EQ((int) noten.size(), s.hoch - s.tief + 1) << "every note of the range has tones";
        ASSERT_EQ(b.tastenZahl, s.tasten);
        EXPECT_EQ(b.tasten[0].taste, s.vonTaste);
        EXPECT_EQ(b.tasten[b.tastenZahl - 1].taste, s.bisTaste);
        for (int k = 0; k < b.tastenZahl; ++k)
        {
            EXPECT_GE(b.tasten[k].versatz, -2);
            EXPECT_LE(b.tasten[k].versatz, 2);
        }
    }
}

TEST(PurloWerkSaetze, VoicesStartsWithItsExampleTonesAndSingers)
{
    const auto& v = werkBeschreibung(0);
    const PurloTon& a = v.toene[0];
    const PurloTon& b = v.toene[1];
    EXPECT_EQ(std::make_tuple(a.note, a.anfang, a.laenge, a.schleifenStart, (int) a.vokal, (int) a.saenger), std::make_tuple(41, 0, 12972, 6933, 1, 0));
    // The period is in frames: 48000 / 548.67 is about 87.5 Hz, close to note 41 at 87.3 Hz.
    EXPECT_EQ(a.periode, 548.67);
    EXPECT_EQ(std::make_tuple(b.note, b.anfang, b.laenge, b.schleifenStart, (int) b.vokal, (int) b.saenger), std::make_tuple(42, 13036, 14644, 7895, 0, 0));
    EXPECT_EQ(b.periode, 519.131);
    EXPECT_STREQ(v.saengerNamen[0], "m8");
    // Key, note played and shift in semitones: key 39 lies below the lowest note, so it plays note
    // 41 shifted by -2.
    const int erwartet[5][3] = { { 39, 41, -2 }, { 40, 41, -1 }, { 41, 41, 0 }, { 42, 42, 0 }, { 43, 43, 0 } };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::make_tuple((int) v.tasten[i].taste, (int) v.tasten[i].note, (int) v.tasten[i].versatz),
                  std::make_tuple(erwartet[i][0], erwartet[i][1], erwartet[i][2]));
    const auto& sp = werkBeschreibung(8);
    ASSERT_EQ(sp.gruppenZahl, 2);
    EXPECT_STREQ(sp.gruppen[0].name, "Ads");
    EXPECT_EQ(sp.gruppen[1].anzahl, 8);
    EXPECT_DOUBLE_EQ(werkTabellen().karten[8].saengerGain[0], pegelGain(-15.06));
    const auto& w = werkBeschreibung(7);
    // rfind from position 0 can match only at the start, so this checks the prefix.
    for (int i = 0; i < w.saengerZahl; ++i) EXPECT_EQ(std::string(w.saengerNamen[i]).rfind("welt_", 0), 0u);
}

TEST(PurloWerkSaetze, AudioFilesHaveTheDescribedLength)
{
    for (int i = 0; i < 9; ++i)
    {
        vyxbib::GeladeneDatei d;
        ASSERT_TRUE(vyxbib::audioDateiLaden(d, pfadVon(vyxtest::werkOrdner(), i), true)) << soll[i].name;
        EXPECT_EQ(d.daten.frames, soll[i].frames) << soll[i].name;
        const auto& t = werkBeschreibung(i).toene[3];
        double quad = 0;
        for (int j = 0; j < t.laenge; ++j) quad += (double) d.links[(size_t) (t.anfang + j)] * d.links[(size_t) (t.anfang + j)];
        // Ten times the log of the mean square equals twenty times the log of the RMS. One tone's
        // left channel stands for the set, hence the 1.5 dB of tolerance.
        EXPECT_NEAR(10 * std::log10(quad / t.laenge), soll[i].pegel, 1.5) << soll[i].name;
    }
}

TEST(PurloWerkSaetze, TheToolWritesTheSameBytesEveryRun)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto ordner = std::filesystem::temp_directory_path() / ("purlo_werk_" + std::to_string(::getpid()));
    std::filesystem::remove_all(ordner);
    const auto r = vyxtest::runSubprocess({ VYX_PURLO_SAETZE_TOOL, (ordner / "satz").string(), (ordner / "werk.cpp").string() });
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole audio files, as EXPECT_EQ
    // would.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(bytes(pfadVon((ordner / "satz").string(), i)) == bytes(pfadVon(vyxtest::werkOrdner(), i))) << soll[i].name;
    std::filesystem::remove_all(ordner);
}
