/*
 * Checks a two-channel synthesis engine on three levels: the CoupledCSG core on its own, MulvoImpl
 * wrapped around it, and the kernel object that the host talks to. Parameters set on the engine
 * land in a table of 25 controls, and rendering a block carries them through zone pointers into
 * the core's fields, so the tests set, render and then read. Notes and commands also enter ahead
 * of a render. Many expectations reach directly into the engine's working state, and sample counts
 * are chosen for 48000 Hz and blocks of 128 samples. The later groups cover snapshot slots, their
 * text form, drift and the freeze loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "synth1/mulvo/K_mulvo.h"
#include "synth1/mulvo/MulvoImpl.h"
#include "support/Messen.h"

using namespace vyxquib;
using mulvo_faust::CoupledCSG;
using vyxtest::noteAn;
using vyxtest::noteAus;
using vyxtest::Pegel;
using vyxtest::Stereo;

namespace
{
// n samples with a silent side input, as the host feeds this engine, summarised.
Pegel rendern(MulvoImpl& m, int n)
{
    // The side input has to live until rendern returns, because only its address goes into the
    // options.
    const Stereo still(n);
    return pegel(vyxtest::rendern(m, n, {.noten = {}, .eingang = &still}));
}

std::unique_ptr<MulvoImpl> neu() { return std::make_unique<MulvoImpl>(); }

// Takes a control index (0 to 24), not a parameter index. The two differ: parameter 10, for
// example, drives control 8.
float regler(MulvoImpl& m, int c) { return m.werk->steuer.werte[c].load(); }

// Reads one display value as a float. The engine hands out 32-bit integers that carry float bit
// patterns, so the bits are copied with memcpy; a numeric cast would give a meaningless number.
// Entries from 8 on mirror the controls, so control c sits at 8 + c.
float anzeige(MulvoImpl& m, int i)
{
    int32_t w[33];
    m.anzeigeWerte(w, 33);
    float f;
    std::memcpy(&f, &w[i], sizeof(f));
    return f;
}

// Joins 25 control values with commas, as one slot entry expects them after its number and colon.
// Nine significant digits are enough for a float to survive the trip through text unchanged.
std::string werteText(const float* w)
{
    std::string s;
    char b[32];
    for (int i = 0; i < 25; ++i)
    {
        if (i) s += ",";
        std::snprintf(b, sizeof(b), "%.9g", (double) w[i]);
        s += b;
    }
    return s;
}
} // namespace

// --- tables ------------------------------------------------------------------------------

TEST(MulvoParameter, TabelleWieVorgegeben)
{
    // One expected row per host parameter, in host order. A kern value of 0 or more is the control
    // the parameter drives; negative values mark parameters without a control of their own, such
    // as Run or Command. The order is not that of the controls: Interaction (control 7) stands at
    // index 5, which moves controls 3 to 6 to indices 6 to 9.
    struct Zeile
    {
        const char* id;
        const char* label;
        float min, max, standard, skew;
        const char* unit;
        int art, kern;
    };
    const Zeile z[] = {
        {"csg_run", "Run", 0, 1, 0, 1, "", 2, -1},           {"csg_output", "Output", -70, 6, -6, 1, "dB", 0, -2},
        {"csg_p0", "Damping", 0, 1, 0.46f, 1, "%", 0, 0},    {"csg_p1", "Forcing", 0.02f, 1, 0.95f, 1, "%", 0, 1},
        {"csg_p2", "Frequency", 0, 400, 314, 1, "", 0, 2},   {"csg_p7", "Interaction", 0, 1, 1, 1, "%", 0, 7},
        {"csg_p3", "Bandpass Q", 0.1f, 60, 17, 3, "", 0, 3}, {"csg_p4", "Bandpass F", -1, 1, 0.1f, 1, "", 0, 4},
        {"csg_p5", "Bandpass G", 0.5f, 2, 0.6f, 1, "", 0, 5}, {"csg_p6", "Smooth", 0.12f, 1, 1, 2, "", 0, 6},
        {"csg_p8", "Filter 1", 1, 20, 1, 1, "", 1, 8},       {"csg_p9", "Filter 2", 1, 20, 1, 1, "", 1, 9},
        {"csg_p10", "Filter 3", 1, 20, 1, 1, "", 1, 10},     {"csg_p11", "Filter 4", 1, 20, 1, 1, "", 1, 11},
        {"csg_p12", "Filter 5", 1, 20, 1, 1, "", 1, 12},     {"csg_p13", "Filter 6", 1, 20, 1, 1, "", 1, 13},
        {"csg_p14", "Filter 7", 1, 20, 1, 1, "", 1, 14},     {"csg_p15", "Filter 8", 1, 20, 1, 1, "", 1, 15},
        {"csg_setall", "Set All", 1, 20, 1, 1, "", 1, -3},   {"csg_p16", "Ext In", 0, 1, 1, 1, "", 2, 16},
        {"csg_p17", "In Gain", -70, 18, 0, 1, "dB", 0, 17},  {"csg_p18", "Ext Mode", 0, 1, 0, 1, "", 2, 18},
        {"csg_p19", "Space", 0, 1, 0, 1, "", 2, 19},         {"csg_p20", "Amount", 0, 1, 0.3f, 1, "%", 0, 20},
        {"csg_p21", "CSPU", 0, 1, 0, 1, "", 2, 21},          {"csg_p22", "Rate", 0.01f, 5, 0.2f, 2, "Hz", 0, 22},
        {"csg_p23", "Depth", 0, 1, 0.4f, 1, "%", 0, 23},     {"csg_p24", "Freeze", 0, 1, 0, 1, "", 2, 24},
        {"csg_pitch", "Pitch Track", 0, 1, 1, 1, "", 2, -4}, {"csg_mode", "Play Mode", 0, 1, 0, 1, "", 2, -5},
        {"csg_cmd", "Command", 0, 16777215, 0, 1, "", 1, -6},
    };
    auto m = neu();
    ASSERT_EQ(m->paramAnzahl(), 31);
    for (int i = 0; i < 31; ++i)
    {
        SCOPED_TRACE(z[i].id);
        const auto* p = static_cast<const MulvoParamInfo*>(m->paramInfo(i));
        EXPECT_STREQ(p->id, z[i].id);
        EXPECT_STREQ(p->label, z[i].label);
        EXPECT_FLOAT_EQ(p->min, z[i].min);
        EXPECT_FLOAT_EQ(p->max, z[i].max);
        EXPECT_FLOAT_EQ(p->standard, z[i].standard);
        EXPECT_FLOAT_EQ(p->skew, z[i].skew);
        EXPECT_STREQ(p->unit, z[i].unit);
        EXPECT_EQ(m->paramArt(i), z[i].art);
        EXPECT_EQ(p->kernIndex, z[i].kern);
        // Kind 2 parameters are two-way switches: their list of names holds two strings and ends
        // in a null pointer. The other kinds have no list.
        if (z[i].art == 2)
        {
            ASSERT_NE(m->paramWerte(i), nullptr);
            EXPECT_EQ(m->paramWerte(i)[2], nullptr);
        }
        else EXPECT_EQ(m->paramWerte(i), nullptr);
    }
    // An index outside the table yields the nearest end instead of null, so -5 gives entry 0 and
    // 99 gives entry 30.
    EXPECT_EQ(m->paramInfo(-5), m->paramInfo(0));
    EXPECT_EQ(m->paramInfo(99), m->paramInfo(30));
    EXPECT_EQ(m->paramIndex("csg_mode"), 29);
    EXPECT_EQ(m->paramIndex("csg_nothing"), -1);
    EXPECT_STREQ(m->paramWerte(29)[1], "Keyed");
    EXPECT_STREQ(m->name(), "Vyx Mulvo");
    EXPECT_TRUE(m->brauchtEingang());
}

TEST(MulvoTabellen, ReglerUndZonen)
{
    auto m = neu();
    // Paths in control order, which differs from the host's parameter order. The index here must
    // match the one used for zonen and for the values of a snapshot.
    const char* pfade[21] = {
        "/modular_csg/core/Damping",       "/modular_csg/core/Forcing",      "/modular_csg/core/Frequency",
        "/modular_csg/core/Bandpass_Q",    "/modular_csg/core/Bandpass_F",   "/modular_csg/core/Bandpass_G",
        "/modular_csg/core/Smooth",        "/modular_csg/core/Interaction",  "/modular_csg/presets/Filter_1",
        "/modular_csg/presets/Filter_2",   "/modular_csg/presets/Filter_3",  "/modular_csg/presets/Filter_4",
        "/modular_csg/presets/Filter_5",   "/modular_csg/presets/Filter_6",  "/modular_csg/presets/Filter_7",
        "/modular_csg/presets/Filter_8",   "/modular_csg/external/Ext_In_Enable", "/modular_csg/external/Ext_Gain",
        "/modular_csg/external/Ext_Mode",  "/modular_csg/space/Space_Enable", "/modular_csg/space/Space_Amount"};
    for (int c = 0; c < 21; ++c)
    {
        EXPECT_STREQ(mulvoRegler[c].pfad, pfade[c]);
        EXPECT_NE(m->werk->zonen[c], nullptr) << pfade[c];
    }
    // Controls 21 to 24 (CSPU, Rate, Depth, Freeze) have no path and no zone in the core. Code
    // that walks all 25 zones has to expect null here.
    for (int c = 21; c < 25; ++c)
    {
        EXPECT_EQ(mulvoRegler[c].pfad, nullptr);
        EXPECT_EQ(m->werk->zonen[c], nullptr);
    }
    // The zones point into the core object held by the same werk, so writing through one changes
    // the field the core reads.
    EXPECT_EQ(m->werk->zonen[0], &m->werk->kern.zDamping);
    EXPECT_EQ(m->werk->zonen[15], &m->werk->kern.zFilter[7]);
    EXPECT_EQ(m->werk->impulsZone, &m->werk->kern.zMidiImpulse);
    EXPECT_FLOAT_EQ(mulvoRegler[17].min, -70.0f);
    EXPECT_FLOAT_EQ(mulvoRegler[22].anfang, 0.2f);
}

TEST(MulvoTabellen, ModenTabelle)
{
    const float* t = CoupledCSG::modenTabelle();
    EXPECT_FLOAT_EQ(t[0], 65.93f);
    EXPECT_FLOAT_EQ(t[19 * 24 + 23], 2135.07f);
    EXPECT_FLOAT_EQ(t[4 * 24 + 0], 54.08f);
    // A row with fewer than 24 modes is padded with zeros at its end. zeile counts from 1, like
    // the filter parameters, and ab is the first silent column counted from 0.
    struct Stumm
    {
        int zeile, ab;
    };
    for (const Stumm s : {Stumm{3, 18}, Stumm{4, 22}, Stumm{9, 21}})
    {
        for (int j = 0; j < 24; ++j)
        {
            if (j < s.ab) EXPECT_GT(t[(s.zeile - 1) * 24 + j], 0.0f) << s.zeile << ":" << j;
            else EXPECT_EQ(t[(s.zeile - 1) * 24 + j], 0.0f) << s.zeile << ":" << j;
        }
    }
    int null = 0;
    for (int i = 0; i < 480; ++i) null += t[i] == 0.0f;
    // The three short rows account for every zero: row 3 lacks 24 - 18 = 6 modes, row 4 lacks 2
    // and row 9 lacks 3, so 11 of the 480 entries are zero.
    EXPECT_EQ(null, 6 + 2 + 3);
    // The sine table is read after classInit because that call prepares it. The step is a full
    // turn divided by 65536, so entry 16384 is a quarter turn and close to 1.
    CoupledCSG::classInit(48000);
    EXPECT_FLOAT_EQ(CoupledCSG::sinusTabelle()[16384], std::sin(16384 * 9.58738e-5f));
}

TEST(MulvoTabellen, DbZuFaktor)
{
    // Decibels are held to -70 to 6 before conversion, so 40 gives the same 10^(6/20) = 10^0.3 as
    // 6. Values that are not finite fall to the bottom: even positive infinity becomes -70 dB, not
    // the loudest setting.
    const std::pair<float, double> faelle[] = {{0.0f, 1.0},
                                               {6.0f, std::pow(10.0, 0.3)},
                                               {40.0f, std::pow(10.0, 0.3)},
                                               {-70.0f, std::pow(10.0, -3.5)},
                                               {-300.0f, std::pow(10.0, -3.5)},
                                               {std::numeric_limits<float>::quiet_NaN(), std::pow(10.0, -3.5)},
                                               {std::numeric_limits<float>::infinity(), std::pow(10.0, -3.5)},
                                               {-6.0f, std::pow(10.0, -0.3)}};
    for (auto [db, f] : faelle) EXPECT_DOUBLE_EQ(dbZuFaktor(db), f) << db;
}

// --- core --------------------------------------------------------------------------------

TEST(MulvoKern, KonstantenUndVorgaben)
{
    auto c = std::make_unique<CoupledCSG>();
    c->instanceInit(48000);
    EXPECT_EQ(c->getRate(), 48000);
    // The look-ahead is a hundredth of a second: 480 samples at 48000 Hz.
    EXPECT_EQ(c->vorschau, 480);
    EXPECT_FLOAT_EQ(c->halteLaenge, 660.0f);
    EXPECT_FLOAT_EQ(c->zBandpassQ, 17.0f);
    EXPECT_FLOAT_EQ(c->zFrequency, 314.0f);
    EXPECT_FLOAT_EQ(c->zExtGain, 1.0f);
    EXPECT_FLOAT_EQ(c->zFilter[3], 1.0f);
    EXPECT_FLOAT_EQ(c->zSpaceAmount, 0.3f);
    // Two rates are kept. getRate returns the number passed in, while fs, which the timings derive
    // from, is held to 1 to 192000. A request for 1000000 therefore gives a look-ahead of 192000 /
    // 100 = 1920 samples.
    c->instanceInit(1000000);
    EXPECT_FLOAT_EQ(c->fs, 192000.0f);
    EXPECT_EQ(c->getRate(), 1000000);
    EXPECT_EQ(c->vorschau, 1920);
    c->instanceInit(0);
    EXPECT_FLOAT_EQ(c->fs, 1.0f);
    EXPECT_EQ(c->getNumInputs(), 2);
    EXPECT_EQ(c->getNumOutputs(), 2);
}

TEST(MulvoKern, ErsteVorschauStillDannSchwingend)
{
    CoupledCSG::classInit(48000);
    auto c = std::make_unique<CoupledCSG>();
    c->instanceInit(48000);
    std::vector<float> inL(4800, 0.0f), inR(4800, 0.0f), outL(4800), outR(4800);
    float* ein[2] = {inL.data(), inR.data()};
    float* aus[2] = {outL.data(), outR.data()};
    c->compute(0, ein, aus);   // nothing happens
    c->compute(4800, ein, aus);
    // The look-ahead delays the output by 480 samples, so the core is exactly silent that long
    // after a fresh init, even though forcing is on by default.
    for (int i = 0; i < 480; ++i) ASSERT_EQ(outL[i], 0.0f) << i;
    double spitze = 0;
    for (int i = 480; i < 4800; ++i) spitze = std::max(spitze, (double) std::fabs(outL[i]));
    EXPECT_GT(spitze, 1e-4);
    // no forcing, no impulse, no input: a cleared core stays silent
    c->instanceClear();
    c->zForcing = 0.0f;
    c->compute(4800, ein, aus);
    for (int i = 0; i < 4800; ++i) ASSERT_EQ(outL[i], 0.0f);
}

// With Space disabled its amount must not leak into the sound. Two fresh cores differ only in that
// amount and have to agree sample for sample, so the comparison is exact, without a tolerance.
TEST(MulvoKern, RaumAusHaengtNichtVonDerMengeAb)
{
    CoupledCSG::classInit(48000);
    std::vector<float> in(9600, 0.0f);
    std::vector<float> l[2], r[2];
    for (int f = 0; f < 2; ++f)
    {
        auto c = std::make_unique<CoupledCSG>();
        c->instanceInit(48000);
        c->zSpaceEnable = 0.0f;
        c->zSpaceAmount = f == 0 ? 0.1f : 0.9f;
        l[f].resize(9600);
        r[f].resize(9600);
        float* ein[2] = {in.data(), in.data()};
        float* aus[2] = {l[f].data(), r[f].data()};
        c->compute(9600, ein, aus);
    }
    EXPECT_EQ(l[0], l[1]);
    EXPECT_EQ(r[0], r[1]);
}

// A clone must take over the running state, not just the settings. It is made after 2048 samples,
// then the original and the copy each render the next 2048, and both have to match exactly.
TEST(MulvoKern, KopieRechnetGleichWeiter)
{
    CoupledCSG::classInit(48000);
    auto a = std::make_unique<CoupledCSG>();
    a->instanceInit(48000);
    std::vector<float> in(2048, 0.0f), l1(2048), r1(2048), l2(2048), r2(2048);
    float* ein[2] = {in.data(), in.data()};
    float* aus[2] = {l1.data(), r1.data()};
    a->compute(2048, ein, aus);
    // clone returns a pointer to a base type, so it is cast back, and the unique_ptr takes
    // ownership of the new object.
    std::unique_ptr<CoupledCSG> b(static_cast<CoupledCSG*>(a->clone()));
    a->compute(2048, ein, aus);
    float* aus2[2] = {l2.data(), r2.data()};
    b->compute(2048, ein, aus2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

// --- engine ------------------------------------------------------------------------------

TEST(MulvoEngine, GestopptBisRunDannEinblenden)
{
    auto m = neu();
    Pegel r = rendern(*m, 4800);
    EXPECT_EQ(r.spitze, 0.0);
    m->setzeParam(0, 1.0f);
    r = rendern(*m, 4800);
    EXPECT_TRUE(r.endlich);
    EXPECT_GT(r.spitze, 1e-3);
    EXPECT_LE(r.spitze, 1.0);
    // 4800 samples are a tenth of a second, enough for the fade-in to have reached full level.
    EXPECT_GE(m->werk->laufPegel, 1.0);
}

TEST(MulvoEngine, ParameterRundenKlemmenIgnorieren)
{
    auto m = neu();
    struct Fall
    {
        int param;
        float wert;
        int regler;
        float erwartet;
    };
    // Each row gives a parameter, the value sent, the control it reaches and what must arrive.
    // Filter rows are rounded first and then held to 1 to 20: 3.6 becomes 4, 2.5 becomes 3, and 25
    // becomes 20. Continuous controls are only held to their range, as with 0 for Forcing, which
    // becomes 0.02.
    const Fall faelle[] = {{10, 3.6f, 8, 4.0f}, {10, 25.0f, 8, 20.0f}, {17, 2.5f, 15, 3.0f}, {17, -4.0f, 15, 1.0f},
                           {2, 7.0f, 0, 1.0f},  {3, 0.0f, 1, 0.02f},   {20, 40.0f, 17, 18.0f}};
    for (const auto& f : faelle)
    {
        m->setzeParam(f.param, f.wert);
        EXPECT_FLOAT_EQ(regler(*m, f.regler), f.erwartet) << f.param << " " << f.wert;
    }
    m->setzeParam(2, 0.3f);
    // NaN is dropped rather than clamped, so the control keeps the 0.3 set just before.
    m->setzeParam(2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(regler(*m, 0), 0.3f);
    float w = 0;
    EXPECT_TRUE(m->leseParam(2, &w));
    EXPECT_FLOAT_EQ(w, 0.3f);
    // Command (30) and Set All (18) trigger something instead of holding a value, so there is
    // nothing to read back and leseParam returns false.
    EXPECT_FALSE(m->leseParam(30, &w));
    EXPECT_FALSE(m->leseParam(18, &w));
    EXPECT_TRUE(m->leseParam(1, &w));
    EXPECT_FLOAT_EQ(w, -6.0f);
}

TEST(MulvoEngine, EingangsVerstaerkungInDenKern)
{
    // The gain reaches the core as a factor, 10^(dB/20): 18 dB gives about 7.94. Near the bottom
    // of the range it drops to exactly zero, already so at -69 dB, while -68 dB still gives
    // 0.000398.
    const std::pair<float, float> faelle[] = {{-69.0f, 0.0f}, {-68.0f, 0.000398107f}, {18.0f, 7.94328f}, {0.0f, 1.0f}};
    for (auto [db, faktor] : faelle)
    {
        auto m = neu();
        m->setzeParam(20, db);
        rendern(*m, 128);
        // The tolerance scales with the factor; the small constant keeps it above zero for the
        // muted case.
        EXPECT_NEAR(m->werk->kern.zExtGain, faktor, faktor * 1e-4 + 1e-9) << db;
    }
}

// Keys scale the Frequency control by 2^((key - 60) / 12). Key 72 is an octave above 60, so 314
// becomes 628.
TEST(MulvoEngine, TonhoeheFolgtDenTasten)
{
    auto m = neu();
    m->ereignis(noteAn(72, 100), 0);
    rendern(*m, 256);
    EXPECT_FLOAT_EQ(m->werk->kern.zFrequency, 628.0f);
    // Key 67 is pressed while 72 is still down. Releasing 72 must leave the pitch with 67, seven
    // semitones above 60.
    m->ereignis(noteAn(67, 100), 0);
    m->ereignis(noteAus(72), 0);
    rendern(*m, 256);
    EXPECT_NEAR(m->werk->kern.zFrequency, 314.0f * std::pow(2.0f, 7.0f / 12.0f), 0.01f);
    m->ereignis(noteAus(67), 0);
    rendern(*m, 256);
    EXPECT_NEAR(m->werk->kern.zFrequency, 314.0f * std::pow(2.0f, 7.0f / 12.0f), 0.01f) << "the ratio stays";
    // Switching Pitch Track off drops the remembered ratio from the result, so the plain control
    // value returns without a new note.
    m->setzeParam(28, 0.0f);
    rendern(*m, 256);
    EXPECT_FLOAT_EQ(m->werk->kern.zFrequency, 314.0f);
}

// In Keyed mode the held notes decide whether the engine runs: a note-on starts it without the Run
// parameter, and it stops once the last held key is released.
TEST(MulvoEngine, GetastetStartetUndStoppt)
{
    auto m = neu();
    m->setzeParam(29, 1.0f);
    m->ereignis(noteAn(60, 90), 0);
    rendern(*m, 128);
    EXPECT_EQ(m->werk->steuer.laeuft.load(), 1);
    m->ereignis(noteAus(61), 0);   // not held: nothing
    rendern(*m, 128);
    EXPECT_EQ(m->werk->steuer.laeuft.load(), 1);
    m->ereignis(noteAus(60), 0);
    rendern(*m, 128);
    EXPECT_EQ(m->werk->steuer.laeuft.load(), 0);
}

TEST(MulvoEngine, ImpulsEinenBlockLang)
{
    // The impulse is velocity / 127 * 1.5. Velocity 0 counts as 1, so a note-on still gives an
    // impulse of 1.5 / 127.
    const std::pair<int, float> faelle[] = {{0, 1.5f / 127}, {1, 1.5f / 127}, {127, 1.5f}};
    for (auto [vel, impuls] : faelle)
    {
        auto m = neu();
        m->ereignis(noteAn(60, vel), 0);
        rendern(*m, 128);
        EXPECT_FLOAT_EQ(m->werk->kern.zMidiImpulse, impuls) << vel;
        // The impulse is high for one block of 128 samples and must be back at zero in the next;
        // otherwise the next note would have no edge to start from.
        rendern(*m, 128);
        EXPECT_EQ(m->werk->kern.zMidiImpulse, 0.0f);
    }
}

// The queue holds 512 events. When it is full, a new event makes room by having the oldest applied
// at once instead of losing it: of 600 note-ons, 600 - 512 = 88 are played before anything is
// rendered. Those 88 use the distinct keys 20 to 107, so all of them count as held.
TEST(MulvoEngine, VolleWarteschlangeSpieltAelteste)
{
    auto m = neu();
    for (int i = 0; i < 600; ++i) m->ereignis(noteAn(20 + (i % 100), 64), 0);
    EXPECT_EQ(m->ereignisSchreiben - m->ereignisLesen, 512);
    EXPECT_EQ(m->ereignisLesen, 88);
    EXPECT_EQ(m->werk->gehaltenZahl, 88);
}

TEST(MulvoEngine, NichtEndlicheAusgabeSchaltetStummUndErholtSich)
{
    auto m = neu();
    m->setzeParam(0, 1.0f);
    rendern(*m, 4800);
    // Poison the freeze loop: the engine's output turns non-finite at once.
    MulvoWerk& w = *m->werk;
    for (int i = 0; i < 1000; ++i) w.schleifeLinks[i] = std::numeric_limits<float>::quiet_NaN();
    // These fields put the engine in the middle of a frozen loop at full mix, so the very next
    // block reads the poisoned samples. The control flag must agree with them or the engine would
    // start to leave the loop.
    w.schleifenLaenge = 1000;
    w.schleifenPos = 0;
    w.frierAktiv = 1;
    w.frierMischung = 1.0f;
    w.steuer.eingefroren.store(1);
    Pegel r = rendern(*m, 128);
    EXPECT_TRUE(r.endlich);
    EXPECT_EQ(anzeige(*m, 3), 1.0f);
    EXPECT_EQ(w.stumm, 1);
    // The loop is released first, since it still holds NaN and would trip the engine again after
    // the mute.
    w.steuer.eingefroren.store(0);
    // The back-off lasts 0.1 s, which is 4800 samples. 2048 samples lie inside it; the 9600 that
    // follow run past its end.
    r = rendern(*m, 2048);
    EXPECT_EQ(r.spitze, 0.0) << "muted until the back-off has run";
    r = rendern(*m, 9600);
    EXPECT_TRUE(r.endlich);
    EXPECT_EQ(w.stumm, 0);
    EXPECT_GT(r.spitze, 1e-3) << "plays again after the core was cleared";
    EXPECT_DOUBLE_EQ(w.rueckfallSekunden, 0.1);
}

TEST(MulvoEngine, NichtEndlicheEingabeWirdAbgefangen)
{
    auto m = neu();
    m->setzeParam(0, 1.0f);
    m->setzeParam(19, 1.0f);
    m->setzeParam(20, 18.0f);
    std::vector<float> boese(1024), l(1024), r(1024);
    // The input cycles through NaN, a huge finite value and negative infinity, with the external
    // input on and at its highest gain.
    for (int i = 0; i < 1024; ++i)
        boese[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? 1e30f : -std::numeric_limits<float>::infinity());
    bool endlich = true;
    for (int b = 0; b < 20; ++b)
    {
        // The side input is handed over before each rechne call, for the same number of frames.
        m->eingang(boese.data(), boese.data(), 1024);
        m->rechne(l.data(), r.data(), 1024);
        for (int i = 0; i < 1024; ++i) endlich = endlich && std::isfinite(l[i]) && std::isfinite(r[i]) && std::fabs(l[i]) <= 1;
    }
    EXPECT_TRUE(endlich);
    EXPECT_EQ(anzeige(*m, 3), 0.0f) << "clamped input never faults the core";
}

TEST(MulvoEngine, AnzeigeWerte)
{
    auto m = neu();
    int32_t w[33];
    // The caller's array must hold all 33 values: 8 status entries and 25 controls. A shorter
    // array or a null pointer returns 0 instead of a partial result.
    EXPECT_EQ(m->anzeigeWerte(w, 32), 0);
    EXPECT_EQ(m->anzeigeWerte(nullptr, 33), 0);
    EXPECT_EQ(m->anzeigeWerte(w, 33), 33);
    EXPECT_FLOAT_EQ(anzeige(*m, 8), 0.46f);
    EXPECT_FLOAT_EQ(anzeige(*m, 8 + 24), 0.0f);
}

// --- commands and snapshots --------------------------------------------------------------

TEST(MulvoBefehle, SpeichernAbrufenUndNichtWiederholen)
{
    auto m = neu();
    m->setzeParam(0, 1.0f);
    rendern(*m, 1024);
    struct Schritt
    {
        float wert;
        float abrufe;     // abrufZahl after the step
        float fehlgriffe;
    };
    // A command value is sequence * 64 + code. Code 1 resets, codes 2 to 17 store slots 0 to 15,
    // and codes 18 to 33 recall them. So 192 + 18 is sequence 3 recalling slot 0, and 256 + 20 is
    // sequence 4 recalling slot 2.
    const Schritt schritte[] = {
        {64 + 2, 0, 0},    // store slot 0
        {128 + 18, 1, 0},  // recall slot 0
        {128 + 18, 1, 0},  // same value: nothing
        {0, 1, 0},         // 0 is not remembered ...
        {128 + 18, 1, 0},  // ... so this is still the same command
        {192 + 18, 2, 0},  // a new sequence recalls again
        {256 + 20, 2, 1},  // slot 2 is empty: a miss
    };
    for (const auto& s : schritte)
    {
        m->setzeParam(30, s.wert);
        rendern(*m, 128);
        EXPECT_EQ(anzeige(*m, 2), s.abrufe) << s.wert;
        EXPECT_EQ(anzeige(*m, 7), s.fehlgriffe) << s.wert;
    }
    EXPECT_EQ(anzeige(*m, 0), 1.0f);
    EXPECT_EQ(anzeige(*m, 1), 1.0f);
    // a reset keeps every slot
    m->setzeParam(30, 320 + 1);
    rendern(*m, 128);
    EXPECT_EQ(anzeige(*m, 6), 1.0f);
    EXPECT_EQ(anzeige(*m, 0), 1.0f);
}

TEST(MulvoBefehle, RampeUndWiederherstellungLoesenNichtsAus)
{
    // An automation ramp sweeping through command values issues at most one command per
    // sequence number, and values without a sequence issue none.
    auto m = neu();
    for (int v = 0; v <= 63; ++v) m->setzeParam(30, (float) v);
    rendern(*m, 128);
    EXPECT_EQ(anzeige(*m, 6), 0.0f) << "no sequence: no reset";
    // The values 65 to 127 carry reset, store and recall codes, but they all belong to sequence 1,
    // so only the first value seen with it can count.
    for (int v = 64; v <= 127; ++v) m->setzeParam(30, (float) v);
    rendern(*m, 128);
    EXPECT_EQ(anzeige(*m, 0), 0.0f);
    EXPECT_EQ(anzeige(*m, 6), 0.0f) << "64 (code 0) used up sequence 1";
    for (int v = 129; v <= 191; ++v) m->setzeParam(30, (float) v);
    rendern(*m, 128);
    EXPECT_EQ(anzeige(*m, 6), 1.0f) << "129 (sequence 2, reset) is the ramp's only command";
    EXPECT_EQ(anzeige(*m, 0), 0.0f) << "no store from the rest of the ramp";
    // the value a project restores counts as done
    auto k = vyxvst::mulvoKernErzeugen();
    auto* km = static_cast<vyxvst::K_mulvo*>(k.get());
    auto* mm = static_cast<MulvoImpl*>(km->dsp.get());
    // parameterGeladen marks the restored value as already carried out. When the host then sends
    // the same value as an ordinary change, it must not store slot 0 again.
    k->parameterGeladen(30, 7 * 64 + 2);
    k->setzeParam(30, 7 * 64 + 2);
    std::vector<float> l(128), r(128);
    k->rechne(l.data(), r.data(), 128);
    EXPECT_EQ(mm->werk->platzMaske.load(), 0u);
    k->setzeParam(30, 8 * 64 + 2);   // the page's next command acts
    k->rechne(l.data(), r.data(), 128);
    EXPECT_EQ(mm->werk->platzMaske.load(), 1u);
    // commands through the page path never touch the host parameter
    k->extra("befehl", "21");   // recall slot 3: a miss
    EXPECT_EQ(mm->fehlgriffe.load(), 1u);
    k->extra("befehl", "x");
    // The first argument is the sequence last used, the second the code. After 0 comes sequence 1,
    // so the result is 1 * 64 + 2 = 66; 255 wraps to 1 and skips 0, which means no sequence. The
    // largest value is 255 * 64 + 63 = 16383.
    EXPECT_EQ(MulvoImpl::befehlWert(0, 2), 66);
    EXPECT_EQ(MulvoImpl::befehlWert(255, 2), 66) << "sequence numbers wrap within 1..255";
    EXPECT_LE(MulvoImpl::befehlWert(254, 63), 16383);
}

TEST(MulvoBefehle, TastenAbrufUndReihenfolge)
{
    auto m = neu();
    m->setzeParam(30, 64 + 2);
    m->setzeParam(30, 128 + 17);   // store slot 15
    rendern(*m, 128);
    // Keys 0 to 15 recall the slot of the same number instead of playing a pitch.
    m->ereignis(noteAn(0, 100), 0);
    rendern(*m, 128);
    EXPECT_EQ(anzeige(*m, 1), 1.0f);
    EXPECT_EQ(anzeige(*m, 2), 1.0f);
    EXPECT_FLOAT_EQ(m->werk->kern.zFrequency, 314.0f) << "keys 0..15 never transpose";
    // a recall command followed by a key 15 note in the same block: slot 15 wins
    m->setzeParam(30, 192 + 18);
    m->ereignis(noteAn(15, 100), 0);
    rendern(*m, 256);
    // The display counts the last recalled slot from 1, so slot 15 shows as 16.
    EXPECT_EQ(anzeige(*m, 1), 16.0f);
    // Slot 3 was never stored, so its key counts as a miss.
    m->ereignis(noteAn(3, 100), 0);
    rendern(*m, 256);
    EXPECT_EQ(anzeige(*m, 7), 1.0f);
}

TEST(MulvoBefehle, AbrufBringtKernZustandZurueck)
{
    // A recall with core state brings back the sound itself: two recalls of the same slot
    // are followed by the same samples.
    auto m = neu();
    m->setzeParam(0, 1.0f);
    rendern(*m, 4864);
    m->setzeParam(30, 64 + 2);
    rendern(*m, 2048);
    // Sends a command and returns the left channel of the 1152 samples after it, with the same
    // silent input each time so that only the recalled state can shape the result.
    auto folgen = [&](float befehl) {
        m->setzeParam(30, befehl);
        std::vector<float> l(1152), r(1152), still(1152, 0.0f);
        m->eingang(still.data(), still.data(), 1152);
        m->rechne(l.data(), r.data(), 1152);
        return l;
    };
    const auto a = folgen(128 + 18);
    // Rounded down to 2944, a multiple of 128, like the other lengths here, so that both recalls
    // meet the same block position.
    rendern(*m, 3000 - 3000 % 128);
    const auto b = folgen(192 + 18);
    EXPECT_EQ(a, b);
    // Guards against two equal but silent results.
    EXPECT_GT(*std::max_element(a.begin(), a.end()), 1e-3f);
}

// --- state text --------------------------------------------------------------------------

TEST(MulvoZustand, TextRundreise)
{
    // Control 16 reads 1: the engine starts with the "Ext In" parameter's default (on).
    auto m = neu();
    std::string t;
    m->zustandText(t);
    EXPECT_EQ(t, "");
    // The text numbers slots from 1, so code 2, which stores slot 0, appears as entry 1.
    m->setzeParam(30, 64 + 2);    // slot 1
    m->setzeParam(10, 7.0f);
    m->setzeParam(30, 128 + 4);   // slot 3
    rendern(*m, 128);
    m->zustandText(t);
    // Entry 1 also holds 7 for control 8, although that parameter is set after its store command.
    // The values are captured later than the call that sends the command, so both slots see the
    // change.
    const std::string eins = "1:0.460000008,0.949999988,314,17,0.100000001,0.600000024,1,1,7,1,1,1,1,1,1,1,1,0,0,0,0.300000012,0,0.200000003,0.400000006,0";
    const std::string drei = "3:0.460000008,0.949999988,314,17,0.100000001,0.600000024,1,1,7,1,1,1,1,1,1,1,1,0,0,0,0.300000012,0,0.200000003,0.400000006,0";
    EXPECT_EQ(t, eins + ";" + drei);
    auto n = neu();
    n->zustandLaden(t);
    EXPECT_EQ(n->werk->platzMaske.load(), 0b101u);
    std::string t2;
    n->zustandText(t2);
    EXPECT_EQ(t2, t);
    // a loaded slot recalls its controls without a core state
    n->setzeParam(30, 64 + 20);
    rendern(*n, 128);
    EXPECT_FLOAT_EQ(regler(*n, 8), 7.0f);
    EXPECT_EQ(n->werk->plaetze[2].load()->mitZustand, 0);
}

TEST(MulvoZustand, FehlerhafterTextUndAusserhalbDerBereiche)
{
    float gut[25];
    for (int c = 0; c < 25; ++c) gut[c] = mulvoRegler[c].anfang;
    const std::string g = werteText(gut);
    struct Fall
    {
        std::string text;
        uint32_t maske;
    };
    // Each entry between semicolons stands or falls alone: it needs a slot number from 1 to 16, a
    // colon and at least 25 finite values. Empty pieces and junk are skipped, further values are
    // ignored, and a bad entry leaves its good neighbours in place. A leading space or plus sign
    // is accepted, so " +4" fills slot 3 and sets mask bit 3.
    const Fall faelle[] = {
        {"2:0.5,0.5,3", 0},
        {"0:" + g, 0},
        {"17:" + g, 0},
        {"-2:" + g, 0},
        {"x:" + g, 0},
        {g, 0},
        {"2:" + g.substr(0, g.rfind(',')), 0},
        {"2:inf," + g.substr(g.find(',') + 1), 0},
        {"2:nan," + g.substr(g.find(',') + 1), 0},
        {";;2:" + g + ";;", 0b10},
        {" +4:" + g + ";junk;5", 0b1000},
        {"2:" + g + ",9,9,9", 0b10},
        {"2:" + g + ";3:1,2", 0b10},
        {"", 0},
    };
    for (const auto& f : faelle)
    {
        auto m = neu();
        m->zustandLaden(f.text);
        EXPECT_EQ(m->werk->platzMaske.load(), f.maske) << f.text;
    }
    // values out of range are held in range and filter rows rounded before use
    float schlecht[25];
    std::memcpy(schlecht, gut, sizeof(gut));
    schlecht[0] = 7.0f;       // damping above 1
    schlecht[2] = -50.0f;     // frequency below 0
    schlecht[8] = 1e9f;       // a filter row far outside the table
    schlecht[9] = -3.0f;
    schlecht[10] = 3.6f;
    schlecht[17] = 400.0f;    // In Gain
    schlecht[22] = 0.0f;      // drift rate below its range
    auto m = neu();
    m->zustandLaden("1:" + werteText(schlecht));
    const Momentaufnahme* p = m->werk->plaetze[0].load();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->werte[0], 1.0f);
    EXPECT_FLOAT_EQ(p->werte[2], 0.0f);
    EXPECT_FLOAT_EQ(p->werte[8], 20.0f);
    EXPECT_FLOAT_EQ(p->werte[9], 1.0f);
    EXPECT_FLOAT_EQ(p->werte[10], 4.0f);
    EXPECT_FLOAT_EQ(p->werte[17], 18.0f);
    EXPECT_FLOAT_EQ(p->werte[22], 0.01f);
    m->setzeParam(0, 1.0f);
    m->setzeParam(30, 64 + 18);
    const Pegel r = rendern(*m, 4800);
    EXPECT_TRUE(r.endlich);
    EXPECT_FLOAT_EQ(m->werk->kern.zFilter[0], 20.0f);
    // a filled slot is never overwritten, and a huge text is ignored whole
    m->zustandLaden("1:" + g);
    // The second text would have brought 0.46 for Damping; the 1.0 from the first load still
    // stands.
    EXPECT_FLOAT_EQ(m->werk->plaetze[0].load()->werte[0], 1.0f);
    std::string gross = "2:" + g;
    gross.resize(16384, ' ');
    m->zustandLaden(gross);
    EXPECT_EQ(m->werk->platzMaske.load(), 1u);
}

// --- drift and freeze --------------------------------------------------------------------

TEST(MulvoDrift, ZiehungUndPerioden)
{
    CspuDrift d;
    // Repeats the generator's first step by hand; the unsigned 64-bit arithmetic wraps on purpose.
    // The top 32 bits, read as signed and divided by 2^31, give a draw between -1 and 1.
    const uint64_t s = 0x853c49e6748fea9bULL * 6364136223846793005ULL + 1442695040888963407ULL;
    const float erster = (float) ((double) (int32_t) (uint32_t) (s >> 32) * (1.0 / 2147483648.0));
    struct Fall
    {
        float rate;
        int periode;
    };
    // The period is 48000 / rate samples, with an upper limit of 240000. Rate 5 gives 9600, while
    // rate 0.1 would need 480000 and is cut to the same 240000 as rate 0.2.
    for (const Fall f : {Fall{5.0f, 9600}, Fall{0.1f, 240000}, Fall{0.2f, 240000}, Fall{1.0f, 48000}})
    {
        CspuDrift x;
        int gezogen = -1;
        for (int n = 128; n <= 300000 && gezogen < 0; n += 128)
        {
            x.schritt(f.rate, 1.0f, 128);
            if (x.ziel[0] != 0.0f) gezogen = n;
        }
        // A draw shows up at the end of the block in which its period completes, hence the
        // rounding up to 128.
        EXPECT_EQ(gezogen, (f.periode + 127) / 128 * 128) << f.rate;
        EXPECT_FLOAT_EQ(x.ziel[0], erster);
    }
    // depth 0: the offsets decay toward 0 after the next draw
    d.schritt(5.0f, 1.0f, 9600);
    for (int i = 0; i < 2000; ++i) d.schritt(5.0f, 0.0f, 128);
    EXPECT_NEAR(d.aktuell[0], 0.0f, 1e-6f);
}

TEST(MulvoDrift, VersatzBleibtImBereich)
{
    auto m = neu();
    m->setzeParam(2, 0.95f);
    m->werk->drift.aktuell[0] = 1.0f;   // +0.3 on damping
    m->setzeParam(24, 1.0f);            // drift on, rate stays low so no draw happens
    m->setzeParam(25, 0.01f);
    rendern(*m, 128);
    // 0.95 plus an offset of up to 0.3 would exceed the range, so the drifted value is held at 1
    // before it reaches the core.
    EXPECT_FLOAT_EQ(m->werk->kern.zDamping, 1.0f);
    EXPECT_FLOAT_EQ(anzeige(*m, 8), 0.95f) << "the display shows the undrifted control";
}

TEST(MulvoFreeze, SchleifeNachGenugVerlauf)
{
    auto m = neu();
    m->setzeParam(0, 1.0f);
    rendern(*m, 48000);
    m->setzeParam(27, 1.0f);
    // 48000 + 47872 = 95872 samples, one block short of the 96000 that make up 2 s. The next 256
    // samples cross that mark and start the loop.
    rendern(*m, 47872);
    EXPECT_EQ(m->werk->frierAktiv, 0) << "under 2 s recorded: no loop yet";
    rendern(*m, 256);
    EXPECT_EQ(m->werk->frierAktiv, 1);
    EXPECT_EQ(m->werk->schleifenLaenge, 81600);
    // The crossfade into the loop takes 1440 samples (30 ms); the extra block lets it finish.
    rendern(*m, 1440 + 128);
    EXPECT_FLOAT_EQ(m->werk->frierMischung, 1.0f);
    m->setzeParam(27, 0.0f);
    // Releasing Freeze fades back first, and frierAktiv drops only when that fade is over.
    rendern(*m, 1440 + 256);
    EXPECT_EQ(m->werk->frierAktiv, 0);
    // with a full history the loop is 3 s long
    rendern(*m, 158400);
    m->setzeParam(27, 1.0f);
    // Four seconds are longer than the 3 s loop, so playback passes its seam at least once.
    const Pegel r = rendern(*m, 48000 * 4);
    EXPECT_EQ(m->werk->schleifenLaenge, 144000);
    EXPECT_TRUE(r.endlich);
    EXPECT_GT(r.spitze, 1e-3);
}

// --- kernel ------------------------------------------------------------------------------

TEST(MulvoKernel, LaufVorgabeAnzeigeUndKlang)
{
    auto k = vyxvst::mulvoKernErzeugen();
    EXPECT_TRUE(k->istInstrument());
    EXPECT_EQ(k->paramAnzahl(), 31);
    // The kernel presents Run as on by default, while the engine's own table says 0. A new module
    // therefore sounds, but a bare engine stays stopped.
    EXPECT_FLOAT_EQ(k->paramInfo(0)->standard, 1.0f);
    EXPECT_STREQ(k->paramInfo(0)->id, "csg_run");
    EXPECT_FLOAT_EQ(k->paramInfo(1)->standard, -6.0f);
    EXPECT_EQ(k->presetZahl(), 0);
    EXPECT_TRUE(k->brauchtEingang());
    EXPECT_EQ(k->anzeigeJson(), "{\"mask\":0,\"recall\":0}");
    EXPECT_EQ(k->zustand(), "");
    k->vorbereiten(1024);
    k->allesAus();
    k->setzeParam(0, k->paramInfo(0)->standard);   // what the host sends a new module
    k->ereignis(noteAn(48, 100));
    const Stereo ein(47 * 1024);
    const Pegel p = pegel(vyxtest::rendern(*k, 47 * 1024, {.noten = {}, .eingang = &ein}));
    EXPECT_TRUE(p.endlich);
    EXPECT_GT(p.spitze, 1e-3);
    EXPECT_LE(p.spitze, 1.0);
    std::vector<float> l(128), r(128);
    k->setzeParam(30, 64 + 3);   // store slot 1
    k->rechne(l.data(), r.data(), 128);
    EXPECT_EQ(k->anzeigeJson(), "{\"mask\":2,\"recall\":0}");
    k->ladeZustand("5:" + std::string("0.5,0.5,300,10,0,1,1,1,2,2,2,2,2,2,2,2,0,0,0,0,0.3,0,0.2,0.4,0"));
    // Entry 5 fills slot 4, bit value 16. Loading adds to what is there, so with slot 1 (bit value
    // 2) the mask becomes 18.
    EXPECT_EQ(k->anzeigeJson(), "{\"mask\":18,\"recall\":0}");
}

TEST(MulvoBefehle, ErsterSpeicherNimmtDenVorratStattZuAllozieren)
{
    // The kernel keeps one slot object made ahead on the message thread, so a store
    // command on the audio thread does not have to allocate 2 MB there.
    auto k = vyxvst::mulvoKernErzeugen();
    auto* m = static_cast<MulvoImpl*>(static_cast<vyxvst::K_mulvo*>(k.get())->dsp.get());
    Momentaufnahme* vorrat = m->werk->vorrat.load();
    ASSERT_NE(vorrat, nullptr);
    k->setzeParam(30, 64 + 5);   // store slot 3
    // The store takes over the spare object itself, with no copy, and does so inside setzeParam
    // before any block is rendered. The spare pointer is then null until it is refilled.
    EXPECT_EQ(m->werk->plaetze[3].load(), vorrat);
    EXPECT_EQ(m->werk->vorrat.load(), nullptr);
    // Besides returning text, this call refills the spare, so the kernel relies on being polled
    // between stores.
    k->anzeigeJson();            // the page's poll makes the next one
    EXPECT_NE(m->werk->vorrat.load(), nullptr);
}
