// A note device before an instrument (or an effect) overrides one of its parameters from
// inside the chain's block: the module hears each write at the write's sample, and the
// override glides on the module's own clock, so a bounce gives the same samples in every
// block size, at the host's rate and away from it.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include "TestKerne.h"
#include "host/ModulBeschreibung.h"
#include "host/OmnarelProcessor.h"

using namespace vyxvst;

namespace
{
const double ende = std::numeric_limits<double>::quiet_NaN();

class FremdParameter : public ::testing::Test
{
protected:
    void TearDown() override
    {
        registriereKernFabrik("harlune", nullptr);
        vyxtest::testModuleRegistrieren();
    }

    // Renders laenge samples of the chain device -> driven module in blocks of block; the
    // driven kernel notes in gehoert (when given) each value it hears and from which sample.
    std::vector<float> rendern(double rate, bool effekt, int block, int laenge,
                               std::vector<std::pair<int64_t, float>>* gehoert = nullptr)
    {
        ModulBeschreibung b;
        b.kennung = "vandril";
        b.fremdeParameter = true;
        b.kernFabrik = [this] {
            auto k = std::make_unique<vyxtest::SchreibKern>();
            k->plan = plan;
            k->ziel = &ziel;
            return std::unique_ptr<Kern>(std::move(k));
        };
        registriereModul(std::move(b));
        const char* getrieben = effekt ? "lorrow" : "harlune";
        registriereKernFabrik(getrieben, [effekt, gehoert] {
            auto k = std::make_unique<vyxtest::PegelKern>(effekt);
            k->gehoert = gehoert;
            return k;
        });

        OmnarelProcessor host;
        EXPECT_TRUE(host.fuegeEin("vandril", -1));
        EXPECT_TRUE(host.fuegeEin(getrieben, -1));
        ziel.store(host.modulUid(1));
        host.setNonRealtime(true);
        host.prepareToPlay(rate, block);
        std::vector<float> aus;
        juce::MidiBuffer midi;
        for (int s = 0; s < laenge; s += block)
        {
            const int n = std::min(block, laenge - s);
            juce::AudioBuffer<float> puffer(2, n);
            puffer.clear();
            midi.clear();
            host.processBlock(puffer, midi);
            aus.insert(aus.end(), puffer.getReadPointer(0), puffer.getReadPointer(0) + n);
        }
        return aus;
    }

    std::atomic<int> ziel{0};
    // A start, a move while it still glides, one long after it arrived, and the end.
    std::vector<vyxtest::SchreibKern::Schreiben> plan = {{100, 0.9}, {1234, 0.1}, {5003, 0.6}, {9001, ende}};
};
} // namespace

TEST_F(FremdParameter, SameSamplesAtEveryBlockSize)
{
    struct Fall
    {
        double rate;
        bool effekt;
    };
    const Fall faelle[] = {{48000.0, false}, {44100.0, false}, {96000.0, false}, {48000.0, true}, {44100.0, true}};
    constexpr int laenge = 12000;
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(std::string(f.effekt ? "effect" : "instrument") + " at " + std::to_string((int) f.rate));
        const auto referenz = rendern(f.rate, f.effekt, 512, laenge);
        ASSERT_EQ((int) referenz.size(), laenge);
        // The override moved the module, and its end gave it its own value back.
        const auto [tief, hoch] = std::minmax_element(referenz.begin(), referenz.end());
        EXPECT_LT(*tief, 0.2f);
        EXPECT_GT(*hoch, 0.8f);
        EXPECT_NEAR(referenz.back(), 0.25f, 1e-3f);
        for (const int block : {64, 333, 2048})
        {
            const auto r = rendern(f.rate, f.effekt, block, laenge);
            for (int i = 0; i < laenge; ++i)
                if (r[(size_t) i] != referenz[(size_t) i])
                {
                    ADD_FAILURE() << "blocks of " << block << " part from blocks of 512 at sample " << i << ": "
                                  << r[(size_t) i] << " against " << referenz[(size_t) i];
                    break;
                }
        }
    }
}

// At the kernel's own rate the module hears a write on its sample: the one before still
// has the old value, and the end takes the override off on its sample too.
TEST_F(FremdParameter, AWriteIsHeardOnItsSample)
{
    for (const int block : {64, 333, 512})
    {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const auto aus = rendern(48000.0, false, block, 12000);
        EXPECT_FLOAT_EQ(aus[99], 0.25f);
        EXPECT_GT(aus[100], 0.25f);
        EXPECT_NE(aus[9000], 0.25f);
        EXPECT_FLOAT_EQ(aus[9001], 0.25f);
    }
}

// Away from the kernel's rate an effect hears a write on the kernel sample its host sample's
// input reaches the kernel on, within one, not on the 32-sample step of the conversion that
// holds it. Each write comes after the glide of the one before has come to rest.
TEST_F(FremdParameter, AnEffectAwayFromItsRateHearsAWriteOnItsSample)
{
    plan = {{1100, 0.9}, {9105, 0.3}, {17111, ende}};
    for (const double rate : {44100.0, 96000.0})
        for (const int block : {64, 333, 512})
        {
            SCOPED_TRACE(std::to_string((int) rate) + " Hz, blocks of " + std::to_string(block));
            std::vector<std::pair<int64_t, float>> gehoert;
            rendern(rate, true, block, 20000, &gehoert);
            for (const auto& s : plan)
            {
                const double soll = (double) s.probe * 48000.0 / rate;
                // The glide before has rested long before: the first value after this mark is the write's.
                const auto w = std::find_if(gehoert.begin(), gehoert.end(),
                                            [&](const auto& g) { return (double) g.first >= soll - 200.0; });
                ASSERT_NE(w, gehoert.end()) << "the write at host sample " << s.probe << " never reached the kernel";
                EXPECT_NEAR((double) w->first, soll, 1.0) << "the write at host sample " << s.probe;
            }
        }
}
