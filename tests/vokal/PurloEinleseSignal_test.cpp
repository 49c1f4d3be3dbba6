// The import's reading stage: the folder walk, decoding to mono at 48 kHz with its refusals,
// the resampler and its filter cache, the FFT, the median and the Bessel function.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include "PurloFixturen.h"
#include "EinleseFixturen.h"
#include "vokal/purlo/EinleseSignal.h"

using namespace vyxquib;
using vyxtest::tempOrdner;
namespace fs = std::filesystem;

namespace
{
// Writes a single byte that is no audio at all, so the walk can only go by names.
void leer(const fs::path& p) { std::ofstream(p, std::ios::binary) << "x"; }

// Strips the temporary root, so the expected lists do not depend on where it lies.
std::vector<std::string> namenUnter(const fs::path& wurzel, const std::vector<std::string>& pfade)
{
    std::vector<std::string> n;
    for (const auto& p : pfade) n.push_back(fs::relative(fs::path(p), wurzel).string());
    return n;
}
} // namespace

TEST(PurloEinleseSignal, WalkSortsByBytesSkipsHiddenAndMacFoldersAndVisitsEachFolderOnce)
{
    const auto o = tempOrdner("walk");
    // Covers the name rules: the extension matches in any case, a leading dot hides a file even if
    // the rest is only "wav", and capitals sort before small letters, which puts Take.WAV ahead of
    // b.wav.
    for (const char* n : { "b.wav", "A.wav", ".hidden.wav", "notes.txt", "Take.WAV", ".wav" }) leer(o / n);
    fs::create_directories(o / "__MACOSX");
    leer(o / "__MACOSX" / "x.wav");
    fs::create_directories(o / "sub");
    leer(o / "sub" / "c.flac");
    // Links back up the tree and sideways into a folder already walked.
    fs::create_directory_symlink("..", o / "sub" / "zurueck");
    // Sorts after sub, so the files there are listed under the real folder's name and the link
    // adds nothing.
    fs::create_directory_symlink(o / "sub", o / "z_nochmal");
    std::vector<std::string> d;
    audioDateienSammeln(o, d);
    EXPECT_EQ(namenUnter(o, d), (std::vector<std::string> { "A.wav", "Take.WAV", "b.wav", "sub/c.flac" }));

    std::vector<std::string> keine;
    // A missing folder gives an empty list and no exception.
    audioDateienSammeln(o / "fehlt", keine);
    EXPECT_TRUE(keine.empty());
}

TEST(PurloEinleseSignal, DecodingMixesConvertsAndRefusesBadFiles)
{
    const auto o = tempOrdner("lesen");
    juce::AudioFormatManager formate;
    formate.registerBasicFormats();
    std::vector<float> x(44100);
    for (size_t i = 0; i < x.size(); ++i) x[i] = (float) (0.5 * std::sin(2 * M_PI * 440.0 * (double) i / 44100.0));
    // The header says 48 kHz although the tone was computed for 44.1 kHz. No resampling is needed
    // then and the length stays the same, while the two opposite channels cancel out.
    vyxtest::wavDateiSchreiben(o / "gegen.wav", x, 48000, 2, true);
    vyxtest::wavDateiSchreiben(o / "cd.wav", x, 44100, 1);
    {
        std::vector<float> y(44101, 0.25f);
        vyxtest::wavDateiSchreiben(o / "cd1.wav", y, 44100, 1);
    }
    const auto stumm = dateiMonoLesen(formate, (o / "gegen.wav").string());
    ASSERT_EQ(stumm.size(), x.size());
    float spitze = 0;
    for (float v : stumm) spitze = std::max(spitze, std::fabs(v));
    EXPECT_LT(spitze, 1e-4f) << "channels are averaged, not summed";
    EXPECT_EQ(dateiMonoLesen(formate, (o / "cd.wav").string()).size(), 48000u);
    // 44101 * 160 / 147 is 48001.09, so the length is rounded up to 48002.
    EXPECT_EQ(dateiMonoLesen(formate, (o / "cd1.wav").string()).size(), 48002u);

    // A cut-off header, text under an audio name, and a file past the length cap (sparse,
    // so it costs no disk) are all unreadable before any decoding.
    {
        static const char kurz[] = "RIFF\x10\0\0\0WAVEfm";
        // Written with an explicit length because the text contains zero bytes; the -1 leaves out
        // the terminating one.
        std::ofstream(o / "kurz.wav", std::ios::binary).write(kurz, sizeof kurz - 1);
        std::ofstream(o / "text.wav", std::ios::binary) << "not audio at all";
        std::ofstream(o / "riesig.wav", std::ios::binary) << "RIFF";
        // One byte over the limit, the smallest size that has to be refused.
        fs::resize_file(o / "riesig.wav", (uintmax_t) einleseHoechstBytes + 1);
    }
    // fehlt.wav is never created: a missing file has to fail with the same message as a damaged
    // one.
    for (const char* n : { "kurz.wav", "text.wav", "riesig.wav", "fehlt.wav" })
    {
        try
        {
            dateiMonoLesen(formate, (o / n).string());
            ADD_FAILURE() << n << " was decoded";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "unreadable") << n;
        }
    }
}

TEST(PurloEinleseSignal, DecodingStopsWhenTheRunIsCancelled)
{
    const auto o = tempOrdner("abbruch");
    vyxtest::wavDateiSchreiben(o / "lang.wav", std::vector<float>(200000, 0.1f), 48000);
    juce::AudioFormatManager formate;
    formate.registerBasicFormats();
    std::atomic<bool> flagge { true };
    // Points at a local flag, so it must be cleared before the test returns. EXPECT_THROW lets the
    // test go on after a failure, so the reset below is still reached.
    laufAbbruch = &flagge;
    EXPECT_THROW(dateiMonoLesen(formate, (o / "lang.wav").string()), Abbruch);
    laufAbbruch = nullptr;
    // With no flag set the same file decodes in full, which shows that the cancellation alone
    // stopped it.
    EXPECT_EQ(dateiMonoLesen(formate, (o / "lang.wav").string()).size(), 200000u);
}

TEST(PurloEinleseSignal, ResamplerKeepsLevelLengthAndAtMostSevenFilters)
{
    std::vector<double> eins(44100, 1.0);
    const auto y = rateWandeln(eins.data(), (int64_t) eins.size(), 48000, 44100, 16, 8.6, 0.95);
    ASSERT_EQ(y.size(), 48000u);
    EXPECT_NEAR(y[0], 0.975, 0.02);
    // Skips the first and last 2000 samples, where the filter reaches past the ends of the input
    // and the level sags.
    for (size_t i = 2000; i < 46000; ++i) ASSERT_NEAR(y[i], 1.0, 2e-5) << i;
    const auto gleich = rateWandeln(eins.data(), 10, 48000, 48000, 16, 8.6, 0.95);
    // Equal rates must return the input exactly, with no filtering at all.
    EXPECT_EQ(gleich, std::vector<double>(10, 1.0));
    // The length is 2 * half width * larger factor + 1: 2 * 16 * 160 + 1 = 5121, and likewise 65
    // and 12801 below.
    EXPECT_EQ(wandlerFilter(160, 147, 16, 8.6, 0.95).size(), 5121u);
    EXPECT_EQ(wandlerFilter(1, 2, 16, 8.6, 0.95).size(), 65u);
    EXPECT_EQ(wandlerFilter(147, 640, 10, 8.6, 0.95).size(), 12801u);

    // A new thread starts with an empty cache, so the designs made above do not count. The eight
    // rates reduce to eight different ratios: seven fill the cache, and the eighth clears it and
    // stays as the only entry.
    std::thread([] {
        const int64_t raten[8] = { 8000, 11025, 16000, 22050, 32000, 44100, 88200, 96000 };
        std::vector<double> x(100, 0.5);
        for (int64_t r : raten) rateWandeln(x.data(), 100, 48000, r, 4, 8.6, 0.95);
        EXPECT_LE(wandlerFilterAnzahl(), 7u);
        EXPECT_EQ(wandlerFilterAnzahl(), 1u) << "the eighth design emptied the cache";
    }).join();
}

TEST(PurloEinleseSignal, FftMedianAndBessel)
{
    std::vector<double> re(16, 0.0), im(16, 0.0);
    re[0] = 1.0;
    fftRadix2(re.data(), im.data(), 16);
    // A single impulse at 0 contains every frequency equally, so all bins are 1.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(re[(size_t) k], 1.0, 1e-12);
    std::vector<double> a(8), b(8, 0.0);
    for (int i = 0; i < 8; ++i) a[(size_t) i] = i + 1;
    const auto original = a;
    fftRadix2(a.data(), b.data(), 8);
    fftRadix2(a.data(), b.data(), 8);
    // Two forward transforms return the input mirrored and multiplied by 8: place 1 holds 8 *
    // original[7] = 64.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(a[(size_t) i], 8 * original[(size_t) ((8 - i) % 8)], 1e-9);
    fftInvers(a.data(), b.data(), 8);
    fftInvers(a.data(), b.data(), 8);
    // Two inverse transforms restore the original values, so the factor 1/8 must sit in fftInvers.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(a[(size_t) i], original[(size_t) i], 1e-9) << "inverse undoes forward";

    EXPECT_EQ(median({ 1, 3, 2 }), 2.0);
    // An even count averages the two middle values, here 2 and 3.
    EXPECT_EQ(median({ 4, 1, 3, 2 }), 2.5);
    EXPECT_TRUE(std::isnan(median({})));
    EXPECT_EQ(besselI0(0.0), 1.0);
    // 8.6 is also the window parameter passed to the resampler above.
    EXPECT_NEAR(besselI0(8.6), 750.46, 0.01);
}
