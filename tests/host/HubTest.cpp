/*
 * Exercises the two hubs through which modules exchange data, and the holder that makes them
 * reachable. SchlagHub passes a message to its registered listeners; PlekkaHub queues strokes that
 * a reader fetches by key, and carries link data. Most PlekkaHub tests write strokes bearing a
 * mark in feld8[0] and check which mark comes back. HubFach publishes both hubs to the current
 * thread for as long as it lives.
 */
#include <gtest/gtest.h>
#include <thread>
#include "host/HubFach.h"
#include "host/PlekkaHub.h"
#include "host/SchlagHub.h"

using namespace vyxvst;

// The third listener records the word count, so {1, 5} shows that listener 2 is gone and the
// others were called in order of registration, before melden returned.
TEST(SchlagHub, AnmeldenAbmeldenMelden)
{
    SchlagHub hub;
    std::vector<int> gehoert;
    EXPECT_EQ(hub.anmelden([&](const std::vector<std::string>&) { gehoert.push_back(1); }), 1);
    EXPECT_EQ(hub.anmelden([&](const std::vector<std::string>&) { gehoert.push_back(2); }), 2);
    EXPECT_EQ(hub.anmelden([&](const std::vector<std::string>& w) { gehoert.push_back((int) w.size()); }), 3);
    hub.abmelden(2);
    hub.melden({"schlag", "1", "2", "3", "4"});
    EXPECT_EQ(gehoert, (std::vector<int>{1, 5}));
}

namespace
{
SaitenAnschlag anschlag(int taste, uint8_t kennung)
{
    SaitenAnschlag a;
    a.taste = (uint8_t) taste;
    a.feld8[0] = kennung;
    return a;
}
} // namespace

TEST(PlekkaHub, AnschlaegeNachTasteUndReihenfolge)
{
    PlekkaHub hub;
    vyxquib::AnschlagDaten d;
    hub.anschlagSchreiben(anschlag(60, 1));
    // The stroke is stored although the hub is not linked; only fetching is refused. Once
    // verbunden is set, the same stroke is the first to come out.
    EXPECT_FALSE(hub.anschlagHolen(60, &d));   // not linked
    hub.verbunden = 1;
    hub.anschlagSchreiben(anschlag(64, 2));
    hub.anschlagSchreiben(anschlag(60, 3));
    ASSERT_TRUE(hub.anschlagHolen(60, &d));
    EXPECT_EQ(d.gefunden, 1);
    EXPECT_EQ(d.feld8[0], 1);
    EXPECT_FLOAT_EQ(d.feld[0], 1.0f);
    EXPECT_FLOAT_EQ(d.feld[9], 0.2f);
    ASSERT_TRUE(hub.anschlagHolen(60, &d));
    EXPECT_EQ(d.feld8[0], 3);
    // The waiting stroke of key 64 keeps the read index from passing it.
    EXPECT_EQ(hub.gelesen(), 1u);
    EXPECT_FALSE(hub.anschlagHolen(60, &d));
    ASSERT_TRUE(hub.anschlagHolen(64, &d));
    // Keys 60, 64, 60 were written. With 64 taken as well, the index moves past it and the third
    // stroke, which was fetched earlier.
    EXPECT_EQ(hub.gelesen(), 3u);
}

// Marks 0 to 199 fit a byte. The kept ones are 72 to 199, and 72 is even, so it lies on key 40.
TEST(PlekkaHub, NurDieNeuesten128)
{
    PlekkaHub hub;
    hub.verbunden = 1;
    for (int i = 0; i < 200; ++i)
        hub.anschlagSchreiben(anschlag(i % 2 == 0 ? 40 : 41, (uint8_t) i));
    vyxquib::AnschlagDaten d;
    ASSERT_TRUE(hub.anschlagHolen(40, &d));
    EXPECT_EQ(d.feld8[0], 72);   // 200 - 128 is the oldest kept
}

TEST(PlekkaHub, LeerenVerwirftWartende)
{
    PlekkaHub hub;
    hub.verbunden = 1;
    vyxquib::AnschlagDaten d;
    hub.anschlagSchreiben(anschlag(60, 1));
    hub.anschlagSchreiben(anschlag(62, 2));
    hub.leeren();
    EXPECT_FALSE(hub.anschlagHolen(60, &d));
    EXPECT_FALSE(hub.anschlagHolen(62, &d));
    EXPECT_EQ(hub.gelesen(), hub.geschrieben());
    hub.anschlagSchreiben(anschlag(60, 3));   // what comes after is taken again
    ASSERT_TRUE(hub.anschlagHolen(60, &d));
    EXPECT_EQ(d.feld8[0], 3);
}

// A raised quelle is reported by one read only; the next read with the same gesehen no longer
// counts it as new.
TEST(PlekkaHub, LinkLesenMeldetQuellwechsel)
{
    PlekkaHub hub;
    uint64_t gesehen = 0;
    EXPECT_FALSE(hub.linkLesen(gesehen).verbunden);
    hub.verbunden = 1;
    hub.gitarrenTon = 2;
    hub.quelle.fetch_add(1);
    auto l = hub.linkLesen(gesehen);
    EXPECT_TRUE(l.verbunden && l.quelleNeu);
    EXPECT_EQ(l.gitarrenTon, 2);
    EXPECT_FALSE(hub.linkLesen(gesehen).quelleNeu);
}

// The writer puts the same number into feld8[0] and into every feld, so a stroke torn between two
// writes shows as a mismatch. Values up to 255 are exact in float, which allows the plain
// comparison.
TEST(PlekkaHub, LeserUndSchreiberGleichzeitig)
{
    PlekkaHub hub;
    hub.verbunden = 1;
    std::atomic<bool> fertig{false};
    std::thread schreiber([&] {
        for (int i = 0; i < 20000; ++i)
        {
            SaitenAnschlag a = anschlag(i % 4, (uint8_t) (i & 0xFF));
            for (auto& f : a.feld)
                f = (float) (i & 0xFF);
            hub.anschlagSchreiben(a);
        }
        fertig = true;
    });
    int genommen = 0;
    // If the writer finishes before anything was taken, the reader goes on: the newest strokes
    // still wait, key 0 among them, so the loop ends.
    while (!fertig.load() || genommen == 0)
    {
        vyxquib::AnschlagDaten d;
        if (hub.anschlagHolen(genommen % 4, &d))
        {
            ++genommen;
            // A stroke is never a mix of two writes.
            for (auto f : d.feld)
                ASSERT_EQ(f, (float) d.feld8[0]);
        }
    }
    schreiber.join();
    EXPECT_GT(genommen, 0);
}

TEST(HubFach, NurWaehrendDesAufrufs)
{
    auto s = std::make_shared<SchlagHub>();
    auto p = std::make_shared<PlekkaHub>();
    EXPECT_EQ(aktuellerSchlagHub(), nullptr);
    {
        HubFach fach(s, p);
        EXPECT_EQ(aktuellerSchlagHub(), s);
        EXPECT_EQ(aktuellerPlekkaHub(), p);
        // Joined while fach is still alive, so the null comes from being on another thread, not
        // from the end of the scope.
        std::thread([] { EXPECT_EQ(aktuellerPlekkaHub(), nullptr); }).join();
    }
    EXPECT_EQ(aktuellerPlekkaHub(), nullptr);
    // The count is back to one: neither the holder nor the thread's slot keeps the hub alive
    // afterwards.
    EXPECT_EQ(s.use_count(), 1);
}
