/*
 * Saves and loads the chain state of an OmnarelProcessor and checks what survives: a header, one
 * record per module, then the sections AKTV, BLKS and AUSS. The tests either build a chunk with
 * ChunkBauer and load it, or save a real host with speichern and feed those bytes back, whole or
 * cut. Results are read through the host's getters or by saving again and comparing bytes. Section
 * entries are counted per stored record, dropped ones included, while the getters count the
 * modules that remain.
 */
#include <set>
#include <gtest/gtest.h>
#include "ChunkBauer.h"
#include "TestKerne.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;
using vyxtest::ChunkBauer;

namespace
{
class HostZustand : public ::testing::Test
{
protected:
    // The member host is already constructed when this runs, so the test modules are registered
    // after the host exists but before a test inserts or loads one.
    void SetUp() override { vyxtest::testModuleRegistrieren(); }

    std::vector<uint8_t> speichern(OmnarelProcessor& h)
    {
        juce::MemoryBlock m;
        h.getStateInformation(m);
        const auto* p = static_cast<const uint8_t*>(m.getData());
        // Pointers do not convert to uint8_t, so the braces pick the range constructor, which
        // copies the bytes out before m is destroyed.
        return {p, p + m.getSize()};
    }
    void laden(OmnarelProcessor& h, const ChunkBauer& c) { h.setStateInformation(c.b.data(), c.groesse()); }

    std::vector<std::string> kennungen(OmnarelProcessor& h)
    {
        std::vector<std::string> v;
        for (int i = 0; i < h.modulAnzahl(); ++i)
            v.push_back(h.modulKennung(i));
        return v;
    }
    std::vector<int> bloecke(OmnarelProcessor& h)
    {
        std::vector<int> v;
        for (int i = 0; i < h.modulAnzahl(); ++i)
            v.push_back(h.modulBlock(i));
        return v;
    }
    // The middle id is unknown to the host, and its three state bytes have to be skipped by their
    // length to reach lorrow. The chunk ends after the records so that a test can append its own
    // sections.
    static ChunkBauer dreiSaetze()
    {
        ChunkBauer c;
        c.tag("VOMN").i32(1).i32(3).satz("tavrik", {}).satz("gibtsnicht", {1, 2, 3}).satz("lorrow", {});
        return c;
    }
    OmnarelProcessor host;
};
} // namespace

TEST_F(HostZustand, LeererHostGoldeneBytes)
{
    // 36 bytes: tag, version 1 and count 0 make 12, then AKTV, BLKS and AUSS take 8 each, tag and
    // a zero. Even an empty chain writes all three sections.
    const std::vector<uint8_t> erwartet = {0x4E, 0x4D, 0x4F, 0x56, 1, 0, 0, 0, 0, 0, 0, 0,
                                           0x56, 0x54, 0x4B, 0x41, 0, 0, 0, 0,
                                           0x53, 0x4B, 0x4C, 0x42, 0, 0, 0, 0,
                                           0x53, 0x53, 0x55, 0x41, 0, 0, 0, 0};
    EXPECT_EQ(speichern(host), erwartet);
}

// A header with count 0 and no sections is a valid state: it replaces the chain with an empty one,
// and the latency drops with it.
TEST_F(HostZustand, ZwoelfByteLeerenDenHost)
{
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ChunkBauer c;
    c.tag("VOMN").i32(1).i32(0);
    laden(host, c);
    EXPECT_EQ(host.modulAnzahl(), 0);
    EXPECT_EQ(host.getLatencySamples(), 0);
}

// Entry 1 of BLKS and AUSS belongs to the dropped record, so blocks {3, 5, 1} become {3, 1}. A
// duplicate or an 8 among the kept records discards the whole list in favour of {0, 1}; a
// duplicate shared only with the dropped record does no harm. With two modules left, an active
// index of 7 ends as 1 and -4 as 0.
TEST_F(HostZustand, AbschnitteNachDenSaetzen)
{
    struct Fall
    {
        const char* name;
        std::vector<int> bloecke;
        std::vector<int> aus;
        int aktiv;
        std::vector<int> erwarteteBloecke;
        int erwartetAktiv;
        bool zweiteAus;
    };
    const Fall faelle[] = {
        {"gueltig", {3, 5, 1}, {0, 0, 0}, 7, {3, 1}, 1, false},
        {"doppelt", {3, 5, 3}, {0, 0, 0}, 0, {0, 1}, 0, false},
        {"ausserhalb", {3, 5, 8}, {0, 0, 0}, 0, {0, 1}, 0, false},
        {"verworfenerSatzDarfDoppeltSein", {3, 3, 1}, {0, 0, 1}, -4, {3, 1}, 0, true},
    };
    for (const auto& f : faelle)
    {
        OmnarelProcessor h;
        auto c = dreiSaetze();
        c.tag("AKTV").i32(f.aktiv).tag("BLKS").i32(3);
        for (int b : f.bloecke) c.i32(b);
        c.tag("AUSS").i32(3);
        for (int a : f.aus) c.i32(a);
        laden(h, c);
        EXPECT_EQ(kennungen(h), (std::vector<std::string>{"tavrik", "lorrow"})) << f.name;
        EXPECT_EQ(bloecke(h), f.erwarteteBloecke) << f.name;
        EXPECT_EQ(h.aktiv.load(), f.erwartetAktiv) << f.name;
        EXPECT_EQ(h.istAus(1), f.zweiteAus) << f.name;
    }
}

TEST_F(HostZustand, AusgeschaltetGeladenStartetStill)
{
    auto c = dreiSaetze();
    // The third AUSS flag is lorrow's, which becomes module 1 once the unknown record is dropped.
    c.tag("AKTV").i32(0).tag("BLKS").i32(3).i32(0).i32(1).i32(2).tag("AUSS").i32(3).i32(0).i32(0).i32(1);
    laden(host, c);
    ASSERT_TRUE(host.istAus(1));
    host.prepareToPlay(48000.0, 64);
    auto* v = dynamic_cast<VyxProcessor*>(host.modulProzessor(1));
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
    host.processBlock(b, m);
    // The switched-off effect is not run at all: no fade, no run-out.
    EXPECT_EQ(v->getLatencySamples(), 0);
    EXPECT_GT(b.getMagnitude(0, 64), 0.1f);
}

TEST_F(HostZustand, RundreiseIstByteGleich)
{
    host.prepareToPlay(48000.0, 128);
    ASSERT_TRUE(host.fuegeEin("fronwy", -1));
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ASSERT_TRUE(host.fuegeEin("lorrow", -1));
    host.loesche(0);
    ASSERT_TRUE(host.fuegeEin("sefiro", 0));   // takes the freed block 0
    // Module 2 is lorrow; the changed value makes the round trip carry module state as well as
    // chain layout.
    dynamic_cast<VyxProcessor*>(host.modulProzessor(2))->setzeParameterWert(0, 1.5f, false);
    host.setzeAus(1, true);
    host.aktiv.store(2);
    const auto eins = speichern(host);

    // This host is never prepared while the first one was, so equal bytes also show that the state
    // does not depend on prepareToPlay.
    OmnarelProcessor zweiter;
    zweiter.setStateInformation(eins.data(), (int) eins.size());
    EXPECT_EQ(kennungen(zweiter), kennungen(host));
    EXPECT_EQ(bloecke(zweiter), bloecke(host));
    EXPECT_EQ(speichern(zweiter), eins);
}

// Each chunk is loaded into a host that already holds fennik, so a refusal (fennik still there)
// can be told from a load. Broken framing refuses the whole chunk; a negative count, wrong section
// counts, surplus records and garbage inside one module's state do not.
TEST_F(HostZustand, FehlerhafteChunksLadenSicher)
{
    struct Fall
    {
        const char* name;
        ChunkBauer chunk;
        int erwarteteModule;   // -1: refused, the host keeps its one module
    };
    auto kopf = [](int n) { ChunkBauer c; c.tag("VOMN").i32(1).i32(n); return c; };
    std::vector<Fall> faelle;
    faelle.push_back({"zu kurz", ChunkBauer().tag("VOMN").i32(1), -1});
    faelle.push_back({"falsches Etikett", ChunkBauer().tag("VOMX").i32(1).i32(0), -1});
    faelle.push_back({"falsche Version", ChunkBauer().tag("VOMN").i32(2).i32(0), -1});
    // A negative count is read as no modules: the chunk is accepted and the chain emptied,
    // although a record follows.
    faelle.push_back({"negative Anzahl", kopf(-5).satz("tavrik", {}), 0});
    faelle.push_back({"riesige Anzahl", kopf(0x7fffffff).satz("tavrik", {}), -1});
    {
        auto c = kopf(2);
        c.text("tavrik").i32(-1).satz("lorrow", {});
        faelle.push_back({"negative Laenge", c, -1});
    }
    {
        auto c = kopf(1);
        // The record claims 1000 state bytes where four follow.
        c.text("tavrik").i32(1000).i32(0);
        faelle.push_back({"ueberlange Laenge", c, -1});
    }
    {
        auto c = kopf(1);
        c.b.push_back('t');
        c.b.push_back('a');
        faelle.push_back({"abgeschnittene Kennung", c, -1});
    }
    {
        // satz returns a reference to the temporary that kopf made; plain auto copies it in time,
        // while auto& would dangle.
        auto c = kopf(2).satz("tavrik", {}).satz("lorrow", {});
        // BLKS announces two values and holds one. That refuses the intact records in front of it
        // too.
        c.tag("AKTV").i32(1).tag("BLKS").i32(2).i32(4);
        faelle.push_back({"kurzer Blockabschnitt", c, -1});
    }
    {
        auto c = kopf(2).satz("tavrik", {}).satz("lorrow", {});
        // Counts that cannot fit the two records leave the records loadable. 0x40000000 values of
        // four bytes are 2^32 bytes, a size that would wrap to 0 in 32 bits.
        c.tag("BLKS").i32(-2).tag("AUSS").i32(0x40000000);
        faelle.push_back({"falsche Abschnittszahlen", c, 2});
    }
    {
        auto c = kopf(10);
        for (int i = 0; i < 10; ++i)
            c.satz("tavrik", {});
        faelle.push_back({"mehr als acht", c, 8});
    }
    {
        std::vector<uint8_t> muell(40, 0xFF);
        auto c = kopf(1).satz("lorrow", muell);
        faelle.push_back({"Modulzustand Muell", c, 1});
    }
    for (auto& f : faelle)
    {
        OmnarelProcessor h;
        ASSERT_TRUE(h.fuegeEin("fennik", -1));
        laden(h, f.chunk);
        if (f.erwarteteModule < 0)
            EXPECT_EQ(kennungen(h), std::vector<std::string>{"fennik"}) << f.name;
        else
            EXPECT_EQ(h.modulAnzahl(), f.erwarteteModule) << f.name;
        // Whatever was loaded, blocks stay distinct and the host keeps working.
        auto b = bloecke(h);
        // adjacent_find only compares neighbours, so the blocks must be sorted for a duplicate to
        // show.
        std::sort(b.begin(), b.end());
        EXPECT_TRUE(std::adjacent_find(b.begin(), b.end()) == b.end()) << f.name;
        juce::MemoryBlock m;
        h.getStateInformation(m);
        EXPECT_GE(m.getSize(), 36u);
    }
}

// A chain state cut inside a record or inside a section it has begun is refused before the
// chain is touched: the modules, their states, blocks and switches stay as they were.
TEST_F(HostZustand, AbgeschnittenerZustandLaesstKetteStehen)
{
    OmnarelProcessor quelle;
    ASSERT_TRUE(quelle.fuegeEin("tavrik", -1));
    ASSERT_TRUE(quelle.fuegeEin("lorrow", -1));
    ASSERT_TRUE(quelle.fuegeEin("sefiro", -1));
    dynamic_cast<VyxProcessor*>(quelle.modulProzessor(0))->setzeParameterWert(0, 1.5f, false);
    // Leaves tavrik on block 0 and sefiro on block 2; with lorrow added behind them the blocks
    // read 0, 2, 1, so they differ from the chain positions and a lost BLKS section would show.
    quelle.loesche(1);
    ASSERT_TRUE(quelle.fuegeEin("lorrow", -1));   // takes the freed block 1 at the end
    quelle.setzeAus(1, true);
    const auto gut = speichern(quelle);

    ASSERT_TRUE(host.fuegeEin("fennik", -1));
    ASSERT_TRUE(host.fuegeEin("mulvo", -1));
    host.setzeAus(0, true);
    const auto vorher = speichern(host);
    // Where a chunk may end: after the records and after each whole section ('AKTV' and its
    // value, then 'BLKS' and 'AUSS' with their count and three values each).
    const size_t ende = gut.size();
    // With three modules BLKS and AUSS take 4 + 4 + 3 * 4 = 20 bytes each and AKTV 8, so the
    // records end 48 bytes before the end. A different module count in quelle changes these
    // numbers.
    const std::set<size_t> grenzen = {ende - 8 - 20 - 20, ende - 20 - 20, ende - 20};
    // Starts at 12, the size of the header alone; a shorter chunk is covered by the "zu kurz" case
    // above.
    for (size_t laenge = 12; laenge < ende; ++laenge)
    {
        host.setStateInformation(gut.data(), (int) laenge);
        if (grenzen.count(laenge) != 0)
        {
            // Only the ids are compared, since a chunk ending here lacks at least the switches.
            EXPECT_EQ(kennungen(host), kennungen(quelle)) << "ends at " << laenge;
            // The accepted chunk replaced the chain, so the old state is put back for the next
            // length to be measured against.
            host.setStateInformation(vorher.data(), (int) vorher.size());
            continue;
        }
        ASSERT_EQ(speichern(host), vorher) << "cut at " << laenge << " of " << ende;
    }
    host.setStateInformation(gut.data(), (int) gut.size());
    EXPECT_EQ(speichern(host), gut);
}

// Each block owns 32 host parameters: index 64 is the first of block 2, shown as M3, and 5 * 32 =
// 160 the first of block 5, shown as M6. Three mulvo fill blocks 0 to 2; loading one on block 5
// must free the names of M3 and bring name and value to M6.
TEST_F(HostZustand, BlockwechselBeimLadenZiehtSlotParameterMit)
{
    auto c = ChunkBauer();
    c.tag("VOMN").i32(1).i32(1).satz("mulvo", {}).tag("AKTV").i32(0).tag("BLKS").i32(1).i32(5);
    ASSERT_TRUE(host.fuegeEin("mulvo", -1));
    host.fuegeEin("mulvo", -1);
    host.fuegeEin("mulvo", -1);
    EXPECT_EQ(host.getParameters()[64]->getName(100), "M3 Mulvo Param 0");
    laden(host, c);
    EXPECT_EQ(host.getParameters()[64]->getName(100), "M3 Slot 1");
    EXPECT_EQ(host.getParameters()[5 * 32]->getName(100), "M6 Mulvo Param 0");
    EXPECT_FLOAT_EQ(host.getParameters()[5 * 32]->getValue(), 0.1f);
}
