// cyrrel and cyrrelnotes in one chain of the bundle's host, bounced offline: the drum circle's
// hits reach cyrrelnotes over the chain's hub, and each note it makes of one keeps to the
// song's time of that hit, however long cyrrelnotes was switched off before.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdint>
#include <cstring>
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

    // cyrrelnotes' notes (not the drum circle's own, 36..39 on channel 1) on their song
    // samples in the first sekunden seconds of a bounce in blocks of block while the transport plays;
    // cyrrelnotes is off in the blocks from aus to an seconds. The channel-0 leader of the
    // suite's bus, when one is written, stamps its heartbeat before every block.
    static std::vector<vyxtest::ZeitEreignis> melodieMidi(double rate, int block, double sekunden, double aus = 99.0,
                                                          double an = 99.0)
    {
        vyxvst::OmnarelProcessor kette;
        EXPECT_TRUE(kette.fuegeEin("cyrrel", -1));
        EXPECT_TRUE(kette.fuegeEin("cyrrelnotes", -1));
        vyxtest::FesterKopf kopf;
        kette.setPlayHead(&kopf);
        kette.setNonRealtime(true);
        kette.prepareToPlay(rate, block);
        juce::AudioBuffer<float> puffer(2, block);
        juce::MidiBuffer midi;
        std::vector<vyxtest::ZeitEreignis> v;
        const auto ende = static_cast<int64_t>(sekunden * rate);
        for (int64_t pos = 0; pos < ende; pos += block)
        {
            const double t = static_cast<double>(pos) / rate;
            vyxvst::herzschlagSetzen(vyxvst::busPlatz(vyxvst::leiterBus(), 0), vyxvst::jetztMs());
            kopf.probe = pos;
            kopf.ppq = t * 2.0;
            kette.setzeAus(1, t >= aus && t < an);
            puffer.clear();
            midi.clear();
            kette.processBlock(puffer, midi);
            for (const auto m : midi)
            {
                const auto n = m.getMessage();
                const bool trommel = n.getChannel() == 1 && n.getNoteNumber() >= 36 && n.getNoteNumber() <= 39;
                if ((n.isNoteOn() || n.isNoteOff()) && !trommel && pos + m.samplePosition < ende)
                    v.push_back({pos + m.samplePosition, m.data[0], m.data[1], m.numBytes > 2 ? m.data[2] : 0});
            }
        }
        return v;
    }

    // The song samples of cyrrelnotes' note-ons in a bounce of four seconds in blocks of 512.
    static std::vector<int64_t> melodie(double rate, double aus, double an)
    {
        std::vector<int64_t> noten;
        for (const auto& e : melodieMidi(rate, 512, 4.0, aus, an))
            if ((e.status & 0xf0) == 0x90 && e.daten2 > 0)
                noten.push_back(e.zeit);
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

// Bounced across a leader's section changes a few hundred samples after beats, cyrrelnotes
// plays a hit just before a change in the old scale and one after it in the new, however long
// the block that carries the change: the melody comes on the same samples with the same keys
// in blocks of 64, 333 and 2048 as in 512, at 48 and 44.1 kHz.
TEST_F(CyrrelnotesKette, ASectionChangeIsHeardOnItsSampleInEveryBlockSize)
{
    vyxvst::BusKopf* bus = vyxvst::leiterBus();
    ASSERT_NE(bus, nullptr);
    const auto& dur = vyxtest::durStufen;
    const auto& schief = vyxtest::schiefeStufen;
    const auto& moll = vyxtest::mollStufen;
    vyxtest::abschnitteSchreiben(bus, {vyxtest::abschnitt(0.0, 0, dur), vyxtest::abschnitt(3.0137, 2, schief),
                                       vyxtest::abschnitt(4.5191, 5, dur), vyxtest::abschnitt(6.0231, 9, moll),
                                       vyxtest::abschnitt(7.0173, 2, schief)});
    for (const double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz");
        const auto soll = melodieMidi(rate, 512, 4.0);
        ASSERT_GE(soll.size(), 12u);
        for (const int block : {64, 333, 2048})
            EXPECT_EQ(vyxtest::ersterUnterschied(melodieMidi(rate, block, 4.0), soll), "") << "blocks of " << block;
    }
    std::memset(vyxvst::busPlatz(bus, 0), 0, sizeof(vyxvst::BusPlatz));
}
