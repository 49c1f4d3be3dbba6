// vandril bounced offline across a leader's section changes a little after sixteenths, in its
// single-module processor: a hit just before a change keeps the old scale however long the
// block that carries the change, so the notes come on the same samples with the same keys in
// blocks of 64, 333 and 2048 as in 512, at 48 and 44.1 kHz.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LeiterProbe.h"
#include "vandril/K_vandril.h"

using namespace vyxvst;

namespace
{
class VandrilAbschnitt : public vyxtest::LeiterFolgeTest
{
protected:
    static void SetUpTestSuite() { busWaehlen("vandril_abschnitt"); }
};
} // namespace

TEST_F(VandrilAbschnitt, ASectionChangeIsHeardOnItsSampleInEveryBlockSize)
{
    // C major, then D with a low third and seventh, F major, A minor, D again and F again, each
    // 0.04 beat after a sixteenth (further than the 0.02 beat before a change that already
    // plays it) and further than the script's snap from a beat.
    const auto& dur = vyxtest::durStufen;
    const auto& schief = vyxtest::schiefeStufen;
    const auto& moll = vyxtest::mollStufen;
    vyxtest::abschnitteSchreiben(bus, {vyxtest::abschnitt(0.0, 0, dur), vyxtest::abschnitt(3.2917, 2, schief),
                                       vyxtest::abschnitt(4.7923, 5, dur), vyxtest::abschnitt(6.2917, 9, moll),
                                       vyxtest::abschnitt(8.5437, 2, schief), vyxtest::abschnitt(10.5471, 5, dur)});
    for (const double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(std::to_string((int) rate) + " Hz");
        const auto ende = (int64_t) (6.0 * rate);
        const auto spielen = [&](int block) {
            // "Sixteenth Drive": twelve hits of every sixteen sixteenths
            return vyxtest::frischerBounce("vandril", [] { return vandrilKernErzeugen(); }, rate, block, ende, bus, 11);
        };
        const auto soll = spielen(512);
        ASSERT_GE(soll.size(), 20u);
        for (const int block : {64, 333, 2048})
            EXPECT_EQ(vyxtest::ersterUnterschied(spielen(block), soll), "") << "blocks of " << block;
    }
}
