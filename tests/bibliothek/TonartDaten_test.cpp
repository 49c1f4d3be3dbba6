// The key model's data files as built: sizes and headers, and constant-Q basis entries
// against a direct evaluation of the filter's transform.
#include "vyx_tonart_daten.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Checks embedded binary files that open with a header length, go on with a JSON header and end in
// packed floats. One reader unpacks them for every test, and each test pins the total size first,
// because the later checks index into the floats and the header. The constant-Q entries are
// recomputed from the filter formula by a plain sum, so an error in the stored transform cannot
// hide behind the same transform here.
constexpr double pi = 3.14159265358979323846;

struct Datei
{
    uint32_t kopfLaenge = 0;
    juce::var kopf;
    std::vector<float> werte;
    size_t groesse = 0;
};

Datei lesen(const char* name)
{
    Datei d;
    const EingebetteteDatei* e = tonartdaten::findeDatei(name);
    // An unknown name gives a Datei with groesse 0, so the size assertion that opens each test
    // stops it before an element is read.
    if (e == nullptr)
        return d;
    d.groesse = static_cast<size_t>(e->groesse);
    std::memcpy(&d.kopfLaenge, e->daten, 4);
    d.kopf = juce::JSON::parse(juce::String::fromUTF8(e->daten + 4, static_cast<int>(d.kopfLaenge)));
    d.werte.resize((d.groesse - 4 - d.kopfLaenge) / 4);
    // Copied rather than cast, since the floats need not be aligned: a header of 5387 bytes puts
    // them at offset 5391.
    std::memcpy(d.werte.data(), e->daten + 4 + d.kopfLaenge, d.werte.size() * 4);
    return d;
}

double frequenz(int b) { return 32.703195662574829 * std::pow(2.0, b / 36.0); }

double laenge(int b)
{
    // The relative bandwidth for 36 bins per octave, about 0.01925, makes each filter about 52
    // periods long. Bin 0 at 32.70 Hz gets 35022.66 samples, and each octave up halves that.
    const double alpha = (std::pow(2.0, 2.0 / 36.0) - 1) / (std::pow(2.0, 2.0 / 36.0) + 1);
    return 22050.0 / (alpha * frequenz(b));
}

// Entry j of the top octave's row as the sum over the filter's samples, without a transform.
std::complex<double> direkt(int zeile, int j)
{
    // Bin 216 is 6 * 36, the first of the seventh octave.
    const int b = 216 + zeile;
    const double l = laenge(b);
    // The samples run from von, which is negative, so that time zero lies mid-filter. Row 0 has l
    // = 547.2, giving von = -274 and n = 547.
    const long von = static_cast<long>(std::floor(-l / 2)), n = static_cast<long>(std::floor(l / 2)) - von;
    // Zeros in front that centre the filter in the 1024-point frame; for n = 547 that is 238.
    const long vor = (1024 - n) / 2;
    double summe = 0;
    std::complex<double> x = 0;
    for (long i = 0; i < n; ++i)
    {
        // Dividing by n, not n - 1, gives the periodic Hann window; the symmetric one would yield
        // different entries.
        const double w = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(n));
        summe += w;
        // The filter's phase counts from its centre (von + i), the transform's from the start of
        // the padded frame (vor + i).
        x += w * std::polar(1.0, 2 * pi * frequenz(b) * static_cast<double>(von + i) / 22050.0 -
                                     2 * pi * j * static_cast<double>(vor + i) / 1024.0);
    }
    // Dividing by the window's sum makes the gain independent of length; l / 1024 then applies the
    // length scaling, with the fractional l rather than n.
    return x / summe * (l / 1024.0);
}

std::complex<double> gespeichert(const Datei& d, int oktave, int zeile, int j)
{
    // Each octave holds 36 * 513 real parts followed by as many imaginary ones, with octave 0 the
    // highest. Octave 1 therefore starts at 36936 and its imaginary parts at 55404.
    const size_t basis = static_cast<size_t>(oktave) * 2 * 36 * 513, o = static_cast<size_t>(zeile * 513 + j);
    return {d.werte[basis + o], d.werte[basis + 36 * 513 + o]};
}

} // namespace

TEST(TonartDaten, CqtFileSizeAndHeader)
{
    const Datei d = lesen("/tonart_cqt.bin");
    ASSERT_EQ(d.groesse, 1039599u);
    EXPECT_EQ(d.kopfLaenge, 5387u);
    // 7 octaves * 2 parts * 36 rows * 513 columns.
    EXPECT_EQ(d.werte.size(), 258552u);
    EXPECT_EQ(static_cast<int>(d.kopf["sr"]), 22050);
    EXPECT_EQ(static_cast<int>(d.kopf["bpo"]), 36);
    EXPECT_EQ(static_cast<int>(d.kopf["nokt"]), 7);
    EXPECT_EQ(static_cast<int>(d.kopf["hop"]), 2048);
    const juce::var okt = d.kopf["oct"];
    ASSERT_EQ(okt.size(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(static_cast<int>(okt[i]["div"]), 1 << i);
        // div * hop stays 2048, so the frames of all octaves advance by the same time.
        EXPECT_EQ(static_cast<int>(okt[i]["hop"]), 2048 >> i);
        EXPECT_EQ(static_cast<int>(okt[i]["n_fft"]), 1024);
        EXPECT_EQ(static_cast<int>(okt[i]["rows"]), 36);
        EXPECT_EQ(static_cast<int>(okt[i]["cols"]), 513);
    }
    const juce::var l = d.kopf["lengths"];
    ASSERT_EQ(l.size(), 252);
    EXPECT_NEAR(static_cast<double>(l[0]), 35022.66, 0.01);
    EXPECT_NEAR(static_cast<double>(l[251]), 278.93, 0.01);
    for (int b = 0; b < 252; b += 25)
        EXPECT_DOUBLE_EQ(static_cast<double>(l[b]), laenge(b)) << "bin " << b;
}

TEST(TonartDaten, CqtEntriesMatchTheFiltersTransform)
{
    const Datei d = lesen("/tonart_cqt.bin");
    ASSERT_EQ(d.werte.size(), 258552u);
    for (int zeile : {0, 1, 17, 34, 35})
    {
        // The filter's peak lies at its centre frequency; the stored entries around it are the
        // transform itself, the dropped ones its smallest tail.
        const int mitte = static_cast<int>(std::lround(frequenz(216 + zeile) * 1024 / 22050.0));
        int behalten = 0;
        double gesamt = 0, weg = 0;
        for (int j = 0; j < 513; ++j)
        {
            const std::complex<double> g = gespeichert(d, 0, zeile, j), x = direkt(zeile, j);
            gesamt += std::abs(x);
            // A dropped entry is stored as exactly zero, so an exact comparison separates it from
            // a kept one.
            if (g == std::complex<double>(0, 0))
                weg += std::abs(x);
            else
            {
                ++behalten;
                EXPECT_NEAR(g.real(), x.real(), 1e-6) << "row " << zeile << " col " << j;
                EXPECT_NEAR(g.imag(), x.imag(), 1e-6) << "row " << zeile << " col " << j;
            }
        }
        EXPECT_NE(gespeichert(d, 0, zeile, mitte), std::complex<double>(0, 0)) << "row " << zeile;
        EXPECT_GE(behalten, 10) << "row " << zeile;
        EXPECT_LE(behalten, 23) << "row " << zeile;
        EXPECT_LT(weg, 0.01 * gesamt) << "row " << zeile;
        // The lower bound also fails a file whose rows were hardly thinned out.
        EXPECT_GT(weg, 0.005 * gesamt) << "row " << zeile;
        // Lower octaves run on decimated signals: the same filters, scaled by sqrt(div).
        for (int oktave : {1, 3, 6})
            EXPECT_NEAR(std::abs(gespeichert(d, oktave, zeile, mitte)),
                        std::abs(gespeichert(d, 0, zeile, mitte)) * std::sqrt(double(1 << oktave)), 1e-5);
    }
}

TEST(TonartDaten, ModelFileSizeAndHeader)
{
    const Datei d = lesen("/tonart_modell.bin");
    ASSERT_EQ(d.groesse, 3477394u);
    EXPECT_EQ(d.kopfLaenge, 350u);
    EXPECT_EQ(d.werte.size(), 869260u);
    EXPECT_EQ(static_cast<int>(d.kopf["netze"]), 5);
    EXPECT_EQ(static_cast<int>(d.kopf["in"]), 419);
    EXPECT_EQ(static_cast<int>(d.kopf["hid"]), 256);
    ASSERT_EQ(d.kopf["baender"].size(), 17);
    EXPECT_EQ(d.kopf["baender"][0].toString(), "sal");
    EXPECT_EQ(d.kopf["baender"][16].toString(), "f0_end");
    ASSERT_EQ(d.kopf["reihenfolge"].size(), 8);
    EXPECT_EQ(d.kopf["reihenfolge"][7].toString(), "mbias");
    // Asserting ends the test at the first bad value instead of reporting up to 869260 of them.
    for (float v : d.werte)
        ASSERT_TRUE(std::isfinite(v));
}
