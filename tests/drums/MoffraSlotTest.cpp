// moffra in its single-module processor: the example pattern gives the same notes and the
// same level at every host rate and block size, though at rates other than 48 kHz the slot's
// rate conversion hands the kernel blocks of its own cut.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "drums/moffra/K_moffra.h"
#include "support/LeiterProbe.h"
#include "support/Messen.h"

using namespace vyxvst;

namespace
{
struct Anschlag
{
    int taste, staerke;
    double sekunden;
};

struct Lauf
{
    std::vector<Anschlag> noten;   // note-ons
    int aus = 0;                   // note-offs
    double pegelDb = 0;            // level of the whole render
};

// 8.2 seconds of the example at 120 bpm, the transport playing from beat 0; the kernel's
// MIDI is collected from the slot after each block, as the host does. The notes of the first
// 8.15 s count (none between beats 16 and 16.6).
Lauf spielen(double rate, int block)
{
    auto p = vyxtest::kernProzessor("moffra", [] { return moffraKernErzeugen(); });
    vyxtest::FesterKopf kopf;
    p->setPlayHead(&kopf);
    p->prepareToPlay(rate, block);
    p->kernel()->ladeZustand("");
    const int gesamt = (int) (8.2 * rate);
    std::vector<float> l, r;
    Lauf lauf;
    for (int start = 0; start < gesamt; start += block)
    {
        const int n = std::min(block, gesamt - start);
        juce::AudioBuffer<float> b(2, n);
        juce::MidiBuffer midi;
        p->processBlock(b, midi);
        kopf.ppq += n * kopf.bpm / (60.0 * rate);
        l.insert(l.end(), b.getReadPointer(0), b.getReadPointer(0) + n);
        r.insert(r.end(), b.getReadPointer(1), b.getReadPointer(1) + n);
        KernEreignis e[256] = {};
        const int z = p->kernMidiAbholen(e, 256);
        for (int i = 0; i < z; ++i)
        {
            const double t = (start + e[i].versatz) / rate;
            if (t >= 8.15)
                continue;
            if (e[i].status == 0x90)
                lauf.noten.push_back({ e[i].daten1, e[i].daten2, t });
            else
                ++lauf.aus;
        }
    }
    std::vector<float> mitte(l.size());
    for (size_t i = 0; i < l.size(); ++i)
        mitte[i] = 0.5f * (l[i] + r[i]);
    lauf.pegelDb = vyxtest::pegelDb(mitte, 0, (int) mitte.size());
    return lauf;
}
} // namespace

TEST(MoffraSlot, SameNotesAndLevelAtEveryRateAndBlockSize)
{
    const Lauf bezug = spielen(48000, 512);
    ASSERT_EQ(bezug.noten.size(), 69u) << "the 68 hits of the first eight seconds and the kick at beat 16";
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
        for (int block : { 64, 256, 512, 1024, 2048 })
        {
            SCOPED_TRACE(std::to_string((int) rate) + " Hz, blocks of " + std::to_string(block));
            const Lauf lauf = spielen(rate, block);
            ASSERT_EQ(lauf.noten.size(), bezug.noten.size());
            EXPECT_EQ(lauf.aus, bezug.aus);
            for (size_t i = 0; i < lauf.noten.size(); ++i)
            {
                EXPECT_EQ(lauf.noten[i].taste, bezug.noten[i].taste) << "note " << i;
                EXPECT_EQ(lauf.noten[i].staerke, bezug.noten[i].staerke) << "note " << i;
                // Converting, the kernel renders ahead of the host block; its notes still leave
                // on the host sample nearest their own.
                EXPECT_NEAR(lauf.noten[i].sekunden, bezug.noten[i].sekunden, 1.0 / rate) << "note " << i;
            }
            EXPECT_NEAR(lauf.pegelDb, bezug.pegelDb, 0.05);
        }
}
