// An instrument kernel that takes audio input runs at 48 kHz like every kernel, so the
// audio the chain hands it must reach it converted, in step with what it renders.
#include <gtest/gtest.h>
#include <cmath>
#include "EingangsKern.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;
using vyxtest::EingangsKern;

namespace
{
constexpr double frequenz = 1000.0;
constexpr double amplitude = 0.5;

float sinus(double rate, long i) { return (float) (amplitude * std::sin(2.0 * M_PI * frequenz * (double) i / rate)); }

// Frequency of a sine from its rising zero crossings (interpolated), in Hz at `rate`.
double gemesseneFrequenz(const std::vector<float>& x, size_t von, double rate)
{
    double erste = -1.0, letzte = -1.0;
    int perioden = -1;
    for (size_t i = von + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (erste < 0.0)
                erste = t;
            letzte = t;
            ++perioden;
        }
    return perioden > 0 ? perioden * rate / (letzte - erste) : 0.0;
}

// Largest deviation from the best-fitting sine of the expected frequency at `rate`.
double abweichungVomSinus(const std::vector<float>& x, size_t von, size_t bis, double rate)
{
    const double w = 2.0 * M_PI * frequenz / rate;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = von; i < bis; ++i)
    {
        const double s = std::sin(w * (double) i), c = std::cos(w * (double) i);
        ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double fehler = 0.0;
    for (size_t i = von; i < bis; ++i)
        fehler = std::max(fehler, std::fabs(x[i] - a * std::sin(w * (double) i) - b * std::cos(w * (double) i)));
    return fehler;
}

EingangsKern* letzterKern = nullptr;

void eingangsKernRegistrieren()
{
    registriereKernFabrik("mulvo", [] {
        auto k = std::make_unique<EingangsKern>();
        letzterKern = k.get();
        return std::unique_ptr<Kern>(std::move(k));
    });
}

std::unique_ptr<VyxProcessor> eingangsProzessor()
{
    GeraetInfo info;
    info.kennung = "mulvo";
    info.anzeigeName = "E";
    info.istInstrument = true;
    info.kernFabrik = [] {
        auto k = std::make_unique<EingangsKern>();
        letzterKern = k.get();
        return std::unique_ptr<Kern>(std::move(k));
    };
    return std::make_unique<VyxProcessor>(info);
}
} // namespace

TEST(InstrumentEingang, LatenzEnthaeltDieEingangsumrechnung)
{
    // The input passes the input converter before the kernel, so the figures are those of
    // an effect; note events are delayed to meet the input on the kernel's time line.
    struct Fall { double rate; int latenz; int64_t versatz; };
    const Fall faelle[] = {{44100, 69, 76}, {96000, 138, 69}, {48000, 0, 0}};
    for (const auto& f : faelle)
    {
        auto p = eingangsProzessor();
        p->prepareToPlay(f.rate, 512);
        EXPECT_EQ(p->getLatencySamples(), f.latenz) << f.rate;
        EXPECT_EQ(p->umrechnerLatenzProben(), f.latenz) << f.rate;
        EXPECT_EQ(p->ereignisVersatz(), f.versatz) << f.rate;
    }
}

TEST(InstrumentEingang, EingangKommtNachGenauDerGemeldetenLatenzHeraus)
{
    // The kernel plays its input back: the output is the input delayed by exactly the
    // reported latency, at every block size, also after a reset.
    struct Fall { double rate; int block; bool zuruecksetzen; };
    const Fall faelle[] = {{44100, 512, false}, {44100, 100, true}, {96000, 512, false},
                           {96000, 37, true},   {96000, 1500, false}, {48000, 256, false}};
    for (const auto& f : faelle)
    {
        auto p = eingangsProzessor();
        p->prepareToPlay(f.rate, f.block);
        if (f.zuruecksetzen)
            p->reset();
        const int latenz = p->getLatencySamples();
        juce::AudioBuffer<float> b(2, f.block);
        std::vector<float> ein, aus;
        for (long start = 0; start < 12000; start += f.block)
        {
            for (int i = 0; i < f.block; ++i)
                ein.push_back(sinus(f.rate, start + i));
            p->eingangGeben(ein.data() + start, ein.data() + start, f.block);
            juce::MidiBuffer m;
            p->processBlock(b, m);
            for (int i = 0; i < f.block; ++i)
                aus.push_back(b.getSample(0, i));
        }
        // Silent until then but for the converters' pre-ringing of the abrupt start
        // (about 0.003 just before the sine at 96 kHz).
        for (int i = 0; i < latenz; ++i)
            ASSERT_NEAR(aus[(size_t) i], 0.0f, 5e-3f) << f.rate << " block " << f.block << " at " << i;
        double fehler = 0.0;
        for (size_t i = (size_t) latenz + 400; i < aus.size(); ++i)
            fehler = std::max(fehler, (double) std::fabs(aus[i] - ein[i - (size_t) latenz]));
        EXPECT_LT(fehler, 0.01) << f.rate << " block " << f.block;
    }
}

TEST(InstrumentEingang, KernBekommtDieKetteMit48kHzInSeinenSchritten)
{
    // Zandrup FX hands its input to the instrument at the chain's start. The kernel must
    // get that sine at 48 kHz, exactly as many input samples before each render call as
    // the call renders, a note in the block included.
    struct Fall { double rate; int block; };
    const Fall faelle[] = {{44100, 512}, {44100, 100}, {96000, 512}, {96000, 1024}, {48000, 480}};
    for (const auto& f : faelle)
    {
        eingangsKernRegistrieren();
        OmnarelProcessor host(false);
        host.prepareToPlay(f.rate, f.block);
        letzterKern = nullptr;
        ASSERT_TRUE(host.fuegeEin("mulvo", -1));
        ASSERT_NE(letzterKern, nullptr);
        const EingangsKern& k = *letzterKern;
        juce::AudioBuffer<float> b(2, f.block);
        long gesamt = 0;
        for (; gesamt < (long) (1.5 * f.rate); gesamt += f.block)
        {
            for (int i = 0; i < f.block; ++i)
                b.setSample(0, i, sinus(f.rate, gesamt + i)), b.setSample(1, i, -sinus(f.rate, gesamt + i));
            juce::MidiBuffer m;
            if (gesamt == 5 * f.block)
                m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), f.block / 3);
            host.processBlock(b, m);
        }
        const bool nativ = f.rate == 48000.0;
        if (!nativ)
        {
            // Every render call is preceded by its own input, of its own length.
            ASSERT_EQ(k.aufrufe.size() % 2, 0u) << f.rate;
            for (size_t i = 0; i + 1 < k.aufrufe.size(); i += 2)
            {
                ASSERT_TRUE(k.aufrufe[i].eingang && !k.aufrufe[i + 1].eingang) << f.rate << " call " << i;
                ASSERT_EQ(k.aufrufe[i].anzahl, k.aufrufe[i + 1].anzahl) << f.rate << " call " << i;
            }
        }
        EXPECT_EQ((long) k.links.size(), k.gerechnet) << f.rate;
        // The kernel ran at 48 kHz: as many samples as the host time covers, give or take
        // its run-ahead of one step and the output converter.
        EXPECT_NEAR((double) k.gerechnet, gesamt * 48000.0 / f.rate, 64.0) << f.rate;
        const size_t von = 2000;
        EXPECT_NEAR(gemesseneFrequenz(k.links, von, 48000.0), frequenz, 0.05) << f.rate << " block " << f.block;
        EXPECT_LT(abweichungVomSinus(k.links, von, k.links.size(), 48000.0), 0.01) << f.rate << " block " << f.block;
        EXPECT_LT(abweichungVomSinus(k.rechts, von, k.rechts.size(), 48000.0), 0.01) << f.rate << " block " << f.block;
        EXPECT_NEAR(k.links[von + 7], -k.rechts[von + 7], 1e-6f) << "channels kept apart";
    }
}
