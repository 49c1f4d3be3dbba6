// dunvek's factory presets are told apart by what they play: every sound preset rendered on
// one phrase, every pattern preset played by the figure script for two bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "DunvekFigur.h"
#include "support/Messen.h"
#include "support/Noten.h"
#include "synth3/dunvek/DunvekInstrument.h"

using namespace vyxquib;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int fenster = 2048;
constexpr int baender = 12;
constexpr int laenge = 96000;  // 2 s

// The phrase every sound is heard on: a held low note, a soft short one, a loud one and a
// legato step from it, so that envelopes, velocity, glide and slow modulation all show.
vyxtest::Spiel phrase()
{
    vyxtest::Spiel s;
    s.noten = {{0, 36, 100, 33600}, {43200, 43, 64, 9600}, {57600, 48, 127, 19200}, {62400, 46, 110, 19200}};
    return s;
}

vyxtest::Stereo klang(int preset)
{
    auto e = dunvekErzeugen();
    e->setzeTempo(120);
    e->presetLaden(preset);
    e->vorbereiten(1024);
    return vyxtest::rendern(*e, laenge, phrase());
}

void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w0 = std::polar(1.0, -2 * pi / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= w0)
            {
                const auto a = x[i + k], b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

// Per window of 2048 samples: the mid signal's energy in 12 bands spaced evenly in pitch
// from 30 Hz to 16 kHz, and the side signal's energy, in dB relative to the whole render's
// mean level and floored 60 dB below it. A preset's loudness alone does not count.
std::vector<double> merkmale(const vyxtest::Stereo& s)
{
    std::vector<double> m;
    const double grund = vyxtest::pegelDb(s.l, 0, s.laenge());
    for (int ab = 0; ab + fenster <= s.laenge(); ab += fenster)
    {
        std::vector<std::complex<double>> x(fenster);
        double seite = 0;
        for (int i = 0; i < fenster; ++i)
        {
            const double h = 0.5 - 0.5 * std::cos(2 * pi * i / fenster);
            x[(size_t) i] = h * 0.5 * (s.l[(size_t) (ab + i)] + s.r[(size_t) (ab + i)]);
            const double d = 0.5 * (s.l[(size_t) (ab + i)] - s.r[(size_t) (ab + i)]);
            seite += d * d;
        }
        fft(x);
        for (int b = 0; b < baender; ++b)
        {
            const double lo = 30.0 * std::pow(16000.0 / 30.0, (double) b / baender), hi = 30.0 * std::pow(16000.0 / 30.0, (b + 1.0) / baender);
            double e = 0;
            for (int k = std::max(1, (int) (lo * fenster / 48000.0)); k <= (int) (hi * fenster / 48000.0) && k < fenster / 2; ++k)
                e += std::norm(x[(size_t) k]);
            m.push_back(std::max(10 * std::log10(e / (fenster * fenster * 0.375 * 0.5) + 1e-30) - grund, -60.0));
        }
        m.push_back(std::max(10 * std::log10(seite / fenster + 1e-30) - grund, -60.0));
    }
    return m;
}

// Root mean square difference of two feature lists, in dB.
double abstand(const std::vector<double>& a, const std::vector<double>& b)
{
    double q = 0;
    for (size_t i = 0; i < a.size(); ++i)
        q += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(q / (double) a.size());
}

// A played note: its start tick, key, velocity and length in ticks.
struct Gespielt
{
    int tick, taste, vel, dauer;
};

// The notes the figure plays in its first two bars after loading pattern preset i.
std::vector<Gespielt> muster(int i, std::string& name)
{
    vyxvst::Figur f;
    f.rufe("pwahl", {vyxvst::JsWert(i)});
    name = f.wert("LISTE[" + std::to_string(i) + "].n");
    f.spielen(0, 2 * 768 + 200);
    std::vector<Gespielt> v;
    for (size_t a = 0; a < f.noten.size(); ++a)
    {
        const auto& n = f.noten[a];
        if (n.typ != 1 || n.tick >= 2 * 768)
            continue;
        int ende = 2 * 768 + 200;
        for (size_t b = a + 1; b < f.noten.size(); ++b)
            if (f.noten[b].kanal == n.kanal && f.noten[b].taste == n.taste)
            {
                ende = f.noten[b].tick;
                break;
            }
        v.push_back({n.tick, n.taste, n.vel, ende - n.tick});
    }
    return v;
}

// Notes of one list without a partner in the other (same tick and key, velocity within 4,
// length within 4 ticks), counted over both lists.
int unterschied(const std::vector<Gespielt>& a, std::vector<Gespielt> b)
{
    int fehlt = 0;
    for (const Gespielt& x : a)
    {
        auto it = std::find_if(b.begin(), b.end(), [&](const Gespielt& y) {
            return y.tick == x.tick && y.taste == x.taste && std::abs(y.vel - x.vel) <= 4 && std::abs(y.dauer - x.dauer) <= 4;
        });
        if (it == b.end())
            ++fehlt;
        else
            b.erase(it);
    }
    return fehlt + (int) b.size();
}
} // namespace

// Every two sound presets differ on the phrase by at least 3 dB (root mean square over
// windows and bands of their level-normalised spectra); the five rows with given values
// are compared like all others.
TEST(DunvekPresets, KlaengeKlingenVerschieden)
{
    constexpr double mindestAbstand = 3.0;
    auto e = dunvekErzeugen();
    std::vector<std::vector<double>> m;
    for (int i = 0; i < DunvekInstrument::klangZahl; ++i)
        m.push_back(merkmale(klang(i)));
    for (int i = 0; i < DunvekInstrument::klangZahl; ++i)
        for (int j = i + 1; j < DunvekInstrument::klangZahl; ++j)
        {
            const double d = abstand(m[(size_t) i], m[(size_t) j]);
            EXPECT_GE(d, mindestAbstand) << e->presetInfo(i)->name << " and " << e->presetInfo(j)->name << " sound alike";
        }
}

// Every two pattern presets differ in at least 8 of the notes they play in two bars.
TEST(DunvekPresets, MusterSpielenVerschieden)
{
    constexpr int mindestens = 8;
    std::vector<std::vector<Gespielt>> v;
    std::vector<std::string> namen;
    for (int i = 0; i < 135; ++i)
    {
        namen.emplace_back();
        v.push_back(muster(i, namen.back()));
        EXPECT_FALSE(v.back().empty()) << namen.back() << " plays nothing";
    }
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t j = i + 1; j < v.size(); ++j)
            EXPECT_GE(unterschied(v[i], v[j]), mindestens) << namen[i] << " and " << namen[j] << " play alike";
}

// The page state names the chosen pattern preset's description; every factory pattern has one.
TEST(DunvekPresets, MusterZeigenIhreBeschreibung)
{
    vyxvst::Figur f;
    EXPECT_EQ(f.wert("JSON.parse(__anz()).beschreibung"), "");
    for (int i = 0; i < 135; ++i)
    {
        f.rufe("pwahl", {vyxvst::JsWert(i)});
        const std::string d = f.wert("LISTE[" + std::to_string(i) + "].d");
        EXPECT_GE(d.size(), 20u) << f.wert("LISTE[" + std::to_string(i) + "].n");
        EXPECT_EQ(f.wert("JSON.parse(__anz()).beschreibung"), d);
    }
}
