// fronwy: the step hash, the series, the quantiser, level weights, rendering across
// blocks, loops, relocations and restarts, cuts, state text, presets and the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <set>
#include <string>
#include "MusterHilfe.h"
#include "fronwy/FronwyMotor.h"
#include "fronwy/FronwyPresets.h"
#include "fronwy/K_fronwy.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = FronwyMotor;
constexpr int64_t beat48 = 24000;   // samples per quarter note at 48 kHz, 120 bpm

std::vector<Ereignis> vonTyp(const std::vector<Ereignis>& e, int typ)
{
    std::vector<Ereignis> a;
    for (const auto& x : e)
        if (x.typ() == typ)
            a.push_back(x);
    return a;
}

// Pitch steps of level 0 for positions 0..n-1 with a range wide enough not to fold.
std::vector<int> reihe(int series, int cell, int n, int cycle = 0, int vary = 0)
{
    M m;
    m.setzeParam(M::pSeries, (float) series);
    m.setzeParam(M::pCell, (float) cell);
    m.setzeParam(M::pRange, 36);
    m.setzeParam(M::pCycle, (float) cycle);
    m.setzeParam(M::pVary, (float) vary);
    const auto w = m.schnappschuss(false);
    std::vector<int> s;
    for (int j = 0; j < n; ++j)
        s.push_back(M::entscheide(w, 0, j).stufe);
    return s;
}
} // namespace

TEST(FronwyHash, KnownValues)
{
    struct Fall { uint32_t seed, ebene; int64_t u; uint32_t salz, erwartet; };
    const Fall faelle[] = {
        {1, 0, 0, 1, 1038126319u},
        {1, 0, 1, 1, 1965737546u},
        {1, 2, 5, 2, 1913388841u},
        {999, 4, 123456789012LL, 3, 2564646423u},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(M::stufenHash(f.seed, f.ebene, f.u, f.salz), f.erwartet) << f.seed << " " << f.u;
}

TEST(FronwyReihe, DigitRulesOfTheFourSeries)
{
    struct Fall { int series, cell; std::vector<int> erwartet; };
    const Fall faelle[] = {
        {0, 1, {0, 1, -1, 2, 1, 0, -2, 3}},     // binary: 1 adds the cell, 0 negates
        {0, 2, {0, 2, -2, 4, 2, 0, -4, 6}},
        {1, 1, {0, 1, -1, -1, 2, 0, 1, 0, -2}},   // ternary: 2 subtracts
        {2, 1, {0, 1, 2, -1, 2, 3, -2, 3, 4}},    // wide: 2 adds twice the cell
        {3, 1, {0, 1, 1, 2, -1, 2, 0, 3}},        // base 4: 2 mirrors around the cell, 3 adds two
    };
    for (const auto& f : faelle)
        EXPECT_EQ(reihe(f.series, f.cell, (int) f.erwartet.size()), f.erwartet) << "series " << f.series;
    // Level 1 reads the same series at half the speed, shifted by start >> 1.
    M m;
    m.setzeParam(M::pStart, 4);
    const auto w = m.schnappschuss(false);
    EXPECT_EQ(M::entscheide(w, 1, 0).stufe, -1);   // position 0 + (4 >> 1) = 2
    EXPECT_EQ(M::entscheide(w, 0, 0).stufe, 1);    // position 4
}

TEST(FronwyReihe, CyclesFlipOrClimbPerCycle)
{
    const auto flip = reihe(0, 1, 20, 1, 1);
    const auto klimm = reihe(0, 1, 20, 1, 2);
    const auto plain = reihe(0, 1, 16);
    for (int j = 0; j < 16; ++j)
    {
        EXPECT_EQ(flip[(size_t) j], plain[(size_t) j]);
        EXPECT_EQ(klimm[(size_t) j], plain[(size_t) j]);
    }
    for (int j = 16; j < 20; ++j)
    {
        EXPECT_EQ(flip[(size_t) j], -plain[(size_t) j - 16]) << j;
        EXPECT_EQ(klimm[(size_t) j], plain[(size_t) j - 16] + 1) << j;
    }
}

TEST(FronwyReihe, FoldingIntoTheRange)
{
    struct Fall { int range, fold; std::set<int> stufen; };
    const Fall faelle[] = {
        {4, 0, {-2, -1, 0, 1}},   // mirror around the root
        {1, 0, {-1, 0, 1}},       // below 3 acts as 3
        {5, 1, {-2, -1, 0, 1, 2}},
        {3, 2, {-1, 0, 1}},
    };
    for (const auto& f : faelle)
    {
        M m;
        auto w = m.schnappschuss(false);
        w.range = f.range;
        w.fold = f.fold;
        std::set<int> gesehen;
        for (int j = 0; j < 512; ++j)
            gesehen.insert(M::entscheide(w, 0, j).stufe);
        EXPECT_EQ(gesehen, f.stufen) << "range " << f.range << " fold " << f.fold;
    }
}

TEST(FronwyEntscheidung, WeightsGateSwingAndVelocity)
{
    M m;
    auto w = m.schnappschuss(false);
    int g[5];
    M::ebenenGewichte(w, 0.0, g);
    EXPECT_EQ(std::vector<int>(g, g + 5), (std::vector<int>{375, 900, 300, 0, 0}));   // focus 1, spread 1.6

    w.travel = 2;   // triangle over 4 bars of 4 beats: focus 1 - 2 at the start, clamped to 0
    double fe = -1;
    M::ebenenGewichte(w, 0.0, g, &fe);
    EXPECT_DOUBLE_EQ(fe, 0.0);
    M::ebenenGewichte(w, 8.0, g, &fe);   // half way through the period: the triangle at its top
    EXPECT_DOUBLE_EQ(fe, 3.0);
    w.travel = 0;

    w.swing = 66;
    const auto ungerade = M::entscheide(w, 0, 1);
    EXPECT_DOUBLE_EQ(ungerade.zeit, 0.5 + 0.33 * 0.5);
    EXPECT_DOUBLE_EQ(ungerade.laenge, 0.5);

    w.tilt = 60;
    EXPECT_EQ(M::entscheide(w, 4, 0).gate, 1600 * 80 * 10 / 1000);   // 1000 + 4 * 60 * 5 / 2
    w.tilt = -100;
    EXPECT_EQ(M::entscheide(w, 4, 0).gate, 80);   // 1000 - 1000 clamped to 100, then * 0.8

    // Level 1 at weight 900, step 0 (depth 3): J = 91, raised by the accent to 104.
    const auto x = M::entscheide(m.schnappschuss(false), 1, 0);
    ASSERT_TRUE(x.spielt);
    EXPECT_EQ(x.gewicht, 900);
    EXPECT_EQ(x.staerke, 104);
    EXPECT_EQ(M::entscheide(w, 0, -1).spielt, false);
}

TEST(FronwySkala, QuantiserCases)
{
    struct Fall
    {
        std::vector<float> cent;
        float periode;
        double a4;
        int stufe, out, note, bend;
    };
    const std::vector<float> chromatisch = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    const Fall faelle[] = {
        {{}, 1200, 440, 0, 0, 60, 8192},               // the default major scale
        {{}, 1200, 440, 2, 0, 64, 8192},
        {{50, 200}, 1200, 440, 1, 0, 61, 8107},        // 50 cents: the upper note bent down
        {{1150}, 1200, 440, -1, 0, 60, 8107},          // -50 cents: the lower note bent down
        {chromatisch, 1200, 440, 70, 0, 118, 8192},    // above 127: into the top octave
        {chromatisch, 1200, 440, 60, 0, 120, 8192},
        {chromatisch, 1200, 440, -72, 0, 0, 8192},     // below 0: its pitch class
        {{}, 1200, 466.1637615, 0, 0, 60, 8192 + 171}, // A4 a semitone up bends in MPE output
        {{}, 1200, 466.1637615, 0, 1, 61, 8192},       // and moves the rounded note when single
    };
    for (const auto& f : faelle)
    {
        M m;
        if (!f.cent.empty() || f.a4 != 440)
        {
            const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100};
            const auto& c = f.cent.empty() ? dur : f.cent;
            m.setzeSkala(60, c.data(), (int) c.size(), f.periode, f.a4);
        }
        m.setzeParam(M::pOut, (float) f.out);
        auto w = m.schnappschuss(false);
        w.oct[0] = 0;
        int note = -1, bend = -1;
        m.quantisiere(w, f.stufe, 0, &note, &bend);
        EXPECT_EQ(note, f.note) << "step " << f.stufe << " a4 " << f.a4;
        if (f.out == 0)
            EXPECT_EQ(bend, f.bend) << "step " << f.stufe << " a4 " << f.a4;
    }
}

TEST(FronwySkala, UnusableInputFallsBack)
{
    M m;
    const float schlecht[] = {NAN, 0.2f, 1300, INFINITY};
    m.setzeSkala(62, schlecht, 4, 1200, 440);
    EXPECT_EQ(m.skalaStufen(), 1);   // only the root, repeated every period
    auto w = m.schnappschuss(false);
    w.oct[0] = 0;
    int note = 0, bend = 0;
    m.quantisiere(w, 1, 0, &note, &bend);
    EXPECT_EQ(note, 74);
    m.setzeSkala(63, nullptr, 0, 0, 0);   // no steps: major on the root's pitch class
    EXPECT_EQ(m.skalaStufen(), 7);
    m.quantisiere(w, 0, 0, &note, &bend);
    EXPECT_EQ(note, 63);
    m.setzeGrundskala(-3);
    m.quantisiere(w, 0, 0, &note, &bend);
    EXPECT_EQ(note, 69);
}

TEST(FronwyRender, NotesAtTheSameSamplesForEveryBlockSizeAndRate)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        std::vector<Ereignis> erste;
        for (int block : {32, 100, 512, 2048})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            M m;
            Lauf l;
            l.rate = rate;
            l.block = block;
            auto e = spielen(m, (int64_t) (rate * 4), l);
            // Events of one sample may come in another order when a note is held over a boundary.
            std::sort(e.begin(), e.end(), [](const Ereignis& a, const Ereignis& b)
                      { return std::tie(a.zeit, a.status, a.daten1, a.daten2) < std::tie(b.zeit, b.status, b.daten1, b.daten2); });
            const auto an = noteAn(e);
            ASSERT_FALSE(an.empty());
            for (const auto& x : an)
            {
                // Level 0 at eighth notes: every note-on on an eighth-note sample (ceil rule).
                const double achtel = rate / 4;
                const double k = std::round(x.zeit / achtel);
                EXPECT_LE(std::fabs(x.zeit - k * achtel), 1.0) << x.zeit;
            }
            if (erste.empty())
                erste = e;
            else
            {
                ASSERT_EQ(e.size(), erste.size());
                for (size_t i = 0; i < e.size(); ++i)
                {
                    EXPECT_EQ(e[i].zeit, erste[i].zeit) << i;
                    EXPECT_EQ(e[i].status, erste[i].status) << i;
                    EXPECT_EQ(e[i].daten1, erste[i].daten1) << i;
                    EXPECT_EQ(e[i].daten2, erste[i].daten2) << i;
                }
            }
        }
    }
}

TEST(FronwyRender, BendRangeFirstThenABendBeforeEveryNoteOn)
{
    M m;
    const auto e = spielen(m, 2 * beat48);
    ASSERT_GE(e.size(), 45u);
    for (int k = 0; k < 45; ++k)
    {
        const int cc[] = {101, 100, 6};
        EXPECT_EQ(e[(size_t) k].typ(), 0xB0);
        EXPECT_EQ(e[(size_t) k].kanal(), 1 + k / 3);
        EXPECT_EQ(e[(size_t) k].daten1, cc[k % 3]);
    }
    int noten = 0;
    for (size_t i = 45; i < e.size(); ++i)
    {
        EXPECT_NE(e[i].typ(), 0xB0) << "the range goes out once";
        if (e[i].typ() != 0x90)
            continue;
        ++noten;
        // At one sample all bends come before all note-ons.
        bool gebogen = false;
        for (size_t k = i; k-- > 45 && e[k].zeit == e[i].zeit;)
            gebogen |= e[k].typ() == 0xE0 && e[k].kanal() == e[i].kanal();
        EXPECT_TRUE(gebogen) << "note-on at " << e[i].zeit << " without its bend";
        EXPECT_GE(e[i].kanal(), 1);
    }
    EXPECT_GT(noten, 2);
}

TEST(FronwyRender, SingleOutputIsChannelOneWithoutBends)
{
    M m;
    m.setzeParam(M::pOut, 1);
    EXPECT_FALSE(m.sendetMpe());
    const auto e = spielen(m, 4 * beat48);
    ASSERT_FALSE(noteAn(e).empty());
    for (const auto& x : e)
    {
        EXPECT_EQ(x.kanal(), 0);
        EXPECT_TRUE(x.typ() == 0x90 || x.typ() == 0x80) << std::hex << x.status;
    }
}

TEST(FronwyRender, NeverMoreThanMaxAndTheRangeWaitsForRoom)
{
    M m;
    m.setzeRate(48000);
    std::vector<vyxvst::KernEreignis> aus(2048);
    m.transport(true, 120, 0, 4);
    const int k = m.renderEreignisse(aus.data(), 10, 0, 48000);
    EXPECT_LE(k, 10);
    for (int i = 0; i < k; ++i)
        EXPECT_NE(aus[(size_t) i].status & 0xF0, 0xB0);
    m.transport(true, 120, 2, 4);
    const int k2 = m.renderEreignisse(aus.data(), 64, 48000, 512);
    ASSERT_GE(k2, 45);
    EXPECT_EQ(aus[0].status & 0xF0, 0xB0);
}

TEST(FronwyRender, ContiguousBlocksCarryNotesAndJumpsEndThem)
{
    M m;
    m.setzeParam(M::pGate, 200);
    spielen(m, beat48 / 2 + 100);   // level 0 notes sound on into the next block
    // Next block contiguous: no note-off at its start.
    Lauf l;
    l.startBeat = (beat48 / 2 + 100) / (double) beat48;
    const auto weiter = spielen(m, 10, l, beat48 / 2 + 100);
    for (const auto& x : weiter)
        EXPECT_NE(x.typ(), 0x80);
    // A jump of more than the tolerance ends every held note at the block start.
    l.startBeat += 1.0;
    const auto sprung = spielen(m, 512, l, beat48 / 2 + 110);
    const auto aus = vonTyp(sprung, 0x80);
    ASSERT_FALSE(aus.empty());
    EXPECT_EQ(aus[0].zeit, beat48 / 2 + 110);
}

TEST(FronwyRender, RestartAndStopEndHeldNotesAtTheBlockStart)
{
    for (bool stop : {false, true})
    {
        M m;
        m.setzeParam(M::pGate, 200);
        spielen(m, beat48 / 2 + 100);
        Lauf l;
        l.startBeat = (beat48 / 2 + 100) / (double) beat48;
        if (stop)
            l.spielt = false;
        else
            m.neustartAnfordern();
        const auto e = spielen(m, 512, l, beat48 / 2 + 100);
        const auto aus = vonTyp(e, 0x80);
        ASSERT_FALSE(aus.empty()) << stop;
        for (const auto& x : aus)
            EXPECT_EQ(x.zeit, beat48 / 2 + 100) << stop;
        if (stop)
            EXPECT_TRUE(noteAn(e).empty());
    }
}

TEST(FronwyRender, LoopWrapPlaysTheLoopStartRightAfterTheWrap)
{
    M m;
    m.setzeParam(M::pOn0 + 1, 0);
    m.setzeParam(M::pOn0 + 2, 0);
    m.setzeParam(M::pOn0 + 3, 0);
    m.setzeParam(M::pOn0 + 4, 0);
    m.setzeParam(M::pFocus, 0);
    m.setzeParam(M::pGate, 200);
    m.setzeSchleife(true, 0.0, 4.0);
    m.setzeRate(48000);
    std::vector<vyxvst::KernEreignis> aus(2048);
    // Render the first loop pass in one go and then a block that crosses ppq 4.
    m.transport(true, 120, 0, 4);
    const int erste = m.renderEreignisse(aus.data(), 256, 0, 4 * beat48 - 300);
    int anErste = 0;
    for (int i = 0; i < erste; ++i)
        if ((aus[(size_t) i].status & 0xF0) == 0x90 && aus[(size_t) i].versatz == 0)
            anErste = aus[(size_t) i].daten1;
    m.transport(true, 120, (4 * beat48 - 300) / (double) beat48, 4);
    const int k = m.renderEreignisse(aus.data(), 256, 4 * beat48 - 300, 1000);
    bool aus300 = false, an300 = false;
    for (int i = 0; i < k; ++i)
    {
        const auto& x = aus[(size_t) i];
        if ((x.status & 0xF0) == 0x80 && x.versatz == 300) aus300 = true;
        if ((x.status & 0xF0) == 0x90 && x.versatz == 300)
        {
            an300 = true;
            EXPECT_EQ(x.daten1, anErste);   // the note of ppq 0
        }
    }
    EXPECT_TRUE(aus300);
    EXPECT_TRUE(an300);
}

TEST(FronwySchnitt, CutCommandsToggleSeriesPositions)
{
    struct Fall { int start, cycle; const char* wert; int ebene; uint32_t maske; };
    const Fall faelle[] = {
        {0, 0, "2,5", 2, 1u << 5},
        {8, 0, "2,5", 2, 1u << 7},   // 8 >> 2 = 2
        {0, 1, "0,20", 0, 1u << 4},  // position 20 of a 16-cycle is 4
        {0, 0, "1,17", 1, 1u << 1},
        {0, 0, " 3, 4", 3, 1u << 4},
        {0, 0, "5,0", 0, 0},
        {0, 0, "0,-1", 0, 0},
        {0, 0, "0", 0, 0},
        {0, 0, "0;1", 0, 0},
        {0, 0, "x,1", 0, 0},
    };
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(M::pStart, (float) f.start);
        m.setzeParam(M::pCycle, (float) f.cycle);
        m.seitenBefehl("cut", f.wert);
        uint32_t summe = 0;
        for (int e = 0; e < 5; ++e)
            summe |= m.schnitt(e);
        EXPECT_EQ(m.schnitt(f.ebene), f.maske) << f.wert;
        EXPECT_EQ(summe, f.maske) << f.wert;
        m.seitenBefehl("cut", f.wert);
        EXPECT_EQ(m.schnitt(f.ebene), 0u) << "a second cut toggles back: " << f.wert;
    }
    M m;
    m.seitenBefehl("cut", "2,5");
    m.seitenBefehl("cut", "0,1");
    m.seitenBefehl("cut_clear", "");
    EXPECT_EQ(m.zustandText(), "fronwy1;0000,0000,0000,0000,0000");
}

TEST(FronwySchnitt, ACutSilencesThePositionEverySixteen)
{
    M m;
    m.setzeParam(M::pFocus, 0);
    m.setzeParam(M::pSpread, 1);   // level 0 alone, full weight
    for (int e = 1; e < 5; ++e)
        m.setzeParam(M::pOn0 + e, 0);
    const auto w0 = m.schnappschuss(false);
    m.seitenBefehl("cut", "0,3");
    const auto w = m.schnappschuss(false);
    for (int j : {3, 19, 35})
    {
        EXPECT_TRUE(M::entscheide(w0, 0, j).spielt) << j;
        EXPECT_FALSE(M::entscheide(w, 0, j).spielt) << j;
    }
    EXPECT_TRUE(M::entscheide(w, 0, 4).spielt);
}

TEST(FronwyZustand, RoundTripAndMalformedTextsRefusedWhole)
{
    M m;
    EXPECT_EQ(m.zustandText(), "fronwy1;0000,0000,0000,0000,0000");
    ASSERT_TRUE(m.zustandLaden("fronwy1; 1,ff,0,0,8000"));
    EXPECT_EQ(m.zustandText(), "fronwy1;0001,00ff,0000,0000,8000");
    M b;
    ASSERT_TRUE(b.zustandLaden(m.zustandText()));
    EXPECT_EQ(b.zustandText(), m.zustandText());

    const std::string gut = "fronwy1;0001,0002,0003,0004,0005";
    const char* schlecht[] = {
        "",
        "fronwy1;",
        "fronwy1;1,ff,0,0,10000",
        "fronwy1;1,2,3,4",
        "fronwy2;1,2,3,4,5",
        "FRONWY1;1,2,3,4,5",
        "fronwy1;1,2,3,4,g",
        "fronwy1;1,2,3,4,5,x",
        "fronwy1;-1,2,3,4,5",
        "fronwy1;1,2,3,4,ffffffffffff",
        "kraddle1;1,2,3,4,5",
    };
    for (const char* s : schlecht)
    {
        M x;
        ASSERT_TRUE(x.zustandLaden(gut));
        EXPECT_FALSE(x.zustandLaden(s)) << s;
        EXPECT_EQ(x.zustandText(), gut) << s;
    }
}

TEST(FronwyAnzeige, StatusKeysWindowAndSongStart)
{
    M m;
    m.transport(true, 120, 1.0, 4);
    const auto s = m.anzeigeJson();
    const char* schluessel[] = {"{\"play\":1,\"pos\":1.0000,\"bq\":0.500000,\"fe\":1.000,\"R\":14,\"root\":0,\"m\":7,",
                                "\"w\":[375,900,300,0,0]", "\"g\":[800,800,800,800,800]", "\"cut\":[0,0,0,0,0]",
                                "\"hit\":[0,0,0,0,0]", "\"lk\":[-1,-1,-1,-1,-1]", "\"ko\":[-14,-7,-4,-2,-1]",
                                "\"s\":[[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,", "\"v\":[[0,"};
    for (const char* k : schluessel)
        EXPECT_NE(s.find(k), std::string::npos) << k << "\n" << s;
    EXPECT_EQ(s.back(), '}');
}

TEST(FronwyPresets, SeventyTwoRowsInNineCategoriesWithTheReferenceValues)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 72u);
    const std::pair<const char*, int> kategorien[] = {{"Surface", 9}, {"Drift", 9}, {"Layers", 9},
                                                      {"Sparse", 7},  {"Fold", 7},  {"Variants", 8},
                                                      {"Pulse", 9},   {"Long", 8},  {"Seeds", 6}};
    size_t i = 0;
    for (const auto& [name, zahl] : kategorien)
        for (int k = 0; k < zahl; ++k, ++i)
            EXPECT_EQ(l[i].kategorie, name) << l[i].name;
    std::set<std::string> namen;
    for (const auto& p : l)
        namen.insert(p.name);
    EXPECT_EQ(namen.size(), 72u);

    struct Wert { int preset; int param; float wert; };
    const Wert werte[] = {
        {0, M::pSpread, 1.2f}, {0, M::pRange, 12}, {0, M::pGate, 80},
        {20, M::pOct0 + 4, -3}, {20, M::pOn0 + 3, 0}, {22, M::pGate, 190},
        {37, M::pRoot, -3}, {37, M::pRange, 19}, {55, M::pTilt, -80},
        {63, M::pStart, 201}, {66, M::pSeed, 101}, {69, M::pSeed, 404}, {69, M::pSeries, 1},
        {70, M::pSeries, 3}, {71, M::pRate, 4},
    };
    for (const auto& w : werte)
        EXPECT_FLOAT_EQ(l[(size_t) w.preset].werte[(size_t) w.param], w.wert) << l[(size_t) w.preset].name;
    EXPECT_EQ(l[60].name, "Cycle Thirty Two Climb");

    int n = 0;
    const auto* t = fronwyTabelle(&n);
    EXPECT_EQ(mustertest::presetMeldungen("Fronwy", t, n, M::zeilen(), M::paramZahl), "") << "the factory table names an unknown id";
    static const TabellenWert falsch[] = {{"focus", 2}, {"nope", 3}};
    const TabellenPreset zeile{"Test Row", "Surface", falsch, falsch + 2};
    EXPECT_EQ(mustertest::presetMeldungen("Fronwy", &zeile, 1, M::zeilen(), M::paramZahl), "Fronwy-Preset Test Row: Parameter nope fehlt\n");
}

TEST(FronwyPresets, ChoosingOneClearsCutsAndEndsTheSoundingNotes)
{
    M m;
    m.setzeParam(M::pGate, 200);
    spielen(m, beat48 / 2 + 100);
    m.seitenBefehl("cut", "1,1");
    m.presetAnwenden(3);
    EXPECT_EQ(m.zustandText(), "fronwy1;0000,0000,0000,0000,0000");
    EXPECT_FLOAT_EQ(m.param(M::pSpread), 6);
    EXPECT_FLOAT_EQ(m.param(M::pLvl0 + 4), 80);
    Lauf l;
    l.startBeat = (beat48 / 2 + 100) / (double) beat48;
    const auto aus = vonTyp(spielen(m, 512, l, beat48 / 2 + 100), 0x80);
    ASSERT_FALSE(aus.empty());
    EXPECT_EQ(aus[0].zeit, beat48 / 2 + 100);
    m.presetAnwenden(72);   // out of range: nothing
    EXPECT_FLOAT_EQ(m.param(M::pSpread), 6);
}

TEST(FronwyKern, DirectFormAnswers)
{
    vyxvst::K_fronwy k;
    EXPECT_EQ(k.paramAnzahl(), 38);
    EXPECT_STREQ(k.paramInfo(99)->id, "out");
    EXPECT_STREQ(k.paramInfo(-1)->id, "rate");
    EXPECT_EQ(k.presetZahl(), 72);
    EXPECT_STREQ(k.presetName(0), "Close Up");
    EXPECT_STREQ(k.presetName(500), "Dense Weave");
    int n = 0;
    EXPECT_FLOAT_EQ(k.presetWerte(0, &n)[M::pRange], 12);
    EXPECT_EQ(n, 38);
    EXPECT_TRUE(k.istNotengeber());
    EXPECT_FALSE(k.nimmtMidi());
    EXPECT_TRUE(k.sendetMpe());
    EXPECT_TRUE(k.hatLeiterParameter());
    const std::set<int> ganz = {0, 1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 31, 32, 35, 36, 37};
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(k.istGanzzahlig(i), ganz.count(i) == 1) << i;

    std::vector<vyxvst::KernEreignis> aus(1000);
    k.setzeRate(48000);
    k.vorbereiten(1024);
    k.allesAus();
    k.setzeParam(M::pRate, 5);
    k.setzeParam(M::pSpread, 6);
    k.transport(true, 120, 0, 4);
    EXPECT_LE(k.noten(aus.data(), 1000, 0, 192000, false), 256);
    k.transport(true, 0, 4, 0);   // no tempo or bar length: 120 and 4
    EXPECT_GT(k.noten(aus.data(), 1000, 192000, 512, false), 0);
}

TEST(FronwyKern, FollowOffPlaysMajorOnTheRootPitchClass)
{
    vyxvst::K_fronwy k;
    k.setzeFolgeGrundton(false, 2);
    k.setzeParam(M::pOut, 1);
    auto w = k.motor.schnappschuss(false);
    w.oct[0] = 0;
    int note = 0, bend = 0;
    k.motor.quantisiere(w, 0, 0, &note, &bend);
    EXPECT_EQ(note, 62);
    k.motor.quantisiere(w, 2, 0, &note, &bend);
    EXPECT_EQ(note, 66);
}

TEST(FronwyRender, HostileTransportScaleAndRateStayBounded)
{
    struct Fall { double rate, bpm, ppq, vpt; };
    const Fall faelle[] = {
        {1e300, 1e300, 1e300, 1e-300}, {48000, 1e9, -1e300, NAN}, {NAN, NAN, NAN, INFINITY}, {9000, 1.5, 1e15, 1e9},
    };
    const float cent[] = {1e30f, -1e30f, NAN, 0.6f};
    for (const auto& f : faelle)
    {
        M m;
        m.setzeRate(f.rate);
        m.setzeSkala(1000000, cent, 4, 1e30f, 1e300);
        m.setzeSchleife(true, -1e300, 1e300);
        m.setzeParam(M::pRate, 5);
        m.setzeParam(M::pSpread, 6);
        std::vector<vyxvst::KernEreignis> aus(256);
        for (int b = 0; b < 4; ++b)
        {
            m.transport(true, f.bpm, f.ppq + b, f.vpt);
            const int k = m.renderEreignisse(aus.data(), 256, b * 512, 512);
            ASSERT_LE(k, 256);
            for (int i = 0; i < k; ++i)
            {
                EXPECT_GE(aus[(size_t) i].daten1, 0);
                EXPECT_LE(aus[(size_t) i].daten1, 127);
                EXPECT_LE(aus[(size_t) i].daten2, 127);
                EXPECT_LT(aus[(size_t) i].versatz, 512);
            }
        }
        EXPECT_FALSE(m.anzeigeJson().empty());
    }
}
