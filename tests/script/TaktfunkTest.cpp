// The in-process message link with three endpoints.

#include "Taktfunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using taktfunk::Anschluss;
using taktfunk::Nachricht;

namespace
{
// The callback holds this, so an Endpunkt must stay at its address while connected. The list is
// declared before the link and therefore destroyed after it, so it outlives any delivery.
struct Endpunkt
{
    std::vector<Nachricht> erhalten;
    std::unique_ptr<Anschluss> anschluss;

    Endpunkt() : anschluss(std::make_unique<Anschluss>([this](Nachricht n) { erhalten.push_back(std::move(n)); })) {}
    std::string id() const { return std::to_string(anschluss->id()); }
};

class TaktfunkTest : public ::testing::Test
{
protected:
    Endpunkt a, b, c;

    void leeren()
    {
        for (Endpunkt* e : {&a, &b, &c})
            e->erhalten.clear();
    }
};
} // namespace

TEST_F(TaktfunkTest, IdsLieInTheirRangeAndDiffer)
{
    for (const Endpunkt* e : {&a, &b, &c})
    {
        // The range runs from 2^30 to 2^31 - 1, so an id always fits a positive signed 32-bit
        // integer.
        EXPECT_GE(e->anschluss->id(), 1073741824);
        EXPECT_LE(e->anschluss->id(), 2147483647);
    }
    EXPECT_NE(a.id(), b.id());
    EXPECT_NE(b.id(), c.id());
}

TEST_F(TaktfunkTest, SenderIdIsRewrittenAndOwnMessagesStayHome)
{
    // The "7" given by the sender is replaced with the id of its link, while the other words pass
    // unchanged.
    EXPECT_TRUE(a.anschluss->senden({"puls", "7", "960"}));
    EXPECT_TRUE(a.erhalten.empty());
    const Nachricht erwartet = {"puls", a.id(), "960"};
    ASSERT_EQ(b.erhalten.size(), 1u);
    EXPECT_EQ(b.erhalten[0], erwartet);
    ASSERT_EQ(c.erhalten.size(), 1u);
    EXPECT_EQ(c.erhalten[0], erwartet);
}

TEST_F(TaktfunkTest, OnlyTheSevenNamesTravel)
{
    // A known name also needs a second word: "weg" alone is refused. Names are matched with case,
    // so "Puls" is refused too.
    const struct
    {
        Nachricht nachricht;
        bool gesendet;
    } faelle[] = {
        {{"weg"}, false},
        {{}, false},
        {{"hallo", "1"}, false},
        {{"Puls", "1"}, false},
        {{"taktgeber", "1"}, true},
        {{"taktfrage", "1"}, true},
        {{"puls", "1", "0"}, true},
        {{"takthoerer", "1"}, true},
        {{"frage", "1"}, true},
        {{"weg", "1"}, true},
        {{"folgeweg", "1"}, true},
    };
    for (const auto& f : faelle)
    {
        leeren();
        EXPECT_EQ(a.anschluss->senden(f.nachricht), f.gesendet);
        EXPECT_EQ(b.erhalten.size(), f.gesendet ? 1u : 0u);
    }
}

TEST_F(TaktfunkTest, AddressedClockMessagesReachOnlyTheirAddressee)
{
    // X (here a) has not sent anything yet: it drops the message, the others are not meant.
    EXPECT_TRUE(b.anschluss->senden({"taktgeber", "5", "1", a.id()}));
    EXPECT_TRUE(a.erhalten.empty());
    EXPECT_TRUE(c.erhalten.empty());

    // This message teaches the link the word that a uses for itself. From then on a taktgeber
    // addressed to the id of a arrives with "eigen-a" as its fourth word.
    a.anschluss->senden({"takthoerer", "eigen-a"});
    // The takthoerer message also reached b and c, so without clearing, the check that c got
    // nothing would fail.
    leeren();
    b.anschluss->senden({"taktgeber", "5", "1", a.id()});
    ASSERT_EQ(a.erhalten.size(), 1u);
    EXPECT_EQ(a.erhalten[0], (Nachricht{"taktgeber", b.id(), "1", "eigen-a"}));
    EXPECT_TRUE(c.erhalten.empty());

    // Addressed to a script's own word instead of the link's id: nobody is meant.
    leeren();
    b.anschluss->senden({"taktgeber", "5", "1", "eigen-a"});
    EXPECT_TRUE(a.erhalten.empty());
    EXPECT_TRUE(c.erhalten.empty());

    // With three words the announcement goes to everybody.
    leeren();
    b.anschluss->senden({"taktgeber", "5", "1"});
    EXPECT_EQ(a.erhalten.size(), 1u);
    EXPECT_EQ(c.erhalten.size(), 1u);
}

TEST_F(TaktfunkTest, ClosingAnnouncesTheDepartureInOrder)
{
    // The id is saved first because id() goes through the link, which is gone after reset().
    const std::string cId = c.id();
    c.anschluss.reset();
    const std::vector<Nachricht> erwartet = {{"taktgeber", cId, "0"}, {"folgeweg", cId}, {"weg", cId}};
    EXPECT_EQ(a.erhalten, erwartet);
    EXPECT_EQ(b.erhalten, erwartet);

    // An endpoint that joins later gets nothing of the earlier departure. The 4 messages at b are
    // the three farewell messages and the new question.
    Endpunkt spaeter;
    EXPECT_TRUE(spaeter.erhalten.empty());
    a.anschluss->senden({"frage", "1"});
    EXPECT_EQ(spaeter.erhalten.size(), 1u);
    EXPECT_EQ(b.erhalten.size(), 4u);
}

TEST_F(TaktfunkTest, SendersOnSeveralThreads)
{
    std::vector<std::thread> faeden;
    for (Endpunkt* e : {&a, &b})
        faeden.emplace_back([e] {
            // Each sender misses its own 200 messages, so a and b hold 200 each and c holds 400.
            // Both threads deliver to c, whose list has no lock, so the count relies on the link
            // delivering to an endpoint one message at a time. The lists are read only after both
            // joins.
            for (int i = 0; i < 200; ++i)
                e->anschluss->senden({"puls", "x", std::to_string(i)});
        });
    for (auto& f : faeden)
        f.join();
    EXPECT_EQ(c.erhalten.size(), 400u);
    EXPECT_EQ(a.erhalten.size(), 200u);
    EXPECT_EQ(b.erhalten.size(), 200u);
}
