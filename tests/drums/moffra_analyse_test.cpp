// Sample preparation (from the start of a file only), the sound features and the forest's vote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "../bibliothek/Fixturen.h"
#include "bibliothek/AudioDatei.h"
#include "drums/moffra/KlangAnalyse.h"

using namespace moffra;

namespace
{
std::vector<float> sinus(size_t n, double hz, float pegel = 0.5f)
{
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = pegel * (float) std::sin(2 * 3.14159265358979 * hz * (double) i / 48000.0);
    return s;
}

bool aufbereiten(std::vector<float> x, std::vector<float>& aus, double& laenge)
{
    vyxbib::GeladeneDatei d;
    d.links = std::move(x);
    return sampleAufbereiten(d, 48000, aus, laenge);
}
} // namespace

TEST(Analyse, VotesWinByCountAndTiesGoToTheLowerClass)
{
    const struct { std::array<int, 9> stimmen; int sieger; } faelle[] = {
        { { 0, 0, 0, 8, 0, 8, 0, 9, 0 }, 7 },
        { { 0, 0, 0, 9, 0, 9, 0, 7, 0 }, 3 },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 25 }, 8 },
        { { 3, 3, 3, 3, 3, 3, 3, 2, 2 }, 0 },
        { { 0, 1, 0, 0, 0, 0, 0, 0, 1 }, 1 },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(stimmenSieger(f.stimmen), f.sieger);
}

TEST(Analyse, TreesGoLeftOnLessOrEqualAndRightOtherwiseOrOnNaN)
{
    // F3 <= 0.5 ? (F0 <= 1 ? 2 : 4) : 6
    const Baumknoten baum[] = { { 3, 0.5, 4 }, { 0, 1.0, 3 }, { -1, 0, 2 }, { -1, 0, 4 }, { -1, 0, 6 } };
    const struct { double f3, f0; int klasse; } faelle[] = {
        { 0.5, 1.0, 2 }, { 0.2, 1.5, 4 }, { 0.51, 0, 6 }, { NAN, 0, 6 }, { 0.2, NAN, 4 },
    };
    for (const auto& f : faelle)
    {
        KlangMerkmale m {};
        m[3] = f.f3, m[0] = f.f0;
        EXPECT_EQ(baumKlasse(baum, m), f.klasse) << f.f3 << " " << f.f0;
    }
}

TEST(Analyse, ForestIsWellFormed)
{
    const auto& k = waldKnoten();
    const auto& g = waldGroessen();
    ASSERT_EQ(g.size(), 25u);
    size_t anfang = 0;
    bool getestet[18] = {};
    for (int groesse : g)
    {
        ASSERT_LE(anfang + (size_t) groesse, k.size());
        // Pre-order: each inner node's subtrees fill the range up to the next sibling, at most 10 levels deep.
        std::vector<std::pair<int, int>> offen = { { 0, 0 } };
        int besucht = 0;
        while (!offen.empty())
        {
            const auto [i, ebene] = offen.back();
            offen.pop_back();
            ASSERT_LT(i, groesse);
            ASSERT_LE(ebene, 10);
            ++besucht;
            const auto& n = k[anfang + (size_t) i];
            if (n.merkmal < 0)
            {
                EXPECT_TRUE(n.rechts >= 0 && n.rechts <= 8);
                continue;
            }
            ASSERT_LT(n.merkmal, 18);
            getestet[n.merkmal] = true;
            ASSERT_GT(n.rechts, i + 1);
            offen.push_back({ n.rechts, ebene + 1 });
            offen.push_back({ i + 1, ebene + 1 });
        }
        EXPECT_EQ(besucht, groesse);
        anfang += (size_t) groesse;
    }
    EXPECT_EQ(anfang, k.size());
}

TEST(Analyse, LongSoundsAreLoopsWhateverTheirSpectrum)
{
    KlangMerkmale f {};
    f[15] = 2.01;
    EXPECT_EQ(merkmalKlasse(f), 10);
    f[15] = 2.0;
    const int k = merkmalKlasse(f);
    EXPECT_TRUE(k >= 0 && k <= 8);
}

TEST(Analyse, PreparationCutsTheQuietStartAndRaisesThePeak)
{
    std::vector<float> aus;
    double laenge = 0;
    EXPECT_FALSE(aufbereiten(std::vector<float>(4800, 0.0f), aus, laenge));
    EXPECT_FALSE(aufbereiten(std::vector<float>(4800, 0.000009f), aus, laenge));
    EXPECT_FALSE(aufbereiten({}, aus, laenge));

    // 0.5 % of the peak is still cut, the first sample above it stays.
    std::vector<float> x = { 0.001f, 0.0025f, 0.0026f, -0.5f, 0.25f };
    ASSERT_TRUE(aufbereiten(x, aus, laenge));
    ASSERT_EQ(aus.size(), 3u);
    EXPECT_FLOAT_EQ(aus[0], 0.0052f);
    EXPECT_FLOAT_EQ(aus[1], -1.0f);
    EXPECT_DOUBLE_EQ(laenge, 5.0 / 48000);

    // Ten seconds keep their first 5.9 s and report their whole length.
    std::vector<float> lang = sinus(480000, 200);
    lang[0] = 0;
    ASSERT_TRUE(aufbereiten(lang, aus, laenge));
    EXPECT_EQ(aus.size(), (size_t) maxSampleLaenge - 1);
    EXPECT_DOUBLE_EQ(laenge, 10.0);
}

TEST(Analyse, FeaturesOfShortAndTonalSounds)
{
    // Shorter than one 10-ms frame: no frames at all.
    std::vector<float> kurz = sinus(400, 1000, 1.0f);
    KlangMerkmale f = klangMerkmale(kurz.data(), (int64_t) kurz.size(), 48000, 0);
    EXPECT_DOUBLE_EQ(f[15], 0.01);
    EXPECT_DOUBLE_EQ(f[16], 0.0);
    // Window B lies past the end: its RMS is 0.
    const FensterWerte a = fensterMerkmale(kurz.data(), (int64_t) kurz.size(), 48000, 0, 1024);
    EXPECT_NEAR(f[14], 20 * std::log10(0.000001 / (a[7] + 0.000001)), 1e-9);
    for (int i = 7; i < 14; ++i)
        EXPECT_EQ(f[(size_t) i], 0.0) << i;

    // A steady 1 kHz tone: its power in the 500..3000 Hz band, centroid near 1 kHz, about
    // two zero crossings per period, active for its whole second.
    std::vector<float> ton = sinus(48000, 1000);
    f = klangMerkmale(ton.data(), (int64_t) ton.size(), 48000, 0);
    EXPECT_GT(f[2], 0.95);
    EXPECT_NEAR(f[5], 1000, 60);
    EXPECT_NEAR(f[12], 1000, 30);
    EXPECT_NEAR(f[14], 0, 0.5);
    EXPECT_NEAR(f[17], 2000.0 / 48000, 0.002);
    EXPECT_NEAR(f[15], 1.0, 0.011);
    EXPECT_NEAR(f[16], 1.0, 0.011);
    EXPECT_NEAR(f[18], 1.0, 1e-12);
    EXPECT_LT(f[6], 0.01);   // a tone is anything but flat
}

TEST(Analyse, OnlyTheStartOfAFileIsDecodedAndItsLengthComesFromTheHeader)
{
    bibtest::TempOrdner tmp;
    const std::string pfad = tmp.pfad("lang.wav");
    ASSERT_TRUE(bibtest::schreibeAudio(juce::File(pfad), { bibtest::sinus(441000, 300, 44100), bibtest::sinus(441000, 500, 44100) }, 44100));
    vyxbib::GeladeneDatei ganz, anfang;
    double quelle = 0;
    ASSERT_TRUE(vyxbib::audioDateiLaden(ganz, pfad, true));
    ASSERT_TRUE(vyxbib::audioDateiLaden(anfang, pfad, true, maxSampleLaenge, &quelle));
    EXPECT_DOUBLE_EQ(quelle, 10.0);
    ASSERT_EQ(anfang.links.size(), (size_t) maxSampleLaenge);
    for (size_t i = 0; i < anfang.links.size(); ++i)
        ASSERT_EQ(anfang.links[i], ganz.links[i]) << i;
    std::vector<float> p;
    double laenge = 0;
    ASSERT_TRUE(sampleAufbereiten(anfang, 48000, p, laenge, quelle));
    EXPECT_DOUBLE_EQ(laenge, 10.0);
    // A pipe named like audio is never opened (it would block the worker).
    ASSERT_EQ(::mkfifo(tmp.pfad("pipe.wav").c_str(), 0600), 0);
    EXPECT_FALSE(vyxbib::audioDateiLaden(anfang, tmp.pfad("pipe.wav"), true, maxSampleLaenge, &quelle));
}

// The pool converts other rates with the short sinc: on 44.1-kHz files of the kinds a
// pool holds (a low falling tone, a mid tone, decaying noise, bright short noise, a long
// ring) its features stay near the long sinc's and the vote is the same.
TEST(Analyse, TheShortConversionKeepsTheFeaturesAndTheClass)
{
    bibtest::TempOrdner tmp;
    const double rate = 44100;
    auto klang = [&](int n, auto f) {
        std::vector<float> x((size_t) n);
        uint32_t z = 99;
        for (int i = 0; i < n; ++i)
        {
            z = z * 1664525u + 1013904223u;
            x[(size_t) i] = (float) f(i / rate, (double) (z >> 8) / 8388608.0 - 1.0);
        }
        return x;
    };
    const std::vector<std::vector<float>> faelle = {
        klang(22050, [](double t, double) { return 0.8 * std::exp(-t * 9) * std::sin(2 * M_PI * (50 + 120 * std::exp(-t * 30)) * t); }),
        klang(30000, [](double t, double) { return 0.5 * std::exp(-t * 6) * std::sin(2 * M_PI * 1000 * t); }),
        klang(20000, [](double t, double r) { return 0.6 * std::exp(-t * 25) * r; }),
        klang(6000, [](double t, double r) { return 0.6 * std::exp(-t * 80) * (r - 0.9 * std::sin(2 * M_PI * 300 * t)); }),
        klang(200000, [](double t, double) { return 0.4 * std::exp(-t * 0.3) * std::sin(2 * M_PI * 440 * t); }),
    };
    for (size_t k = 0; k < faelle.size(); ++k)
    {
        const std::string pfad = tmp.pfad("fall" + std::to_string(k) + ".wav");
        ASSERT_TRUE(bibtest::schreibeAudio(juce::File(pfad), { faelle[k] }, rate));
        KlangMerkmale F[2];
        const vyxbib::Wandlung art[2] = { vyxbib::Wandlung::sinc, vyxbib::Wandlung::kurz };
        for (int w = 0; w < 2; ++w)
        {
            vyxbib::GeladeneDatei d;
            double quelle = 0, laenge = 0;
            std::vector<float> p;
            ASSERT_TRUE(vyxbib::audioDateiLaden(d, pfad, true, maxSampleLaenge, &quelle, art[w]));
            ASSERT_TRUE(sampleAufbereiten(d, 48000, p, laenge, quelle));
            EXPECT_DOUBLE_EQ(laenge, faelle[k].size() / rate);
            F[w] = klangMerkmale(p.data(), (int64_t) p.size(), 48000, 0);
        }
        for (int b : { 0, 1, 2, 3, 4, 7, 8, 9, 10, 11 })
            EXPECT_NEAR(F[1][b], F[0][b], 0.03) << "case " << k << " band F" << b;
        for (int c : { 5, 12 })
            EXPECT_NEAR(F[1][c], F[0][c], 0.08 * F[0][c] + 20) << "case " << k << " centroid F" << c;
        EXPECT_NEAR(F[1][14], F[0][14], 1.0) << "case " << k;
        EXPECT_NEAR(F[1][15], F[0][15], 0.0101) << "case " << k;
        EXPECT_NEAR(F[1][16], F[0][16], 0.0101) << "case " << k;
        // The long sinc's stretched kernel lets a little through above 22 kHz: noise crosses zero a bit more often.
        EXPECT_NEAR(F[1][17], F[0][17], 0.05) << "case " << k;
        EXPECT_NEAR(F[1][18], F[0][18], 0.003) << "case " << k;
        EXPECT_EQ(merkmalKlasse(F[1]), merkmalKlasse(F[0])) << "case " << k;
    }
}

// The short conversion keeps source samples at whole positions and carries tones of the
// band through with their phase: 1 kHz and 15 kHz at 44.1 kHz match the same tones at 48 kHz.
TEST(Analyse, TheShortConversionCarriesTheBand)
{
    const auto ein = bibtest::sinus(4410, 700, 44100);
    std::vector<float> aus(4000);
    vyxbib::kurzWandeln(1.0, ein.data(), (int64_t) ein.size(), aus.data(), (int64_t) aus.size());
    for (size_t j = 0; j < aus.size(); ++j)
        ASSERT_NEAR(aus[j], ein[j], 1e-6) << j;
    for (double hz : { 1000.0, 15000.0 })
    {
        const auto quelle = bibtest::sinus(44100, hz, 44100);
        std::vector<float> y(48000);
        vyxbib::kurzWandeln(44100.0 / 48000.0, quelle.data(), (int64_t) quelle.size(), y.data(), (int64_t) y.size());
        const auto soll = sinus(48000, hz);
        for (size_t j = 100; j < 47900; ++j)
            ASSERT_NEAR(y[j], soll[j], 0.005) << hz << " Hz at " << j;
    }
}
