// glebra: figure geometry, arrivals on the bar line, ground, scale mapping, page
// commands, state text and presets, driven block by block as the host does.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include "MusterHilfe.h"
#include "glebra/GlebraMotor.h"
#include "glebra/GlebraPresets.h"
#include "glebra/K_glebra.h"

using namespace vyxmuster;
using mustertest::Ereignis;
using mustertest::Lauf;
using mustertest::noteAn;
using mustertest::spielen;

namespace
{
using M = GlebraMotor;

// Keeps the events in the order they came, so callers can index the result by time. kanal() counts
// from 1: ground notes use channels 1 to 3, figure steps 4 to 8, and the arrival 9 and up.
std::vector<Ereignis> aufKanal(const std::vector<Ereignis>& e, int kanal)
{
    std::vector<Ereignis> a;
    for (const auto& x : e)
        if (x.kanal() == kanal)
            a.push_back(x);
    return a;
}

// Builds the value of the "line" page command. Every value gets a comma, the last one too, so the
// command has to accept a trailing separator.
std::string linieText(std::initializer_list<int> w)
{
    std::string s;
    for (int v : w)
        s += std::to_string(v) + ",";
    return s;
}

constexpr int64_t beat48 = 24000;   // samples per beat at 48 kHz, 120 bpm
} // namespace

// One row of the geometry table: phrase setting, gap in percent, span in beats, then the expected
// phrase length p and gap length g in beats.
struct GeometrieFall
{
    int phrase;
    float gap;
    double start, ende, p, g;
};

TEST(GlebraGeste, ThreePhrasesAndTwoGapsFillTheSpan)
{
    // With phrase 0 the numbers follow p = span / (3 + 2 * gap): 16 / (3 + 1) = 4, and half of
    // that is the gap. With a fixed phrase the gap takes up what remains instead: (16 - 3 * 0.5) /
    // 2 = 7.25. When three phrases do not fit, p becomes span / 3 and g becomes 0.
    const GeometrieFall faelle[] = {
        {0, 50, 16, 32, 4.0, 2.0},          // defaults: 3p + 2g = 16
        {0, 0, 0, 12, 4.0, 0.0},            // no gap
        {7, 50, 12, 16, 4.0 / 3.0, 0.0},    // 4-beat phrase shrunk to a third of the span
        {1, 50, 0, 16, 0.5, 7.25},          // half-beat phrase, the rest is gap
        {5, 50, 0, 4, 4.0 / 3.0, 0.0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE("phrase " + std::to_string(f.phrase));
        M m;
        m.setzeParam(M::pPhrase, (float) f.phrase);
        m.setzeParam(M::pGap, f.gap);
        const auto g = m.bauGeste(f.start, f.ende, 3);
        EXPECT_TRUE(g.aktiv);
        EXPECT_NEAR(g.p, f.p, 1e-12);
        EXPECT_NEAR(g.g, f.g, 1e-12);
        // Holds for each row whatever p and g are: three phrases and two gaps end exactly on the
        // arrival. Without this the last step would miss the bar line.
        EXPECT_NEAR(3 * g.p + 2 * g.g, f.ende - f.start, 1e-12);
    }
    M m;
    // A span of zero beats gives an inactive gesture, so there is nothing to divide up.
    EXPECT_FALSE(m.bauGeste(4, 4, 0).aktiv);
}

TEST(GlebraParam, ClampsRoundsSnapsAndIgnoresNonFinite)
{
    struct Fall { int index; float wert, erwartet; };
    // Stepped parameters go to the nearest allowed value, and a tie goes to the lower one: 3 lies
    // midway between 2 and 4 and becomes 2, 12 lies midway between 8 and 16 and becomes 8, while
    // 13 is nearer to 16. NaN and infinity leave the default in place, here 1 and 90.
    const Fall faelle[] = {
        {M::pGlebra, 3, 2}, {M::pGlebra, 6, 4}, {M::pGlebra, 7, 8}, {M::pGlebra, 100, 8},
        {M::pEvery, 2, 0}, {M::pEvery, 12, 8}, {M::pEvery, 13, 16}, {M::pGap, 250, 200},
        {M::pGap, 33.3f, 33.3f}, {M::pVel, 90.6f, 91}, {M::pRise, -9, -7},
        {M::pSeed, std::nanf(""), 1}, {M::pVel, INFINITY, 90},
    };
    for (const auto& f : faelle)
    {
        M m;
        m.setzeParam(f.index, f.wert);
        EXPECT_FLOAT_EQ(m.param(f.index), f.erwartet) << M::zeilen()[f.index].id << " " << f.wert;
    }
    M m;
    // There are 18 parameters, so 18 is the first index past the end. Both writes must leave the
    // stored values alone.
    m.setzeParam(18, 1);
    m.setzeParam(-1, 1);
    EXPECT_FLOAT_EQ(m.param(0), 4);
}

// The arrival note sits on the bar line that ends the first 8-bar cycle, at every rate
// and block size, and the whole event list does not depend on the block size.
TEST(GlebraRender, ArrivalLandsOnTheCycleBarLineAtEveryRateAndBlock)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        // At 120 bpm a beat lasts half a second, so this is exact for all three rates, for example
        // 22050 samples at 44.1 kHz.
        const int64_t proBeat = (int64_t) (rate / 2);
        std::vector<Ereignis> erste;
        // At 44.1 kHz the bar line is at sample 705600, which is 1378.125 blocks of 512. The
        // arrival then falls inside a block and needs the right offset, while with 32 it falls on
        // a block start.
        for (int block : {32, 100, 512, 2048})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            M m;
            Lauf l;
            l.rate = rate;
            l.block = block;
            // The cycle is 8 bars of 4 beats, so 33 beats reach one beat past its closing bar
            // line.
            const auto e = spielen(m, 33 * proBeat, l);
            // The cycle before the first ends on beat 0, so its arrival opens the song.
            const auto an = aufKanal(noteAn(e), 9);
            ASSERT_EQ(an.size(), 2u);
            EXPECT_EQ(an[0].zeit, 0);
            EXPECT_EQ(an[1].zeit, 32 * proBeat);
            EXPECT_EQ(an[1].daten1, 60);
            EXPECT_EQ(an[1].daten2, 116);   // 90 + (127 - 90) * 0.7
            // The first block size supplies the reference list for this rate; the later sizes are
            // compared with it.
            if (erste.empty())
                erste = e;
            else
            {
                // Stops the test on a length mismatch, since the loop below indexes both lists
                // with the same i.
                ASSERT_EQ(e.size(), erste.size());
                for (size_t i = 0; i < e.size(); ++i)
                {
                    EXPECT_EQ(e[i].zeit, erste[i].zeit) << i;
                    EXPECT_EQ(e[i].status, erste[i].status) << i;
                    EXPECT_EQ(e[i].daten1, erste[i].daten1) << i;
                }
            }
        }
    }
}

TEST(GlebraRender, FigureStepsFallOneBeatApartWithTheirChannelsAndAccents)
{
    M m;
    const auto an = noteAn(spielen(m, 33 * beat48));
    std::vector<Ereignis> figur;
    // Channels from 4 up leave out the ground, and the time check leaves out the arrival that
    // opens the song on beat 0.
    for (const auto& e : an)
        if (e.kanal() >= 4 && e.zeit > 0)
            figur.push_back(e);
    // The span runs from beat 16 to 32 with p = 4 and g = 2, so the repetitions start on 16, 22
    // and 28. Five steps spread over p lie one beat apart, which puts the fifth on start + 4. The
    // fifth step of the last repetition is the arrival on beat 32, and it moves from channel 8 to
    // 9.
    const int64_t beats[] = {16, 17, 18, 19, 20, 22, 23, 24, 25, 26, 28, 29, 30, 31, 32};
    const int kanaele[] = {4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 4, 5, 6, 7, 9};
    const int noten[] = {60, 64, 67, 64, 60, 60, 64, 67, 64, 60, 60, 64, 67, 64, 60};
    ASSERT_EQ(figur.size(), std::size(beats));
    for (size_t i = 0; i < figur.size(); ++i)
    {
        EXPECT_EQ(figur[i].zeit, beats[i] * beat48) << i;
        EXPECT_EQ(figur[i].kanal(), kanaele[i]) << i;
        EXPECT_EQ(figur[i].daten1, noten[i]) << i;
    }
    // The 72 in this sum is the unaccented level checked on the next line, and 55 is its distance
    // to 127. The result 81.6 rounds to 82.
    EXPECT_EQ(figur[0].daten2, 82);   // 72 + 55 * 0.7 * 0.25: a repetition's first step
    EXPECT_EQ(figur[1].daten2, 72);   // 90 * (1 - 2 * 0.4 * 0.25)
}

TEST(GlebraRender, EveryNoteOnFollowsItsBendAndTheRangeIsAnnouncedFirst)
{
    M m;
    const auto e = spielen(m, 20 * beat48, {});
    ASSERT_GE(e.size(), 36u);
    // Twelve channels with three controllers each make 36 messages. They are grouped by
    // controller: 101 on channels 1 to 12, then 100, then 6. In MIDI the first two select a
    // registered parameter and 6 sets its value, so this order matters to the receiver.
    for (int k = 0; k < 36; ++k)
    {
        EXPECT_EQ(e[(size_t) k].zeit, 0);
        EXPECT_EQ(e[(size_t) k].typ(), 0xB0);
        const int cc[] = {101, 100, 6};
        EXPECT_EQ(e[(size_t) k].daten1, cc[k / 12]);
        EXPECT_EQ(e[(size_t) k].kanal(), 1 + k % 12);
    }
    // The value sent last is the bend range in semitones. The scale test divides by the same 48
    // when it works out a bend.
    EXPECT_EQ(e[35].daten2, 48);
    for (size_t i = 36; i < e.size(); ++i)
        if (e[i].typ() == 0x90)
        {
            ASSERT_GT(i, 0u);
            // The bend must come directly before its note, on the same channel and sample. If it
            // came later, the note would start at the wrong pitch and slide.
            EXPECT_EQ(e[i - 1].typ(), 0xE0);
            EXPECT_EQ(e[i - 1].kanal(), e[i].kanal());
            EXPECT_EQ(e[i - 1].zeit, e[i].zeit);
        }
    // After a reset the range goes out again.
    m.zuruecksetzen();
    // The sample clock runs on from the first run, so the new announcement comes from the reset
    // and not from a return to time 0.
    const auto nochmal = spielen(m, 512, {}, 20 * beat48);
    ASSERT_FALSE(nochmal.empty());
    EXPECT_EQ(nochmal[0].typ(), 0xB0);
}

TEST(GlebraRender, EveryZeroPlaysOnlyTheGroundAndShowsThePreviewSpan)
{
    M m;
    m.setzeParam(M::pEvery, 0);
    const auto an = noteAn(spielen(m, 40 * beat48));
    ASSERT_FALSE(an.empty());
    // With no cycle there are no figures, so a channel above 3 would mean that one slipped in.
    for (const auto& e : an)
        EXPECT_LE(e.kanal(), 3);
    // The page still gets a span to draw: the default 4 bars of 4 beats are 16 beats.
    EXPECT_NE(m.anzeigeJson().find("\"D\":16.0000"), std::string::npos) << m.anzeigeJson();
    // Ground: k = 0 at full ground level, the other steps at 0.8 of it.
    EXPECT_EQ(an[0].zeit, 0);
    EXPECT_EQ(an[0].daten2, 54);
    // 54 * 0.8 = 43.2, rounded to 43.
    EXPECT_EQ(an[1].daten2, 43);
}

TEST(GlebraRender, GroundOffLeavesOnlyFiguresAndRestsSilenceTheGround)
{
    {
        M m;
        m.setzeParam(M::pGround, 0);
        const auto an = noteAn(spielen(m, 33 * beat48));
        // A whole figure is 4 + 1 steps played three times, 15 notes, and the opening arrival
        // makes 16.
        ASSERT_EQ(an.size(), 16u);   // the arrival on beat 0 and one whole figure
        for (const auto& e : an)
            EXPECT_GE(e.kanal(), 4);
    }
    {
        M m;
        // 99 marks a rest. With sixteen of them neither the ground nor the figure has a step to
        // play.
        m.seitenBefehl("line", linieText({99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}));
        const auto an = noteAn(spielen(m, 65 * beat48));
        // Cycles end on beats 0, 32 and 64, and 65 beats reach the third. The arrival survives a
        // line made of rests by falling back to step 0, which is note 60.
        ASSERT_EQ(an.size(), 3u);   // one arrival per cycle, as step 0
        EXPECT_EQ(an[1].zeit, 32 * beat48);
        EXPECT_EQ(an[2].zeit, 64 * beat48);
        EXPECT_EQ(an[1].daten1, 60);
    }
}

TEST(GlebraRender, LongPhraseInAShortSpanSkipsTheLastStepOfTheFirstTwoRepetitions)
{
    M m;
    m.setzeParam(M::pPhrase, 7);
    m.setzeParam(M::pGlebra, 1);
    m.setzeParam(M::pEvery, 4);
    m.setzeParam(M::pGround, 0);
    const auto an = noteAn(spielen(m, 16 * beat48 + 100));
    // The 4-beat phrase is cut to 4 / 3 beats and the gap to 0. A repetition's fifth step sits p
    // beats after its first, which is now where the next repetition starts, so it is left out. The
    // last repetition keeps its fifth step as the arrival.
    ASSERT_EQ(an.size(), 14u);   // the arrival on beat 0, then 4 + 4 + 5
    EXPECT_EQ(an.back().zeit, 16 * beat48);
    EXPECT_EQ(an.back().kanal(), 9);
}

TEST(GlebraRender, SpanIsTheShorterOfSpanAndCycle)
{
    M m;
    m.setzeParam(M::pEvery, 4);
    m.setzeParam(M::pGlebra, 8);
    m.setzeParam(M::pGround, 0);
    // The span asks for 8 bars but the cycle has only 4, so 16 beats win. The extra 100 samples
    // let the note on beat 16 into the run.
    const auto an = noteAn(spielen(m, 16 * beat48 + 100));
    ASSERT_FALSE(an.empty());
    EXPECT_EQ(an.front().zeit, 0);             // span 16 beats from 0 to 16
    EXPECT_EQ(an.back().zeit, 16 * beat48);
}

TEST(GlebraRender, ChordAddsNotesOnTheirChannelsWithTheArrivalTimes)
{
    M m;
    m.setzeParam(M::pChord, 3);
    m.setzeParam(M::pHold, 2);
    const auto e = spielen(m, 35 * beat48);
    const auto an = noteAn(e);
    std::vector<int> kanaele, noten;
    // The arrival and its chord notes share one sample, so the time alone picks them out, and they
    // come in channel order.
    for (const auto& x : an)
        if (x.zeit == 32 * beat48)
        {
            kanaele.push_back(x.kanal());
            noten.push_back(x.daten1);
        }
    EXPECT_EQ(kanaele, (std::vector<int>{9, 10, 11, 12}));
    EXPECT_EQ(noten, (std::vector<int>{60, 64, 67, 72}));
    int aus = 0;
    // The hold is 2 beats, so notes struck on beat 32 must end on beat 34. The run goes on to beat
    // 35 to catch that.
    for (const auto& x : e)
        if (x.typ() == 0x80 && x.kanal() >= 9 && x.zeit == 34 * beat48)
            ++aus;
    EXPECT_EQ(aus, 4);   // held two beats past the bar line
}

TEST(GlebraRender, PlayedNotesBecomeTheFigureWhenTheSourceSaysSo)
{
    M m;
    m.setzeParam(M::pSrc, 1);
    m.setzeParam(M::pGround, 0);
    // The first argument is a sample time. Entries must not go back in time, which the fourth call
    // checks.
    m.midiEin(1000, 0x90, 62, 100);
    m.midiEin(2000, 0x90, 64, 100);
    m.midiEin(3000, 0x90, 67, 100);
    m.midiEin(500, 0x90, 40, 100);   // earlier than the newest entry: dropped
    m.midiEin(4000, 0x80, 50, 0);    // not a note-on
    m.midiEin(4000, 0x90, 51, 0);    // velocity 0
    auto an = noteAn(spielen(m, 33 * beat48));
    an.erase(an.begin());            // the arrival on beat 0, before any note was played
    ASSERT_EQ(an.size(), 9u);        // three steps, three times
    // The distance from root 60 in semitones is used as a scale step: 62 gives step 2 and sounds
    // as 64, 64 gives step 4 and sounds as 67, and 67 gives step 7 and sounds as 72.
    EXPECT_EQ(an[0].daten1, 64);     // note 62 is step 2, a major third up
    // Three steps spread over a phrase of 4 beats lie 2 beats apart, so the second falls on 16 +
    // 2.
    EXPECT_EQ(an[1].zeit, 18 * beat48);
    EXPECT_EQ(an.back().daten1, 72);   // step 7
    EXPECT_EQ(an.back().zeit, 32 * beat48);

    // One played note is too few to form a figure, so the motor goes back to the stored line.
    M einer;
    einer.setzeParam(M::pSrc, 1);
    einer.setzeParam(M::pGround, 0);
    einer.midiEin(1000, 0x90, 70, 100);
    EXPECT_EQ(noteAn(spielen(einer, 33 * beat48)).size(), 16u);   // the line, 5 steps
}

TEST(GlebraRender, ArrivalOnDemandEndsOnTheBarLineTheSpanAhead)
{
    M m;
    m.setzeParam(M::pEvery, 0);
    spielen(m, beat48);
    // The command arrives with the song at beat 1. The span of 16 beats is laid out from the bar
    // line at beat 0, so the arrival is due on beat 16.
    m.seitenBefehl("glebra", "");
    Lauf l;
    l.startBeat = 1.0;
    // Start beat and sample offset both say beat 1, so the second run joins the first without a
    // jump.
    const auto an = noteAn(spielen(m, 15 * beat48 + 100, l, beat48));
    const auto ankunft = aufKanal(an, 9);
    ASSERT_EQ(ankunft.size(), 1u);
    EXPECT_EQ(ankunft[0].zeit, 16 * beat48);
    for (const auto& e : an)
        EXPECT_GE(e.kanal(), 4) << "ground inside the figure at " << e.zeit;
}

TEST(GlebraRender, LoopWrapInsideABlockRestartsTheGrid)
{
    M m;
    m.setzeParam(M::pEvery, 0);
    m.setzeParam(M::pRate, 0);
    m.setzeSchleife(true, 0.0, 4.0);
    std::vector<vyxvst::KernEreignis> puffer(2048);
    std::vector<int64_t> zeiten;
    // A pass of 96000 samples is 137.14 blocks of 700, so the wrap falls inside a block. The host
    // reports only the position at the block start, and the motor has to find the wrap from the
    // loop bounds.
    for (int64_t s = 0; s < 3 * 4 * beat48; s += 700)
    {
        m.transport(true, 120, std::fmod((double) s / beat48, 4.0), 4);
        const int k = m.renderEreignisse(puffer.data(), 2048, s, 700);
        for (int i = 0; i < k; ++i)
            if ((puffer[(size_t) i].status & 0xF0) == 0x90)
                zeiten.push_back(s + puffer[(size_t) i].versatz);
    }
    std::vector<int64_t> erwartet;
    // The last block starts at sample 287700 and ends at 288400, which takes in beat 12 at 288000.
    // That makes 13 onsets.
    for (int k = 0; k <= 12; ++k)   // the last block reaches into a fourth pass
        erwartet.push_back(k * beat48);
    EXPECT_EQ(zeiten, erwartet);
}

TEST(GlebraRender, StopEndsEveryHeldNoteAtTheBlockStart)
{
    M m;
    // The arrival on beat 32 is held for 8 beats, so it is still sounding when the transport stops
    // on beat 33.
    m.setzeParam(M::pHold, 8);
    spielen(m, 33 * beat48);
    Lauf halt;
    halt.spielt = false;
    const auto e = spielen(m, 512, halt, 33 * beat48);
    ASSERT_FALSE(e.empty());
    // Stopping may send note-offs and nothing else, all on the first sample of the block.
    for (const auto& x : e)
    {
        EXPECT_EQ(x.typ(), 0x80);
        EXPECT_EQ(x.zeit, 33 * beat48);
    }
}

TEST(GlebraSkala, StepsFoldIntoRangeAndTuningBends)
{
    StufenSkala s;
    // Seventy steps in a seven-note scale are ten octaves, which would be note 180. Folding by
    // whole octaves brings it to 108 and keeps the pitch class; -70 comes up to 12 the same way.
    EXPECT_EQ(s.ton(70, 0).note, 108);
    EXPECT_EQ(s.ton(-70, 0).note, 12);
    EXPECT_EQ(s.ton(0, 0).bend, 8192);
    s.setzen(60, nullptr, 0, 1200, 432.0);
    const auto t = s.ton(0, 0);
    EXPECT_EQ(t.note, 60);
    // 432 Hz lies about 0.318 semitones below 440. At 8192 units for 48 semitones that is 54 units
    // down from the centre.
    EXPECT_EQ(t.bend, 8192 + std::llround(12 * std::log2(432.0 / 440.0) / 48 * 8192));

    // Degrees have to rise and stay inside the period: 50 falls back below 100, NaN is not finite
    // and 1250 lies past 1200. The root counts as degree 0, so 0, 100 and 300 remain. The root 200
    // is limited to 127.
    const float cents[] = {100, 50, NAN, 300, 1250};
    s.setzen(200, cents, 5, 1200, 440.0);
    EXPECT_EQ(s.aktiv().zahl, 3);
    EXPECT_EQ(s.aktiv().grundton, 127);
    EXPECT_FLOAT_EQ(s.aktiv().cent[2], 300);
    const float viertel[] = {150, 350, 550, 700, 850, 1050};
    s.setzen(60, viertel, 6, 1200, 440.0);
    const auto q = s.ton(1, 0);
    EXPECT_EQ(q.note, 62);   // 61.5 rounds up, bent down a half semitone
    // Half a semitone is 0.5 / 48 * 8192 = 85.3 units.
    EXPECT_EQ(q.bend, 8192 - 85);
}

TEST(GlebraBefehl, LineClampsToRestAndRangeAndNeedsAllSixteen)
{
    M m;
    const uint32_t v = m.linienVersion();
    // 150 is limited to 99 and so turns into a rest, while -30 stops at the lowest step, -24.
    m.seitenBefehl("line", "150,-30,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    EXPECT_EQ(m.linie(0), 99);
    EXPECT_EQ(m.linie(1), -24);
    EXPECT_EQ(m.linie(15), 16);
    // The version goes up by one for an accepted line. The short line and the unknown command
    // below must leave it where it is.
    EXPECT_EQ(m.linienVersion(), v + 1);
    m.seitenBefehl("line", "1,2,3");
    EXPECT_EQ(m.linie(0), 99);
    m.seitenBefehl("lines", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(m.linienVersion(), v + 1);
}

TEST(GlebraZustand, RoundTripsTheLine)
{
    M m;
    EXPECT_EQ(m.zustandText(), "glebra1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0");
    // Spaces separate values just as commas do. The values include rests and the lowest step, so
    // the text has to carry both ends of the range.
    m.seitenBefehl("line", "7 -3 99 12 0 1 2 3 4 5 6 7 8 9 10 -24");
    M b;
    ASSERT_TRUE(b.zustandLaden(m.zustandText()));
    EXPECT_EQ(b.zustandText(), m.zustandText());
    EXPECT_EQ(b.linie(2), 99);
}

TEST(GlebraZustand, MalformedTextsAreRefusedWholeAndTheLineKept)
{
    const std::string gut = "glebra1;1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1";
    // Unlike the page command, stored text is not clamped: 150 and -100 refuse the whole text, and
    // so do a wrong count, a fraction, a wrong separator or a different tag.
    const char* schlecht[] = {
        "",
        "glebra1;",
        "glebra1;0,2,4",
        "glebra2;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
        "GLEBRA1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
        "glebra1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,150",
        "glebra1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,-100",
        "glebra1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,x",
        "glebra1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0,0",
        "glebra1;0.5,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
        "glebra1;0;2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
        "fronwy1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0",
    };
    for (const char* s : schlecht)
    {
        M m;
        // Loads a line that differs from the default first, so a refusal that reset the line or
        // kept part of the new one would show.
        ASSERT_TRUE(m.zustandLaden(gut));
        const uint32_t v = m.linienVersion();
        EXPECT_FALSE(m.zustandLaden(s)) << s;
        EXPECT_EQ(m.zustandText(), gut) << s;
        EXPECT_EQ(m.linienVersion(), v) << s;
    }
}

TEST(GlebraPresets, SixtyFourRowsInEightCategoriesWithTheReferenceValues)
{
    const auto& l = M::presets();
    ASSERT_EQ(l.size(), 64u);
    const char* kategorien[] = {"Classic", "Quick", "Long", "Rise", "Chord", "Sparse", "Dense", "Fixed"};
    std::set<std::string> namen;
    for (size_t i = 0; i < l.size(); ++i)
    {
        // The rows come in blocks of eight per category, so the row index divided by 8 names the
        // category.
        EXPECT_EQ(l[i].kategorie, kategorien[i / 8]) << l[i].name;
        namen.insert(l[i].name);
    }
    EXPECT_EQ(namen.size(), 64u);
    const auto& home = l[0];
    // The two escaped bytes are the UTF-8 form of the middle dot. The space after them also ends
    // the hex escape, which would otherwise swallow following hex digits.
    EXPECT_EQ(home.anzeige, "Classic \xC2\xB7 Home Run");
    EXPECT_FLOAT_EQ(home.werte[M::pGap], 15);
    EXPECT_FLOAT_EQ(home.werte[M::pVel], 88);
    EXPECT_FLOAT_EQ(home.werte[M::pGround], 55);
    EXPECT_FLOAT_EQ(home.werte[M::pAcc], 70);   // default kept
    EXPECT_EQ(home.musterZahl, 5);
    const auto& chord = l[35];
    EXPECT_EQ(chord.name, "Octave Glebra");
    EXPECT_FLOAT_EQ(chord.werte[M::pChord], 3);
    EXPECT_FLOAT_EQ(chord.werte[M::pVel], 90);   // the Chord rows leave the velocity alone
    EXPECT_EQ(l[13].name, "Quick Turn");
    EXPECT_FLOAT_EQ(l[13].werte[M::pBuild], 50);
}

TEST(GlebraPresets, AnUnknownIdIsReportedAndSkipped)
{
    static const TabellenWert werte[] = {{"gap", 20}, {"nope", 3}};
    static const int32_t muster[] = {1, 2};
    // The row holds start and end pointers into the arrays above, so they have to outlive it.
    const TabellenPreset zeile{"Test Row", "Classic", werte, werte + 2, muster, muster + 2};
    // Capturing has to start before the presets are built, because the message goes out during the
    // build.
    testing::internal::CaptureStderr();
    const auto l = listenPresetsBauen("Glebra", &zeile, 1, M::zeilen(), M::paramZahl);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Glebra-Preset Test Row: Parameter nope fehlt\n");
    EXPECT_FLOAT_EQ(l[0].werte[M::pGap], 20);

    int n = 0;
    const auto* t = glebraTabelle(&n);
    EXPECT_EQ(mustertest::presetMeldungen("Glebra", t, n, M::zeilen(), M::paramZahl), "") << "the factory table names an unknown id";
}

TEST(GlebraPresets, ChoosingAPresetReplacesTheLine)
{
    M m;
    m.presetAnwenden(16);   // "Slow Tide"
    // The preset supplies the first steps and zeros fill the line up to sixteen.
    EXPECT_EQ(m.zustandText(), "glebra1;0,4,9,4,12,9,4,0,0,0,0,0,0,0,0,0");
    m.presetAnwenden(64);   // out of range: ignored
    EXPECT_EQ(m.linie(2), 9);
}

TEST(GlebraKern, ListedFormAnswers)
{
    vyxvst::K_glebra k;
    k.vorbereiten(512);   // as a host does: the kernel makes its event buffer
    EXPECT_EQ(k.paramAnzahl(), 18);
    // An index past the end is limited to the last parameter. Preset names below are limited at
    // both ends in the same way.
    EXPECT_STREQ(k.paramInfo(99)->id, "src");
    EXPECT_EQ(k.presetZahl(), 64);
    EXPECT_STREQ(k.presetName(13), "Quick \xC2\xB7 Quick Turn");
    EXPECT_STREQ(k.presetName(-3), "Classic \xC2\xB7 Home Run");
    EXPECT_STREQ(k.presetName(500), "Fixed \xC2\xB7 One Bar Three");
    int n = 0;
    EXPECT_EQ(k.presetWerte(0, &n)[3], 15.0f);
    EXPECT_EQ(n, 18);
    EXPECT_TRUE(k.istNotengeber());
    EXPECT_TRUE(k.nimmtMidi());
    EXPECT_TRUE(k.sendetMpe());
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_FALSE(k.istGanzzahlig(3));
    EXPECT_TRUE(k.istGanzzahlig(4));

    float l[64], r[64];
    std::fill(l, l + 64, 1.0f);
    std::fill(r, r + 64, 1.0f);
    k.rechne(l, r, 64);
    // The kernel makes notes and no sound, so it has to overwrite the ones in both channels with
    // silence.
    EXPECT_EQ(l[63] + r[0], 0.0f);

    vyxvst::KernEreignis aus[8];
    k.setzeRate(48000);
    k.transport(true, 120, 0, 4);
    // The 36 range messages alone would overflow these eight places, so the count must stop at the
    // room given.
    EXPECT_EQ(k.noten(aus, 8, 0, 512, false), 8);   // never more than the caller's room
}

TEST(GlebraKern, FallbackScaleFollowsTheRootOnlyWithFollow)
{
    vyxvst::K_glebra k;
    k.setzeFolgeGrundton(true, -3);
    // The root is reduced to a pitch class above 60: -3 becomes 9, which gives 69. Without follow
    // the value 5 is ignored and the root is 60.
    EXPECT_EQ(k.motor.skalaLesen().aktiv().grundton, 69);
    k.setzeFolgeGrundton(false, 5);
    EXPECT_EQ(k.motor.skalaLesen().aktiv().grundton, 60);
}
