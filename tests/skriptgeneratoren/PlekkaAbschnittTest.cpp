// plekka bounced offline across a leader's section changes a little after beats, in its
// single-module processor: it reads each chord's section from the bus at the chord's own
// beat, so the notes around each change come on the same samples with the same keys in
// blocks of 64, 333, 512 and 2048, at 48 and 44.1 kHz.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plekka/K_plekka.h"
#include "support/LeiterProbe.h"

using namespace vyxvst;

namespace
{
class PlekkaAbschnitt : public vyxtest::LeiterFolgeTest
{
protected:
    static void SetUpTestSuite() { busWaehlen("plekka_abschnitt"); }
};
} // namespace

TEST_F(PlekkaAbschnitt, ASectionChangeIsHeardOnItsSampleInEveryBlockSize)
{
    // C major, then a few hundred samples after beats D with a low third and seventh, F major,
    // A minor and D again, each with its triad.
    const auto& dur = vyxtest::durStufen;
    const auto& schief = vyxtest::schiefeStufen;
    const auto& moll = vyxtest::mollStufen;
    vyxtest::abschnitteSchreiben(bus, {vyxtest::abschnitt(0.0, 0, dur, {60, 64, 67}),
                                       vyxtest::abschnitt(6.0137, 2, schief, {62, 65, 69}),
                                       vyxtest::abschnitt(9.0191, 5, dur, {65, 69, 72}),
                                       vyxtest::abschnitt(11.5231, 9, moll, {69, 72, 76}),
                                       vyxtest::abschnitt(14.0173, 2, schief, {62, 65, 69})});
    for (const double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(std::to_string((int) rate) + " Hz");
        const auto ende = (int64_t) (7.75 * rate);
        const auto spielen = [&](int block) {
            return vyxtest::frischerBounce("plekka", [] { return plekkaKernErzeugen(); }, rate, block, ende, bus);
        };
        const auto soll = spielen(64);
        ASSERT_GE(soll.size(), 20u);
        for (const int block : {333, 512, 2048})
            EXPECT_EQ(vyxtest::ersterUnterschied(spielen(block), soll), "") << "blocks of " << block;
    }
}
