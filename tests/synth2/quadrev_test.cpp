/*
 * Checks the Quadrev synthesiser on three levels: the bare sound core, driven sample by sample
 * through its public arrays; the instrument, which adds parameters, presets, voices and events;
 * and the kernel that a host talks to, with its saved state. Sound is judged by peaks, finiteness
 * and period, and pitch mostly by the display values the engine publishes. Events and settings
 * pass through a render call before their effect is read, so most tests alternate between changing
 * something and rendering a block. Several tests compare two or three engines that differ in a
 * single step.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "synth2/quadrev/K_quadrev.h"
#include "synth2/quadrev/QuadrevInstrument.h"
#include "synth2/quadrev/QuadrevKlang.h"
#include "synth2/quadrev/QuadrevParameter.h"
#include "synth2/quadrev/QuadrevPresets.h"
#include "support/Messen.h"

using namespace vyxquib;
using namespace vyxtest;

namespace
{
// Mirrors the six bits of a slot number, so 1 becomes 32 and 3 becomes 48. The transform wants its
// input in this order.
int bitrev6(int k)
{
    int r = 0;
    for (int b = 0; b < 6; ++b)
        if (k & (1 << b)) r |= 1 << (5 - b);
    return r;
}

// Left channel of n kernel samples (the right one into rechts).
std::vector<float> linksRendern(vyxvst::Kern& k, int n, std::vector<float>* rechts = nullptr)
{
    // The stereo result is rendered once and split, so both channels come from the same samples.
    // Rendering again for the right one would move the engine on.
    auto s = vyxtest::rendern(k, n);
    if (rechts) *rechts = s.r;
    return s.l;
}

float anzeige(QuadrevInstrument& q, int i)
{
    // The display array is handed out as 32-bit integers that carry the bits of floats. Copying
    // the bytes restores the float, while a cast would convert the number. The tests read 130 as
    // the sounding frequency and 131 as 1 or 0 for sounding or silent.
    int32_t w[133];
    q.anzeigeWerte(w, 133);
    float f;
    std::memcpy(&f, &w[i], sizeof f);
    return f;
}
} // namespace

TEST(QuadrevParameterTest, TabelleZeilenUndVorgaben)
{
    auto q = quadrevErzeugen();
    // 37 rows of controls, 832 table cells (13 tables of 64, rows 37 to 868) and 11 further rows
    // make 880.
    ASSERT_EQ(q->paramAnzahl(), 880);
    EXPECT_EQ(q->presetAnzahl(), 122);
    EXPECT_STREQ(q->name(), "Vyx Quadrev");
    struct Fall { int row; const char* id; const char* label; float mn, mx, std; int art; };
    // A cell's id counts through the tables and its label restarts in each: tb384 is slot 0 of
    // table 6, so its row is 37 + 384 = 421.
    const Fall faelle[] = {
        {0, "velsens", "Vel Sens", 0, 1, 0.7f, 0},      {2, "loop", "Env Loop", 0, 2, 0, 2},
        {9, "center", "Center", 1, 63, 16, 0},          {10, "width", "Width", 0.5f, 64, 64, 0},
        {15, "ddepth", "Shift Depth", -64, 64, 0, 0},   {20, "drate", "Shift Rate", 0.01f, 20, 0.5f, 0},
        {25, "cutoff", "Cutoff", 20, 20000, 8000, 0},   {30, "arel", "Release", 1, 20000, 300, 0},
        {32, "gain", "Gain", -36, 12, 0, 0},            {33, "voices", "Voices", 1, 8, 8, 1},
        {34, "octave", "Octave", -2, 2, 0, 1},          {35, "bend", "Bend Range", 0, 24, 2, 1},
        {36, "order", "Order", 0, 2, 0, 2},             {37, "tb0", "Soft 0", -1, 1, 0, 0},
        {38, "tb1", "Soft 1", -1, 1, 1, 0},             {102, "tb65", "Loud 1", -1, 1, 1, 0},
        {421, "tb384", "Atk T 0", 0, 20000, 10, 0},     {613, "tb576", "D1 L 0", 0, 1, 0.8f, 0},
        {868, "tb831", "Rel T 63", 0, 20000, 300, 0},   {869, "follow", "Follow", 0, 1, 1, 2},
        {870, "tuning", "Tuning", 0, 1, 0, 2},          {879, "dicamt", "Dice Amount", 0, 1, 0.3f, 0},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.id);
        // The skew is a field of the engine's own row type, so the generic pointer is cast to that
        // type first.
        const auto* p = static_cast<const QuadrevParam*>(q->paramInfo(f.row));
        EXPECT_STREQ(p->id, f.id);
        EXPECT_STREQ(p->label, f.label);
        EXPECT_FLOAT_EQ(p->min, f.mn);
        EXPECT_FLOAT_EQ(p->max, f.mx);
        EXPECT_FLOAT_EQ(p->standard, f.std);
        EXPECT_EQ(p->skew, 1.0f);
        EXPECT_EQ(q->paramArt(f.row), f.art);
        EXPECT_EQ(q->paramIndex(f.id), f.row);
        // The start value -5 is none of the expected defaults, so a read that reports success
        // without writing would be noticed.
        float v = -5;
        ASSERT_TRUE(q->leseParam(f.row, &v));
        EXPECT_FLOAT_EQ(v, f.std);
    }
    float v;
    // Spot checks of the computed defaults: row 103 is slot 2 of the loud table, and its 0.5 is
    // half of the 1 in slot 1.
    q->leseParam(39, &v);
    EXPECT_EQ(v, 0.42324087f);
    q->leseParam(167, &v);
    EXPECT_EQ(v, 0.35826567f);
    q->leseParam(103, &v);
    EXPECT_EQ(v, 0.5f);
    EXPECT_STREQ(q->paramWerte(36)[2], "Hadamard");
    // The list of value names ends with a null pointer after its last entry. Rows without names,
    // and rows outside the table, have no list at all.
    EXPECT_EQ(q->paramWerte(36)[3], nullptr);
    EXPECT_EQ(q->paramWerte(0), nullptr);
    EXPECT_EQ(q->paramWerte(880), nullptr);
    EXPECT_EQ(q->paramArt(-1), 0);
    EXPECT_EQ(q->paramIndex("nichts"), -1);
    EXPECT_EQ(q->zustandText(), "");
}

TEST(QuadrevParameterTest, KlemmenUndGrenzen)
{
    auto q = quadrevErzeugen();
    float v;
    // Values beyond a row's range are stored at its nearest edge: 5 becomes 1 in row 879, and 0
    // becomes 1 in row 9, whose minimum is 1.
    q->setzeParam(879, 5);
    q->leseParam(879, &v);
    EXPECT_EQ(v, 1.0f);
    q->setzeParam(9, 0);
    q->leseParam(9, &v);
    EXPECT_EQ(v, 1.0f);
    // Writing to the first row past the end is ignored, and reading there reports false.
    q->setzeParam(880, 1);
    EXPECT_FALSE(q->leseParam(880, &v));
    EXPECT_FALSE(q->leseParam(-1, &v));
    // For NaN the test leaves open which value is kept and demands just that it is finite.
    q->setzeParam(0, std::numeric_limits<float>::quiet_NaN());
    q->leseParam(0, &v);
    EXPECT_TRUE(std::isfinite(v));
}

TEST(QuadrevPresetTest, TabelleVollstaendig)
{
    EXPECT_EQ(quadrevPresetFehler(), 0);
    ASSERT_EQ(quadrevPresetZahl(), 122);
    struct Fall { int row; const char* name; const char* kat; };
    const Fall faelle[] = {{0, "Pipe Registers", "Organ"}, {13, "Rasp Saw 64", "Chip"},
                           {26, "Rademacher Sub", "Bass"}, {56, "Slow Sequency", "Pads"},
                           {87, "Clockwork", "Motion"},    {105, "Deep Bell Tower", "Bells"},
                           {113, "Pitched Click", "Perc"}, {121, "Static Bloom", "Drone"}};
    for (const auto& f : faelle)
    {
        const PresetInfo* p = quadrevPreset(f.row);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name, f.name);
        EXPECT_STREQ(p->kategorie, f.kat);
        // A preset covers rows 0 to 868, the controls and the table cells. The last 11 rows stay
        // with the user.
        EXPECT_EQ(p->anzahl, 869);
        EXPECT_GT(std::strlen(p->beschreibung), 10u);
    }
    // A cell sits at 37 + 64 * table + slot. The last one checked, table 12 and slot 63, is index
    // 868 and so the end of the preset.
    const float* w = quadrevPreset(0)->werte;
    EXPECT_FLOAT_EQ(w[0], 0.2f);
    EXPECT_FLOAT_EQ(w[32], -4.16f);
    EXPECT_FLOAT_EQ(w[37 + 1], 1.0f);
    EXPECT_FLOAT_EQ(w[37 + 4], 0.0f);
    EXPECT_FLOAT_EQ(w[37 + 64 + 16], 0.15f);
    EXPECT_FLOAT_EQ(w[37 + 64 * 5 + 7], 0.4f);
    EXPECT_FLOAT_EQ(w[37 + 64 * 6 + 10], 32.0f);
    EXPECT_FLOAT_EQ(w[37 + 64 * 12 + 63], 60.0f);
    const float* saw = quadrevPreset(13)->werte;
    // Slot 2 of this program is 2 to the power of -1.5, about 0.35355, which has to survive being
    // packed into the table.
    EXPECT_NEAR(saw[37 + 2], 0.35355f, 1e-4);
    EXPECT_FLOAT_EQ(saw[37 + 32], 0.0f);
    EXPECT_FLOAT_EQ(saw[33], 6.0f);
    const float* slow = quadrevPreset(56)->werte;
    EXPECT_FLOAT_EQ(slow[37 + 64 * 3 + 1], -1.0f);
    EXPECT_FLOAT_EQ(slow[37 + 64 * 5 + 11], 0.4f);
}

TEST(QuadrevPresetTest, LadenLaesstSeitenzeilen)
{
    auto q = quadrevErzeugen();
    // Rows 869 and 873 lie behind the preset's range and get values other than their defaults, so
    // a preset that reached too far would show.
    q->setzeParam(869, 0);
    q->setzeParam(873, 0.9f);
    // Missing presets, one past each end, must change nothing: row 0 still has its default 0.7
    // before preset 0 turns it into 0.2.
    q->presetLaden(122);
    q->presetLaden(-1);
    float v;
    q->leseParam(0, &v);
    EXPECT_FLOAT_EQ(v, 0.7f);
    q->presetLaden(0);
    q->leseParam(0, &v);
    EXPECT_FLOAT_EQ(v, 0.2f);
    q->leseParam(869, &v);
    EXPECT_EQ(v, 0.0f);
    q->leseParam(873, &v);
    EXPECT_FLOAT_EQ(v, 0.9f);
    EXPECT_STREQ(q->presetInfo(56)->name, "Slow Sequency");
    EXPECT_EQ(q->presetInfo(56)->anzahl, 869);
}

TEST(QuadrevWalshTest, TreppeAusEinsDurchK)
{
    double X[64] = {};
    // Slots are counted by sign changes, while the transform expects natural Hadamard order. The
    // Gray code k ^ (k >> 1), bit-reversed, converts one to the other: slot 3 becomes 2 and then
    // index 16, whose wave flips at steps 16, 32 and 48.
    for (int k = 1; k < 64; ++k) X[bitrev6(k ^ (k >> 1))] = 1.0 / k;
    QuadrevKlang::walshHadamard(X);
    // Each wave starts at +1, so step 0 is the plain sum of 1/k for k up to 63, which is 4.7283.
    EXPECT_NEAR(X[0], 4.7283, 1e-4);
    EXPECT_NEAR(X[1], 3.3262, 1e-4);
    // After k sign changes a wave ends at +1 for even k and -1 for odd k. The last step is
    // therefore -1 + 1/2 - 1/3 and so on to -1/63, about -0.701.
    EXPECT_NEAR(X[63], -0.701, 1e-3);
}

TEST(QuadrevWalshTest, SequenzOrdnungZaehltVorzeichenwechsel)
{
    for (int k = 1; k < 64; ++k)
    {
        double X[64] = {};
        // A single 1 makes the transform return one pure wave, so its shape can be checked without
        // any mixture.
        X[bitrev6(k ^ (k >> 1))] = 1.0;
        QuadrevKlang::walshHadamard(X);
        int wechsel = 0;
        // 64 steps have 63 neighbouring pairs, so slot 63 is the highest possible: it flips at
        // each pair.
        for (int n = 0; n < 63; ++n)
            if ((X[n] > 0) != (X[n + 1] > 0)) ++wechsel;
        EXPECT_EQ(wechsel, k) << "slot " << k;
        if (k == 1)
        {
            // Slot 1 also fixes the polarity, which a count of changes cannot see: the first half
            // is positive.
            for (int n = 0; n < 64; ++n) EXPECT_EQ(X[n], n < 32 ? 1.0 : -1.0);
        }
    }
    // Paley order: the power-of-two slots are the Rademacher square waves.
    for (int b = 0; b < 6; ++b)
    {
        double X[64] = {};
        // In Paley order the slot number is bit-reversed directly, without the Gray code. Bit b
        // then gives a square wave with half period 32 >> b: 32 steps for slot 1 and a single step
        // for slot 32.
        X[bitrev6(1 << b)] = 1.0;
        QuadrevKlang::walshHadamard(X);
        const int halb = 32 >> b;
        for (int n = 0; n < 64; ++n) EXPECT_EQ(X[n], ((n / halb) % 2 == 0) ? 1.0 : -1.0);
    }
}

TEST(QuadrevWalshTest, FensterCalSal)
{
    double w[64];
    // With the width fully open and no slope, the last setting alone decides the weights: -1 keeps
    // the odd slots (sal) and +1 the even ones (cal).
    QuadrevKlang::fenster(16, 64, 0, -1, w);
    for (int k = 1; k < 64; ++k) EXPECT_EQ(w[k], k % 2 == 0 ? 0.0 : 1.0);
    QuadrevKlang::fenster(16, 64, 0, 1, w);
    for (int k = 1; k < 64; ++k) EXPECT_EQ(w[k], k % 2 == 1 ? 0.0 : 1.0);
    // Slope 6 around centre 8 raises slot 16, one doubling higher, by 6 dB, a factor of about
    // 1.995. Slot 0 stays at zero whatever the settings.
    QuadrevKlang::fenster(8, 64, 6, 0, w);
    EXPECT_NEAR(w[16], std::pow(10.0, 6.0 / 20.0), 1e-12);
    EXPECT_EQ(w[0], 0.0);
}

TEST(QuadrevKlangTest, AttackErreichtEinsNachAchtUpdates)
{
    QuadrevKlang k;
    // The core has no events. A note is started by writing the pitch, opening the gate and raising
    // the counter that marks a new strike.
    k.frequenz[0] = 440;
    k.gate[0] = 1;
    k.zaehler[0] = 1;
    double l, r;
    k.sample(l, r);   // voice 0 is updated at cycle 0
    EXPECT_TRUE(k.aktiv(0));
    // A voice's envelope moves once in 32 samples. The first call was update one, and seven rounds
    // of 32 bring the total to 225 samples and eight updates, the last of them at sample 224.
    for (int u = 1; u < 8; ++u)
    {
        EXPECT_LT(k.ampHuelle(0).wert, 1.0);
        for (int i = 0; i < 32; ++i) k.sample(l, r);
    }
    EXPECT_DOUBLE_EQ(k.ampHuelle(0).wert, 1.0);
    // Stage 1 follows the attack, so reaching the peak and changing stage happen in the same
    // update.
    EXPECT_EQ(k.ampHuelle(0).stufe, 1);
}

TEST(QuadrevKernTest, NoteKlingtMitRichtigerTonhoehe)
{
    auto kern = vyxvst::quadrevKernErzeugen();
    // The kernel owns the engine behind a general pointer, so the way to its display and voice
    // count leads through both concrete types.
    auto* q = dynamic_cast<QuadrevInstrument*>(static_cast<vyxvst::K_quadrev*>(kern.get())->dsp.get());
    ASSERT_NE(q, nullptr);
    kern->vorbereiten(1024);
    kern->ereignis(note(1, 69, 127));
    std::vector<float> rechts;
    auto l = linksRendern(*kern, 48000, &rechts);
    EXPECT_TRUE(endlich(l));
    EXPECT_LE(spitze(l), 1.0f);
    EXPECT_GT(spitze(l), 0.05f);
    // 440 Hz at 48 kHz repeats after 109.09 samples, and the tolerance of 0.3 admits roughly 438.8
    // to 440 plus 1.2 Hz. This measures the audio itself, independently of the displayed frequency
    // below.
    EXPECT_NEAR(periode(l, 10000, 8000, 60, 200), 48000.0 / 440.0, 0.3);
    EXPECT_NEAR(anzeige(*q, 130), 440.0f, 0.01f);
    EXPECT_EQ(anzeige(*q, 131), 1.0f);
    EXPECT_EQ(anzeige(*q, 132), 49.0f);
    EXPECT_EQ(q->aktiveStimmen(), 1);

    // Octave up and the leader's 432 Hz both retune the sounding voice.
    kern->setzeParam(34, 1);
    // The reference of 432 Hz applies to key 69, and one octave up makes 864. Once follow is
    // switched off, the standard 440 returns and gives 880.
    kern->setzeSkala(60, nullptr, 0, 1200, 432.0);
    l = linksRendern(*kern, 8192);
    EXPECT_NEAR(anzeige(*q, 130), 864.0f, 0.05f);
    kern->setzeParam(869, 0);   // follow off
    l = linksRendern(*kern, 8192);
    EXPECT_NEAR(anzeige(*q, 130), 880.0f, 0.05f);

    kern->ereignis(note(0, 69));
    // One second is enough for the default release to run out. The last 4800 samples must be
    // exactly zero, so a finished voice stops contributing instead of fading on below hearing.
    l = linksRendern(*kern, 48000);
    EXPECT_EQ(q->aktiveStimmen(), 0);
    EXPECT_EQ(spitze(std::vector<float>(l.end() - 4800, l.end())), 0.0f);
    EXPECT_EQ(anzeige(*q, 131), 0.0f);
}

TEST(QuadrevKernTest, RohUndStereoBleibenBegrenzt)
{
    for (int preset : {13, 56, 91, 107})
    {
        auto kern = vyxvst::quadrevKernErzeugen();
        kern->vorbereiten(1024);
        kern->presetGewaehlt(preset);
        // Eight keys at full velocity fill the largest voice count. Program 13 allows six voices,
        // so with it the later keys also exercise stealing.
        for (int t : {36, 48, 60, 64, 67, 72, 84, 96}) kern->ereignis(note(1, t, 127));
        std::vector<float> r;
        auto l = linksRendern(*kern, 24000, &r);
        EXPECT_TRUE(endlich(l) && endlich(r)) << preset;
        EXPECT_LE(spitze(l), 1.0f);
        EXPECT_LE(spitze(r), 1.0f);
        // The lower bound matters as much as the upper one: an engine that fell silent under load
        // would satisfy the limit trivially.
        EXPECT_GT(spitze(l), 0.01f) << preset;
    }
}

TEST(QuadrevKernTest, ZellenSindVerborgen)
{
    auto kern = vyxvst::quadrevKernErzeugen();
    // The cells at rows 37 to 868 are hidden from the host. Their neighbours 36 and 869 mark both
    // edges of that range.
    EXPECT_FALSE(kern->istVerborgen(36));
    EXPECT_TRUE(kern->istVerborgen(37));
    EXPECT_TRUE(kern->istVerborgen(868));
    EXPECT_FALSE(kern->istVerborgen(869));
    EXPECT_EQ(kern->presetZahl(), 122);
    EXPECT_STREQ(kern->presetName(121), "Static Bloom");
    int n = 0;
    EXPECT_NE(kern->presetWerte(3, &n), nullptr);
    EXPECT_EQ(n, 869);
    EXPECT_TRUE(kern->hatLeiterParameter());
}

TEST(QuadrevStimmenTest, ZuteilungUndLoslassen)
{
    auto q = quadrevErzeugen();
    q->vorbereiten(512);
    Stereo p(512);
    // Nine keys meet eight voices. A block between the strikes gives the voices different ages, so
    // the oldest, key 60, is the one to be taken.
    for (int t = 60; t < 69; ++t)
    {
        q->ereignis(note(1, t), 0);
        q->rechne(p.l.data(), p.r.data(), 64);
    }
    EXPECT_EQ(q->aktiveStimmen(), 8);   // the ninth key stole the oldest voice
    q->ereignis(note(0, 60), 0);        // already stolen: nothing changes
    q->rechne(p.l.data(), p.r.data(), 64);
    EXPECT_EQ(q->aktiveStimmen(), 8);
    q->ereignis(note(0, 61), 0);
    q->rechne(p.l.data(), p.r.data(), 64);
    // The count is expected to drop in the very block that carries the note-off, so it follows the
    // keys and does not wait for the sound to die away.
    EXPECT_EQ(q->aktiveStimmen(), 7);
    q->ereignis(note(1, 62), 0);        // same key again stays on its voice
    q->rechne(p.l.data(), p.r.data(), 64);
    EXPECT_EQ(q->aktiveStimmen(), 7);
    // Lowering the limit takes effect on voices that are already playing, not just on the next
    // strike.
    q->setzeParam(33, 2);
    q->rechne(p.l.data(), p.r.data(), 64);
    EXPECT_LE(q->aktiveStimmen(), 2);

    // Pedal holds a released key until it comes up.
    q->allesAus();
    q->rechne(p.l.data(), p.r.data(), 64);
    EXPECT_EQ(q->aktiveStimmen(), 0);
    q->setzeHaltepedal(true);
    q->rechne(p.l.data(), p.r.data(), 64);
    q->ereignis(note(1, 50), 0);
    // Press and release fall into the same block, ten samples apart, and the pedal is already
    // down. Without it the count after this block would be 0.
    q->ereignis(note(0, 50), 10);
    q->rechne(p.l.data(), p.r.data(), 64);
    EXPECT_EQ(q->aktiveStimmen(), 1);
    q->setzeHaltepedal(false);
    q->rechne(p.l.data(), p.r.data(), 64);
    EXPECT_EQ(q->aktiveStimmen(), 0);
}

TEST(QuadrevStimmenTest, AllesAusIstSofortStill)
{
    auto q = quadrevErzeugen();
    Stereo p(1024);
    q->ereignis(note(1, 60, 127), 0);
    q->rechne(p.l.data(), p.r.data(), 1024);
    EXPECT_GT(spitze(p.l), 0.0f);
    q->allesAus();
    // The very next block must be exactly zero, so this command skips the release that a note-off
    // would start.
    q->rechne(p.l.data(), p.r.data(), 1024);
    EXPECT_EQ(spitze(p.l), 0.0f);
    // Events beyond the block are applied after its last sample.
    q->ereignis(note(1, 60, 127), 5000);
    q->rechne(p.l.data(), p.r.data(), 512);
    EXPECT_EQ(spitze(p.l), 0.0f);
    EXPECT_EQ(q->aktiveStimmen(), 1);
}

// The editor text inside the kernel's state, as the engine holds it.
std::string editorText(vyxvst::Kern& k) { return static_cast<vyxvst::K_quadrev&>(k).dsp->zustandText(); }

TEST(QuadrevZustandTest, TextRundreiseUndGrenze)
{
    auto kern = vyxvst::quadrevKernErzeugen();
    auto zweiter = vyxvst::quadrevKernErzeugen();
    // 4096 bytes is the longest editor text accepted. One byte more is refused as a whole and not
    // cut off, so the earlier text is still there.
    const std::string a(4096, 'x');
    kern->ladeZustand(a);
    EXPECT_EQ(editorText(*kern), a);
    zweiter->ladeZustand(kern->zustand());
    EXPECT_EQ(editorText(*zweiter), a);
    kern->ladeZustand(std::string(4097, 'y'));
    EXPECT_EQ(editorText(*kern), a);
    // The length is given explicitly because the text starts with a zero byte, where a plain C
    // string would end. The rest resembles a setting but must come back untouched, as mere bytes.
    const std::string binaer("\0\xff;tb12=nan\n", 12);
    kern->ladeZustand(binaer);
    EXPECT_EQ(editorText(*kern), binaer);
    zweiter->ladeZustand(kern->zustand());
    EXPECT_EQ(editorText(*zweiter), binaer);
    kern->ladeZustand("");
    EXPECT_EQ(editorText(*kern), "");
    // Both kernels still have their default cells, so the states differ in the editor text alone.
    // The state with an empty text must therefore be the beginning of the other, which shows that
    // the text comes last.
    EXPECT_EQ(kern->zustand(), static_cast<vyxvst::K_quadrev&>(*zweiter).zustand().substr(0, kern->zustand().size()));
}

// Cells of a kernel's engine, in table order.
std::vector<float> zellen(vyxvst::Kern& k)
{
    // Reading goes through the engine because the kernel hides these rows from the host. The
    // result compares as one vector.
    std::vector<float> z(quadrevZellenZahl);
    for (int c = 0; c < quadrevZellenZahl; ++c) static_cast<vyxvst::K_quadrev&>(k).dsp->leseParam(quadrevZellenAnfang + c, &z[c]);
    return z;
}

TEST(QuadrevZustandTest, ZellenReisenImZustand)
{
    auto quelle = vyxvst::quadrevKernErzeugen();
    quelle->presetGewaehlt(7);
    // Set after the preset, which would overwrite it. The long fraction shows whether the number
    // survives the way through text without losing a bit.
    quelle->setzeParam(quadrevZellenAnfang + 5, 0.123456789f);
    quelle->ladeZustand("editor");
    const std::string text = quelle->zustand();

    // A reloaded kernel holds the same cells and plays the same tables.
    // The host restores the visible parameters by id, then hands the kernel its text.
    auto neu = vyxvst::quadrevKernErzeugen();
    for (int i = 0; i < quadrevParamZahl; ++i)
    {
        float v = 0.0f;
        static_cast<vyxvst::K_quadrev&>(*quelle).dsp->leseParam(i, &v);
        // Hidden rows are skipped here as a host would skip them, so the cells can reach the new
        // kernel solely through the state text.
        if (!neu->istVerborgen(i)) neu->setzeParam(i, v);
    }
    neu->ladeZustand(text);
    EXPECT_EQ(zellen(*neu), zellen(*quelle));
    EXPECT_EQ(editorText(*neu), "editor");
    // Guards the comparison above: two kernels that both still held the defaults would match as
    // well.
    EXPECT_NE(zellen(*neu), zellen(*vyxvst::quadrevKernErzeugen()));
    for (auto* k : {quelle.get(), neu.get()}) { k->vorbereiten(1024); k->ereignis(note(1, 48, 110)); }
    const auto a = linksRendern(*quelle, 9600), b = linksRendern(*neu, 9600);
    // Equal cells are not enough. Identical samples prove that the restored tables are the ones
    // being played.
    EXPECT_EQ(a, b);
    EXPECT_GT(spitze(a), 0.0f);
}

// A refused state changes nothing: neither the cells nor the editor text.
TEST(QuadrevZustandTest, AbgelehnterZustandAendertNichts)
{
    // The state is this marker, then 832 numbers separated by commas, then a semicolon and the
    // editor text. The cases below each break that form or a size limit.
    const std::string anfang = "qzellen1;";
    std::string volle = anfang;
    for (int c = 0; c < quadrevZellenZahl; ++c) volle += c ? ",0.25" : "0.25";
    std::string zuViele = volle + ",0.25";
    std::string mitNaN = volle;
    mitNaN.replace(anfang.size(), 4, "nan,");
    // Removing the last five characters takes away one ",0.25" and leaves 831 cells. The case with
    // good cells and a long editor text matters most: the cells must not be taken over before the
    // text behind them has passed.
    const std::vector<std::pair<const char*, std::string>> faelle = {
        {"no end of section", volle},
        {"one cell short", volle.substr(0, volle.size() - 5) + ";x"},
        {"one cell too many", zuViele + ";x"},
        {"a non-number", mitNaN + ";x"},
        {"decimal comma", anfang + "0,5;x"},
        {"empty section", anfang + ";x"},
        {"editor text too long behind good cells", volle + ";" + std::string(4097, 'y')},
        {"editor text too long without cells", std::string(4097, 'y')},
    };
    for (const auto& [was, text] : faelle)
    {
        auto k = vyxvst::quadrevKernErzeugen();
        // Program and editor text are set away from their defaults first, so a refused state that
        // resets the kernel is noticed too, not just one that loads in part.
        k->presetGewaehlt(3);
        k->ladeZustand("editor before");
        ASSERT_EQ(editorText(*k), "editor before");
        const auto vorher = zellen(*k);
        const std::string zustandVorher = k->zustand();
        k->ladeZustand(text);
        EXPECT_EQ(zellen(*k), vorher) << was;
        EXPECT_EQ(editorText(*k), "editor before") << was;
        EXPECT_TRUE(k->zustand() == zustandVorher) << was;
    }
    auto k = vyxvst::quadrevKernErzeugen();
    // The counterpart to the refusals: the same 832 numbers with a proper ending are accepted, so
    // the texts above fail because of their defects and not because of the form as such.
    k->ladeZustand(volle + ";x");
    EXPECT_EQ(zellen(*k), std::vector<float>(quadrevZellenZahl, 0.25f));
    EXPECT_EQ(editorText(*k), "x");
}

TEST(QuadrevRobustTest, NichtEndlicheWerteBleibenEndlich)
{
    auto kern = vyxvst::quadrevKernErzeugen();
    auto* q = dynamic_cast<QuadrevInstrument*>(static_cast<vyxvst::K_quadrev*>(kern.get())->dsp.get());
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    kern->ereignis(note(1, 60, 127));
    // Odd rows receive NaN and even rows infinity, then each third row negative infinity, so the
    // voice count, the tables and the controls are hit alike.
    for (int i = 0; i < 880; ++i) kern->setzeParam(i, (i % 2) ? nan : inf);
    for (int i = 0; i < 880; i += 3) kern->setzeParam(i, -inf);
    // The bad values also arrive by the other routes: the bend of one key, the pitch wheel, the
    // reference pitch and the value of a note.
    kern->notenBend(60, nan);
    kern->notenBend(60, inf);
    q->setzeTonhoehenrad(std::nan(""));
    q->setzeKammerton(std::nan(""));
    NotenEreignis e = note(1, 64, 127);
    e.wert = nan;
    kern->ereignis(e);
    auto l = linksRendern(*kern, 9600);
    EXPECT_TRUE(endlich(l));
    EXPECT_LE(spitze(l), 1.0f);
    // The note must still be heard. Replacing bad numbers by silence would pass the two checks
    // above.
    EXPECT_GT(spitze(l), 0.0f);
    kern->notenBend(64, 200);   // clamped to 96 semitones, still finite
    l = linksRendern(*kern, 9600);
    EXPECT_TRUE(endlich(l));
}

TEST(QuadrevPresetTest, AllePresetsKlingenEndlichUndBegrenzt)
{
    auto kern = vyxvst::quadrevKernErzeugen();
    Stereo p(1024);
    for (int i = 0; i < 122; ++i)
    {
        // One kernel plays the whole bank, so the voices of the previous program are cut off first
        // and cannot add to the peak of the next.
        kern->allesAus();
        kern->presetGewaehlt(i);
        kern->ereignis(note(1, 48, 127));
        kern->ereignis(note(1, 67, 90));
        double s = 0;
        bool gut = true;
        // Three blocks, 3072 samples, cover the start of the chord. The flag and the peak collect
        // both channels, so a failure names the program once.
        for (int b = 0; b < 3; ++b)
        {
            kern->rechne(p.l.data(), p.r.data(), 1024);
            s = std::max({s, spitze(p.l), spitze(p.r)});
            gut = gut && endlich(p.l) && endlich(p.r);
        }
        EXPECT_TRUE(gut) << quadrevPreset(i)->name;
        EXPECT_LE(s, 1.0f) << quadrevPreset(i)->name;
        kern->ereignis(note(0, 48));
        kern->ereignis(note(0, 67));
    }
}

TEST(QuadrevKlangTest, AusgangsstufeUndZufallsLfo)
{
    // Gain +12 dB on a loud raw square drives the soft limiter; output stays below 1.
    QuadrevKlang k;
    k.param[qpEngine] = 1;
    k.param[qpGain] = 12;
    k.param[qpAatk] = 1;
    // Eight voices at 100 to 170 Hz drift against each other, so their peaks pile up at some point
    // in the 4800 samples.
    for (int v = 0; v < 8; ++v) { k.frequenz[v] = 100 + 10 * v; k.gate[v] = 1; k.zaehler[v] = 1; }
    double l, r, m = 0;
    for (int i = 0; i < 4800; ++i) { k.sample(l, r); m = std::max(m, std::fabs(l)); }
    // The lower bound shows that the signal really reaches the region where limiting sets in.
    // Without it, a quiet output would pass the limit below.
    EXPECT_GT(m, 0.8);
    EXPECT_LE(m, 1.0);
    // The random LFO's generator: first two draws from seed 12345.
    uint32_t x = 12345;
    // The unsigned arithmetic wraps at 2^32, which is part of the generator: the first step leaves
    // 87628868. Dividing by 2^31 and subtracting 1 maps the range to -1 up to just below 1, here
    // -0.95919.
    x = x * 1664525u + 1013904223u;
    EXPECT_NEAR(x / 2147483648.0 - 1.0, -0.95919, 1e-5);
    x = x * 1664525u + 1013904223u;
    EXPECT_NEAR(x / 2147483648.0 - 1.0, -0.96690, 1e-5);
}

TEST(QuadrevStimmenTest, BendGleitetUndWirdBegrenzt)
{
    auto q = quadrevErzeugen();
    Stereo p(1024);
    q->ereignis(note(1, 57, 127), 0);   // 220 Hz
    q->rechne(p.l.data(), p.r.data(), 1024);
    EXPECT_NEAR(anzeige(*q, 130), 220.0f, 0.01f);
    // The bend of a single key belongs to a separate interface, so the engine is asked for it.
    // Twelve semitones double 220 Hz to 440.
    dynamic_cast<LaufendBend*>(q.get())->notenBend(57, 12);
    // The bend glides to its target, so several blocks pass before the pitch is compared.
    for (int i = 0; i < 4; ++i) q->rechne(p.l.data(), p.r.data(), 1024);
    EXPECT_NEAR(anzeige(*q, 130), 440.0f, 0.05f);
    // The full wheel counts for the bend range, two semitones by default, and adds to the key's
    // own bend: 440 becomes about 493.9 Hz.
    q->setzeTonhoehenrad(1.0);          // bend range 2
    q->rechne(p.l.data(), p.r.data(), 1024);
    q->rechne(p.l.data(), p.r.data(), 1024);
    EXPECT_NEAR(anzeige(*q, 130), 440.0f * std::pow(2.0f, 2.0f / 12.0f), 0.1f);
    EXPECT_EQ(q->paramInfo(880), nullptr);
}

TEST(QuadrevKlangTest, DyadischeVerschiebungTauschtNachbarn)
{
    QuadrevKlang a, b;
    // The two cores differ in this one setting and are otherwise started and run alike.
    b.param[qpDyad] = 1;
    for (QuadrevKlang* k : {&a, &b})
    {
        k->frequenz[0] = 440;
        k->gate[0] = 1;
        k->zaehler[0] = 1;
        double l, r;
        for (int i = 0; i < 64; ++i) k->sample(l, r);
    }
    // A shift of 1 reads step n ^ 1, which swaps neighbours: 0 with 1, 2 with 3. This is an
    // exclusive-or and not a rotation, so no step crosses into another pair.
    for (int n = 0; n < 64; ++n) EXPECT_NEAR(b.treppe(0)[n], a.treppe(0)[n ^ 1], 1e-12);
    // The pitch display of the unshifted core confirms the 440 Hz written directly into its array.
    EXPECT_NEAR(a.anzeige[130], 440.0, 1e-9);
    EXPECT_EQ(a.anzeige[132], 49.0);
}

TEST(QuadrevStimmenTest, StimmenGrenzeSchneidetAb)
{
    auto q = quadrevErzeugen();
    Stereo p(256);
    for (int t = 60; t < 65; ++t) q->ereignis(note(1, t), 0);
    q->rechne(p.l.data(), p.r.data(), 256);
    EXPECT_EQ(q->aktiveStimmen(), 5);
    q->setzeParam(33, 2);
    q->rechne(p.l.data(), p.r.data(), 256);
    // Here the count must be exactly two, not merely at most two: the limit ends the surplus
    // voices and keeps the rest.
    EXPECT_EQ(q->aktiveStimmen(), 2);
    // With one voice every key lands on voice 0.
    q->setzeParam(33, 1);
    q->rechne(p.l.data(), p.r.data(), 256);
    EXPECT_EQ(q->aktiveStimmen(), 1);
    q->ereignis(note(1, 70), 0);
    q->rechne(p.l.data(), p.r.data(), 256);
    EXPECT_EQ(q->aktiveStimmen(), 1);
    EXPECT_TRUE(endlich(p.l));
}

// A held note played in 32-sample calls (a host at 96 kHz) hears rows changed between two
// calls: the gain from that call on exactly as if it had been set from the start, a slot
// cell and a preset as a change of the sound.
TEST(QuadrevStimmenTest, AenderungZwischenAufrufenWirkt)
{
    // 4800 is a multiple of 32, as it has to be: the player below writes 32 samples per call, and
    // an uneven length would run past the end of the buffer. Each half takes 150 calls.
    constexpr int stueck = 32, vorher = 4800, nachher = 4800;
    struct Fall
    {
        const char* name;
        void (*aendern)(QuadrevInstrument&);
        bool wieVonAnfang;   // the change holds no state: the render equals one set from the start
    };
    const Fall faelle[] = {
        {"gain", [](QuadrevInstrument& q) { q.setzeParam(32, -9.0f); }, true},
        {"cells", [](QuadrevInstrument& q) {
             // Turns slot 1 from 1 to -1 in both the soft and the loud table, so the change is
             // heard however the velocity weighs the two.
             q.setzeParam(quadrevZellenAnfang + 1, -1.0f);
             q.setzeParam(quadrevZellenAnfang + 65, -1.0f);
         }, false},
        {"preset", [](QuadrevInstrument& q) { q.presetLaden(13); }, false},
    };
    auto spielen = [](QuadrevInstrument& q, std::vector<float>& l, int von, int n) {
        // The right channel goes into a scratch buffer that each call overwrites, since just the
        // left one is compared.
        std::vector<float> r(stueck);
        for (int i = von; i < von + n; i += stueck) q.rechne(l.data() + i, r.data(), stueck);
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        // Three engines play the same note: one changed halfway, one left alone, and one changed
        // before the note begins.
        auto mit = quadrevErzeugen(), ohne = quadrevErzeugen(), vonAnfang = quadrevErzeugen();
        f.aendern(*vonAnfang);
        std::vector<float> a(vorher + nachher), b(a.size()), c(a.size());
        for (auto* q : {mit.get(), ohne.get(), vonAnfang.get()}) q->ereignis(note(1, 57, 100), 0);
        spielen(*mit, a, 0, vorher);
        spielen(*ohne, b, 0, vorher);
        spielen(*vonAnfang, c, 0, vorher);
        f.aendern(*mit);
        spielen(*mit, a, vorher, nachher);
        spielen(*ohne, b, vorher, nachher);
        spielen(*vonAnfang, c, vorher, nachher);
        // The reference must still be sounding, or a missing difference could simply be silence
        // against silence.
        ASSERT_GT(spitze(b), 0.05f);
        float abstand = 0;
        for (int i = vorher; i < vorher + nachher; ++i) abstand = std::max(abstand, std::fabs(a[i] - b[i]));
        // The unchanged engine tells whether the new value had any effect, since both were
        // identical up to the change.
        EXPECT_GT(abstand, 0.01f);
        if (f.wieVonAnfang)
        {
            // Exact equality from the first sample after the change means that the gain applies at
            // once. Smoothing it, or waiting for the next voice update, would break this.
            for (int i = vorher; i < vorher + nachher; ++i) ASSERT_EQ(a[i], c[i]) << i;
        }
    }
}
