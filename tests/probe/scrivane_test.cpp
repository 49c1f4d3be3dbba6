// The cell-table engine: its factory sounds, the table commands of the command channel with
// their undo history, the published table and display feed, the state text with damaged
// input, the analysis install and the factory sound the host picks on the audio thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "probe/scrivane/ScrivaneInstrument.h"
#include "probe/scrivane/ScrivaneParameter.h"
#include "probe/scrivane/ScrivaneWerke.h"
#include "probe/scrivane/SpektrumGeneratoren.h"
#include "probe/scrivane/ZellTabelle.h"
#include "support/Messen.h"
#include "support/Rendern.h"

using namespace vyxquib;
using vyxtest::Note;
using vyxtest::Spiel;

namespace
{
// Used only as input for refusal checks. A NaN never equals itself, so it could not serve as an
// expected value in EXPECT_EQ.
constexpr float keinWert = std::numeric_limits<float>::quiet_NaN();

// One flat copy of the published table, so two moments can be compared with == on d. That
// comparison takes in levels, ratios and mask together, and the three accessors pick single values
// out of it.
struct Abzug
{
    std::vector<float> d = std::vector<float>(abzugGroesse);
    int rahmen = 0;
    float ms = 0;
    float pegel(int t, int f, int k) const { return d[(size_t) abzugPegel(t, f, k)]; }
    float verh(int t, int f, int k) const { return d[(size_t) abzugVerhaeltnis(t, f, k)]; }
    float maske(int k) const { return d[(size_t) (abzugMaske + k)]; }
};

// tabelleKopieren writes straight into the buffer, which must therefore already have abzugGroesse
// floats. The copy comes back by value and does not follow later commands.
Abzug abzug(ScrivaneInstrument& e)
{
    Abzug a;
    e.tabelleKopieren(a.d.data(), &a.rahmen, &a.ms);
    return a;
}

// Sends one table command the way the kernel does: arguments, command, new sequence, command 0.
struct Sender
{
    ScrivaneInstrument& e;
    // Incremented before use, so the first command carries 1. The engine ignores a repeated
    // sequence number, so keep one Sender for as long as one instrument is used.
    int seq = 0;
    void operator()(int c, std::vector<double> a = {})
    {
        // Padding to seven arguments overwrites what the previous command left behind; senden(5)
        // sends seven zeros.
        a.resize(7, 0.0);
        // The arguments and the command number must be in place before the sequence number
        // changes, because that change is what runs the command.
        for (int i = 0; i < 7; ++i) e.setzeParam(spCa0 + i, (float) a[(size_t) i]);
        e.setzeParam(spCmd, (float) c);
        e.setzeParam(spCseq, (float) ++seq);
        e.setzeParam(spCmd, 0);
    }
};

// The feed delivers floats as 32-bit patterns in an integer buffer, and the memcpy turns them back
// without converting the numbers. Both buffers start zeroed, so places the feed did not fill read
// as 0.
std::vector<float> anzeige(ScrivaneInstrument& e, int kapazitaet, int* n = nullptr)
{
    std::vector<int32_t> bits((size_t) kapazitaet);
    const int k = e.anzeigeWerte(bits.data(), kapazitaet);
    if (n) *n = k;
    std::vector<float> w((size_t) kapazitaet);
    std::memcpy(w.data(), bits.data(), 4 * (size_t) kapazitaet);
    return w;
}

// A held note for a third of a second: what every sound must give.
vyxtest::Stereo spielen(ScrivaneInstrument& e, int taste = 60, int vel = 100)
{
    Spiel s;
    s.noten.push_back(Note{0, taste, vel, 12000});
    return vyxtest::rendern(e, 16000, s);
}

// The least a sound must satisfy: finite samples, a peak above 1e-3 so that it is audible, and no
// peak above 1.0. The text in wo names the sound in a failure.
void erwarteKlang(ScrivaneInstrument& e, const std::string& wo)
{
    const auto s = spielen(e);
    EXPECT_TRUE(vyxtest::endlich(s)) << wo;
    EXPECT_GT(vyxtest::spitze(s), 1e-3) << wo;
    EXPECT_LE(vyxtest::spitze(s), 1.0) << wo;
}
} // namespace

TEST(ScrivaneWerke, TableReadsWholeAndEveryFactorySoundPlays)
{
    // The streamed front() is evaluated only when the expectation fails, which means the list has
    // an entry; it is not called on an empty list.
    EXPECT_TRUE(werkFehler().empty()) << werkFehler().front();
    auto e = scrivaneErzeugen();
    // An ASSERT, because the loop below uses the count as the range of valid preset numbers.
    ASSERT_EQ(e->presetAnzahl(), scrivaneWerke);
    for (int w = 0; w < scrivaneWerke; ++w)
    {
        const PresetInfo* p = e->presetInfo(w);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->anzahl, scrivanePresetWerte);
        // The spWerk value stored in a preset must equal the preset's own position, otherwise
        // loading preset w would select a different factory sound.
        EXPECT_EQ(p->werte[spWerk], (float) w);
        EXPECT_GT(std::strlen(p->beschreibung), 10u) << p->name;
        e->presetLaden(w);
        erwarteKlang(*e, p->name);
        // Ends the voices before the next preset is loaded, so a ringing sound cannot lend its
        // peak to a silent successor.
        e->allesAus();
    }
    EXPECT_STREQ(e->presetName(0), "Glass");
    EXPECT_STREQ(e->presetInfo(16)->kategorie, "Struck");
    EXPECT_STREQ(e->presetInfo(74)->kategorie, "Evolving");
}

TEST(ScrivaneWerke, FillingNormalisesTheLoudestFrameToOne)
{
    ZellTabelle z;
    // werkAufbauen fills the table it is given and returns the frame count and the frame length in
    // milliseconds.
    const WerkMass m = werkAufbauen(z, 0);
    EXPECT_EQ(m.rahmen, 240);
    EXPECT_EQ(m.rahmenMs, 15);
    double groesste = 0;
    for (int f = 0; f < m.rahmen; ++f)
    {
        double s = 0;
        // Loudness here is the sum over all cells of a frame, not the largest single cell. Two
        // cells at 0.5 would already make a frame of 1.
        for (int k = 0; k < zellZahl; ++k) s += z.pegel[0][f][k];
        groesste = std::max(groesste, s);
    }
    EXPECT_NEAR(groesste, 1.0, 1e-5);
    EXPECT_FLOAT_EQ(z.verhaeltnis[0][0][0], 1.0f);   // glass: cell 0 has ratio 1
    // Index 240 is one past the last used frame, and its level has to be 0.
    EXPECT_EQ(z.pegel[0][m.rahmen][0], 0.0f);
    // Own frames of a row win over generator A's, and B copies A when the row names none.
    EXPECT_EQ(werkAufbauen(z, 38).rahmen, 200);
    EXPECT_EQ(werkAufbauen(z, 2).rahmenMs, 8);
    // Compares the whole level arrays, including frames past the used count. The same z was filled
    // with other sounds before, so leftovers in one table alone would show up here.
    EXPECT_EQ(std::memcmp(z.pegel[0], z.pegel[1], sizeof z.pegel[0]), 0);
    // Both lookups must return the same generator, which ties the name "bell" to example 7. A name
    // that is not known gives a null pointer.
    EXPECT_EQ(generatorSuchen("bell"), generatorSuchen(beispielName(7)));
    EXPECT_EQ(generatorSuchen("nothing"), nullptr);
}

TEST(ScrivaneBefehle, DrawLinesClampAndSwapTheirEnds)
{
    struct Fall
    {
        const char* was;
        std::vector<double> arg;   // t, art, p, f0, f1, y0, y1
        int frame;
        float erwartet;
    };
    // Worked value for the first row: frame 7 is halfway between 4 and 10, so the line from 0 to
    // 0.6 gives 0.3 there. In the second row the end frames and the end values swap together,
    // which leaves the same line. Frames 300 to 900 collapse onto 239, the last of 240.
    const Fall faelle[] = {
        {"rising line, middle frame", {0, 0, 3, 4, 10, 0, 0.6}, 7, 0.3f},
        {"swapped ends give the same line", {0, 0, 3, 10, 4, 0.6, 0}, 7, 0.3f},
        {"one frame takes y1", {1, 0, 5, 20, 20, 0.2, 0.9}, 20, 0.9f},
        {"frames past the end clamp to the last", {0, 0, 0, 300, 900, 0.5, 0.5}, 239, 0.5f},
        {"levels clamp to 1", {0, 0, 2, 0, 0, 5, 5}, 0, 1.0f},
        {"ratios clamp to 64", {0, 1, 2, 0, 0, 99, 99}, 0, 64.0f},
    };
    for (const auto& f : faelle)
    {
        auto e = scrivaneErzeugen();
        Sender senden{*e};
        senden(1, f.arg);
        const Abzug a = abzug(*e);
        const int t = (int) f.arg[0], art = (int) f.arg[1], p = (int) f.arg[2];
        // The argument art selects the column kind, 0 for levels and 1 for ratios, and the check
        // has to read from the same kind.
        EXPECT_FLOAT_EQ(art ? a.verh(t, f.frame, p) : a.pegel(t, f.frame, p), f.erwartet) << f.was;
        EXPECT_EQ(anzeige(*e, 80)[9], 1.0f) << f.was << ": the table counts as edited";
    }
    // Bad cells and non-finite values change nothing.
    for (const std::vector<double>& arg : std::vector<std::vector<double>>{{0, 0, 32, 0, 5, 1, 1}, {0, 0, -1, 0, 5, 1, 1}})
    {
        // Cells run from 0 to 31, so 32 and -1 are the nearest numbers outside. A refused draw
        // must leave the whole table and also the edited flag in slot 9 as they were.
        auto e = scrivaneErzeugen();
        Sender senden{*e};
        const Abzug vorher = abzug(*e);
        senden(1, arg);
        EXPECT_EQ(abzug(*e).d, vorher.d);
        EXPECT_EQ(anzeige(*e, 80)[9], 0.0f);
    }
}

TEST(ScrivaneBefehle, SequenceRunsACommandOnceAndZeroRunsNothing)
{
    auto e = scrivaneErzeugen();
    Sender senden{*e};
    // This first command goes out with sequence 1, the number that is repeated below.
    senden(5);   // snap
    EXPECT_EQ(e->quittung(), 1);
    // Repeating the same sequence with a draw pending does not run it.
    for (int i = 0; i < 7; ++i) e->setzeParam(spCa0 + i, std::vector<float>{0, 0, 0, 0, 0, 1, 1}[(size_t) i]);
    // The pending draw would set the cell to exactly 1, so any other level afterwards shows that
    // it did not run.
    e->setzeParam(spCmd, 1);
    e->setzeParam(spCseq, 1);
    EXPECT_EQ(abzug(*e).pegel(0, 0, 0) == 1.0f, false);
    // The draw is still pending here, so the unchanged acknowledgement shows that sequence 0
    // triggers nothing even with a command waiting.
    e->setzeParam(spCseq, 0);
    EXPECT_EQ(e->quittung(), 1);
    // The reverse case: sequence 7 is new, but with command 0 there is nothing to run, and the
    // acknowledgement stays at 1.
    e->setzeParam(spCmd, 0);
    e->setzeParam(spCseq, 7);
    EXPECT_EQ(e->quittung(), 1);
    e->setzeParam(spCseq, keinWert);   // ignored: no conversion of a NaN
    EXPECT_EQ(e->quittung(), 1);
}

TEST(ScrivaneBefehle, MaskPatternsAndSingleGains)
{
    struct Fall
    {
        std::vector<double> arg;
        float gerade, ungerade;
    };
    // Cell -1 addresses the whole mask, and the third argument chooses the pattern: 0 opens all
    // cells, 1 closes them, 2 keeps the even and 3 the odd ones, counted from 0. The out-of-range
    // pattern 9 acts like 1.
    const Fall faelle[] = {
        {{-1, 0, 0}, 1, 1}, {{-1, 0, 1}, 0, 0}, {{-1, 0, 2}, 1, 0}, {{-1, 0, 3}, 0, 1}, {{-1, 0, 9}, 0, 0},
    };
    for (const auto& f : faelle)
    {
        auto e = scrivaneErzeugen();
        Sender senden{*e};
        senden(2, f.arg);
        const Abzug a = abzug(*e);
        for (int k = 0; k < zellZahl; ++k) EXPECT_EQ(a.maske(k), k % 2 ? f.ungerade : f.gerade) << "pattern " << f.arg[2];
    }
    auto e = scrivaneErzeugen();
    Sender senden{*e};
    senden(2, {4, 0.25});
    // The gain 7 is clamped to 1, and cell 40 in the next command does not exist and is ignored.
    // Cell 6 was not addressed and shows the default of 1.
    senden(2, {5, 7});
    senden(2, {40, 0});
    const Abzug a = abzug(*e);
    EXPECT_FLOAT_EQ(a.maske(4), 0.25f);
    EXPECT_FLOAT_EQ(a.maske(5), 1.0f);
    EXPECT_FLOAT_EQ(a.maske(6), 1.0f);
    // The feed carries the mask gains from slot 48 on, one per cell, up to the last slot 79.
    EXPECT_FLOAT_EQ(anzeige(*e, 80)[48 + 4], 0.25f);
}

TEST(ScrivaneBefehle, UndoKeepsTwelvePoints)
{
    auto e = scrivaneErzeugen();
    Sender senden{*e};
    // Before snap i the cell holds i / 20; the thirteenth snap drops the first.
    for (int i = 0; i < 13; ++i)
    {
        // A draw takes no undo point of its own, so each round of snap and draw adds exactly one
        // point to the history.
        senden(5);
        senden(1, {0, 0, 0, 0, 0, 0, (i + 1) / 20.0});
    }
    EXPECT_FLOAT_EQ(abzug(*e).pegel(0, 0, 0), 13 / 20.0f);
    for (int j = 1; j <= 13; ++j)
    {
        senden(6);
        // After thirteen rounds the cell holds 13/20. The first undo gives 12/20 and the twelfth
        // 1/20. The thirteenth finds no point left and must leave 1/20 standing.
        const int erwartet = j <= 12 ? 13 - j : 1;
        EXPECT_FLOAT_EQ(abzug(*e).pegel(0, 0, 0), erwartet / 20.0f) << "undo " << j;
    }
}

TEST(ScrivaneBefehle, ColumnOperationsCopiesAndClears)
{
    auto e = scrivaneErzeugen();
    Sender senden{*e};
    senden(1, {0, 0, 1, 0, 9, 0, 0.9});   // a ramp 0 .. 0.9 over frames 0..9
    const Abzug rampe = abzug(*e);

    senden(8, {0, 0, 1, 0, 9});   // mirror
    Abzug a = abzug(*e);
    for (int f = 0; f < 10; ++f) EXPECT_FLOAT_EQ(a.pegel(0, f, 1), rampe.pegel(0, 9 - f, 1));
    // Mirror was sent without a snap, yet this undo brings the ramp back, so the column operation
    // stores its own undo point. The comparison with rampe below relies on that.
    senden(6);

    // A range of two frames consists of its ends alone, and smoothing keeps the ends fixed.
    senden(7, {0, 0, 1, 3, 4});   // smoothing two frames changes nothing
    EXPECT_EQ(abzug(*e).d, rampe.d);
    senden(1, {0, 0, 1, 5, 5, 0, 1});   // a spike at frame 5
    senden(7, {0, 0, 1, 0, 9});
    a = abzug(*e);
    EXPECT_FLOAT_EQ(a.pegel(0, 0, 1), 0.0f);   // the range's ends stay
    EXPECT_FLOAT_EQ(a.pegel(0, 9, 1), 0.9f);
    EXPECT_LT(a.pegel(0, 5, 1), 1.0f);
    // Frame 3 lies two frames from the spike and must still rise above its ramp value of 0.3, so
    // the smoothing has to reach at least that far.
    EXPECT_GT(a.pegel(0, 3, 1), rampe.pegel(0, 3, 1));

    senden(9, {0, 1, 1});   // cellclear of the ratio column
    a = abzug(*e);
    // A cleared ratio column returns to the harmonic default, the cell number plus one: 2 for cell
    // 1, and 8 for cell 7 further down.
    for (int f = 0; f < a.rahmen; ++f) EXPECT_EQ(a.verh(0, f, 1), 2.0f);

    senden(10, {0, 1, 1, 7});   // copycell A1 -> B7
    a = abzug(*e);
    // copycell takes levels and ratios together. The level at frame 9 is still 0.9 because
    // smoothing left the end of its range alone.
    EXPECT_FLOAT_EQ(a.pegel(1, 9, 7), 0.9f);
    EXPECT_FLOAT_EQ(a.verh(1, 9, 7), 2.0f);

    // copycell onto the same cell changes nothing but still takes an undo point.
    const Abzug vorher = abzug(*e);
    senden(10, {1, 7, 1, 7});
    EXPECT_EQ(abzug(*e).d, vorher.d);
    // If the copy onto itself had stored no point, this undo would take back the earlier copy into
    // B7 and the tables would differ.
    senden(6);
    EXPECT_EQ(abzug(*e).d, vorher.d);

    senden(4, {1});   // clear B
    a = abzug(*e);
    EXPECT_EQ(a.pegel(1, 9, 7), 0.0f);
    // Clearing a table silences its levels but does not zero the ratios, which go back to their
    // defaults.
    EXPECT_EQ(a.verh(1, 9, 7), 8.0f);
    senden(3, {0});   // copy A onto B
    a = abzug(*e);
    EXPECT_FLOAT_EQ(a.pegel(1, 9, 1), 0.9f);
}

TEST(ScrivaneBefehle, ExamplesKeepLongTablesAndLengthenShortOnes)
{
    struct Fall
    {
        int rahmen;
        int erwartet;
        float ms;
    };
    // With 10 frames the table counts as short, so the example lengthens it to 128 frames of 20
    // ms. From 16 frames on, as the second row shows, the frame count and the 12.5 ms survive.
    for (const Fall f : {Fall{10, 128, 20.0f}, Fall{16, 16, 12.5f}, Fall{200, 200, 12.5f}})
    {
        auto e = scrivaneErzeugen();
        std::vector<float> pegel((size_t) f.rahmen * 32, 0.01f), verh((size_t) f.rahmen * 32, 1.0f);
        e->setzeAnalyse(pegel.data(), verh.data(), f.rahmen, 12.5);
        Sender senden{*e};
        // The first argument is the table, here B, and the second the step through the examples.
        senden(11, {1, 1});
        const Abzug a = abzug(*e);
        EXPECT_EQ(a.rahmen, f.erwartet);
        EXPECT_FLOAT_EQ(a.ms, f.ms);
        // A saw's partials fall as 1/h, so cell 0 over cell 1 is 1 / 0.5 = 2. The max keeps an
        // empty cell 1 from causing a division by zero.
        EXPECT_FLOAT_EQ(a.pegel(1, 0, 0) / std::max(a.pegel(1, 0, 1), 1e-9f), 2.0f) << "saw: 1/h";
        EXPECT_FLOAT_EQ(a.pegel(0, 0, 0), 0.01f) << "table A untouched";
        EXPECT_EQ(anzeige(*e, 80)[7], 0.0f) << "example 0";
    }
    auto e = scrivaneErzeugen();
    Sender senden{*e};
    // No example is chosen at the start (slot 7 holds -1). A step back from there lands on 9, and
    // a step forward from 9 wraps to 0.
    senden(11, {0, -1});
    EXPECT_EQ(anzeige(*e, 80)[7], 9.0f);
    senden(11, {0, 1});
    EXPECT_EQ(anzeige(*e, 80)[7], 0.0f);
}

TEST(ScrivaneAnzeige, SlotsAndColumnPackets)
{
    auto e = scrivaneErzeugen();
    int n = -1;
    // One place short of the 80 fixed slots, the feed reports 0 values rather than a partial set.
    anzeige(*e, 79, &n);
    EXPECT_EQ(n, 0);
    auto w = anzeige(*e, 470, &n);
    // A packet takes 65 values, the column number and 64 bins, so 470 places hold the slots and
    // exactly six packets. Slot 15 repeats the packet count.
    EXPECT_EQ(n, 80 + 65 * 6);
    EXPECT_EQ(w[15], 6.0f);
    EXPECT_EQ(w[4], 240.0f);
    EXPECT_FLOAT_EQ(w[5], 15.0f);
    EXPECT_FLOAT_EQ(w[6], 261.63f);
    EXPECT_EQ(w[7], -1.0f);
    EXPECT_EQ(w[8], 440.0f);
    // The first packet is column 0 of table A; its first bin is the loudest level of frames 0..1.
    EXPECT_EQ(w[80], 0.0f);
    const Abzug a = abzug(*e);
    // A bin packs its loudest level as a multiple of 4096, with 4095 standing for level 1.
    // Dividing and flooring drops the part below 4096, and the tolerance below is one step of this
    // scale.
    const float bin0 = std::floor(w[81] / 4096) / 4095;
    EXPECT_NEAR(bin0, std::max(a.pegel(0, 0, 0), a.pegel(0, 1, 0)), 1.0 / 4095);
    // Reading on until the marks are spent leaves one round-robin column a read.
    for (int i = 0; i < 30; ++i) anzeige(*e, 470, &n);
    EXPECT_EQ(n, 80 + 65);
    // Without room for a packet the slots still come, and the visited marks are spent.
    Sender senden{*e};
    senden(1, {0, 0, 4, 0, 1, 1, 1});
    // After the slots 16 places remain, too few for a packet of 65. The read still uses up the
    // mark that the draw set on column 4, so the next read sends a different column.
    anzeige(*e, 96, &n);
    EXPECT_EQ(n, 80);
    w = anzeige(*e, 470, &n);
    EXPECT_EQ(n, 80 + 65);
    EXPECT_NE(w[80], 4.0f);
}

TEST(ScrivaneZustand, EditedTablesRoundTripAndUneditedOnesWriteNothing)
{
    auto e = scrivaneErzeugen();
    std::string text;
    e->zustandText(text);
    EXPECT_EQ(text, "");
    Sender senden{*e};
    senden(1, {0, 0, 0, 3, 30, 0.1, 0.7});
    e->zustandText(text);
    // rfind with position 0 tests for a prefix. The head holds the format name, factory sound,
    // frame count and frame length, and the mask line follows it.
    ASSERT_EQ(text.rfind("VYXSC1 0 240 15 -1\nM", 0), 0u) << text.substr(0, 40);
    int zeilen = 0;
    for (char c : text) zeilen += c == '\n';
    // Head, mask and a single R line: with the frame count unchanged, columns equal to the factory
    // sound are not written.
    EXPECT_EQ(zeilen, 3);
    EXPECT_NE(text.find("\nR 0 "), std::string::npos);

    senden(2, {6, 0.5});
    std::vector<float> pegel(100 * 32), verh(100 * 32);
    for (size_t i = 0; i < pegel.size(); ++i)
    {
        pegel[i] = (float) (i % 7) / 9.0f;
        verh[i] = 1.0f + (float) (i % 32) * 0.73f;
    }
    // 12.345 has no exact binary form, which makes the frame length a real test of the text's
    // number format, since both sides are compared for equality.
    e->setzeAnalyse(pegel.data(), verh.data(), 100, 12.345);
    e->zustandText(text);
    int spalten = 0;
    for (size_t p = text.find("\nR "); p != std::string::npos; p = text.find("\nR ", p + 1)) ++spalten;
    EXPECT_EQ(spalten, 128) << "a changed frame count writes every column";

    auto f = scrivaneErzeugen();
    f->zustandLaden(text);
    const Abzug a = abzug(*e), b = abzug(*f);
    EXPECT_EQ(b.rahmen, 100);
    EXPECT_EQ(b.ms, a.ms);
    // Compares bit patterns, so a column value rounded on its way through the text would fail.
    EXPECT_EQ(std::memcmp(a.d.data(), b.d.data(), 4 * abzugGroesse), 0);
    EXPECT_EQ(anzeige(*f, 80)[9], 1.0f);
    std::string nochmal;
    f->zustandText(nochmal);
    EXPECT_EQ(nochmal, text);
    erwarteKlang(*f, "restored");
}

TEST(ScrivaneZustand, DamagedTextsLeaveAWorkingInstrument)
{
    auto quelle = scrivaneErzeugen();
    Sender senden{*quelle};
    // A flat line over all 240 frames of one column, giving a valid text that is long enough to be
    // cut in the middle of the column.
    senden(1, {0, 0, 0, 0, 239, 0.4, 0.4});
    std::string gut;
    quelle->zustandText(gut);
    const std::string maske = gut.substr(gut.find("\nM") + 1, gut.find("\nR") - gut.find("\nM"));

    struct Fall
    {
        const char* was;
        std::string text;
        // Tells whether the table should differ after loading. A bad head refuses the whole text,
        // while damage after a valid head still lets the rest load.
        bool aendert;
    };
    // Column values are float bits in hex: 3f800000 is 1, 7fc00000 a NaN, 7f800000 and ff800000
    // the infinities, and 4f000000 is finite but huge at 2 to the 31st.
    const Fall faelle[] = {
        {"empty", "", false},
        {"wrong head", "VYXSC2 0 240 15 -1\n", false},
        {"factory sound out of range", "VYXSC1 80 100 10 -1\n", false},
        {"no frames", "VYXSC1 3 0 10 -1\n", false},
        {"frame length NaN", "VYXSC1 3 100 nan -1\n", false},
        {"frame length infinite", "VYXSC1 3 100 inf -1\n", false},
        {"frame length zero", "VYXSC1 3 100 0 -1\n", false},
        {"frame length negative", "VYXSC1 3 100 -5 -1\n", false},
        {"head cut short", "VYXSC1 3 10", false},
        {"garbage numbers", "VYXSC1 x y z w\n", false},
        {"truncated in a column", gut.substr(0, gut.size() / 2), true},
        {"unknown lines", "VYXSC1 3 100 10 -1\nQ what\n\nR 999 0\nR -3 1\n", true},
        {"non-finite values", "VYXSC1 0 4 10 -1\nR 0 7fc00000 7f800000 ff800000 zz\nR 64 4f000000\n", true},
        {"short mask", "VYXSC1 0 240 15 -1\nM 3f800000 3f800000 3f800000 3f800000 3f800000 3f800000 3f800000 3f800000 3f800000 3f800000\n", true},
    };
    for (const auto& f : faelle)
    {
        auto e = scrivaneErzeugen();
        const Abzug vorher = abzug(*e);
        e->zustandLaden(f.text);
        const Abzug a = abzug(*e);
        EXPECT_EQ(a.d != vorher.d || a.rahmen != vorher.rahmen, f.aendert) << f.was;
        EXPECT_TRUE(std::isfinite(a.ms) && a.ms > 0) << f.was;
        for (float v : a.d) ASSERT_TRUE(std::isfinite(v)) << f.was;
        // Also required after a refused text, since the sound loaded before has to stay playable.
        erwarteKlang(*e, f.was);
    }
    auto e = scrivaneErzeugen();
    // Index 13 is the short mask row, so new rows belong after it. Its ten gains cover cells 0 to
    // 9, and the cells without a gain are closed.
    e->zustandLaden(faelle[13].text);
    const Abzug a = abzug(*e);
    EXPECT_EQ(a.maske(9), 1.0f);
    EXPECT_EQ(a.maske(10), 0.0f);
    EXPECT_EQ(a.maske(31), 0.0f);
    e->zustandLaden("VYXSC1 0 4 10 -1\nR 0 3f000000\n");
    EXPECT_EQ(abzug(*e).pegel(0, 0, 0), 0.5f);
    EXPECT_EQ(abzug(*e).pegel(0, 1, 0), 0.0f) << "missing frames read as 0";
    EXPECT_EQ(abzug(*e).ms, 10.0f);
}

TEST(ScrivaneAnalyse, InstallsIntoBothTablesAndRefusesBadInput)
{
    auto e = scrivaneErzeugen();
    std::vector<float> pegel(600 * 32, 0.02f), verh(600 * 32, 3.0f);
    // Values are laid out frame by frame with 32 cells each, so indices 5 and 6 are cells 5 and 6
    // of frame 0.
    pegel[5] = keinWert;
    verh[6] = std::numeric_limits<float>::infinity();
    e->setzeAnalyse(pegel.data(), verh.data(), 600, 10);
    Abzug a = abzug(*e);
    // Of the 600 frames given, 512 are kept. The refusals below offer 20 frames, so a count still
    // at 512 proves that nothing was installed.
    EXPECT_EQ(a.rahmen, 512);
    EXPECT_EQ(a.pegel(0, 511, 3), a.pegel(1, 511, 3));
    EXPECT_EQ(a.pegel(0, 0, 5), 0.0f);
    // A ratio that is not finite falls back to the cell number plus one, here 7, whereas a bad
    // level becomes 0.
    EXPECT_EQ(a.verh(0, 0, 6), 7.0f);
    for (double ms : {0.0, -1.0, (double) keinWert, std::numeric_limits<double>::infinity()})
    {
        e->setzeAnalyse(pegel.data(), verh.data(), 20, ms);
        EXPECT_EQ(abzug(*e).rahmen, 512) << ms;
    }
    e->setzeAnalyse(nullptr, verh.data(), 20, 10);
    e->setzeAnalyse(pegel.data(), verh.data(), 0, 10);
    EXPECT_EQ(abzug(*e).rahmen, 512);
}

TEST(ScrivaneWerk, HostChoiceBuildsOffTheCallingThreadAndDiscardsEdits)
{
    auto e = scrivaneErzeugen();
    Sender senden{*e};
    senden(1, {0, 0, 0, 0, 0, 0, 1});
    e->setzeParam(spWerk, 5);
    // Setting spWerk only requests the sound. Without this wait the table could still be the old
    // one when it is copied.
    e->werkAbwarten();
    ZellTabelle z;
    // Builds the same factory sound in a separate table as the reference for what the instrument
    // has to publish.
    const WerkMass m = werkAufbauen(z, 5);
    Abzug a = abzug(*e);
    EXPECT_EQ(a.rahmen, m.rahmen);
    EXPECT_EQ(a.pegel(0, 0, 0), z.pegel[0][0][0]);
    EXPECT_EQ(anzeige(*e, 80)[9], 0.0f);
    // A NaN or infinite value never reaches the factory sound.
    e->setzeParam(spWerk, keinWert);
    e->setzeParam(spWerk, std::numeric_limits<float>::infinity());
    e->werkAbwarten();
    EXPECT_EQ(abzug(*e).rahmen, m.rahmen);
    // A state text loaded after a pending host choice wins.
    e->setzeParam(spWerk, 2);
    // The text arrives while sound 2 may still be building. After the wait its 10 frames must
    // stand, so a late build may not overwrite it.
    e->zustandLaden("VYXSC1 1 10 10 -1\n");
    e->werkAbwarten();
    EXPECT_EQ(abzug(*e).rahmen, 10);
}

TEST(ScrivaneStimmen, NotesVoicesAndSilence)
{
    auto e = scrivaneErzeugen();
    e->presetLaden(36);   // a held choir
    // Velocity 0 plays at 1/127.
    const auto leise = spielen(*e, 60, 0);
    EXPECT_GT(vyxtest::spitze(leise), 1e-5);
    e->allesAus();
    // After allesAus the next sample is silent.
    float l[64], r[64];
    e->ereignis(vyxtest::noteAn(60, 100), 0);
    // Twenty blocks of 64 samples let the held note develop, so the silence after allesAus is a
    // real cut with no release tail.
    for (int i = 0; i < 20; ++i) e->rechne(l, r, 64);
    e->allesAus();
    e->rechne(l, r, 64);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(r[63], 0.0f);
    // Nine held notes: eight sound.
    for (int k = 0; k < 9; ++k) e->ereignis(vyxtest::noteAn(50 + k, 100), 0);
    for (int i = 0; i < 10; ++i) e->rechne(l, r, 64);
    std::vector<int32_t> bits(80);
    e->anzeigeWerte(bits.data(), 80);
    float nv;
    // Slot 1 of the feed is the number of sounding voices, again stored as float bits.
    std::memcpy(&nv, &bits[1], 4);
    EXPECT_EQ(nv, 8.0f);
    // Out-of-range and non-finite parameters are refused or clamped.
    e->setzeParam(spGain, keinWert);
    e->setzeParam(spSpeed, 1e9f);
    e->setzeParam(-1, 1);
    e->setzeParam(40, 1);
    // A reference pitch of 250 is refused, so slot 8 must still show 440 at the end.
    e->setzeKammerton(250);
    for (int i = 0; i < 20; ++i) e->rechne(l, r, 64);
    EXPECT_TRUE(std::isfinite(l[10]) && std::fabs(l[10]) <= 1.0f);
    // Clears all 80 slots of 4 bytes, so that the 440 checked below comes from the new read and
    // not from the earlier one.
    std::memset(bits.data(), 0, 320);
    e->anzeigeWerte(bits.data(), 80);
    float a4;
    std::memcpy(&a4, &bits[8], 4);
    EXPECT_EQ(a4, 440.0f);
}
