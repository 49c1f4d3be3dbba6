// kraddle: indispensability ranks, cycle orders, voice levels, pitch sets and notes,
// rendering from the host position, sculpt commands, state text, presets and the kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include "MusterHilfe.h"
#include "kraddle/K_kraddle.h"
#include "kraddle/KraddleMotor.h"
#include "kraddle/KraddlePresets.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = KraddleMotor;
constexpr int64_t beat48 = 24000;   // samples per quarter note at 48 kHz, 120 bpm; 25 per tick

// The pulses of cycle 0 that sound for voice j.
std::set<int> klingende(const M& m, int j = 0)
{
    const auto w = m.werteLesen();
    const auto o = M::pulsOrdnung(w, 0, j);
    // The level is read at tick 0 of a bar of 3840 ticks, four quarters of 960, so a rise that is
    // switched on enters with its value at the start of its period.
    const double L = M::stimmPegel(w, j, 0, 3840);
    // The level becomes a count from 1 to n, with halves rounded up. With 12 pulses, level 60
    // gives floor(6.6 + 0.5) + 1 = 8 and level 100 gives floor(11.5) + 1 = 12; level 0 still gives
    // 1, so one pulse sounds even at the bottom.
    const int k = (int) std::floor(L / 100.0 * (o.n - 1) + 0.5) + 1;
    std::set<int> s;
    // Order value 0 sounds first. This runs opposite to kraddleRang, where the strongest pulse has
    // the highest number, so the pulses heard are those with the k lowest order values.
    for (int i = 0; i < o.n; ++i)
        if (o.rang[i] < k)
            s.insert(i);
    return s;
}

// Builds the comma list that the sculpt command and the state text take: zahlen(3, 5) gives 5,5,5
// with no comma at either end, and n = 0 gives an empty text.
std::string zahlen(int n, int wert)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::to_string(wert);
    return s;
}
} // namespace

TEST(KraddleRang, IndispensabilityOfTheStratifications)
{
    struct Fall { int metrum; std::vector<int> raenge; };
    // Read from the highest rank down, each row shows how its metre splits. Metre 5 puts ranks 5,
    // 4, 3 on pulses 0, 4, 2, which is three groups of two; metre 6 puts 5 and 4 on pulses 0 and
    // 3, two groups of three. Metre 2 has twelve pulses and gives its top three ranks to 0, 8 and
    // 4.
    const Fall faelle[] = {
        {5, {5, 0, 3, 1, 4, 2}},
        {6, {5, 0, 2, 4, 1, 3}},
        {2, {11, 0, 6, 3, 9, 1, 7, 4, 10, 2, 8, 5}},
        {0, {7, 0, 4, 2, 6, 1, 5, 3}},
    };
    for (const auto& f : faelle)
    {
        std::vector<int> r;
        for (int i = 0; i < kraddleMetrum(f.metrum).pulse; ++i)
            r.push_back(kraddleRang(f.metrum, i));
        EXPECT_EQ(r, f.raenge) << kraddleMetrum(f.metrum).name;
    }
    // Every metre's ranks are a permutation with the first pulse on top.
    for (int m = 0; m < 24; ++m)
    {
        const int n = kraddleMetrum(m).pulse;
        std::set<int> s;
        for (int i = 0; i < n; ++i)
            s.insert(kraddleRang(m, i));
        // The set drops repeats, so two pulses sharing a rank show up as a size below n. The
        // largest value is checked apart, because n distinct numbers could still leave a gap and
        // run past n - 1.
        EXPECT_EQ((int) s.size(), n) << kraddleMetrum(m).name;
        EXPECT_EQ(*s.rbegin(), n - 1);
        EXPECT_EQ(kraddleRang(m, 0), n - 1);
    }
}

TEST(KraddleOrdnung, WhichPulsesSound)
{
    struct Fall { std::vector<std::pair<int, float>> werte; std::set<int> pulse; };
    // Each set follows from k and the ranks of the metre. The default metre has ranks 11, 0, 6, 3,
    // 9, 1, 7, 4, 10, 2, 8, 5, and k = 8 keeps the ranks from 4 up. A low trim of 50 on level 0
    // acts as level 50: floor(5.5 + 0.5) + 1 = 7, which drops pulse 7 with its rank of 4. Metre 5
    // at level 40 gives floor(2 + 0.5) + 1 = 3.
    const Fall faelle[] = {
        {{}, {0, 2, 4, 6, 7, 8, 10, 11}},                       // defaults: k = 8
        {{{M::pLevel, 0}}, {0}},
        {{{M::pLevel, 100}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {{{M::pLevel, 0}, {M::pAgainst, 100}}, {1}},             // the least indispensable first
        {{{M::pLevel, 0}, {M::pLowTrim, 50}}, {0, 2, 4, 6, 8, 10, 11}},   // k = 7
        {{{M::pMeter, 5}, {M::pLevel, 40}}, {0, 2, 4}},          // 3x2, k = 3
    };
    for (const auto& f : faelle)
    {
        // A new motor for each case keeps the values of one row out of the next, since a row lists
        // only what differs from the defaults.
        M m;
        for (auto [i, v] : f.werte)
            m.setzeParam(i, v);
        EXPECT_EQ(klingende(m), f.pulse);
    }
}

TEST(KraddleOrdnung, SculptRaisesAPulseAndTheEarlierWinsTheTie)
{
    M m;
    std::string s = "0,100";
    // The command needs 32 numbers, so zeros fill positions 2 to 31 although the default metre has
    // only 12 pulses.
    for (int i = 2; i < 32; ++i)
        s += ",0";
    m.seitenBefehl("sculpt", s);
    const auto o = M::pulsOrdnung(m.werteLesen(), 0, 0);
    // Pulse 1 has the lowest rank of the default metre, so its full weight of 65536 comes from the
    // sculpt value. It moves up to second place but does not pass pulse 0.
    EXPECT_EQ(o.gewicht[1], 65536);
    EXPECT_EQ(o.rang[0], 0);
    EXPECT_EQ(o.rang[1], 1);
    // Edge shakes every voice and cycle differently; without it all share one order.
    m.setzeParam(M::pEdge, 100);
    const auto w = m.werteLesen();
    // The second argument is the cycle and the third the voice: b changes only the voice against
    // a, and c only the cycle.
    const auto a = M::pulsOrdnung(w, 0, 0), b = M::pulsOrdnung(w, 0, 1), c = M::pulsOrdnung(w, 1, 0);
    // Only the first 12 entries belong to pulses of the default metre, so the comparison stops
    // there.
    EXPECT_NE(std::vector<int>(a.rang, a.rang + 12), std::vector<int>(b.rang, b.rang + 12));
    EXPECT_NE(std::vector<int>(a.rang, a.rang + 12), std::vector<int>(c.rang, c.rang + 12));
}

TEST(KraddlePegel, RiseShapes)
{
    M m;
    m.setzeParam(M::pLevel, 20);
    m.setzeParam(M::pRiseDepth, 50);
    // The period is 4 * 3840 = 15360 ticks, so the quarter and half points below fall on whole
    // ticks.
    const int64_t takt = 3840, periode = 4 * takt;   // 4 bars of 4/4
    struct Fall { int modus; int64_t tick; double pegel; };
    // Expected level is 20 + 50 * shape. Mode 1 climbs and drops back at the period's end: half
    // way gives 20 + 25 = 45. Mode 2 falls: a quarter in gives 20 + 50 * 0.75 = 57.5. Mode 3
    // climbs to the middle and falls again, so a quarter gives 45 and the half 70. Tick -periode /
    // 4 lies three quarters through the period before, which is 45 again; a remainder that kept
    // its sign would miss this. Mode 0 leaves the level alone.
    const Fall faelle[] = {
        {1, 0, 20}, {1, periode / 2, 45}, {1, periode - 1, 20 + 50.0 * (periode - 1) / periode}, {1, periode, 20},
        {2, 0, 70}, {2, periode / 4, 57.5},
        {3, periode / 2, 70}, {3, periode / 4, 45}, {3, -periode / 4, 45},
        {0, periode / 2, 20},
    };
    for (const auto& f : faelle)
    {
        m.setzeParam(M::pRiseMode, (float) f.modus);
        EXPECT_NEAR(M::stimmPegel(m.werteLesen(), 0, f.tick, takt), f.pegel, 1e-9) << f.modus << " " << f.tick;
    }
    m.setzeParam(M::pLevel, 90);
    m.setzeParam(M::pRiseMode, 1);
    // Without the limit this would be 90 + 50 * 0.5 = 115.
    EXPECT_DOUBLE_EQ(M::stimmPegel(m.werteLesen(), 0, periode / 2, takt), 100);   // clamped
}

TEST(KraddleTon, PitchSetsAndNotes)
{
    M m;
    int v[8];
    // The return value is the count of entries written to v. It is asserted before v is read,
    // since v is not initialised.
    ASSERT_EQ(m.tonvorrat(v), 3);
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{0, 2, 4}));
    const float chromatisch[] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    // Twelve steps of 100 cents make a step equal a semitone above note 60. The default set
    // changes from 0, 2, 4 to 0, 3, 7, so it depends on the scale in force.
    m.setzeSkala(60, chromatisch, 12, 1200, 440);
    ASSERT_EQ(m.tonvorrat(v), 3);
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{0, 3, 7}));
    // Minus the root 60 the notes are 7, 4, 0, 12, 4. Note 72 stays as 12 instead of folding onto
    // 0, so the set spans more than one octave.
    const uint8_t akkord[] = {67, 64, 60, 72, 64};
    m.setzeAkkord(akkord, 5, 0);
    ASSERT_EQ(m.tonvorrat(v), 4);   // sorted, repeats removed
    EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{0, 4, 7, 12}));
    m.setzeStufenAkkord(true);
    // Notes 62 and 64 are expected as steps 2 and 4, their distances from 60.
    const uint8_t stufen[] = {62, 64};
    m.setzeAkkord(stufen, 2, 0);
    ASSERT_EQ(m.tonvorrat(v), 2);
    EXPECT_EQ(std::vector<int>(v, v + 2), (std::vector<int>{2, 4}));
    // An empty chord is passed as a null pointer with count 0, and the set returns to the three
    // tones of the scale.
    m.setzeAkkord(nullptr, 0, 0);
    EXPECT_EQ(m.tonvorrat(v), 3);

    struct Fall { int stufe, note, bend; };
    M d;
    // The default scale has seven steps to the octave. Step 70 is ten octaves up, note 180, and
    // drops six octaves to 108, because five would leave 120, above 115. Step -50 is step 6 eight
    // octaves down, note 71 - 96 = -25, and rises four octaves to 23, because three would leave
    // 11, below 12. Bend 8192 is the centre.
    const Fall faelle[] = {
        {0, 60, 8192}, {2, 64, 8192}, {7, 72, 8192}, {-7, 48, 8192},
        {70, 108, 8192},    // above 115: down by whole periods
        {-50, 23, 8192},    // below 12: up by whole periods
    };
    for (const auto& f : faelle)
    {
        int note = 0, bend = 0;
        d.stufeZuNote(f.stufe, &note, &bend);
        EXPECT_EQ(note, f.note) << f.stufe;
        EXPECT_EQ(bend, f.bend) << f.stufe;
    }
    // Step 1 at 150 cents lies half way between keys 61 and 62 and takes 62 with a bend of half a
    // semitone down. On a range of 48 semitones that is 8192 * 0.5 / 48 = 85.3, hence 85 below the
    // centre.
    const float viertel[] = {0, 150, 350};
    d.setzeSkala(60, viertel, 3, 1200, 440);
    int note = 0, bend = 0;
    d.stufeZuNote(1, &note, &bend);
    EXPECT_EQ(note, 62);
    EXPECT_EQ(bend, 8192 - 85);
    EXPECT_EQ(d.naechsteStufe(61), 1);   // 100 cents lies nearer 150 than 0
    // Note 72 is 1200 cents, a whole period of this three-step scale, so the search must look
    // beyond the first period to find step 3.
    EXPECT_EQ(d.naechsteStufe(72), 3);
}

TEST(KraddleRender, PulsesAtExactSamplesAcrossBlocksAndRates)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int block : {32, 333, 2048})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            M m;
            // With the mid and top voices off, each note-on belongs to the low voice and the times
            // compare directly with one list.
            m.setzeParam(M::pMidRole, 0);
            m.setzeParam(M::pTopRole, 0);
            Lauf l;
            l.rate = rate;
            l.block = block;
            const auto an = noteAn(spielen(m, (int64_t) (rate * 3), l));   // 6 beats: 12 eighths
            std::vector<int64_t> zeiten;
            for (const auto& e : an)
                zeiten.push_back(e.zeit);
            // An eighth at 120 bpm lasts a quarter of a second, 11025 samples at 44.1 kHz. Pulse 2
            // then falls on sample 22050, which is 72 samples into a 333-sample block, so onsets
            // must carry their offset inside the block.
            const double achtel = rate / 4;
            std::vector<int64_t> erwartet;
            for (int i : {0, 2, 4, 6, 7, 8, 10, 11})
                erwartet.push_back(std::llround(i * achtel));
            // Comparing the whole lists also catches a pulse lost or played twice at a block
            // border.
            EXPECT_EQ(zeiten, erwartet);
        }
}

TEST(KraddleRender, BendRangeThenBendAndNoteOnPerVoiceChannel)
{
    M m;
    const auto e = spielen(m, beat48);
    ASSERT_GE(e.size(), 9u);
    // Each of channels 1 to 3 gets controllers 101 and 100, which select the registered parameter,
    // and then 6, which sets its value. The selection has to come first, or the value would go to
    // another parameter.
    for (int k = 0; k < 9; ++k)
    {
        const int cc[] = {101, 100, 6};
        EXPECT_EQ(e[(size_t) k].typ(), 0xB0);
        EXPECT_EQ(e[(size_t) k].kanal(), 1 + k / 3);
        EXPECT_EQ(e[(size_t) k].daten1, cc[k % 3]);
    }
    // First pulse: low voice root an octave down, mid the fifth, top a chord tone up.
    const auto an = noteAn(e);
    // One beat covers pulses 0 and 1, and pulse 1 is silent at the default level, so the three
    // notes are the three voices on pulse 0.
    ASSERT_EQ(an.size(), 3u);
    EXPECT_EQ(an[0].kanal(), 1);
    EXPECT_EQ(an[0].daten1, 48);
    EXPECT_EQ(an[1].daten1, 67);
    EXPECT_EQ(an[2].daten1, 72);
    EXPECT_EQ(an[0].daten2, 105);   // 90 + 30 * 0.5 on the strongest pulse
    const auto nochmal = spielen(m, beat48, {}, beat48);
    for (const auto& x : nochmal)
        EXPECT_NE(x.typ(), 0xB0) << "the range goes out once until a reset";
    m.spielZuruecksetzen();
    // After the reset the very first event must be a controller again, ahead of any note, as a
    // receiver needs the range before it can read a bend.
    EXPECT_EQ(spielen(m, 512, {}, 2 * beat48)[0].typ(), 0xB0);
}

TEST(KraddleRender, SwingDelaysOddPulsesAndNotesEndAtTheNextOnset)
{
    M m;
    m.setzeParam(M::pRate, 2);
    m.setzeParam(M::pSwing, 60);
    // Pulse 1 is the last to sound as the level rises, so only a full level lets the delayed pulse
    // be heard.
    m.setzeParam(M::pLevel, 100);
    m.setzeParam(M::pMidRole, 0);
    m.setzeParam(M::pTopRole, 0);
    const auto e = spielen(m, beat48);
    const auto an = noteAn(e);
    ASSERT_GE(an.size(), 2u);
    // This is sample 8400, against 6000 for a straight sixteenth.
    EXPECT_EQ(an[1].zeit, (240 + 96) * 25);   // swing 60 of a sixteenth: 96 ticks
    // Gate 200: the first note would outlast the second onset and ends exactly there.
    M lang;
    lang.setzeParam(M::pLevel, 100);
    lang.setzeParam(M::pGate, 200);
    lang.setzeParam(M::pMidRole, 0);
    lang.setzeParam(M::pTopRole, 0);
    const auto f = spielen(lang, beat48);
    // The value -1 can't be a sample time here, so a run without a note-off fails the comparison.
    int64_t erstesAus = -1;
    for (const auto& x : f)
        if (x.typ() == 0x80)
        {
            erstesAus = x.zeit;
            break;
        }
    // The pulse is an eighth of 480 ticks, so the second onset is at sample 12000, while a gate of
    // 200 would have held the note to 24000.
    EXPECT_EQ(erstesAus, 480 * 25);
}

TEST(KraddleRender, StopAndJumpEndSoundingNotesAtTheBlockStart)
{
    for (bool stop : {true, false})
    {
        M m;
        // The long gate keeps all three notes sounding at sample 100, so there is something to
        // end.
        m.setzeParam(M::pGate, 200);
        spielen(m, 100);
        Lauf l;
        // The stop keeps the position that follows the first 100 samples and only halts the
        // transport; the jump keeps playing but moves to beat 2.
        l.startBeat = stop ? 100.0 / beat48 : 2.0;
        l.spielt = !stop;
        const auto e = spielen(m, 64, l, 100);
        std::vector<int> kanaele;
        for (const auto& x : e)
            if (x.typ() == 0x80)
            {
                EXPECT_EQ(x.zeit, 100);
                kanaele.push_back(x.kanal());
            }
        // Each voice gives exactly one note-off, in channel order. A missing one would leave a
        // note hanging, and a second would show as an extra entry.
        EXPECT_EQ(kanaele, (std::vector<int>{1, 2, 3})) << stop;
    }
    M m;
    m.setzeParam(M::pGate, 200);
    spielen(m, 100);
    Lauf l;
    l.startBeat = 100.0 / beat48;
    for (const auto& x : spielen(m, 64, l, 100))   // contiguous: the notes go on
        EXPECT_NE(x.typ(), 0x80);
}

TEST(KraddleAnzeige, FreshInstanceStatus)
{
    M m;
    // The t values are rank * 1000 / 11 rounded down: rank 6 on pulse 2 gives 545. The m values
    // hold one bit per sounding pulse: 0, 2, 4, 6, 7, 8, 10, 11 give 1 + 4 + 16 + 64 + 128 + 256 +
    // 1024 + 2048 = 3541.
    EXPECT_EQ(m.anzeigeJson(),
              "{\"n\":12,\"nb\":12,\"cur\":-1,\"run\":0,\"cyc\":0,\"t\":[1000,0,545,272,818,90,636,363,909,181,727,454],"
              "\"m\":[3541,3541,3541],\"lv\":[60,60,60],\"k\":[8,8,8],\"hit\":[0,0,0],\"hi\":[-1,-1,-1],"
              "\"sc\":[0,0,0,0,0,0,0,0,0,0,0,0]}");
    m.setzeParam(M::pMidRole, 0);
    Lauf l;
    l.block = (int) beat48;   // the last block starts on beat 1, tick 960
    // The ten extra samples open a second block at beat 1. Tick 960 over 480 is pulse 2, and
    // pulses 0 and 2 have sounded by then, while the silent mid voice keeps 0 and -1.
    spielen(m, beat48 + 10, l);
    const auto s = m.anzeigeJson();
    EXPECT_NE(s.find("\"cur\":2,\"run\":1,\"cyc\":0"), std::string::npos) << s;
    EXPECT_NE(s.find("\"m\":[3541,0,3541]"), std::string::npos) << s;
    EXPECT_NE(s.find("\"hit\":[2,0,2],\"hi\":[2,-1,2]"), std::string::npos) << s;
}

TEST(KraddleSkulptur, CommandsNeedThirtyTwoNumbers)
{
    M m;
    // One number too few leaves the values untouched, while a number beyond the 32nd is ignored
    // and the rest accepted.
    m.seitenBefehl("sculpt", zahlen(31, 5));
    EXPECT_EQ(m.skulptur(0), 0);
    m.seitenBefehl("sculpt", zahlen(33, 5));
    EXPECT_EQ(m.skulptur(31), 5);
    m.seitenBefehl("sculpt", zahlen(32, -300));
    // Values are limited to -100 as they are stored, so -300 can't reach the weights.
    EXPECT_EQ(m.skulptur(7), -100);
    m.seitenBefehl("sculpt_reset", "1");
    EXPECT_EQ(m.skulptur(7), 0);
    // The command name must match in full; a longer word that starts with sculpt does nothing.
    m.seitenBefehl("sculpture", zahlen(32, 9));
    EXPECT_EQ(m.skulptur(7), 0);
}

TEST(KraddleZustand, RoundTripClampsAndRefusesMalformedTextsWhole)
{
    M m;
    EXPECT_EQ(m.zustandText(), "kraddle1;" + zahlen(32, 0));
    ASSERT_TRUE(m.zustandLaden("kraddle1;" + zahlen(32, 500)));
    EXPECT_EQ(m.zustandText(), "kraddle1;" + zahlen(32, 100));
    // The 32 values all differ and change sign from place to place, so a swapped, dropped or
    // unsigned entry would alter the text.
    m.seitenBefehl("sculpt", "1,-2,3,-4,5,-6,7,-8,9,-10,11,-12,13,-14,15,-16,17,-18,19,-20,21,-22,23,-24,25,-26,27,"
                             "-28,29,-30,31,-32");
    M b;
    ASSERT_TRUE(b.zustandLaden(m.zustandText()));
    EXPECT_EQ(b.zustandText(), m.zustandText());

    const std::string gut = "kraddle1;" + zahlen(32, 7);
    const std::string schlecht[] = {
        "",
        "kraddle1;",
        "kraddle1;" + zahlen(31, 1),
        "kraddle2;" + zahlen(32, 1),
        "Kraddle1;" + zahlen(32, 1),
        "kraddle1;" + zahlen(31, 1) + ",x",
        "kraddle1;" + zahlen(32, 1) + ";",
        "kraddle1;1.5," + zahlen(31, 1),
        "fronwy1;" + zahlen(32, 1),
    };
    for (const auto& s : schlecht)
    {
        M x;
        // A good state is loaded first so that a refusal which had already written some values
        // would show in the text afterwards.
        ASSERT_TRUE(x.zustandLaden(gut));
        EXPECT_FALSE(x.zustandLaden(s)) << s;
        EXPECT_EQ(x.zustandText(), gut) << s;
    }
}

TEST(KraddlePresets, EightyFiveRowsWithTheReferenceValues)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 85u);
    // The counts are consecutive runs of rows and add up to 85. Meters occurs twice, at rows 8 to
    // 24 and again at 83 and 84, so a category is not one closed range.
    const std::pair<const char*, int> kategorien[] = {{"Skeleton", 8}, {"Meters", 17}, {"Layers", 8}, {"Against", 7},
                                                      {"Morph", 7},    {"Rise", 8},    {"Shape", 10}, {"Odd", 8},
                                                      {"Scale", 6},    {"Dense", 4},   {"Meters", 2}};
    size_t i = 0;
    for (const auto& [name, zahl] : kategorien)
        for (int k = 0; k < zahl; ++k, ++i)
            EXPECT_EQ(l[i].kategorie, name) << l[i].name;
    std::set<std::string> namen;
    for (const auto& p : l)
    {
        namen.insert(p.name);
        int anders = 0;
        for (int k = 0; k < M::paramZahl; ++k)
        {
            // Counts the values that leave their default. A row needs at least one, or it would
            // sound like the untouched instance.
            anders += p.werte[(size_t) k] != M::zeilen()[k].standard;
            EXPECT_GE(p.werte[(size_t) k], M::zeilen()[k].min) << p.name;
            EXPECT_LE(p.werte[(size_t) k], M::zeilen()[k].max) << p.name;
        }
        EXPECT_GE(anders, 1) << p.name;
        EXPECT_LE(anders, 7) << p.name;
    }
    EXPECT_EQ(namen.size(), 85u);

    struct Wert { int preset, param; float wert; };
    const Wert werte[] = {
        {1, M::pVel, 100}, {7, M::pMeter, 22}, {7, M::pGate, 50}, {26, M::pTopTrim, 40},
        {29, M::pMeter, 15}, {43, M::pMorph, 70}, {53, M::pRiseDepth, 100}, {67, M::pSeed, 23},
        {78, M::pTopOct, 2}, {81, M::pGate, 30}, {84, M::pMeter, 21}, {0, M::pLowRole, 1},
    };
    for (const auto& w : werte)
        EXPECT_FLOAT_EQ(l[(size_t) w.preset].werte[(size_t) w.param], w.wert) << l[(size_t) w.preset].name;

    int n = 0;
    const auto* t = kraddleTabelle(&n);
    EXPECT_EQ(mustertest::presetMeldungen("Kraddle", t, n, M::infoZeilen(), M::paramZahl), "") << "the factory table names an unknown id";
}

TEST(KraddleKern, AnswersAndLetsMidiPass)
{
    vyxvst::K_kraddle k;
    EXPECT_EQ(k.paramAnzahl(), 27);
    // An index past the end answers with the last row rather than null; presetName does the same
    // for 200.
    EXPECT_STREQ(k.paramInfo(99)->id, "rise_depth");
    EXPECT_FLOAT_EQ(k.paramInfo(0)->skew, 1.0f);
    EXPECT_EQ(k.presetZahl(), 85);
    EXPECT_STREQ(k.presetName(0), "Bare Triple");
    EXPECT_STREQ(k.presetName(200), "Twenty Back");
    int n = 0;
    EXPECT_FLOAT_EQ(k.presetWerte(1, &n)[M::pMeter], 5);
    EXPECT_EQ(n, 27);
    EXPECT_TRUE(k.istNotengeber());
    EXPECT_TRUE(k.sendetMpe());
    // It plays nothing from its input, so the host must pass that MIDI on after it.
    EXPECT_FALSE(k.nimmtMidi());
    // These are the indices of the parameters that take fractions; each other index must report
    // whole numbers.
    const std::set<int> stetig = {2, 5, 6, 8, 10, 13, 16, 18, 19, 20, 21, 23, 26};
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(k.istGanzzahlig(i), stetig.count(i) == 0) << i;

    k.extra("sculpt", zahlen(32, 40));
    ASSERT_TRUE(k.motor.zustandLaden(k.zustand()));
    // Choosing a preset also clears the sculpted values, which belong to the state text and not to
    // the parameters.
    k.presetGewaehlt(3);
    EXPECT_EQ(k.zustand(), "kraddle1;" + zahlen(32, 0));

    k.setzeFolgeGrundton(true, 2);
    int note = 0, bend = 0;
    k.motor.stufeZuNote(0, &note, &bend);
    EXPECT_EQ(note, 62);
    // Switching the following off restores root 60 even though the offset passed is still 2.
    k.setzeFolgeGrundton(false, 2);
    k.motor.stufeZuNote(0, &note, &bend);
    EXPECT_EQ(note, 60);

    std::vector<vyxvst::KernEreignis> aus(1000);
    k.setzeRate(48000);
    k.setzeParam(M::pMeter, 22);
    k.setzeParam(M::pRate, 3);
    k.setzeParam(M::pLevel, 100);
    k.transport(true, 120, 0, 4);
    // The buffer has room for 1000 events, so the limit of 160 must come from the kernel itself
    // even for four beats at full level.
    EXPECT_LE(k.noten(aus.data(), 1000, 0, 96000, false), 160);
}

TEST(KraddleRender, HostileTransportScaleAndRateStayBounded)
{
    struct Fall { double rate, bpm, ppq, vpt; };
    const Fall faelle[] = {
        {1e300, 1e300, 1e300, 1e-300}, {48000, 1e9, -1e300, NAN}, {NAN, NAN, NAN, INFINITY}, {2000, 20, 1e15, 1e9},
    };
    // The cents are out of order and include NaN and huge values, and the chord holds 255, which
    // is no MIDI note. The outputs below must still be valid MIDI data.
    const float cent[] = {1e30f, -1e30f, NAN, 0.6f};
    const uint8_t akkord[] = {255, 0, 127};
    for (const auto& f : faelle)
    {
        M m;
        m.setzeRate(f.rate);
        m.setzeSkala(1000000, cent, 4, 1e30f, 1e300);
        m.setzeAkkord(akkord, 3, 99);
        m.setzeParam(M::pLevel, 100);
        m.setzeParam(M::pMidRole, 5);
        std::vector<vyxvst::KernEreignis> aus(256);
        for (int b = 0; b < 4; ++b)
        {
            // The position moves a whole beat for each 512 samples, so the finite, moderate cases
            // jump on every block; at 1e300 adding b changes nothing.
            m.transport(true, f.bpm, f.ppq + b, f.vpt);
            const int k = m.renderEreignisse(aus.data(), 256, b * 512, 512);
            // The assertion comes before the loop because k is the bound for reading aus.
            ASSERT_LE(k, 160);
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
