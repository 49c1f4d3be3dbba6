/*
 * Checks the Ossiv resonator engine and the K_ossiv kernel around it: parameter and preset tables,
 * tuning, accent counters, behaviour on bad input and the signal itself. The tests reach the
 * engine directly or through the kernel's dsp pointer, change parameters by id with setze and run
 * blocks so that the changes take effect. Results are read from the computed voice pitches, the
 * status values, the display text or a rendered impulse response. Expected pitches are worked out
 * independently from A4, a root note and cents. Counter tests read the status between blocks and
 * so depend on block length and tempo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "effekt1/ossiv/K_ossiv.h"
#include "effekt1/ossiv/Ossiv.h"
#include "support/Messen.h"

using vyxquib::Ossiv;
using vyxquib::OssivParam;
using vyxvst::K_ossiv;

namespace
{
// The result is signed: 1200 for twice the basis, 0 for the same pitch and negative below it.
double centUeber(double hz, double basis) { return 1200.0 * std::log2(hz / basis); }

// ASSERT_GE leaves only this helper, not the calling test. An unknown id is therefore reported and
// nothing is set, but the test goes on with its next line.
void setze(Ossiv& o, const char* id, float wert)
{
    const int i = o.paramIndex(id);
    ASSERT_GE(i, 0) << id;
    o.setzeParam(i, wert);
}

// The tuning tests call this after a change, because stimmWert is read there only once the engine
// has processed a block with the new settings.
void stille(Ossiv& o, int n)
{
    std::vector<float> l((size_t) n, 0.0f), r((size_t) n, 0.0f);
    o.verarbeite(l.data(), r.data(), n);
}

// Only voice A on, fully wet, no pull, long ring: the impulse response is voice A alone.
void nurStimmeA(Ossiv& o, float typ)
{
    setze(o, "va_type", typ);
    for (const char* id : {"vb_on", "vc_on", "vd_on"}) setze(o, id, 0);
    // With no pull the partials keep their own ratios, so the scale moves only the root of the
    // voice and not its overtones.
    setze(o, "pull", 0);
    setze(o, "decay", 3000);
    setze(o, "damp", 0);
    setze(o, "mix", 100);
    setze(o, "body", 0);
    setze(o, "tone", 1);
}

// Left channel of the kernel's answer to a unit impulse.
std::vector<float> impulsAntwort(vyxvst::Kern& k, int n)
{
    // The render options take the address of the input, so it needs a name and has to live until
    // rendern returns.
    const vyxtest::Stereo ein = vyxtest::impuls(n);
    return vyxtest::rendern(k, n, {.noten = {}, .eingang = &ein}).l;
}

// One expected row of the parameter table. In art, 0 stands for whole-number steps, 1 for a
// continuous range and 2 for a choice with named values. This numbering differs from the one the
// Nebbin table uses.
struct Reihe { const char* id; const char* label; float min, max, standard; const char* unit; int art; };
} // namespace

TEST(OssivParameter, TabelleStimmt)
{
    const Reihe soll[] = {
        {"va_type", "A Type", 0, 11, 0, "", 2}, {"va_step", "A Step", 1, 16, 1, "", 0},
        {"va_oct", "A Oct", -2, 2, 0, "", 0}, {"va_level", "A Level", 0, 1, 1, "", 1},
        {"va_on", "A On", 0, 1, 1, "", 2}, {"vb_type", "B Type", 0, 11, 1, "", 2},
        {"vb_step", "B Step", 1, 16, 3, "", 0}, {"vb_oct", "B Oct", -2, 2, 0, "", 0},
        {"vb_level", "B Level", 0, 1, 0.8f, "", 1}, {"vb_on", "B On", 0, 1, 1, "", 2},
        {"vc_type", "C Type", 0, 11, 3, "", 2}, {"vc_step", "C Step", 1, 16, 5, "", 0},
        {"vc_oct", "C Oct", -2, 2, 0, "", 0}, {"vc_level", "C Level", 0, 1, 0.7f, "", 1},
        {"vc_on", "C On", 0, 1, 1, "", 2}, {"vd_type", "D Type", 0, 11, 6, "", 2},
        {"vd_step", "D Step", 1, 16, 8, "", 0}, {"vd_oct", "D Oct", -2, 2, 0, "", 0},
        {"vd_level", "D Level", 0, 1, 0.6f, "", 1}, {"vd_on", "D On", 0, 1, 1, "", 2},
        {"decay", "Decay", 30, 4000, 600, "ms", 1}, {"damp", "Damp", 0, 1, 0.35f, "", 1},
        {"tone", "Tone", 0, 1, 0.5f, "", 1}, {"point", "Point", 0, 1, 0.3f, "", 1},
        {"pull", "Pull", 0, 1, 0.3f, "", 1}, {"body", "Body", 0, 1, 0.3f, "", 1},
        {"spread", "Spread", 0, 1, 0.5f, "", 1}, {"beef", "Beef", 0, 100, 0, "%", 1},
        {"xmod", "XMod", 0, 100, 0, "%", 1}, {"va_acc", "A Acc Step", -7, 7, 0, "", 0},
        {"vb_acc", "B Acc Step", -7, 7, 0, "", 0}, {"vc_acc", "C Acc Step", -7, 7, 0, "", 0},
        {"vd_acc", "D Acc Step", -7, 7, 0, "", 0}, {"acc_range", "Acc Range", 1, 16, 4, "", 0},
        {"acc_mode", "Acc Mode", 0, 2, 0, "", 2}, {"acc_trig", "Acc Trigger", 0, 2, 0, "", 2},
        {"acc_rate", "Acc Rate", 0, 4, 2, "", 2}, {"acc_sens", "Acc Sens", 0, 100, 50, "%", 1},
        {"acc_glide", "Acc Glide", 0, 500, 5, "ms", 1}, {"gong_bend", "Gong Bend", 0, 100, 0, "%", 1},
        {"gong_shim", "Gong Shimmer", 0, 100, 0, "%", 1}, {"mix", "Mix", 0, 100, 50, "%", 1},
        {"gain", "Gain", -24, 24, 0, "dB", 1},
    };
    Ossiv o;
    ASSERT_EQ(o.paramAnzahl(), 43);
    // Guards the loop below, which indexes both tables up to 42.
    ASSERT_EQ(std::size(soll), 43u);
    for (int i = 0; i < 43; ++i)
    {
        SCOPED_TRACE(soll[i].id);
        const auto* p = o.paramInfo(i);
        EXPECT_STREQ(p->id, soll[i].id);
        EXPECT_STREQ(p->label, soll[i].label);
        EXPECT_EQ(p->min, soll[i].min);
        EXPECT_EQ(p->max, soll[i].max);
        EXPECT_EQ(p->standard, soll[i].standard);
        EXPECT_EQ(p->skew, 1.0f);
        EXPECT_STREQ(p->unit, soll[i].unit);
        // paramInfo returns the common part of a row, while art, frei and werte belong to
        // OssivParam. The cast holds only as long as the engine's rows are OssivParam objects with
        // that common part at their start.
        const auto* zeile = reinterpret_cast<const OssivParam*>(p);
        EXPECT_EQ(zeile->art, soll[i].art);
        EXPECT_EQ(zeile->frei, 0);
        // Only choices carry a list of value names; for the other kinds the pointer must be null.
        EXPECT_EQ(zeile->werte != nullptr, soll[i].art == 2);
        EXPECT_EQ(o.paramIndex(soll[i].id), i);
        EXPECT_EQ(o.wert(i), soll[i].standard);
    }
    // Bad arguments get harmless answers: -1 for an unknown id, null for a row that does not exist
    // and an empty text for a preset name.
    EXPECT_EQ(o.paramIndex("nope"), -1);
    EXPECT_EQ(o.paramInfo(43), nullptr);
    EXPECT_EQ(o.presetInfo(72), nullptr);
    EXPECT_STREQ(o.presetName(-1), "");
    EXPECT_EQ(o.paramWerte(43), nullptr);
    EXPECT_EQ(o.paramWerte(-1), nullptr);
    // A name list ends with a null pointer, and a missing list counts as 0. The length has to
    // match the range of the parameter: 0 to 11 for the type makes 12 names.
    auto zaehle = [](const char* const* w) { int n = 0; while (w && w[n]) ++n; return n; };
    EXPECT_EQ(zaehle(o.paramWerte(0)), 12);
    EXPECT_STREQ(o.paramWerte(0)[9], "Vibraphone");
    EXPECT_EQ(zaehle(o.paramWerte(4)), 2);
    EXPECT_EQ(zaehle(o.paramWerte(34)), 3);
    EXPECT_STREQ(o.paramWerte(35)[2], "Grid");
    EXPECT_EQ(zaehle(o.paramWerte(36)), 5);
    EXPECT_STREQ(o.paramWerte(36)[4], "1 Bar");
    EXPECT_STREQ(o.name(), "Vyx Ossiv");
}

TEST(OssivParameter, KlemmtUndIgnoriertNaN)
{
    Ossiv o;
    // Both ends of the range clamp, while NaN is ignored and Damp keeps its default of 0.35.
    o.setzeParam(20, 99999.0f);
    EXPECT_EQ(o.wert(20), 4000.0f);
    o.setzeParam(42, -100.0f);
    EXPECT_EQ(o.wert(42), -24.0f);
    o.setzeParam(21, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(o.wert(21), 0.35f);
    o.setzeParam(43, 1.0f);   // out of range: ignored, no crash
    o.setzeParam(-1, 1.0f);
}

TEST(OssivPresets, AnzahlUndReihen)
{
    Ossiv o;
    ASSERT_EQ(o.presetAnzahl(), 72);
    for (int i = 0; i < 72; ++i)
    {
        const auto* p = o.presetInfo(i);
        // 41 values cover parameters 0 to 40, so mix and gain, numbers 41 and 42, are not part of
        // a preset. The same index k can therefore be used for a value and its range.
        ASSERT_EQ(p->anzahl, 41);
        EXPECT_STREQ(p->name, o.presetName(i));
        for (int k = 0; k < 41; ++k)
        {
            EXPECT_GE(p->werte[k], o.paramInfo(k)->min) << p->name << " " << k;
            EXPECT_LE(p->werte[k], o.paramInfo(k)->max) << p->name << " " << k;
        }
    }
    struct Name { int i; const char* name; const char* kat; };
    for (const Name& n : {Name{0, "Skin Circle", "Drums"}, Name{6, "Bronze Gong", "Wood"},
                          Name{17, "Cross Bells", "Cross Mod"}, Name{35, "Clay Bowl Hum", "Glass"},
                          Name{55, "Cross Skins", "Cross Mod"}, Name{71, "Bowed Metal", "Gong"}})
    {
        EXPECT_STREQ(o.presetName(n.i), n.name);
        EXPECT_STREQ(o.presetKategorie(n.i), n.kat);
    }

    // Rows as the sound designer wrote them: voices, globals, accent, gong.
    struct Zeile { int i; float w[41]; };
    // Each row holds four voices of five values, nine global values, four accent steps, six accent
    // settings and two gong values. In row 19 the accents step by 1, 1, 2 and 0 within a range of
    // 7, in mode 0, with trigger 2 for the grid, rate 2, sensitivity 50 and a glide of 12 ms.
    const Zeile soll[] = {
        {0, {0,1,0,1,1, 0,3,0,0.85f,1, 0,5,0,0.7f,1, 0,8,0,0.6f,1, 420,0.45f,0.45f,0.35f,0.25f,0.45f,0.6f,0,0,
             0,0,0,0, 4,0,0,2,50,5, 0,0}},
        {17, {6,1,0,1,1, 7,3,0,0.85f,1, 6,5,1,0.7f,1, 10,8,1,0.6f,1, 2800,0.2f,0.6f,0.3f,0.35f,0.15f,0.8f,0,45,
              0,0,0,0, 4,0,0,2,50,5, 0,0}},
        {19, {10,1,0,1,1, 6,3,0,0.85f,1, 7,5,1,0.7f,1, 5,8,1,0.6f,1, 3000,0.2f,0.65f,0.25f,0.35f,0.15f,0.85f,0,0,
              1,1,2,0, 7,0,2,2,50,12, 0,0}},
        {20, {8,1,0,1,1, 8,3,0,0.85f,1, 9,5,0,0.7f,1, 8,8,0,0.6f,1, 650,0.45f,0.5f,0.3f,0.2f,0.3f,0.6f,0,0,
              1,-1,2,1, 5,1,2,1,50,3, 0,0}},
        {22, {6,1,-1,1,1, 6,3,0,0.85f,1, 1,5,0,0.7f,1, 1,8,1,0.6f,1, 3800,0.12f,0.4f,0.35f,0.1f,0.25f,0.8f,0,0,
              0,0,0,0, 4,0,0,2,50,5, 55,60}},
        {64, {0,1,-1,1,1, 4,3,0,0.85f,1, 0,5,0,0.7f,1, 4,8,0,0.6f,1, 420,0.5f,0.45f,0.4f,0.25f,0.45f,0.5f,0,0,
              1,1,1,1, 8,0,1,2,40,8, 0,0}},
    };
    for (const Zeile& z : soll)
    {
        const auto* p = o.presetInfo(z.i);
        for (int k = 0; k < 41; ++k) EXPECT_EQ(p->werte[k], z.w[k]) << p->name << " value " << k;
    }
}

TEST(OssivPresets, LadenLaesstMixUndGain)
{
    Ossiv o;
    // Both values differ from their defaults, 50 and 0, so a preset that reset them would show up.
    setze(o, "mix", 80);
    setze(o, "gain", -6);
    o.presetLaden(22);
    EXPECT_EQ(o.wert(o.paramIndex("mix")), 80.0f);
    EXPECT_EQ(o.wert(o.paramIndex("gain")), -6.0f);
    EXPECT_EQ(o.wert(o.paramIndex("gong_shim")), 60.0f);
    // Neither number is a valid row, so the 60 from preset 22 has to remain.
    o.presetLaden(72);
    o.presetLaden(-1);
    EXPECT_EQ(o.wert(o.paramIndex("gong_shim")), 60.0f);

    K_ossiv k;
    int n = -1;
    const float* w = k.presetWerte(19, &n);
    EXPECT_EQ(n, 41);
    ASSERT_NE(w, nullptr);
    // Index 33 is acc_range, the same 7 that the table above lists for this preset.
    EXPECT_EQ(w[33], 7.0f);
    EXPECT_EQ(k.presetZahl(), 72);
    EXPECT_STREQ(k.presetName(19), "Climbing Bells");
}

TEST(OssivStimmung, GrundtoeneNachDemBau)
{
    Ossiv o;
    stille(o, 64);
    // MIDI note 48, 21 semitones below A4, is the root the engine starts with.
    const double a = 440.0 * std::pow(2.0, -21.0 / 12.0);
    EXPECT_NEAR(o.stimmWert(0), 130.8128, 1e-3);
    // The default steps 1, 3, 5 and 8 fall on 0, 400, 700 and 1200 cents. The built-in scale has
    // seven steps, so step 8 is the root one octave up.
    EXPECT_NEAR(centUeber(o.stimmWert(1), a), 400, 1e-6);
    EXPECT_NEAR(centUeber(o.stimmWert(2), a), 700, 1e-6);
    EXPECT_NEAR(centUeber(o.stimmWert(3), a), 1200, 1e-6);
    EXPECT_EQ(o.stimmWert(4), 0.0);
    EXPECT_EQ(o.stimmWert(-1), 0.0);

    struct Fall { float step, oct; double cent; };
    // Steps count from 1 and run on into the next octave. Step 16 is 15 steps above the root,
    // which is two octaves and one step, or 2400 + 200 cents, and the octave setting of 2 adds
    // another 2400.
    for (const Fall& f : {Fall{9, 0, 1400}, Fall{8, 0, 1200}, Fall{1, -1, -1200}, Fall{16, 2, 2 * 1200 + 200 + 2400}})
    {
        setze(o, "va_step", f.step);
        setze(o, "va_oct", f.oct);
        stille(o, 16);
        EXPECT_NEAR(centUeber(o.stimmWert(0), a), f.cent, 1e-6) << "step " << f.step;
    }
}

TEST(OssivStimmung, SkalaFilterUndKammerton)
{
    Ossiv o;
    const double a = 440.0 * std::pow(2.0, -21.0 / 12.0);
    // The second 700 repeats a step, 500 falls back and 1200 equals the period, so these three are
    // dropped.
    const float werte[] = {0, 700, 700, 500, 1200};
    o.setzeSkala(48, werte, 5, 0);   // period 0 counts as 1200: {0, 700} remain
    stille(o, 16);
    EXPECT_NEAR(centUeber(o.stimmWert(1), a), 1200, 1e-6);   // step 3 of two steps
    EXPECT_NEAR(centUeber(o.stimmWert(2), a), 2400, 1e-6);   // step 5
    // 150 Hz is not accepted as concert pitch, so the root stays where 440 put it; 432 is accepted
    // below.
    o.setzeKammerton(150);
    stille(o, 16);
    EXPECT_NEAR(o.stimmWert(0), a, 1e-6);
    o.setzeKammerton(432);
    stille(o, 16);
    EXPECT_NEAR(o.stimmWert(0), 432.0 * std::pow(2.0, -21.0 / 12.0), 1e-6);

    // Semitones become cents, 7 turning into 700. The root is MIDI 57, an octave below A4, which
    // is half of 432.
    const int sem[] = {0, 3, 7};
    const int seq = o.setzeSkalaHalbtoene(57, sem, 3);
    EXPECT_EQ(seq % 2, 0);
    stille(o, 16);
    EXPECT_NEAR(o.stimmWert(0), 216.0, 1e-6);                      // A3 at 432
    EXPECT_NEAR(centUeber(o.stimmWert(1), 216.0), 700, 1e-6);      // step 3

    // Rubbish never reaches the voices: no steps, no pointer, non-finite values.
    o.setzeSkala(60, nullptr, 5, 1200);
    const float unsinn[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 300};
    o.setzeSkala(60, unsinn, 3, std::numeric_limits<float>::infinity());
    o.setzeSkala(60, unsinn, -4, 1200);
    stille(o, 16);
    for (int v = 0; v < 4; ++v) EXPECT_TRUE(std::isfinite(o.stimmWert(v)));
    // The steps of these calls are useless, but their root 60 still applies: nine semitones below
    // 432 Hz is about 256.9 Hz.
    EXPECT_NEAR(o.stimmWert(0), 432.0 * std::pow(2.0, -9.0 / 12.0), 1e-6);
}

TEST(OssivStimmung, ZugZurSkala)
{
    vyxquib::OssivSkala dur;
    dur.anzahl = 7;
    const double c[7] = {0, 200, 400, 500, 700, 900, 1100};
    // A byte copy is right only because the target also holds doubles and has room for seven of
    // them.
    std::memcpy(dur.cent, c, sizeof c);
    const double r[16] = {1, 2.09, 3.41, 1.5, 5, 5.95, 6.82, 8.28, 8.72, 9.6, 10.9, 11.7, 12.5, 13.9, 14.8, 16};
    double aus[16];
    Ossiv::zugZurSkala(r, dur, 0, aus);
    // The comparison is exact, so a pull of 0 must hand the ratios through without the rounding
    // that a trip through cents could bring.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(aus[k], r[k]);
    Ossiv::zugZurSkala(r, dur, 0.8, aus);
    EXPECT_EQ(aus[0], 1.0);   // the fundamental never moves
    // The ratio 2.09 lies at about 1276.2 cents. Its nearest step is 1200, the root of the next
    // octave, and a pull of 0.8 covers 80 percent of the way, which ends near 1215.2.
    const double c1 = 1200 * std::log2(2.09);
    EXPECT_NEAR(1200 * std::log2(aus[1]), c1 + (1200 - c1) * 0.8, 1e-9);
    const double c3 = 1200 * std::log2(1.5);   // 701.96 -> 700
    EXPECT_NEAR(1200 * std::log2(aus[3]), c3 + (700 - c3) * 0.8, 1e-9);
}

// The measured resonance of voice A sits on the scale step the kernel was given.
TEST(OssivStimmung, ImpulsantwortAufDerSkalenstufe)
{
    struct Fall { bool leiter; int grundton; float step; double soll; };
    const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    // The first two cases follow a root with a major scale, the last two use a leader scale. Root
    // D adds 200 cents to the third step at 400, hence 600. In the last case step 7 of five steps
    // is the second step one period up, and the period is 1250, not an octave.
    const Fall faelle[] = {
        {false, 0, 1, c4},                                    // follow scale, root C
        {false, 2, 3, c4 * std::pow(2.0, 600.0 / 1200.0)},    // D major, step 3 = F#
        {true, 62, 3, 432.0 * std::pow(2.0, -7.0 / 12.0) * std::pow(2.0, 350.0 / 1200.0)},
        {true, 62, 7, 432.0 * std::pow(2.0, -7.0 / 12.0) * std::pow(2.0, (1250.0 + 150.0) / 1200.0)},   // next period
    };
    const float leiterStufen[] = {0, 150, 350, 520, 810};
    for (const Fall& f : faelle)
    {
        // A new kernel for each case keeps the ringing and the scale of the one before out of the
        // measurement.
        K_ossiv k;
        auto& o = static_cast<Ossiv&>(*k.dsp);
        nurStimmeA(o, 10);   // tube: nearly harmonic partials
        setze(o, "va_step", f.step);
        if (f.leiter) k.setzeSkala(f.grundton, leiterStufen, 5, 1250, 432.0);
        else k.setzeFolgeGrundton(true, f.grundton);
        const auto antwort = impulsAntwort(k, 16384);
        // The computed pitch is checked first, so a wrong scale step can be told apart from a
        // resonance that sits beside a correct one.
        EXPECT_NEAR(o.stimmWert(0), f.soll, 1e-6);
        // The search spans 0.7 to 1.4 times the expected pitch. That leaves out the second partial
        // near twice the pitch, which could be stronger than the fundamental.
        const double gemessen = vyxtest::staerksteFrequenz(antwort, f.soll * 0.7, f.soll * 1.4, 0.25, false);
        EXPECT_NEAR(centUeber(gemessen, f.soll), 0.0, 8.0) << "expected " << f.soll << " Hz";
    }
}

namespace
{
// Counter positions of voice A on successive 1/16 grid ticks while the song plays.
std::vector<int> zaehlerFolge(float modus, float schritt, float bereich, int ticks)
{
    K_ossiv k;
    auto& o = static_cast<Ossiv&>(*k.dsp);
    setze(o, "va_acc", schritt);
    setze(o, "acc_range", bereich);
    setze(o, "acc_mode", modus);
    // Trigger 2 is the grid and rate 0 its finest setting, so only the running transport moves the
    // counter.
    setze(o, "acc_trig", 2);
    setze(o, "acc_rate", 0);
    k.transport(true, 120, 0, 4);
    std::vector<int> folge;
    std::vector<float> l(1000, 0.0f), r(1000, 0.0f);
    // A 1/16 at 120 bpm lasts 6000 samples; read the status twice per step.
    for (int b = 0; b < ticks * 6 && (int) folge.size() < ticks; ++b)
    {
        // Six blocks of 1000 samples fill one tick of 6000, and the loop limit of ticks * 6 ends
        // the run even if the counter never moves.
        k.rechne(l.data(), r.data(), 1000);
        int32_t w[8];
        o.anzeigeWerte(w, 8);
        float cur;
        // The status array carries float bits in integers, so the value is copied by bytes. The
        // first one is the counter of voice A.
        std::memcpy(&cur, &w[0], sizeof cur);
        // Only changes are recorded, so the list shows the order of the positions but not how long
        // each one lasted.
        if (folge.empty() || folge.back() != (int) cur) folge.push_back((int) cur);
    }
    return folge;
}
} // namespace

TEST(OssivAkzent, ZaehlerFolgen)
{
    // Mode 0 wraps over range + 1 positions: 3 + 3 = 6 becomes 1 when the range is 4. Mode 1 turns
    // round at both ends. Mode 2 goes back to 0 once a step would pass the range, so 4 + 2 gives 0
    // where mode 0 would give 1.
    EXPECT_EQ(zaehlerFolge(0, 3, 4, 6), (std::vector<int>{0, 3, 1, 4, 2, 0}));
    EXPECT_EQ(zaehlerFolge(1, 1, 2, 6), (std::vector<int>{0, 1, 2, 1, 0, 1}));
    EXPECT_EQ(zaehlerFolge(2, 2, 4, 5), (std::vector<int>{0, 2, 4, 0, 2}));
}

// Hit: every input onset moves the counter; a second click inside the 60 ms hold-off does not.
TEST(OssivAkzent, EinsaetzeSchaltenWeiter)
{
    Ossiv o;
    setze(o, "va_acc", 1);
    setze(o, "acc_trig", 1);
    const int n = 6000 * 5;
    std::vector<float> l((size_t) n, 0.0f), r((size_t) n, 0.0f);
    // The hold-off of 60 ms is 2880 samples at 48 kHz. The click at 16000 comes only 1000 samples
    // after the one at 15000 and is skipped, while the one at 21000 is far enough away. Five
    // clicks thus make four steps, which the default range of 4 takes without wrapping.
    for (int t : {3000, 9000, 15000, 16000, 21000}) l[(size_t) t] = r[(size_t) t] = 0.5f;
    std::vector<int> folge;
    // Short blocks let the status be read several times between two clicks, so no counter position
    // is missed.
    for (int a = 0; a < n; a += 500)
    {
        o.verarbeite(l.data() + a, r.data() + a, 500);
        int32_t w[8];
        o.anzeigeWerte(w, 8);
        float cur;
        std::memcpy(&cur, &w[0], sizeof cur);
        if (folge.empty() || folge.back() != (int) cur) folge.push_back((int) cur);
    }
    EXPECT_EQ(folge, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(OssivAkzent, AusGesperrtBleibtAufDerGrundstufe)
{
    K_ossiv k;
    auto& o = static_cast<Ossiv&>(*k.dsp);
    setze(o, "va_acc", 3);
    k.transport(true, 120, 0, 4);
    std::vector<float> l(1024, 0.1f), r(1024, 0.1f);
    for (int b = 0; b < 60; ++b) k.rechne(l.data(), r.data(), 1024);
    // The trigger is off by default, so the counters stay at 0 even with an accent step set, the
    // transport running and sound coming in. The 3 under "acc" is the position that a next step
    // would reach.
    EXPECT_EQ(k.anzeigeJson(), "{\"cur\":[0,0,0,0],\"acc\":[3,0,0,0]}");
}

TEST(OssivKern, LeiterWechselStartetZaehlerNeu)
{
    K_ossiv k;
    EXPECT_EQ(k.anzeigeJson(), "{\"cur\":[0,0,0,0],\"acc\":[0,0,0,0]}");
    auto& o = static_cast<Ossiv&>(*k.dsp);
    setze(o, "vb_acc", 3);
    setze(o, "acc_trig", 2);
    setze(o, "acc_rate", 2);   // a quarter: 24000 samples
    k.transport(true, 120, 0, 4);
    std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
    // 30 blocks are 30720 samples, which is past the tick at 24000 but short of the next one at
    // 48000.
    for (int b = 0; b < 30; ++b) k.rechne(l.data(), r.data(), 1024);   // past the first tick
    // Voice B moved from 0 to 3. The second list now shows 1, since 3 + 3 = 6 wraps to 1 in the
    // default range of 4.
    EXPECT_EQ(k.anzeigeJson(), "{\"cur\":[0,3,0,0],\"acc\":[0,1,0,0]}");

    const float stufen[] = {0, 200, 300, 500, 700, 800, 1000};
    k.setzeSkala(62, stufen, 7, 1200, 440);   // the first leader scale only retunes
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_EQ(k.anzeigeJson(), "{\"cur\":[0,3,0,0],\"acc\":[0,1,0,0]}");
    // The steps are the same as before; the new root alone counts as a change of scale.
    k.setzeSkala(64, stufen, 7, 1200, 440);   // a change while playing restarts
    k.rechne(l.data(), r.data(), 1024);
    EXPECT_EQ(k.anzeigeJson(), "{\"cur\":[0,0,0,0],\"acc\":[0,3,0,0]}");

    // 30720 samples are longer than one quarter of 24000, so at least one tick falls into this
    // stretch and moves the counter off its start.
    for (int b = 0; b < 30; ++b) k.rechne(l.data(), r.data(), 1024);
    k.transport(false, 120, 0, 4);
    k.rechne(l.data(), r.data(), 1024);
    const std::string vorher = k.anzeigeJson();
    // Makes the last check meaningful: if the counter stood at its start already, an unwanted
    // restart could not be seen.
    EXPECT_NE(vorher, "{\"cur\":[0,0,0,0],\"acc\":[0,3,0,0]}");
    k.setzeSkala(65, stufen, 7, 1200, 440);   // stopped: only retunes
    // One sample is enough to make the kernel take over the new scale.
    k.rechne(l.data(), r.data(), 1);
    EXPECT_EQ(k.anzeigeJson(), vorher);
}

TEST(OssivKern, FolgenAusBehaeltBauSkala)
{
    K_ossiv k;
    // With following off, the root 5 is not used and the voice keeps the built-in note 48.
    // Following with root 0 then lands on note 60, an octave higher.
    k.setzeFolgeGrundton(false, 5);
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    k.rechne(l.data(), r.data(), 256);
    EXPECT_NEAR(k.dsp->stimmWert(0), 130.8128, 1e-3);
    k.setzeFolgeGrundton(true, 0);
    k.rechne(l.data(), r.data(), 256);
    EXPECT_NEAR(k.dsp->stimmWert(0), 261.6256, 1e-3);
    EXPECT_TRUE(k.hatLeiterParameter());
    EXPECT_FALSE(k.istInstrument());
    EXPECT_FALSE(k.istGanzzahlig(0));
    EXPECT_EQ(k.paramAnzahl(), 43);
    EXPECT_EQ(k.latenz(), 0);
}

// The parameters carry the whole state: the state text is empty and a text handed back,
// however mangled, changes nothing.
TEST(OssivKern, ZustandstextLeerUndRobust)
{
    K_ossiv a, b;
    EXPECT_EQ(a.zustand(), "");
    // The first text looks like a real setting, so a kernel that parsed it would change decay. The
    // others cover stray bytes, an empty text, a very long one and the kernel's own state.
    for (const std::string& t : {std::string("ossiv1;decay=9"), std::string("\xff\x01;;nan:inf"), std::string(),
                                  std::string(5000, '{'), a.zustand()})
        a.ladeZustand(t);
    auto& o = static_cast<Ossiv&>(*a.dsp);
    for (int i = 0; i < 43; ++i) EXPECT_EQ(o.wert(i), o.paramInfo(i)->standard);
    const auto x = impulsAntwort(a, 4096);
    const auto y = impulsAntwort(b, 4096);
    // The comparison is exact, so the refused texts must not leave a trace in the sound that the
    // parameters would not reveal.
    EXPECT_EQ(x, y);
}

TEST(OssivRobust, NichtEndlichesRein_EndlichesRaus)
{
    K_ossiv k;
    auto& o = static_cast<Ossiv&>(*k.dsp);
    // Cross modulation, both gong effects and beef run at full so that bad samples pass through
    // these paths as well.
    setze(o, "xmod", 100);
    setze(o, "gong_shim", 100);
    setze(o, "gong_bend", 100);
    setze(o, "beef", 100);
    setze(o, "acc_trig", 1);
    setze(o, "va_acc", 2);
    // The transport gets NaN as tempo and infinity as position, since the host's timing must not
    // upset the output either.
    k.transport(true, std::nan(""), std::numeric_limits<double>::infinity(), 0);
    // 3e38 is finite but close to the float limit of about 3.4e38, so adding two such samples
    // already overflows. A check for NaN and infinity at the input would not be enough.
    const float werte[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3e38f, -3e38f, 1.0f};
    std::vector<float> l(1024), r(1024);
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < 1024; ++i)
        {
            l[(size_t) i] = werte[(size_t) (i + b) % 6];
            r[(size_t) i] = werte[(size_t) (i * 7 + b) % 6];
        }
        k.rechne(l.data(), r.data(), 1024);
        for (int i = 0; i < 1024; ++i)
        {
            ASSERT_TRUE(std::isfinite(l[(size_t) i]) && std::isfinite(r[(size_t) i])) << "block " << b << " sample " << i;
        }
    }
    // Still rings afterwards: nothing is stuck.
    k.allesAus();
    const auto antwort = impulsAntwort(k, 4096);
    double energie = 0;
    // The first 100 samples are skipped, because the default mix lets the dry impulse through and
    // that alone would pass. What counts is the ringing after it.
    for (size_t i = 100; i < antwort.size(); ++i) energie += antwort[i] * antwort[i];
    EXPECT_GT(energie, 1e-6);
    EXPECT_TRUE(std::isfinite(energie));
}

TEST(OssivSignal, TrockenIstEingangMalGain)
{
    Ossiv o;
    setze(o, "mix", 0);
    setze(o, "gain", 6);
    o.leeren();   // controls jump to their targets after a reset
    std::vector<float> l(2048), r(2048), el, er;
    for (int i = 0; i < 2048; ++i)
    {
        l[(size_t) i] = (float) std::sin(i * 0.05) * 0.5f;
        r[(size_t) i] = (float) std::cos(i * 0.031) * 0.3f;
    }
    // verarbeite overwrites l and r, so the input has to be kept for the comparison.
    el = l;
    er = r;
    o.verarbeite(l.data(), r.data(), 2048);
    // 6 dB is a factor of about 1.995. The check starts at sample 0, which works only because the
    // reset spares the controls their ramp.
    const double g = std::pow(10.0, 6.0 / 20.0);
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_NEAR(l[(size_t) i], el[(size_t) i] * g, 1e-5);
        ASSERT_NEAR(r[(size_t) i], er[(size_t) i] * g, 1e-5);
    }
}

TEST(OssivSignal, KernRechnetIn1024erStueckenWieDerMotor)
{
    K_ossiv k;
    Ossiv o;
    const int n = 48000;
    std::vector<float> l((size_t) n), r((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const float puls = (i % 12000) == 0 ? 1.0f : 0.0f;
        l[(size_t) i] = puls;
        r[(size_t) i] = puls * 0.5f;
    }
    vyxtest::Stereo ein;
    // ein gets copies, so the engine can later overwrite l and r without touching what the kernel
    // was given.
    ein.l = l;
    ein.r = r;
    const auto s = vyxtest::rendern(k, n, {.noten = {}, .eingang = &ein});
    o.verarbeite(l.data(), r.data(), n);   // the engine cuts long calls into the same pieces
    // Both paths must agree to the last bit. Carrying state differently across a block border
    // would already break this.
    EXPECT_EQ(s.l, l);
    EXPECT_EQ(s.r, r);
    const double spitzeL = vyxtest::spitze(s.l);
    // Equality alone would also hold for two silent outputs or two that run away, so the peak has
    // to lie between these limits.
    EXPECT_GT(spitzeL, 0.01);
    EXPECT_LT(spitzeL, 4.0);
    int32_t w[8];
    EXPECT_EQ(o.anzeigeWerte(w, 3), 3);
    EXPECT_EQ(o.anzeigeWerte(w, 0), 0);
    // A capacity of 20 is larger than w, which is fine here because no more than the eight
    // existing values are written.
    EXPECT_EQ(o.anzeigeWerte(w, 20), 8);
}
