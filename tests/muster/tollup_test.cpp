// tollup: the variants' block operations, steps at exact samples, tones and drums, the
// played-notes motif, density and accents, the kernel's drum octave, dice and undo, page
// command, state text and presets, driven block by block as the host does.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include "MusterHilfe.h"
#include "tollup/K_tollup.h"
#include "tollup/TollupMotor.h"
#include "tollup/TollupPresets.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = TollupMotor;

constexpr int64_t schritt48 = 6000;   // a sixteenth at 48 kHz, 120 bpm

// Both helpers copy just the first zahl entries, so a five-step variant compares as five values,
// whatever the arrays hold behind them.
std::vector<int> quellen(const Variante& v) { return std::vector<int>(v.quelle, v.quelle + v.zahl); }
std::vector<int> bloecke(const Variante& v) { return std::vector<int>(v.block, v.block + v.zahl); }
} // namespace

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. Finite values outside a range go
// to its nearest limit (20 steps to 16, gate 1 to 5), while NAN and INFINITY leave the parameter
// as it was.
TEST(TollupParam, ClampsRoundsTheWholeOnesAndIgnoresNonFinite)
{
    struct Fall { int index; float wert, erwartet; };
    const Fall faelle[] = {
        {M::pSteps, 20, 16}, {M::pSteps, 2.5f, 3}, {M::pReg, -2.5f, -3}, {M::pDist, 33.3f, 33.3f},
        {M::pGate, 1, 5}, {M::pSeed, NAN, 1}, {M::pVel, INFINITY, 90}, {M::pKind, 0.7f, 1}, {M::pAcc, 12.5f, 12.5f},
    };
    for (const auto& f : faelle)
    {
        // A fresh engine for each row lets the ignored writes show the defaults, seed 1 and
        // velocity 90.
        M m;
        m.setzeParam(f.index, f.wert);
        EXPECT_FLOAT_EQ(m.param(f.index), f.erwartet) << M::zeilen()[f.index].id << " " << f.wert;
    }
    M m;
    // Valid indices run from 0 to 15, so these two sit just past each end; neither write may land
    // on parameter 0.
    m.setzeParam(16, 1);
    m.setzeParam(-1, 1);
    EXPECT_FLOAT_EQ(m.param(0), 0);
    // These seven indices keep fractions and the other nine must report whole numbers. Moving a
    // parameter to another index means changing this set too.
    const std::set<int> gebrochen = {4, 6, 7, 8, 9, 10, 12};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.istGanzzahlig(i), gebrochen.count(i) == 0) << i;
}

// quelle[i] is the motif cell played at position i, block[i] the block it came from. In cycle 1
// copying block 1 over block 2 gives 0 1 2 3 2 3 6 7; splitting that third block then doubles its
// first cell, 2 2.
TEST(TollupVariante, WorkedExamplesAndEdgeCases)
{
    struct Fall
    {
        const char* was;
        VariantenParam p;
        int64_t zyklus;
        bool thema;
        std::vector<int> quelle, block;
    };
    const VariantenParam standard;
    VariantenParam ohneAbstand = standard;
    ohneAbstand.dist = 0;
    VariantenParam ohneGewicht = standard;
    ohneGewicht.wr = ohneGewicht.wp = ohneGewicht.ws = 0;
    VariantenParam fuenf = standard;
    fuenf.steps = 5;
    fuenf.dist = 100;
    fuenf.wr = fuenf.wp = 0;
    fuenf.ws = 100;
    VariantenParam einBlock = standard;
    einBlock.block = 8;
    einBlock.dist = 100;
    einBlock.ws = 0;
    // Rotated by one, the blocks read 1 2 3 0. Cycle 2 then copies the second over the fourth, 1 2
    // 3 2; cycle 3 exchanges those two, 1 0 3 2, which gives the cells 2 3 0 1 6 7 4 5. The block
    // numbers travel with their cells.
    const Fall faelle[] = {
        {"theme", standard, 0, true, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"repeat, then split", standard, 1, false, {0, 1, 2, 3, 2, 2, 6, 7}, {0, 0, 1, 1, 1, 1, 3, 3}},
        {"rotation, then repeat", standard, 2, false, {2, 3, 4, 5, 6, 7, 4, 5}, {1, 1, 2, 2, 3, 3, 2, 2}},
        {"rotation, then swap", standard, 3, false, {2, 3, 0, 1, 6, 7, 4, 5}, {1, 1, 0, 0, 3, 3, 2, 2}},
        {"every fourth is the theme", standard, 8, true, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"before the song start too", standard, -4, true, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"no variation", ohneAbstand, 1, false, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"no weights", ohneGewicht, 3, false, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"one block: nothing to swap or copy", einBlock, 1, false, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& f : faelle)
    {
        const auto v = M::baueVariante(f.p, f.zyklus);
        EXPECT_EQ(v.thema, f.thema) << f.was;
        EXPECT_EQ(quellen(v), f.quelle) << f.was;
        EXPECT_EQ(bloecke(v), f.block) << f.was;
    }
    // Five steps in blocks of two: (0, 1), (2, 3), (4); splits keep each block's cells.
    for (int64_t z = 1; z < 8; ++z)
    {
        // The range includes cycle 4, which is the theme and meets the same expectations. A split
        // changes cells inside its own block, so the block numbers stay 0 0 1 1 2.
        const auto v = M::baueVariante(fuenf, z);
        ASSERT_EQ(v.zahl, 5);
        EXPECT_EQ(v.quelle[4], 4) << "the one-cell block cannot be split";
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(v.block[i], i / 2) << z;
    }
}

// The default motif: a cycle of eight sixteenths, the theme and then the worked variant.
TEST(TollupRender, StepsAtExactSamplesWithTheVariantsNotesAcrossRatesAndBlocks)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        // 120 bpm is eight sixteenths a second. At 44100 Hz a step is 5512.5 samples, so onsets
        // must be rounded from the running step number: step 1 falls on 5513, step 2 on 11025.
        // Adding up a rounded length would drift.
        const double proSchritt = rate / 8;
        // Empty again for each rate, since sample positions differ between rates; within a rate
        // the first block size is the reference for the other three.
        std::vector<Ereignis> erste;
        for (int block : {32, 100, 512, 2048})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            M m;
            Lauf l;
            l.rate = rate;
            l.block = block;
            const auto e = spielen(m, (int64_t) std::ceil(16 * proSchritt), l);
            const auto an = noteAn(e);
            ASSERT_EQ(an.size(), 16u);
            // The first eight are steps 0 2 4 2 5 4 2 0 of the major scale on 60; the next eight
            // read the same line through cells 0 1 2 3 2 2 6 7. Position 13 therefore has velocity
            // 101, as cell 2 does, where the theme's position 5 has 90.
            const int noten[16] = {60, 64, 67, 64, 69, 67, 64, 60, 60, 64, 67, 64, 67, 67, 64, 60};
            const int staerke[16] = {112, 90, 101, 90, 101, 90, 101, 90, 112, 90, 101, 90, 101, 101, 101, 90};
            for (size_t i = 0; i < an.size(); ++i)
            {
                EXPECT_EQ(an[i].zeit, std::llround(i * proSchritt)) << i;
                // Channel indices go round 1 to 6 and do not start over with a cycle: note 8, the
                // first of the second cycle, is on 3.
                EXPECT_EQ(an[i].kanal(), 1 + (int) i % 6) << i;
                EXPECT_EQ(an[i].daten1, noten[i]) << i;
                EXPECT_EQ(an[i].daten2, staerke[i]) << i;
            }
            if (erste.empty())
                erste = e;
            else
                mustertest::gleicheEreignisse(e, erste);
        }
    }
}

// A tone needs its bend in force before it starts, so the bend must stand directly ahead of the
// note-on and on the same channel. Drums are plain note numbers and need neither bend nor set-up.
TEST(TollupRender, TonesAnnounceTheBendRangeAndDrumsPlayPlainNotesOnChannelOne)
{
    M t;
    const auto ton = spielen(t, 8 * schritt48);
    ASSERT_GE(ton.size(), 36u);
    for (int k = 0; k < 36; ++k)
        EXPECT_EQ(ton[(size_t) k].typ(), 0xB0);
    for (size_t i = 36; i < ton.size(); ++i)
        if (ton[i].typ() == 0x90)
        {
            EXPECT_EQ(ton[i - 1].typ(), 0xE0);
            EXPECT_EQ(ton[i - 1].kanal(), ton[i].kanal());
        }

    M d;
    d.setzeParam(M::pKind, 1);
    // Values 0 to 4 give notes 36 to 40, while 5, 99 and -1 give none, which leaves five notes
    // from the eight steps of the cycle.
    d.seitenBefehl("line", "0,1,2,3,4,5,99,-1,0,0,0,0,0,0,0,0");
    d.setzeParam(M::pDist, 0);
    const auto e = spielen(d, 8 * schritt48);
    std::vector<int> noten;
    for (const auto& x : e)
    {
        EXPECT_EQ(x.kanal(), 0);
        EXPECT_TRUE(x.typ() == 0x90 || x.typ() == 0x80) << "no bends or controllers for drums";
        if (x.typ() == 0x90)
            noten.push_back(x.daten1);
    }
    EXPECT_EQ(noten, (std::vector<int>{36, 37, 38, 39, 40})) << "slot 5, rests and negative values are silent";
}

// Gate 200 holds a drum for two steps. At sample 30100 the drum of step 3 has ended at 30000,
// while those of step 4 (24000 to 36000) and step 5 (30000 to 42000) still sound. Their values 4
// and 0 are notes 40 and 36.
TEST(TollupRender, StopEndsTonesAndDrumsAtTheBlockStart)
{
    M m;
    m.setzeParam(M::pKind, 1);
    m.setzeParam(M::pGate, 200);
    m.seitenBefehl("line", "0,1,2,3,4,0,1,2,0,0,0,0,0,0,0,0");
    spielen(m, 5 * schritt48 + 100);
    Lauf halt;
    halt.spielt = false;
    // The stopped run begins on the sample where the playing run ended, so the engine meets the
    // stop with notes held and must end them at once, not at their planned ends.
    const auto e = spielen(m, 512, halt, 5 * schritt48 + 100);
    std::set<int> aus;
    for (const auto& x : e)
    {
        EXPECT_EQ(x.status, 0x80);
        EXPECT_EQ(x.zeit, 5 * schritt48 + 100);
        aus.insert(x.daten1);
    }
    EXPECT_EQ(aus, (std::set<int>{36, 40})) << "the drums of steps 4 and 5 were still sounding";
    EXPECT_NE(m.anzeigeJson().find("\"pos\":-1.00000"), std::string::npos);
}

// A cycle takes its motif when it begins, from the note-ons received before that sample. A note
// counts by its distance in semitones from 60, read as a scale step: 62 is step 2 and sounds as
// 64, 64 is step 4 and sounds as 67, 59 is step -1 and sounds as 59.
TEST(TollupRender, PlayedNotesBecomeTheMotifOfTheNextCycle)
{
    M m;
    m.setzeParam(M::pSrc, 1);
    m.setzeParam(M::pDist, 0);
    m.midiEin(1000, 0x90, 62, 100);
    m.midiEin(2000, 0x80, 62, 0);    // not a note-on
    m.midiEin(3000, 0x90, 64, 100);
    m.midiEin(4000, 0x95, 67, 0);    // velocity 0
    m.midiEin(5000, 0x91, 59, 80);
    // The engine hears of this note before anything is rendered, yet its time is 48010, ten
    // samples after cycle 1 began. Cycle 1 must leave it out; cycle 2, at 96000, takes it.
    m.midiEin(8 * schritt48 + 10, 0x90, 70, 100);   // after the second cycle began
    const auto an = noteAn(spielen(m, 24 * schritt48));
    // Cycle 0 starts before any note: the line. Cycles 1 and 2: steps 2, 4, -1 of the scale.
    ASSERT_EQ(an.size(), 8u + 3u + 4u);
    EXPECT_EQ(an[8].daten1, 64);
    EXPECT_EQ(an[9].daten1, 67);
    EXPECT_EQ(an[10].daten1, 59);
    EXPECT_EQ(an[10].zeit, 10 * schritt48);
    // 70 - 60 is step 10: one octave of seven steps, then step 3, so 60 + 12 + 5 = 77.
    EXPECT_EQ(an[14].daten1, 77) << "note 70 is taken as step 10";
    EXPECT_EQ(an[11].zeit, 16 * schritt48) << "the third cycle takes all four notes played before it";
}

// The cell at the start of a cycle is exempt from thinning, so density 0 still leaves one note for
// each of the four cycles, 48000 samples apart. Cycles 1 to 3 are variants and keep the rule too.
TEST(TollupRender, DensityKeepsEachCyclesFirstCell)
{
    M m;
    m.setzeParam(M::pDens, 0);
    const auto an = noteAn(spielen(m, 32 * schritt48));
    ASSERT_EQ(an.size(), 4u);
    for (size_t i = 0; i < an.size(); ++i)
        EXPECT_EQ(an[i].zeit, (int64_t) i * 8 * schritt48);
}

TEST(TollupRender, RegisterFoldsHighStepsIntoRangeAndALeaderScaleRetunes)
{
    M m;
    m.setzeParam(M::pReg, 3);
    // Step 24 alone is already note 101 (three octaves of seven steps, then step 3), and register
    // 3 lifts it further; folding has to bring it to 115 or lower.
    m.seitenBefehl("line", "24,24,24,24,24,24,24,24,0,0,0,0,0,0,0,0");
    for (const auto& x : noteAn(spielen(m, 8 * schritt48)))
        EXPECT_LE(x.daten1, 115);

    M s;
    // The list leaves out the root, so these six values and the root make seven steps in an octave
    // of 1200 cents.
    const float stufen[] = {150, 350, 550, 700, 850, 1050};
    s.setzeSkala(62, stufen, 6, 1200, 432.0);
    s.setzeParam(M::pDist, 0);
    const auto e = spielen(s, 8 * schritt48);
    const int linie[8] = {0, 2, 4, 2, 5, 4, 2, 0};
    int k = 0;
    for (size_t i = 1; i < e.size(); ++i)
        if (e[i].typ() == 0x90)
        {
            const auto t = s.skalaLesen().ton(linie[k++], 0);
            EXPECT_EQ(e[i].daten1, t.note) << i;
            // A bend travels as two seven-bit halves, the low one first, so it is put together
            // before the comparison.
            EXPECT_EQ(e[i - 1].daten1 | (e[i - 1].daten2 << 7), t.bend) << i;
        }
    // Without this count a run with no note-ons would pass, since the checks sit inside the
    // condition.
    EXPECT_EQ(k, 8);
}

TEST(TollupSkala, AFirstLeaderStepWithinAHairOfZeroIsTheRoot)
{
    mustertest::leiterStufenMitGrundNaheNull<M>();
}

TEST(TollupRender, HostileTransportScaleAndRateStayBounded)
{
    mustertest::feindlicheTransporte<M>(512, [](M& m)
    {
        // Huge steps, one that is not a number, a root far outside 0 to 127 and loop ends at 1e300
        // have to be survived together. Source 1 with a waiting note brings the played-notes path
        // into the run.
        const float cent[] = {1e30f, -1e30f, NAN, 0.6f};
        m.setzeSkala(1000000, cent, 4, 1e30f, 1e300);
        m.setzeSchleife(true, -1e300, 1e300);
        m.setzeParam(M::pRate, 3);
        m.setzeParam(M::pSteps, 16);
        m.setzeParam(M::pSrc, 1);
        m.midiEin(0, 0x90, 127, 1);
    });
}

TEST(TollupAnzeige, StoppedShowsTheThemeOfCycleZero)
{
    M m;
    // The whole text is compared, so a changed field order or number of decimals fails here.
    // "line" holds all 16 values, "var" and "col" one entry for each active step.
    EXPECT_EQ(m.anzeigeJson(),
              "{\"lv\":1,\"pos\":-1.00000,\"cyc\":0,\"thema\":true,\"undo\":0,\"blk\":2,"
              "\"line\":[0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,0],\"var\":[0,1,2,3,4,5,6,7],\"col\":[0,0,1,1,2,2,3,3],"
              "\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],\"per\":1200.00,\"bpm\":120.00,\"vpt\":4.00}");
    // Step 12 is position 4 of cycle 1, so the display has to have moved from the theme to that
    // cycle's variant.
    spielen(m, 12 * schritt48 + 10);
    const auto s = m.anzeigeJson();
    EXPECT_NE(s.find("\"cyc\":1,\"thema\":false"), std::string::npos) << s;
    EXPECT_NE(s.find("\"var\":[0,1,2,3,2,2,6,7],\"col\":[0,0,1,1,1,1,3,3]"), std::string::npos) << s;
}

TEST(TollupZustand, LineCommandStateTextAndMalformedTexts)
{
    M m;
    EXPECT_EQ(m.zustandText(), "tollup1;0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,0");
    // Values are limited to -24 to 99: 150 becomes 99, -30 and -99 become -24. A 99 sent as such
    // stays, as it marks a rest.
    m.seitenBefehl("line", "150,-30,-99,99,1,2,3,4,5,6,7,8,9,10,11,12");
    EXPECT_EQ(m.zustandText(), "tollup1;99,-24,-24,99,1,2,3,4,5,6,7,8,9,10,11,12");
    M b;
    ASSERT_TRUE(b.zustandLaden(m.zustandText()));
    EXPECT_EQ(b.zustandText(), m.zustandText());
    // The first text is a valid state. The list holds texts with no or too few values, another
    // version number, 100 just above the limit, a last value that is no number, and another
    // module's tag.
    mustertest::zustaendeAbgelehnt<M>("tollup1;1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1", {
        "", "tollup1;", "tollup1;0,2,4", "tollup2;0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,0",
        "tollup1;0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,100", "tollup1;0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,x",
        "hunvey1;0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,0",
    });
}

TEST(TollupPresets, SeventyRowsWithTheReferenceValuesAndTheTablesRules)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 70u);
    const char* kategorien[] = {"Steady", "Turn", "Echo", "Fold", "Mix", "Wide", "Quick"};
    std::set<std::string> namen;
    for (size_t i = 0; i < l.size(); ++i)
    {
        const auto& p = l[i];
        SCOPED_TRACE(p.name);
        namen.insert(p.name);
        // The first 56 rows are seven categories of eight in this order, so i / 8 picks the name;
        // the last 14 are the kit. The condition also keeps the index inside the seven names.
        EXPECT_EQ(p.kategorie, i < 56 ? kategorien[i / 8] : "Kit");
        for (int k = 0; k < M::paramZahl; ++k)
        {
            EXPECT_GE(p.werte[(size_t) k], M::zeilen()[k].min);
            EXPECT_LE(p.werte[(size_t) k], M::zeilen()[k].max);
        }
        EXPECT_EQ(p.musterZahl, (int) p.werte[M::pSteps]);
        EXPECT_EQ(p.werte[M::pKind], p.kategorie == "Kit" ? 1.0f : 0.0f);
        // A kit pattern may use just the values 0 to 2, which are notes 36 to 38, and 99 for a
        // rest. The category stands in the loop condition, so tone rows skip the check.
        for (int k = 0; k < p.musterZahl && p.kategorie == "Kit"; ++k)
        {
            EXPECT_TRUE(p.muster[k] == 99 || (p.muster[k] >= 0 && p.muster[k] <= 2)) << (int) p.muster[k];
        }
        if (p.kategorie == "Quick")
        {
            EXPECT_EQ(p.werte[M::pRate], 3);
        }
        if (p.kategorie == "Turn")
        {
            EXPECT_GE(p.werte[M::pReorder], 85);
        }
        if (p.kategorie == "Echo")
        {
            EXPECT_GE(p.werte[M::pRepeat], 80);
        }
        if (p.kategorie == "Fold")
        {
            EXPECT_GE(p.werte[M::pSplit], 70);
        }
    }
    EXPECT_EQ(namen.size(), 70u);
    // Spot checks by position: 7 ends the first category and 55 is the last row before the kit, so
    // a row put in the wrong place shows here.
    const auto& pillar = l[7];
    EXPECT_EQ(pillar.name, "Pillar");
    EXPECT_FLOAT_EQ(pillar.werte[M::pGate], 120);
    EXPECT_FLOAT_EQ(pillar.werte[M::pReg], -1);
    EXPECT_EQ(std::vector<int>(pillar.muster, pillar.muster + 8), (std::vector<int>{0, 99, 4, 99, 2, 99, 4, 99}));
    const auto& rain = l[55];
    EXPECT_EQ(rain.name, "Rain");
    EXPECT_FLOAT_EQ(rain.werte[M::pRet], 6);
    EXPECT_FLOAT_EQ(rain.werte[M::pVel], 75);
    EXPECT_EQ(rain.muster[15], 2);
    EXPECT_EQ(l[58].anzeige, "Kit \xC2\xB7 Four Floor");
    EXPECT_EQ(l[59].name, "Broken Beat");
    EXPECT_FLOAT_EQ(l[59].werte[M::pSplit], 30);

    int n = 0;
    const auto* t = tollupTabelle(&n);
    // The check returns its complaints as text, so an empty string means it found none. The
    // made-up row below shows that an unknown parameter name does get reported.
    EXPECT_EQ(mustertest::presetMeldungen("Tollup", t, n, M::zeilen(), M::paramZahl), "");
    static const TabellenWert werte[] = {{"nope", 3}};
    const TabellenPreset zeile{"Test Row", "Kit", werte, werte + 1};
    EXPECT_EQ(mustertest::presetMeldungen("Tollup", &zeile, 1, M::zeilen(), M::paramZahl),
              "Tollup-Preset Test Row: Parameter nope fehlt\n");
}

// Instruments after the module raise notes by the leader's octave; the kernel lowers its
// drum notes by as much, so they arrive on 36..40, and each note-off takes its note-on's shift.
TEST(TollupKern, DrumNotesMoveAgainstTheLeadersOctave)
{
    struct Fall { int oktave; int an, aus; };
    // Value 4 is drum 40, moved twelve semitones against each octave: 40 + 36 = 76 for -3 and 40 -
    // 12 = 28 for 1.
    const Fall faelle[] = {{-3, 76, 76}, {1, 28, 28}, {0, 40, 40}};
    for (const auto& f : faelle)
    {
        vyxvst::K_tollup k;
        k.vorbereiten(512);   // as a host does: the kernel makes its event buffer
        k.setzeParam(M::pKind, 1);
        k.setzeParam(M::pDist, 0);
        k.extra("line", "4,99,99,99,99,99,99,99,0,0,0,0,0,0,0,0");
        k.setzeRate(48000);
        k.setzeAkkord(nullptr, 0, f.oktave);
        vyxvst::KernEreignis aus[256];
        std::vector<vyxvst::KernEreignis> alle;
        for (int64_t s = 0; s < 2 * schritt48; s += 512)
        {
            k.transport(true, 120, s / 24000.0, 4);
            const int n = k.noten(aus, 256, s, 512, false);
            alle.insert(alle.end(), aus, aus + n);
            // Taken anew, a shift for octave 2 would put the note-off on 16. It has to repeat the
            // number of its note-on, or the drum would not be released.
            k.setzeAkkord(nullptr, 0, 2);   // the octave moves while the note sounds
        }
        ASSERT_EQ(alle.size(), 2u) << f.oktave;
        EXPECT_EQ(alle[0].status, 0x90);
        EXPECT_EQ(alle[0].daten1, f.an) << f.oktave;
        EXPECT_EQ(alle[1].status, 0x80);
        EXPECT_EQ(alle[1].daten1, f.aus) << f.oktave;
    }
    // Tones on the other channels are left alone.
    vyxvst::K_tollup t;
    t.vorbereiten(512);   // as a host does: the kernel makes its event buffer
    t.setzeAkkord(nullptr, 0, -3);
    // Step -14 is two octaves below 60 and gives 36, a number the drums use as well. The channel
    // decides: on index 1 the octave of -3 must not move it.
    t.extra("line", "-14,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");   // note 36 on channel index 1
    t.setzeRate(48000);
    t.transport(true, 120, 0, 4);
    vyxvst::KernEreignis aus[256];
    const int n = t.noten(aus, 256, 0, 512, false);
    ASSERT_GT(n, 36);
    // Controllers and bend come first and a single note begins within 512 samples, so the note-on
    // is the last event.
    EXPECT_EQ(aus[n - 1].status, 0x91);
    EXPECT_EQ(aus[n - 1].daten1, 36);
}

// A throw keeps the current seed on a list and draws another; undo brings the latest one back and
// does nothing once the list is empty.
TEST(TollupKern, DiceAndUndoWalkTheSeedList)
{
    vyxvst::K_tollup k;
    EXPECT_TRUE(k.nimmtMidi());
    EXPECT_TRUE(k.sendetMpe());
    EXPECT_EQ(k.presetZahl(), 70);
    EXPECT_STREQ(k.presetName(58), "Kit \xC2\xB7 Four Floor");
    EXPECT_EQ(k.paramAnzahl(), 16);
    const float erster = k.motor.param(M::pSeed);
    k.extra("dice", "");
    const float zweiter = k.motor.param(M::pSeed);
    EXPECT_NE(zweiter, erster);
    k.extra("dice", "");
    EXPECT_NE(k.motor.param(M::pSeed), zweiter);
    EXPECT_NE(k.anzeigeJson().find("\"undo\":2"), std::string::npos);
    k.extra("undo", "");
    EXPECT_EQ(k.motor.param(M::pSeed), zweiter);
    k.extra("undo", "");
    EXPECT_EQ(k.motor.param(M::pSeed), erster);
    k.extra("undo", "");
    EXPECT_EQ(k.motor.param(M::pSeed), erster);

    for (int i = 0; i < 17; ++i)
        k.extra("dice", "");
    EXPECT_EQ(k.undoZahl(), 16) << "the oldest seed is dropped";
    k.presetGewaehlt(3);
    EXPECT_EQ(k.undoZahl(), 0);
    EXPECT_EQ(k.motor.linie(1), 0);   // "Home Base"

    // With the host's echo installed the seed goes through the host parameter.
    std::vector<std::pair<int, float>> echo;
    k.parameterEcho = [&](int i, float w) { echo.emplace_back(i, w); };
    const float vorher = k.motor.param(M::pSeed);
    k.extra("dice", "");
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].first, M::pSeed);
    EXPECT_GE(echo[0].second, 1);
    EXPECT_LE(echo[0].second, 999);
    EXPECT_EQ(k.motor.param(M::pSeed), vorher) << "the engine waits for the host to hand the value back";
    // The callback refers to the local list echo, which is destroyed before k, so it is removed
    // while both still exist.
    k.parameterEcho = nullptr;
}
