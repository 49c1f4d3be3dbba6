/*
 * Plays the caddrow engine and its kernel in memory and checks what they give against fixed
 * numbers: when steps fire and at which pitch, what masks, state texts and presets hold, and
 * whether the sound stays the same to the bit however it is cut up. The step tests build an
 * instrument with spieler, set its transport once and let feuer render it sample by sample,
 * reading the engine's start counter. The kernel tests go through K_caddrow's commands and look at
 * the engine behind it through dsp. The last tests render the same music in different call lengths
 * and compare bytes. Expected sample positions rest on 120 bpm at 24000 samples a quarter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "synth3/caddrow/CaddrowInstrument.h"
#include "synth3/caddrow/K_caddrow.h"
#include "support/Messen.h"

using namespace caddrow;
using vyxtest::noteAn;
using vyxtest::noteAus;

namespace
{
// Key 60 in Hz when A4 is 440; the arpeggio and tuning checks derive their other pitches from it.
constexpr double c4 = 261.6255653005986;

// A step that fired: its sample, pattern step and the pitch it started.
struct Feuer
{
    // Counted from the start of the feuer call plus its ab, not from the transport's beat 0.
    int probe;
    // Position within the pattern, so it starts again at the pattern's length or after 16 steps.
    int schritt;
    double frequenz;
};

// Renders n samples one at a time and lists every sample at which a voice started.
std::vector<Feuer> feuer(CaddrowInstrument& c, int n, int ab = 0)
{
    // Calls of one sample are what make the positions exact: a start can only belong to the sample
    // just rendered. Several voices that start on the same sample change the counter within one
    // call and so give one entry, with the pitch the engine reports last.
    std::vector<Feuer> f;
    float l, r;
    for (int i = 0; i < n; ++i)
    {
        const auto vorher = c.starts();
        c.rechne(&l, &r, 1);
        if (c.starts() != vorher) f.push_back({ab + i, c.schritt(), c.letzteStartFrequenz()});
    }
    return f;
}

// An instrument ready to play one arpeggio note per step, every step on.
std::unique_ptr<CaddrowInstrument> spieler(std::initializer_list<std::pair<int, float>> werte = {})
{
    // The values in werte are set after mode 1 and release 3, so a test can override both;
    // JumpsCutVoicesSmallDriftDoesNot does so with release 2000. The full mask replaces the one a
    // new instrument has, whose levels differ from step to step.
    auto c = caddrowErzeugen();
    c->setzeParam(pMode, 1);
    c->setzeParam(pRel, 3);
    for (auto [p, w] : werte) c->setzeParam(p, w);
    c->vorbereiten(1024);
    const float voll[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    c->setzeMaske(voll);
    return c;
}

std::vector<int> proben(const std::vector<Feuer>& f)
{
    // Drops step and pitch, so that a whole run compares with a plain list of positions.
    std::vector<int> r;
    for (const auto& x : f) r.push_back(x.probe);
    return r;
}
} // namespace

// The transport is set once for each case, and the engine counts on from there by itself.
TEST(CaddrowSchritte, StepTiming)
{
    // 120 bpm: 24000 samples a quarter note.
    struct Fall
    {
        const char* name;
        int rate;
        float swing;
        double start;
        // One sample more than the last expected position where a step falls on the end: 18001
        // samples still include the step at 18000.
        int samples;
        std::vector<int> erwartet;
        int ersterSchritt;
    };
    // A sixteenth is 6000 samples. Full swing moves step 1 from 6000 to 9000 and step 3 from 18000
    // to 21000, past the end, so three positions remain. A start at quarter 0.1 is sample 2400;
    // the next step, at 6000, comes 3600 samples later and is step 1.
    const Fall faelle[] = {
        {"sixteenths from bar start", 3, 0, 0.0, 18001, {0, 6000, 12000, 18000}, 0},
        {"full swing delays odd steps by half a step", 3, 100, 0.0, 18001, {0, 9000, 12000}, 0},
        {"start at quarter 1 plays step 4 at once", 3, 0, 1.0, 6001, {0, 6000}, 4},
        {"start between steps waits for the next", 3, 0, 0.1, 6001, {3600}, 1},
        {"eighths", 1, 0, 0.0, 24001, {0, 12000, 24000}, 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        auto c = spieler({{pRate, (float) f.rate}, {pSwing, f.swing}});
        c->setzeTransportGenau(true, 120, f.start, 4);
        const auto r = feuer(*c, f.samples);
        EXPECT_EQ(proben(r), f.erwartet);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0].schritt, f.ersterSchritt);
    }
}

TEST(CaddrowSchritte, LoopWrapsAndStepsAtTheEndNeverFire)
{
    // The loop from quarter 0.5 to 1.0 is 12000 samples, six steps of 2000. Playing starts on step
    // 6, steps 7 to 11 follow, and at sample 12000 the position is back at 0.5, so entry 6 is step
    // 6 again. Step 12 would lie exactly on the loop end, which no longer belongs to the loop.
    auto c = spieler({{pRate, 6}});   // 1/32T: 2000 samples a step
    c->setzeSchleife(true, 0.5, 1.0);
    c->setzeTransportGenau(true, 120, 0.5, 4);
    const auto r = feuer(*c, 16001);
    EXPECT_EQ(proben(r), (std::vector<int>{0, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000}));
    for (const auto& x : r) EXPECT_NE(x.schritt, 12 % 16) << "the step at the loop end fires";
    EXPECT_EQ(r[6].schritt, 6) << "the loop start's step fires at the wrap";
}

TEST(CaddrowSchritte, JumpsCutVoicesSmallDriftDoesNot)
{
    // The long release keeps the first step's voices sounding, so that the jump further down has
    // something to cut.
    auto c = spieler({{pRel, 2000}});
    c->setzeTransportGenau(true, 120, 0.0, 4);
    feuer(*c, 3000);
    // 0.01 quarters off (less than max(0.03, 0.02)): no resynchronisation.
    c->setzeTransportGenau(true, 120, 0.125 + 0.01, 4);
    // 3000 samples are 0.125 quarters, so the position just given is only 0.01 ahead of the
    // engine's own. A few samples are rendered before looking, so that a cut would have shown in
    // the voices.
    feuer(*c, 10);
    bool geschnitten = false;
    for (int i = 0; i < stimmenZahl; ++i) geschnitten |= c->stimme(i).aktiv && c->stimme(i).schnellesEnde;
    EXPECT_FALSE(geschnitten);
    // A jump to quarter 2 cuts the sounding voices and plays step 8 at once.
    c->setzeTransportGenau(true, 120, 2.0, 4);
    const auto r = feuer(*c, 10, 0);
    // At sixteenths quarter 2 is step 8, and the jump lands exactly on it, so it fires on the
    // first sample instead of waiting for step 9.
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].probe, 0);
    EXPECT_EQ(r[0].schritt, 8);
    int schnell = 0;
    for (int i = 0; i < stimmenZahl; ++i) schnell += c->stimme(i).aktiv && c->stimme(i).schnellesEnde ? 1 : 0;
    EXPECT_GE(schnell, 1);
    // Stopping plays nothing and leaves the position at -1.
    c->setzeTransportGenau(false, 120, 2.0, 4);
    // 12000 samples would hold two sixteenths if the transport were running.
    EXPECT_TRUE(feuer(*c, 12000).empty());
    EXPECT_EQ(c->schritt(), -1);
}

TEST(CaddrowSchritte, ArpeggioOrders)
{
    const double e = c4 * std::pow(2.0, 4 / 12.0), g = c4 * std::pow(2.0, 7 / 12.0);
    struct Fall
    {
        const char* name;
        int modus, oktaven;
        std::vector<int> tasten;
        std::vector<double> erwartet;
    };
    // Up/down does not repeat its end notes: the four entries c4, g, 2 c4, 2 g are followed by 2
    // c4 and g, then c4 again, a cycle of six. Ping gives each key two steps, the key itself and
    // then its octave.
    const Fall faelle[] = {
        {"up over two octaves cycles six notes", 1, 2, {60, 64, 67}, {c4, e, g, 2 * c4, 2 * e, 2 * g, c4}},
        {"down", 2, 1, {60, 64, 67}, {g, e, c4, g}},
        {"up/down over four entries", 3, 2, {60, 67}, {c4, g, 2 * c4, 2 * g, 2 * c4, g, c4, g}},
        {"ping: pairs with the octave on odd steps", 5, 1, {60, 64}, {c4, 2 * c4, e, 2 * e, c4}},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        auto c = spieler({{pMode, (float) f.modus}, {pOctaves, (float) f.oktaven}, {pRate, 6}});
        // The keys go in before the transport starts, so that step 0 already finds the whole set.
        for (int t : f.tasten) c->ereignis(noteAn(t), 0);
        c->setzeTransportGenau(true, 120, 0.0, 4);
        // Rendering stops half a step after the last expected note: seven notes take 13000
        // samples, with the last start at 12000 and the next only at 14000. The number of starts
        // is therefore exact.
        const auto r = feuer(*c, 2000 * (int) f.erwartet.size() - 1000);
        ASSERT_EQ(r.size(), f.erwartet.size());
        for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i].frequenz, f.erwartet[i], 1e-6) << i;
    }
    // Random picks repeat per seed and step.
    auto a = spieler({{pMode, 4}, {pOctaves, 3}, {pRate, 6}, {pSeed, 42}});
    // Two separate instruments with equal settings must pick the same notes, so a pick may not
    // depend on anything outside the instrument, such as a random source shared by both.
    auto b = spieler({{pMode, 4}, {pOctaves, 3}, {pRate, 6}, {pSeed, 42}});
    for (auto* c : {a.get(), b.get()})
    {
        for (int t : {60, 64, 67}) c->ereignis(noteAn(t), 0);
        c->setzeTransportGenau(true, 120, 0.0, 4);
    }
    const auto ra = feuer(*a, 20000), rb = feuer(*b, 20000);
    ASSERT_EQ(ra.size(), rb.size());
    for (size_t i = 0; i < ra.size(); ++i) EXPECT_EQ(ra[i].frequenz, rb[i].frequenz);
}

TEST(CaddrowSchritte, NoteSetFromKeysChordAndScale)
{
    // The sources are tried in a fixed order: held keys, then the leader's chord, then a triad of
    // the scale. Each render of 2000 samples below crosses one step, at 2000, 4000 and 6000, so
    // every answer is read after a step has passed since the change.
    auto c = spieler({{pMode, 0}, {pRate, 6}});
    c->setzeTransportGenau(true, 120, 0.0, 4);
    float ak[8];
    feuer(*c, 10);
    ASSERT_EQ(c->akkordCent(ak, 8), 3) << "no keys, no chord: a triad of the scale";
    EXPECT_EQ(std::vector<float>(ak, ak + 3), (std::vector<float>{0, 400, 700}));
    const uint8_t akkord[] = {62, 77, 93};   // spread over three octaves, folded into one period
    c->setzeAkkord(akkord, 3, 0);
    feuer(*c, 2000);
    ASSERT_EQ(c->akkordCent(ak, 8), 3);
    // In cents above C: key 62 gives 200, 77 is five semitones above a C and gives 500, 93 is nine
    // above and gives 900.
    EXPECT_EQ(std::vector<float>(ak, ak + 3), (std::vector<float>{200, 500, 900}));
    c->ereignis(noteAn(60), 0);
    c->ereignis(noteAn(67), 0);
    feuer(*c, 2000);
    ASSERT_EQ(c->akkordCent(ak, 8), 2) << "held keys win over the leader";
    c->ereignis(noteAus(60), 0);
    c->ereignis(noteAus(67), 0);
    feuer(*c, 2000);
    // The leader's chord was kept while the keys covered it; it returns without being sent again.
    EXPECT_EQ(c->akkordCent(ak, 8), 3);
}

TEST(CaddrowSchritte, ChanceAndMask)
{
    auto c = spieler({{pChance, 0}, {pRate, 6}});
    c->setzeTransportGenau(true, 120, 0.0, 4);
    // 9000 samples cross the steps at 0, 2000, 4000, 6000 and 8000, so the step moves on although
    // none of them starts a voice.
    EXPECT_TRUE(feuer(*c, 9000).empty()) << "chance 0 silences every step";
    EXPECT_GE(c->schritt(), 3) << "the mask still moves the step";
    auto d = spieler({{pRate, 6}, {pLength, 3}});
    float m[16] = {1, 0.2f, 0.19f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    d->setzeMaske(m);
    d->setzeTransportGenau(true, 120, 0.0, 4);
    const auto r = feuer(*d, 12000);
    // With length 3 the pattern is play, play, rest: 4000 and 10000 stay silent. Had the length
    // been ignored, entry 5 of the mask, a 1, would have played at 10000.
    EXPECT_EQ(proben(r), (std::vector<int>{0, 2000, 6000, 8000})) << "0.2 plays, below is a rest, length 3 repeats";
}

TEST(CaddrowMaske, DiceGivesRestsAccentsAndAStrongFirstStep)
{
    // The seeds include both ends of the 32-bit range, 0 and 0xffffffff.
    for (uint32_t saat : {0u, 1u, 2u, 7u, 42u, 999u, 123456789u, 0xffffffffu})
    {
        SCOPED_TRACE(saat);
        float m[16], n[16];
        wuerfelMaske(saat, m);
        wuerfelMaske(saat, n);
        EXPECT_EQ(std::vector<float>(m, m + 16), std::vector<float>(n, n + 16));
        int pausen = 0;
        // The same limit as in playing, where 0.2 sounds and anything below is a rest.
        for (float v : m) pausen += v < 0.2f ? 1 : 0;
        EXPECT_GE(pausen, 4);
        EXPECT_LE(pausen, 6);
        // Index 0, the first step, is never a rest and always at least 0.8.
        EXPECT_GE(m[0], 0.8f);
        for (float v : m) EXPECT_TRUE(v == 0.0f || v == 0.5f || v == 0.8f || v == 1.0f) << v;
    }
}

TEST(CaddrowZustand, TextAndParameters)
{
    auto c = caddrowErzeugen();
    // Nine significant digits, which are enough to bring any float back exactly; that is why 0.8
    // is written as 0.800000012.
    EXPECT_EQ(c->zustandText(), "caddrow1;1,0.5,0.5,0.5,0.800000012,0.5,0.5,0.5,1,0.5,0.5,0.5,0.800000012,0.5,0.5,0.5");
    EXPECT_EQ(c->maskenVersion(), 2);
    float m[16];
    wuerfelMaske(5, m);
    // A value that is none of the dice's levels and needs the long form, so a shorter number
    // format would break the round trip.
    m[3] = 0.123456789f;
    c->setzeMaske(m);
    auto d = caddrowErzeugen();
    ASSERT_TRUE(d->zustandLaden(c->zustandText()));
    EXPECT_EQ(d->zustandText(), c->zustandText());
    // Refused are a missing or short list, another instrument's prefix, and values that are not
    // finite. The last two texts have seven good values before the bad one; written one at a time,
    // they would already have replaced the 0.123456789 at index 3, so a text must be checked whole
    // before the mask changes.
    const std::string schlecht[] = {"", "caddrow1", "caddrow1;1,2,3", "glimmet1;1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
                                    "caddrow1;1,1,1,1,1,1,1,nan,1,1,1,1,1,1,1,1", "caddrow1;1,1,1,1,1,1,1,1e999,1,1,1,1,1,1,1,1"};
    for (const auto& s : schlecht)
    {
        EXPECT_FALSE(d->zustandLaden(s)) << s;
        EXPECT_EQ(d->zustandText(), c->zustandText()) << s;
    }
    // Finite values out of range are not refused but limited to 1.
    ASSERT_TRUE(d->zustandLaden("caddrow1;2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2"));
    d->maske(m);
    for (float v : m) EXPECT_EQ(v, 1.0f);

    // paramInfo answers with an entry even for an index outside the table, while leseParam further
    // down refuses 52, the first index past the 52 values.
    EXPECT_STREQ(c->paramInfo(-5)->id, "rate");
    EXPECT_STREQ(c->paramInfo(60)->id, "rise");
    c->setzeParam(23, 50000);
    float w = 0;
    ASSERT_TRUE(c->leseParam(23, &w));
    EXPECT_EQ(w, 18000.0f);
    c->setzeParam(52, 1);
    EXPECT_FALSE(c->leseParam(52, &w));
}

TEST(CaddrowPresets, TableRowsAndEveryPresetPlays)
{
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(caddrowPresetFehler().empty()) << caddrowPresetFehler().front();
    vyxvst::K_caddrow k;
    ASSERT_EQ(k.presetZahl(), 32);
    int entworfen = 0;
    for (int i = 0; i < 32; ++i) entworfen += caddrowPresetEntworfen(i) ? 1 : 0;
    EXPECT_EQ(entworfen, 25);
    EXPECT_STREQ(k.presetName(0), "Space Flutter");
    EXPECT_STREQ(k.presetName(31), "Dice Caddrow");
    const auto* stab = k.dsp->presetInfo(3);
    // Preset 3 rests on even steps and plays on odd ones; with rate 1, eighths, that puts its
    // notes on the off-beats.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(stab->maske[i], i % 2 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(stab->werte[pRate], 1.0f);
    EXPECT_EQ(k.dsp->presetInfo(0)->werte[pLevel], -6.8f);
    EXPECT_EQ(k.dsp->presetInfo(0)->werte[pCutoff], 3000.0f);

    k.vorbereiten(1024);
    for (int i = 0; i < k.presetZahl(); ++i)
    {
        SCOPED_TRACE(k.presetName(i));
        int n = 0;
        const float* w = k.presetWerte(i, &n);
        ASSERT_EQ(n, 52);
        // One kernel plays all the presets in turn. The 52 values do not contain the mask, which
        // presetInfo keeps beside them, so the kernel is also told which preset was chosen.
        // allesAus then ends the voices of the preset before, so that they do not count in this
        // one's level, and the transport goes back to beat 0.
        for (int j = 0; j < n; ++j) k.setzeParam(j, w[j]);
        k.presetGewaehlt(i);
        k.allesAus();
        k.transport(true, 128, 0.0, 4);
        vyxtest::Spiel spiel;
        spiel.noten = {{0, 57, 100, 40000}, {0, 60, 100, 40000}, {0, 64, 100, 40000}};
        const auto pg = vyxtest::pegel(vyxtest::rendern(k, 48000, spiel));
        EXPECT_TRUE(pg.endlich);
        EXPECT_GT(pg.spitze, 1e-3);
        // The peak must stay within 0.98; the small addition only allows for rounding.
        EXPECT_LE(pg.spitze, 0.98 + 1e-6);
    }
}

TEST(CaddrowKern, SlotsCommandsUndoAndScale)
{
    vyxvst::K_caddrow k;
    EXPECT_EQ(k.latenz(), 16);
    EXPECT_TRUE(k.willController());
    EXPECT_TRUE(k.hatLeiterParameter());
    for (int i = 0; i < 52; ++i)
    {
        const bool ganz = i == 0 || i == 1 || (i >= 4 && i <= 13) || i == 15 || i == 17 || i == 22 || i == 38 || i == 44 || i == 45 || i == 48;
        EXPECT_EQ(k.istGanzzahlig(i), ganz) << i;
    }
    auto& e = *k.dsp;
    std::vector<std::pair<int, float>> echos;
    // Values the kernel changes by itself come out here. The callback notes them and writes them
    // to the engine, so that the engine holds what dice_notes and undo announce.
    k.parameterEcho = [&](int i, float w) { echos.push_back({i, w}); e.setzeParam(i, w); };

    k.extra("mask", "0,0.25,1,1,1,1,1,1,1,1,1,1,1,1,1,0.5");
    float m[16];
    e.maske(m);
    EXPECT_EQ(m[1], 0.25f);
    EXPECT_EQ(k.undoTiefe(), 0) << "a drawn mask makes no undo entry";
    const auto v = e.maskenVersion();
    // Refused in turn: fifteen values, a last value that is no number, and an infinite one. The
    // unchanged version shows that nothing was written.
    k.extra("mask", "0,0.25,1,1,1,1,1,1,1,1,1,1,1,1,1");
    k.extra("mask", "0,0.25,1,1,1,1,1,1,1,1,1,1,1,1,1,x");
    k.extra("mask", "0,0.25,1,1,1,1,1,1,1,inf,1,1,1,1,1,1");
    EXPECT_EQ(e.maskenVersion(), v);

    // Each reset makes an undo entry even when the mask is already the default one. The history
    // holds 16, so the seventeenth pushes out the oldest, which held the mask drawn above.
    for (int i = 0; i < 17; ++i) k.extra("mask_vorgabe", "");
    EXPECT_EQ(k.undoTiefe(), 16);
    int wirksam = 0;
    for (int i = 0; i < 17; ++i)
    {
        const auto vor = e.maskenVersion();
        k.extra("undo", "");
        wirksam += e.maskenVersion() != vor ? 1 : 0;
    }
    // The version rises with each undo that is served, even if the mask it restores looks the
    // same; the seventeenth finds no entry and does nothing.
    EXPECT_EQ(wirksam, 16);
    EXPECT_EQ(k.undoTiefe(), 0);

    k.extra("dice_pattern", "");
    e.maske(m);
    EXPECT_GE(m[0], 0.8f);
    k.extra("undo", "");
    e.maske(m);
    // The 16 undos above ended on the default mask, whose first step is 1; the drawn mask, whose
    // first step is 0, was no longer in the history.
    EXPECT_EQ(m[0], 1.0f) << "undo restores the mask before the dice";

    echos.clear();
    // A known seed, so that the new one can be checked as different and the old one recognised
    // after undo.
    e.setzeParam(pSeed, 5);
    k.extra("dice_notes", "");
    ASSERT_EQ(echos.size(), 2u);
    // Mode 4 is the random order, the one in which the seed decides the notes, so the dice sets
    // both. Undo sends the old values through the same callback, the seed last.
    EXPECT_EQ(echos[0], (std::pair<int, float>{pMode, 4.0f}));
    EXPECT_NE(echos[1].second, 5.0f);
    EXPECT_GE(echos[1].second, 1.0f);
    EXPECT_LE(echos[1].second, 999.0f);
    k.extra("undo", "");
    EXPECT_EQ(echos.back(), (std::pair<int, float>{pSeed, 5.0f}));

    // Leader scale: steps above 0 with the period last; unordered steps are dropped.
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    k.setzeSkala(60, dur, 7, 1200, 432.0);
    float sc[128], f0, per;
    ASSERT_EQ(e.skala(sc, 128, &f0, &per), 7);
    EXPECT_EQ(std::vector<float>(sc, sc + 7), (std::vector<float>{0, 200, 400, 500, 700, 900, 1100}));
    EXPECT_EQ(per, 1200.0f);
    // The root follows the leader's tuning: C at 432 Hz is 261.63 * 432 / 440, about 256.87 Hz.
    // The formula takes the way through cents, hence the tolerance.
    EXPECT_NEAR(f0, c4 * std::pow(2.0, 1200 * std::log2(432.0 / 440.0) / 1200), 1e-3);
    const float wirr[] = {0, 700, 400, 1100};
    k.setzeSkala(62, wirr, 4, 1200, 440.0);
    ASSERT_EQ(e.skala(sc, 128, &f0, &per), 3);
    // 400 comes after 700 and does not rise, so it goes; 1100 is compared with 700, the last step
    // kept, and stays.
    EXPECT_EQ(std::vector<float>(sc, sc + 3), (std::vector<float>{0, 700, 1100}));
    k.setzeSkala(62, nullptr, 0, 1200, 440.0);
    EXPECT_EQ(e.skala(sc, 128, &f0, &per), 3) << "no steps change nothing";

    const uint8_t akkord[] = {60, 64};
    k.setzeAkkord(akkord, 2, 0);
    // Switching follow off withdraws the leader's scale as well as its chord: the text below shows
    // 0, 200 at the start of the scale and the triad 0, 400, 700, not the 0, 700, 1100 set before.
    k.setzeFolgeGrundton(false, 0);
    float ak[8];
    k.transport(true, 120, 0, 4);
    float l[64], r[64];
    k.rechne(l, r, 64);
    EXPECT_EQ(e.akkordCent(ak, 8), 3) << "follow off clears the chord";

    const std::string json = k.anzeigeJson();
    EXPECT_EQ(json.rfind("{\"mv\":", 0), 0u) << json;
    EXPECT_NE(json.find(",\"mask\":[1.000,0.500,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"ak\":[0.0,400.0,700.0]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"sc\":[0.00,200.00,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"per\":1200.00,\"undo\":0}"), std::string::npos) << json;

    const auto text = k.zustand();
    k.ladeZustand("glimmet1;0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(k.zustand(), text);
}

// Voices render side by side in lane groups, which a render in single samples makes up anew
// at every sample as voices start and end, and a render in long blocks keeps for the block.
// A voice must sound the same in whatever lane it runs, so both renders give the same bytes.
TEST(CaddrowStimmen, LanesDoNotChangeTheSound)
{
    // Noise and LFO are at zero in these cases; SameSamplesWhateverTheCallLengths covers them.
    struct Fall
    {
        const char* name;
        float typ, sub, o2Mix, unison;
    };
    const Fall faelle[] = {
        {"ladder, sub, second oscillator", 0, 40, 50, 7},
        {"state-variable low-pass", 1, 0, 50, 5},
        {"state-variable band-pass, sub", 2, 30, 0, 3},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        auto rendern = [&](int block) {
            // A new instrument for every render, so that both start from the same state. Steps
            // come every 2000 samples, which 300 does not divide, so in the long blocks most notes
            // start inside a block.
            auto c = caddrowErzeugen();
            for (auto [p, w] : std::initializer_list<std::pair<int, float>>{
                     {pFType, f.typ}, {pSub, f.sub}, {pO2Mix, f.o2Mix}, {pUnison, f.unison}, {pRate, 6}, {pRel, 30},
                     {pGate, 60}, {pLOct, 1}, {pLfoAmt, 0}, {pNoise, 0}, {pDrive, 60}, {pReso, 70}})
                c->setzeParam(p, w);
            c->vorbereiten(1024);
            for (int t : {48, 52, 55, 59, 62, 64, 67, 71})
            {
                vyxquib::NotenEreignis e;
                e.typ = 1;
                e.a = (uint8_t) t;
                e.b = 100;
                c->ereignis(e, 0);
            }
            c->setzeTransportGenau(true, 120, 0, 4);
            const int n = 30000;
            std::vector<float> l(n), r(n);
            int meiste = 0;
            for (int i = 0; i < n; i += block)
            {
                const int m = std::min(block, n - i);
                c->rechne(l.data() + i, r.data() + i, m);
                meiste = std::max(meiste, c->aktiveStimmen());
            }
            EXPECT_GT(meiste, 8);
            // Right behind left, so that one comparison covers both channels.
            l.insert(l.end(), r.begin(), r.end());
            return l;
        };
        const auto einzeln = rendern(1), bloecke = rendern(300);
        ASSERT_EQ(einzeln.size(), bloecke.size());
        int verschieden = 0;
        // Compares bits, not values: 0 and -0 would count as different, where == takes them for
        // equal.
        for (size_t i = 0; i < einzeln.size(); ++i) verschieden += std::memcmp(&einzeln[i], &bloecke[i], sizeof(float)) != 0;
        EXPECT_EQ(verschieden, 0);
    }
}

namespace
{
// The kernel with program `preset` (none: -1) and the given parameters, in calls of the
// given lengths (repeated), each after the block's transport (120 bpm from beat 0); the
// host cuts the block at A3, C4 and E4 held from sample 1500. Both channels, left first.
std::vector<float> inAufrufen(int preset, std::initializer_list<std::pair<int, float>> werte, const std::vector<int>& laengen)
{
    // 36000 samples are one and a half quarters at 120 bpm.
    constexpr int laenge = 36000, anschlag = 1500;
    vyxvst::K_caddrow k;
    k.vorbereiten(1024);
    if (preset >= 0) vyxtest::programmWaehlen(k, preset);
    // After the program, so that the given values win over the preset's.
    for (auto [p, w] : werte) k.setzeParam(p, w);
    std::vector<float> l(laenge), r(laenge);
    for (int start = 0, i = 0; start < laenge; ++i)
    {
        const int n = std::min(laengen[(size_t) i % laengen.size()], laenge - start);
        k.transport(true, 120.0, start / 24000.0, 4.0);
        // With calls of 512 the block from 1024 is cut after 476 samples. With calls of 100 no
        // block has sample 1500 inside it, and schnitt is the whole block.
        const int schnitt = start < anschlag && anschlag < start + n ? anschlag - start : n;
        k.rechne(l.data() + start, r.data() + start, schnitt);
        // True exactly once, whether 1500 lies inside a block or at its end, as after the block
        // from 1400 in calls of 100. The keys are thus set between samples 1499 and 1500 in every
        // division. Where there was no cut, the second rechne gets length 0 and must leave
        // everything as it is.
        if (start + schnitt == anschlag)
            for (int t : {57, 60, 64}) k.ereignis(noteAn(t, 100));
        k.rechne(l.data() + start + schnitt, r.data() + start + schnitt, n - schnitt);
        start += n;
    }
    l.insert(l.end(), r.begin(), r.end());
    return l;
}

// Calls of 100, of 333 and of changing lengths against calls of 512, to the bit.
void gleichInJedenAufrufen(const std::string& name, int preset, std::initializer_list<std::pair<int, float>> werte)
{
    // The mixed list has calls of one and two samples next to one of 1000, all within the 1024 the
    // kernel was prepared for.
    const std::vector<std::vector<int>> zerlegungen = {{100}, {333}, {7, 100, 1, 64, 333, 31, 33, 1000, 2}};
    const auto bezug = inAufrufen(preset, werte, {512});
    const size_t laenge = bezug.size() / 2;
    for (const auto& laengen : zerlegungen)
    {
        const auto s = inAufrufen(preset, werte, laengen);
        // Looks for the first sample whose bits differ; reaching the end means the renders are
        // equal. Index 36010 would be reported as sample 10 on the right.
        size_t erste = 0;
        while (erste < s.size() && std::memcmp(&s[erste], &bezug[erste], sizeof(float)) == 0) ++erste;
        EXPECT_EQ(erste, s.size()) << name << ", calls of " << laengen[0] << (laengen.size() > 1 ? " and others" : "")
                                   << ": first difference at sample " << erste % laenge << (erste >= laenge ? " (right)" : " (left)");
    }
}
} // namespace

// The kernel gives the same samples whether the host hands it calls of 512, of 100, of 333
// or of changing lengths: what it plans and sweeps runs on its own sample clock.
TEST(CaddrowStimmen, SameSamplesWhateverTheCallLengths)
{
    struct Fall
    {
        const char* name;
        // The list only points at its values. They live as long as the array below because its
        // braces initialise the members directly; copied into a vector, the entries would point at
        // values that are gone.
        std::initializer_list<std::pair<int, float>> werte;
    };
    const Fall faelle[] = {
        {"a fast LFO on the cut-off", {{pLfoAmt, 60}, {pLfoRate, 7}}},
        {"a slow LFO under a long filter envelope", {{pLfoAmt, 35}, {pLfoRate, 0.4f}, {pFDec, 3000}, {pFType, 1}}},
        {"noise in every voice", {{pNoise, 40}, {pUnison, 5}}},
    };
    for (const auto& f : faelle) gleichInJedenAufrufen(f.name, -1, f.werte);
    const int presets = vyxvst::K_caddrow().presetZahl();
    // Every preset is rendered four times, once in calls of 512 and once for each division, always
    // in a new kernel.
    for (int z = 0; z < presets; ++z) gleichInJedenAufrufen(vyxvst::K_caddrow().presetName(z), z, {});
}
