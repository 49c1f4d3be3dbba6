// cyrrel and cyrrelnotes in one chain of the bundle's host, bounced offline: the drum circle's
// hits reach cyrrelnotes over the chain's hub, and each note it makes of one keeps to the
// song's time of that hit, however long cyrrelnotes was switched off before.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdint>
#include <string>
#include <vector>

#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"
#include "support/LeiterProbe.h"

namespace
{
class CyrrelnotesKette : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        busName = vyxtest::eigenenLeiterBusWaehlen("cyrrelnoteskette");
        vyxvst::zandrupModuleRegistrieren();
    }
    static void TearDownTestSuite() { vyxvst::busEntfernen(busName); }

    // The song samples of cyrrelnotes' note-ons in a bounce of four seconds in blocks of 512
    // while the transport plays; cyrrelnotes is off in the blocks from aus to an seconds.
    static std::vector<int64_t> melodie(double rate, double aus, double an)
    {
        vyxvst::OmnarelProcessor kette;
        EXPECT_TRUE(kette.fuegeEin("cyrrel", -1));
        EXPECT_TRUE(kette.fuegeEin("cyrrelnotes", -1));
        vyxtest::FesterKopf kopf;
        kette.setPlayHead(&kopf);
        kette.setNonRealtime(true);
        constexpr int block = 512;
        kette.prepareToPlay(rate, block);
        juce::AudioBuffer<float> puffer(2, block);
        juce::MidiBuffer midi;
        std::vector<int64_t> noten;
        for (int64_t pos = 0; pos < static_cast<int64_t>(4.0 * rate); pos += block)
        {
            const double t = static_cast<double>(pos) / rate;
            kopf.probe = pos;
            kopf.ppq = t * 2.0;
            kette.setzeAus(1, t >= aus && t < an);
            puffer.clear();
            midi.clear();
            kette.processBlock(puffer, midi);
            for (const auto m : midi)
            {
                const auto n = m.getMessage();
                // The drum circle's own notes (36..39 on channel 1) are not the melody.
                const bool trommel = n.getChannel() == 1 && n.getNoteNumber() >= 36 && n.getNoteNumber() <= 39;
                if (n.isNoteOn() && !trommel)
                    noten.push_back(pos + m.samplePosition);
            }
        }
        return noten;
    }

    static inline std::string busName;
};

std::vector<int64_t> abProbe(const std::vector<int64_t>& noten, int64_t ab)
{
    std::vector<int64_t> v;
    for (const int64_t n : noten)
        if (n >= ab)
            v.push_back(n);
    return v;
}
} // namespace

// Switched off for 0.7 s and on again, cyrrelnotes plays the hits after that on the samples
// an uninterrupted bounce plays them on, and none of the hits fired while it was off (no
// burst at the block it comes back in), at the kernel's rate and away from it (where the drum
// circle's slot converts and renders ahead).
TEST_F(CyrrelnotesKette, ANoteKeepsTheSongsTimeAfterTheDeviceWasOff)
{
    for (const double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz");
        const auto soll = melodie(rate, 9.0, 9.0);
        const auto ist = melodie(rate, 1.5, 2.2);
        // From the first block cyrrelnotes renders again.
        const int64_t wieder = (static_cast<int64_t>(2.2 * rate) + 511) / 512 * 512;
        const auto sollDanach = abProbe(soll, wieder);
        ASSERT_GE(sollDanach.size(), 3u) << "no melody after the device was on again";
        EXPECT_EQ(abProbe(ist, wieder), sollDanach);
    }
}
