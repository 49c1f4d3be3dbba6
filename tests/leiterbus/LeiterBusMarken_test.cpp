// The writer marks beside the bus: one writer holds a channel, a second is refused until
// the holder's heartbeat is stale or the holder gives the channel up; the bus section that
// followers read keeps its size and bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "BusTestName.h"
#include "host/LeiterBus.h"

using namespace vyxvst;

namespace
{

class Marken : public ::testing::Test
{
protected:
    std::string name = testBusName("marken");
    void TearDown() override { busEntfernen(name); }
};

} // namespace

TEST_F(Marken, TheBusKeepsItsLayoutAndBytes)
{
    BusKopf* bus = busAbbilden(name);
    ASSERT_NE(bus, nullptr);
    auto vorher = std::make_unique<BusBereich>();
    std::memcpy(vorher.get(), bus, sizeof(BusBereich));
    SchreiberMarken* m = schreiberMarkenAbbilden(schreiberName(name));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(kanalBeanspruchen(m, 1, schreiberKennung(1), jetztMs()));
    EXPECT_EQ(std::memcmp(vorher.get(), bus, sizeof(BusBereich)), 0) << "a claim writes no bus byte";
    EXPECT_EQ(abschnittGroesse(name), static_cast<off_t>(busGroesse));
    EXPECT_EQ(abschnittGroesse(schreiberName(name)), static_cast<off_t>(sizeof(SchreiberMarken)));
    EXPECT_EQ(m->magie, markenMagie);
    busEntfernen(name);
    EXPECT_LT(shm_open(schreiberName(name).c_str(), O_RDONLY, 0), 0) << "the marks go with the bus";
}

TEST_F(Marken, ClaimRules)
{
    SchreiberMarken* m = schreiberMarkenAbbilden(schreiberName(name));
    ASSERT_NE(m, nullptr);
    const uint64_t erster = schreiberKennung(1), zweiter = schreiberKennung(2);
    EXPECT_NE(erster, zweiter);
    const int64_t t = jetztMs();

    struct Schritt
    {
        const char* was;
        uint64_t wer;
        int64_t jetzt;
        bool haelt;
        uint64_t besitzer;
    };
    // The first writer stamps at t, t + 1000 and t + 2000; the second tries between.
    const Schritt schritte[] = {
        {"a free channel is taken", erster, t, true, erster},
        {"a held channel is refused", zweiter, t + 10, false, erster},
        {"the holder keeps it and stamps", erster, t + 1000, true, erster},
        {"1499 ms after the stamp it is still held", zweiter, t + 2499, false, erster},
        {"1500 ms after the stamp it is taken over", zweiter, t + 2500, true, zweiter},
        {"the old holder is refused now", erster, t + 2501, false, zweiter},
        {"the new holder keeps it", zweiter, t + 2600, true, zweiter},
        // A claimer held up between reading its clock and the holder's mark sees a stamp
        // ahead of its clock: the holder stamped meanwhile and keeps the channel.
        {"a stamp 10 ms ahead of the claimer's clock is a live holder", erster, t + 2590, false, zweiter},
        {"so is one 1499 ms ahead", erster, t + 1101, false, zweiter},
    };
    for (const auto& s : schritte)
    {
        EXPECT_EQ(kanalBeanspruchen(m, 2, s.wer, s.jetzt), s.haelt) << s.was;
        EXPECT_EQ(kanalBesitzer(m, 2), s.besitzer) << s.was;
    }
    EXPECT_EQ(kanalBesitzer(m, 1), 0u) << "the other channels stay free";

    kanalFreigeben(m, 2, erster);
    EXPECT_EQ(kanalBesitzer(m, 2), zweiter) << "only the holder gives a channel up";
    kanalFreigeben(m, 2, zweiter);
    EXPECT_EQ(kanalBesitzer(m, 2), 0u);
    EXPECT_TRUE(kanalBeanspruchen(m, 2, erster, t + 2601)) << "a freed channel is taken at once";

    // A heartbeat too far ahead (a garbage stamp) is no live holder.
    m->marke[3].besitzer = zweiter;
    m->marke[3].herzschlagMs = t + 100000;
    EXPECT_TRUE(kanalBeanspruchen(m, 3, erster, t));
    // Nothing to claim without marks, without a writer or out of range.
    EXPECT_FALSE(kanalBeanspruchen(nullptr, 0, erster, t));
    EXPECT_FALSE(kanalBeanspruchen(m, 0, 0, t));
    EXPECT_FALSE(kanalBeanspruchen(m, 4, erster, t));
    EXPECT_FALSE(kanalBeanspruchen(m, -1, erster, t));
}

TEST_F(Marken, ForeignHeaderIsResetAndAMappingKeepsClaims)
{
    SchreiberMarken* a = schreiberMarkenAbbilden(schreiberName(name));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(kanalBeanspruchen(a, 0, schreiberKennung(7), jetztMs()));
    SchreiberMarken* b = schreiberMarkenAbbilden(schreiberName(name));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kanalBesitzer(b, 0), schreiberKennung(7)) << "a second mapping must not wipe the first";
    a->magie = 0x12345678u;
    SchreiberMarken* c = schreiberMarkenAbbilden(schreiberName(name));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->magie, markenMagie);
    EXPECT_EQ(kanalBesitzer(c, 0), 0u);
}
