// Every pattern device that follows the leader, bounced offline across seven of its section
// changes at odd beats, two of them inside one long block: the notes around each change come
// on the same samples with the same keys in blocks of 64, 333 and 2048 as in 512, at 48 and
// 44.1 kHz, so a note that starts shortly before a change keeps the old key in a long block too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copelle/K_copelle.h"
#include "fronwy/K_fronwy.h"
#include "glebra/K_glebra.h"
#include "harpik/K_harpik.h"
#include "hunvey/K_hunvey.h"
#include "kraddle/K_kraddle.h"
#include "snarrow/K_snarrow.h"
#include "support/LeiterProbe.h"
#include "tesselk/K_tesselk.h"
#include "tollup/K_tollup.h"
#include "vintrel/K_vintrel.h"

using namespace vyxvst;

namespace
{
struct Geraet
{
    const char* name;
    KernFabrik fabrik;
    int programm = -1;   // a factory program that plays a note shortly before a change; -1: as made
};

class AbschnittWechsel : public vyxtest::LeiterFolgeTest
{
protected:
    static void SetUpTestSuite() { busWaehlen("abschnitt"); }
};
} // namespace

TEST_F(AbschnittWechsel, ASectionChangeIsHeardOnItsSampleInEveryBlockSize)
{
    const std::vector<Geraet> geraete = {
        {"glebra", [] { return glebraKernErzeugen(); }},   {"harpik", [] { return harpikKernErzeugen(); }},
        {"hunvey", [] { return hunveyKernErzeugen(); }},   {"snarrow", [] { return snarrowKernErzeugen(); }},
        {"tollup", [] { return tollupKernErzeugen(); }},   {"fronwy", [] { return fronwyKernErzeugen(); }},
        {"vintrel", [] { return vintrelKernErzeugen(); }}, {"kraddle", [] { return kraddleKernErzeugen(); }},
        {"tesselk", [] { return tesselkKernErzeugen(); }}, {"copelle", [] { return copelleKernErzeugen(); }, 1},
    };
    // C major, then at odd beats D with a low third and seventh, F major, A minor, D again,
    // A minor and C major 200 samples either side of the eighth at 11.5 (in one block of
    // 2048, at either rate), and F again, each with its triad.
    const auto& dur = vyxtest::durStufen;
    const auto& schief = vyxtest::schiefeStufen;
    const auto& moll = vyxtest::mollStufen;
    vyxtest::abschnitteSchreiben(bus, {vyxtest::abschnitt(0.0, 0, dur, {60, 64, 67}),
                                       vyxtest::abschnitt(2.7183, 2, schief, {62, 65, 69}),
                                       vyxtest::abschnitt(5.4321, 5, dur, {65, 69, 72}),
                                       vyxtest::abschnitt(7.0777, 9, moll, {69, 72, 76}),
                                       vyxtest::abschnitt(9.3137, 2, schief, {62, 65, 69}),
                                       vyxtest::abschnitt(11.4917, 9, moll, {69, 72, 76}),
                                       vyxtest::abschnitt(11.5083, 0, dur, {60, 64, 67}),
                                       vyxtest::abschnitt(13.771, 5, dur, {65, 69, 72})});
    for (const auto& g : geraete)
        for (const double rate : {48000.0, 44100.0})
        {
            SCOPED_TRACE(std::string(g.name) + " at " + std::to_string((int) rate) + " Hz");
            const auto ende = (int64_t) (7.5 * rate);
            const auto spielen = [&](int block) {
                return vyxtest::frischerBounce(g.name, g.fabrik, rate, block, ende, bus, g.programm);
            };
            const auto soll = spielen(512);
            ASSERT_GE(soll.size(), 20u);
            for (const int block : {64, 333, 2048})
                EXPECT_EQ(vyxtest::ersterUnterschied(spielen(block), soll), "") << "blocks of " << block;
        }
}
