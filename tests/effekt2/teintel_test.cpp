// The harmonic resonator: scale steps, chord tone sets, the voice plan and arpeggiator,
// lanes and their state text, the kernel's commands and status, and the engines' sound.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "effekt2/teintel/K_teintel.h"
#include "effekt2/teintel/Teintel.h"
#include "support/Messen.h"
#include "support/Rendern.h"

using namespace teintel;
using vyxtest::Stereo;
using vyxvst::K_teintel;

namespace
{
constexpr float dur[7] = {200.0f, 400.0f, 500.0f, 700.0f, 900.0f, 1100.0f, 1200.0f};

double hz(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

Stereo rauschen(int n, float pegel = 0.2f, unsigned saat = 7)
{
    std::mt19937 z(saat);
    std::uniform_real_distribution<float> v(-pegel, pegel);
    Stereo s(n);
    for (int i = 0; i < n; ++i) s.l[(size_t) i] = s.r[(size_t) i] = v(z);
    return s;
}

// A saw at f Hz on both channels: rich enough in partials for every engine.
Stereo saege(double f, float pegel, int n)
{
    Stereo s(n);
    for (int i = 0; i < n; ++i)
    {
        const double p = std::fmod(f * i / 48000.0, 1.0);
        s.l[(size_t) i] = s.r[(size_t) i] = pegel * (float) (2.0 * p - 1.0);
    }
    return s;
}

std::vector<float> status(TeintelEffekt& e)
{
    std::vector<float> v(statusZahl);
    e.status(v.data(), statusZahl);
    return v;
}

// An engine with the given parameters on a held C major chord.
struct Motor
{
    std::unique_ptr<TeintelEffekt> e = std::make_unique<TeintelEffekt>();
    explicit Motor(std::initializer_list<std::pair<int, float>> werte = {}, std::initializer_list<uint8_t> akkord = {60, 64, 67})
    {
        e->setzeParam(pGlide, 0);
        e->setzeParam(pDrift, 0);
        e->setzeParam(pWidth, 0);
        for (auto [i, v] : werte) e->setzeParam(i, v);
        std::vector<uint8_t> a(akkord);
        e->setzeAkkord(a.data(), (int) a.size(), 0);
        e->leeren();
    }
    Stereo lauf(Stereo s) { return vyxtest::verarbeitet(*e, std::move(s)); }
};
} // namespace

TEST(TeintelSkala, StepsAndNearestStep)
{
    TeintelSkala s;   // major on C
    struct Fall { double cent; int64_t stufe; };
    const Fall faelle[] = {{0, 0}, {90, 0}, {110, 1}, {100, 0}, {450, 2}, {1150, 6}, {1160, 7}, {1300, 7}, {-100, -1}, {-1300, -8}, {2400, 14}};
    for (const auto& f : faelle) EXPECT_EQ(s.naechste(f.cent), f.stufe) << f.cent;
    EXPECT_DOUBLE_EQ(s.stufenCent(7), 1200.0);
    EXPECT_DOUBLE_EQ(s.stufenCent(-1), -100.0);
    EXPECT_DOUBLE_EQ(s.stufenCent(9), 1600.0);
}

TEST(TeintelSkala, SetScaleKeepsRisingStepsAndRestoresMajor)
{
    TeintelEffekt e;
    const float liste[] = {100.0f, 300.0f, 1200.0f};
    e.setzeSkala(62, liste, 3, 0.0);
    float st[128], f0 = 0, per = 0;
    ASSERT_EQ(e.skalaKopie(st, 128, &f0, &per), 3);
    EXPECT_FLOAT_EQ(st[1], 100.0f);
    EXPECT_FLOAT_EQ(st[2], 300.0f);
    EXPECT_FLOAT_EQ(per, 1200.0f);
    EXPECT_NEAR(f0, 440.0 * std::exp2(-7.0 / 12.0), 1e-3);
    e.setzeSkala(67, nullptr, 0, 50.0);
    ASSERT_EQ(e.skalaKopie(st, 128, &f0, &per), 7);
    EXPECT_FLOAT_EQ(st[6], 1100.0f);
    EXPECT_NEAR(f0, 261.6256, 1e-3);
}

TEST(TeintelPlan, ChordToneSets)
{
    TeintelSkala dur7;
    const int32_t ceg[] = {60, 64, 67};
    const int32_t dfa[] = {62, 65, 69};
    struct Fall
    {
        const char* name;
        int quelle, farbe, vox;
        const int32_t* akkord;
        int zahl;
        std::vector<double> toene;
        double grund;
    };
    const Fall faelle[] = {
        {"C-E-G color 1 adds B", 0, 1, leer, ceg, 3, {0, 400, 700, 1100}, 0},
        {"color 3: B, D, and A for the rubbing F", 0, 3, leer, ceg, 3, {0, 400, 700, 1100, 1400, 2100}, 0},
        {"color 0 keeps the triad", 0, 0, leer, ceg, 3, {0, 400, 700}, 0},
        {"D minor triad adds C", 0, 1, leer, dfa, 3, {200, 500, 900, 1200}, 200},
        {"no chord stacks on the root", 0, 1, leer, nullptr, 0, {0, 400, 700, 1100}, 0},
        {"Root source ignores the chord", 2, 0, leer, dfa, 3, {0, 400, 700}, 0},
        {"vox step 2 stacks on the third, register from the root", 0, 1, 2, ceg, 3, {400, 700, 1100, 1400}, 0},
    };
    for (const auto& f : faelle)
    {
        PlanEingabe e;
        e.quelle = f.quelle;
        e.farbe = f.farbe;
        e.voxStufe = f.vox;
        e.akkord = f.akkord;
        e.akkordZahl = f.zahl;
        double toene[8], grund = -1;
        const int n = akkordToene(dur7, e, toene, grund);
        ASSERT_EQ(n, (int) f.toene.size()) << f.name;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(toene[i], f.toene[(size_t) i], 1e-6) << f.name << " tone " << i;
        EXPECT_NEAR(grund, f.grund, 1e-6) << f.name;
    }
}

TEST(TeintelPlan, StepChordAndOctave)
{
    TeintelSkala dur7;
    const int32_t stufen[] = {60 + 1, 60 + 3, 60 + 5};   // steps D, F, A
    PlanEingabe e;
    e.akkord = stufen;
    e.akkordZahl = 3;
    e.stufenAkkord = true;
    e.oktave = 1;
    e.farbe = 0;
    double toene[8], grund;
    ASSERT_EQ(akkordToene(dur7, e, toene, grund), 3);
    EXPECT_DOUBLE_EQ(toene[0], 1400.0);
    EXPECT_DOUBLE_EQ(toene[1], 1700.0);
    EXPECT_DOUBLE_EQ(toene[2], 2100.0);
}

TEST(TeintelPlan, ArpeggiatorPatterns)
{
    struct Fall { int arp, v; std::vector<int> folge; };
    const Fall faelle[] = {
        {1, 4, {0, 1, 2, 3, 0}},
        {2, 4, {3, 2, 1, 0, 3}},
        {3, 4, {0, 1, 2, 3, 2, 1, 0, 1}},
        {6, 4, {0, 3, 1, 2, 0}},
        {7, 4, {2, 1, 3, 0, 2}},
        {8, 4, {0, 3, 1, 2, 1, 3, 0}},
        {6, 5, {0, 4, 1, 3, 2}},
    };
    for (const auto& f : faelle)
        for (size_t s = 0; s < f.folge.size(); ++s)
            EXPECT_EQ(arpStimme(f.arp, (int64_t) s, f.v), f.folge[s]) << "arp " << f.arp << " step " << s;
    for (int64_t s = -20; s < 200; ++s)
    {
        const int b = arpStimme(4, s, 6);
        EXPECT_GE(b, 0);
        EXPECT_LT(b, 6);
    }
    EXPECT_EQ(arpStimme(3, -1, 4), 1);
}

TEST(TeintelPlan, VoicePitchesRegisterAndSpread)
{
    // Voices are sorted by pitch; a five-voice set over three tones repeats them a period up.
    struct Fall { const char* name; float notes, color, spread, octave; std::vector<int> midi; };
    const Fall faelle[] = {
        {"close, 5 over a triad", 5, 0, 0, 0, {48, 52, 55, 60, 64}},
        {"open moves odd voices up", 5, 0, 1, 0, {48, 55, 64, 64, 72}},
        {"wide stacks by three", 3, 0, 2, 0, {48, 64, 79}},
        {"octave up, seventh chord", 4, 1, 0, 1, {60, 64, 67, 71}},
        {"one voice", 1, 1, 0, -2, {24}},
    };
    for (const auto& f : faelle)
    {
        Motor m({{pNotes, f.notes}, {pColor, f.color}, {pSpread, f.spread}, {pOctave, f.octave}});
        m.lauf(saege(110.0, 0.2f, 4096));
        const auto v = status(*m.e);
        EXPECT_EQ((int) v[26], (int) f.midi.size()) << f.name;
        for (size_t i = 0; i < f.midi.size(); ++i)
        {
            EXPECT_NEAR(v[i], hz(f.midi[i]), hz(f.midi[i]) * 1e-4) << f.name << " voice " << i;
            EXPECT_GE(v[16 + i], 0) << f.name << " voice " << i << " lies on a step";
        }
        for (size_t i = f.midi.size(); i < 8; ++i) EXPECT_EQ(v[16 + i], -1) << f.name;
    }
}

TEST(TeintelPlan, LeaderScaleRetunesTheVoices)
{
    // D dorian from the leader: the same chord C-E-G now sits on other steps.
    K_teintel k;
    k.setzeParam(pGlide, 0);
    k.setzeParam(pColor, 0);
    k.setzeParam(pNotes, 3);
    k.setzeParam(pSpread, 0);
    const float leiter[] = {0, 200, 300, 500, 700, 900, 1000};
    k.setzeSkala(62, leiter, 7, 1200.0f, 440.0);
    const uint8_t akkord[] = {62, 65, 69};
    k.setzeAkkord(akkord, 3, 0);
    vyxtest::Spiel spiel;
    const Stereo ein = saege(110.0, 0.2f, 4096);
    spiel.eingang = &ein;
    vyxtest::rendern(k, 4096, spiel);
    const std::string j = k.anzeigeJson();
    EXPECT_NE(j.find("\"st\":[0,2,4,-1"), std::string::npos) << j;
    EXPECT_NE(j.find("\"sc\":[0.00,200.00,300.00,500.00,700.00,900.00,1000.00]"), std::string::npos) << j;
    float v[statusZahl];
    k.dsp->status(v, statusZahl);
    EXPECT_NEAR(v[0], hz(50), 0.05);   // D3: the lowest D at or above C3
}

TEST(TeintelPlan, TrackerFindsTheInputPitchClass)
{
    Motor m({{pSource, 1}, {pColor, 0}, {pNotes, 3}});
    Stereo a = vyxtest::sinus(220.0, 0.3, 48000);
    m.lauf(a);
    auto v = status(*m.e);
    EXPECT_EQ((int) v[16], 5) << "A is the sixth step of C major";
    EXPECT_NEAR(v[0], hz(57), 0.05);
    // Silence keeps the tracked step.
    m.lauf(Stereo(24000));
    v = status(*m.e);
    EXPECT_EQ((int) v[16], 5);
}

TEST(TeintelPlan, GateAndOffsetPatternsOpenTheRightVoices)
{
    // At 120 bpm a 1/16 step is 6000 samples; look at the gains in the middle of step 1.
    struct Fall { float arp, offset, notes; std::vector<int> offen; };
    const Fall faelle[] = {
        {1, 0, 4, {1}},
        {1, 2, 6, {1, 3, 5}},
        {5, 3, 3, {0, 1, 2}},
    };
    for (const auto& f : faelle)
    {
        Motor m({{pArp, f.arp}, {pArpoffset, f.offset}, {pNotes, f.notes}, {pRate, 2}, {pColor, 3}});
        m.e->setzeTransportGenau(true, 120.0, 0.25, 4.0);
        m.lauf(saege(110.0, 0.2f, 1024));
        const auto v = status(*m.e);
        for (int i = 0; i < (int) f.notes; ++i)
        {
            const bool offen = std::find(f.offen.begin(), f.offen.end(), i) != f.offen.end();
            if (offen) EXPECT_GT(v[8 + i], 0.9f) << "arp " << f.arp << " voice " << i;
            else EXPECT_LT(v[8 + i], 0.1f) << "arp " << f.arp << " voice " << i;
        }
    }
}

TEST(TeintelSpur, LanesClampAndCountVersions)
{
    TeintelEffekt e;
    int spur[16];
    for (int i = 0; i < 16; ++i) spur[i] = i - 3;
    spur[0] = 20; spur[1] = -10; spur[2] = leer;
    const int v0 = e.spurVersion();
    e.setzeSpur(0, spur);
    EXPECT_EQ(e.spurVersion(), v0 + 1);
    int z[16];
    e.spurLesen(0, z);
    EXPECT_EQ(z[0], 14);
    EXPECT_EQ(z[1], -7);
    EXPECT_EQ(z[2], leer);
    EXPECT_EQ(z[15], 12);
    e.setzeSpur(2, spur);
    e.setzeSpur(1, nullptr);
    EXPECT_EQ(e.spurVersion(), v0 + 1);
    e.spurLesen(5, z);
    EXPECT_EQ(z[7], leer);
}

TEST(TeintelSpur, StateTextRoundTripsAndRefusesMalformed)
{
    TeintelEffekt e;
    std::string leerText = "teintel1;";
    for (int i = 0; i < 32; ++i) leerText += (i ? ",-99" : "-99");
    EXPECT_EQ(e.zustand(), leerText);

    int vox[16], bass[16];
    for (int i = 0; i < 16; ++i) { vox[i] = (i % 3 == 0) ? leer : i - 5; bass[i] = -i % 8; }
    e.setzeSpur(0, vox);
    e.setzeSpur(1, bass);
    const std::string text = e.zustand();

    TeintelEffekt f;
    ASSERT_TRUE(f.ladeZustand(text));
    EXPECT_EQ(f.zustand(), text);

    const std::string kaputt[] = {"", "teintel1;", "teintel1;1,2", "teintel2;" + text.substr(9), "lucenth2;0,0",
                                  text.substr(0, text.size() - 4), "teintel1;x" + text.substr(9)};
    const int v = f.spurVersion();
    for (const auto& k : kaputt)
    {
        EXPECT_FALSE(f.ladeZustand(k)) << k;
        EXPECT_EQ(f.zustand(), text) << k;
    }
    EXPECT_EQ(f.spurVersion(), v);
    EXPECT_TRUE(f.ladeZustand("teintel1;" + std::string("99,") + text.substr(13)));
    int z[16];
    f.spurLesen(0, z);
    EXPECT_EQ(z[0], 14);
}

TEST(TeintelSpur, VoxLaneMovesTheChordAndBassLanePlaysA1)
{
    // The vox lane on step 2 of C major: the stack starts on E.
    Motor m({{pVoxLane, 1}, {pBassLane, 1}, {pColor, 0}, {pNotes, 3}, {pSource, 2}});
    int vox[16], bass[16];
    for (int i = 0; i < 16; ++i) { vox[i] = 2; bass[i] = 0; }
    m.e->setzeSpur(0, vox);
    m.e->setzeSpur(1, bass);
    const float a[] = {200, 400, 500, 700, 900, 1100, 1200};
    m.e->setzeSkala(57, a, 7, 0.0);   // A major: the bass sits on A1
    m.lauf(saege(110.0, 0.2f, 9600));
    const auto v = status(*m.e);
    EXPECT_GE((int) v[29], 0);
    EXPECT_NEAR(v[30], 55.0, 0.01);
    EXPECT_NEAR(v[0], hz(57 + 4), 0.05) << "C#3: the third of A, the lowest A being A2";
}

TEST(TeintelKern, LaneCommandsLatencyAndIntegers)
{
    K_teintel k;
    k.extra("vox", "1,2,3,-99,20,-10,0,0,0,0,0,0,0,0,0,7");
    int z[16];
    k.dsp->spurLesen(0, z);
    EXPECT_EQ(z[0], 1);
    EXPECT_EQ(z[3], leer);
    EXPECT_EQ(z[4], 14);
    EXPECT_EQ(z[5], -7);
    EXPECT_EQ(z[15], 7);
    const int v = k.dsp->spurVersion();
    k.extra("bass", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,1");
    k.extra("bass", "1,2,3,x");
    k.extra("tief", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    EXPECT_EQ(k.dsp->spurVersion(), v);
    EXPECT_NE(k.anzeigeJson().find("\"lv\":[1,2,3,-99,14,-7,0,0,0,0,0,0,0,0,0,7],\"lb\":[-99"), std::string::npos);

    for (int e = 0; e < 4; ++e)
    {
        k.setzeParam(pEngine, (float) e);
        EXPECT_EQ(k.latenz(), e == 3 ? 1919 : 0);
    }
    const int ganz[] = {0, 1, 2, 3, 4, 6, 10, 15, 17, 29, 33, 34, 35, 36, 37};
    for (int i = 0; i < paramZahl; ++i)
        EXPECT_EQ(k.istGanzzahlig(i), std::find(std::begin(ganz), std::end(ganz), i) != std::end(ganz)) << i;
    EXPECT_EQ(k.presetZahl(), 20);
    int n = 0;
    EXPECT_NE(k.presetWerte(19, &n), nullptr);
    EXPECT_EQ(n, 33);
    EXPECT_STREQ(k.presetName(19), "Snap Glue");
    EXPECT_FLOAT_EQ(k.presetWerte(19, &n)[pSnap], 85.0f);
    EXPECT_FLOAT_EQ(k.presetWerte(3, &n)[pOdd], 100.0f);
    EXPECT_FALSE(k.zustandLesen("teintel1;1,2"));
}

TEST(TeintelKern, FollowSwitchAndStepFilter)
{
    K_teintel k;
    k.setzeFolgeGrundton(true, 2);
    std::string j = k.anzeigeJson();
    EXPECT_NE(j.find("\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],\"f0\":293.665"), std::string::npos) << j;
    const float leiter[] = {0, 200, 200, 150, 700};
    k.setzeSkala(60, leiter, 5, 1200.0f, 440.0);
    j = k.anzeigeJson();
    EXPECT_NE(j.find("\"sc\":[0.00,200.00,700.00],\"f0\":261.626,\"per\":1200.00"), std::string::npos) << j;
    // A Root change after the leader's scale keeps it; switching off restores C major.
    k.setzeFolgeGrundton(true, 5);
    EXPECT_NE(k.anzeigeJson().find("\"sc\":[0.00,200.00,700.00]"), std::string::npos);
    k.setzeFolgeGrundton(false, 5);
    EXPECT_NE(k.anzeigeJson().find("\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],\"f0\":261.626"), std::string::npos);
}

TEST(TeintelKette, BadInputAndZeroLengthBlocks)
{
    Motor m;
    Stereo s = saege(110.0, 0.5f, 4096);
    s.l[1000] = std::numeric_limits<float>::quiet_NaN();
    s.r[2000] = std::numeric_limits<float>::infinity();
    s.l[3000] = 1e6f;
    const Stereo aus = m.lauf(s);
    EXPECT_TRUE(vyxtest::endlich(aus));
    float l = 0.3f, r = -0.2f;
    m.e->verarbeite(&l, &r, 0);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.2f);
    m.e->setzeParam(pMix, std::numeric_limits<float>::quiet_NaN());
    m.e->setzeParam(99, 1.0f);
    EXPECT_EQ(m.e->param(pMix), 100.0f);
    m.e->setzeParam(pDecay, 1e9f);
    EXPECT_EQ(m.e->param(pDecay), 4000.0f);
}

// The block's coefficients follow their rows at the call after a row was written, however
// short the calls: each of these rows, moved between two calls of 32 samples, changes the
// second.
TEST(TeintelKette, RowsWrittenBetweenCallsTakeEffectAtTheNext)
{
    const std::pair<int, float> faelle[] = {{pSplit, 900}, {pAir, 6000}, {pDrive, 18}, {pOutput, -12}};
    for (auto [zeile, wert] : faelle)
    {
        Motor a({{pAir, 12000}}), b({{pAir, 12000}});
        const Stereo ein = saege(110.0, 0.5f, 4800 + 32);
        for (Motor* m : {&a, &b})
        {
            Stereo vorlauf = ein;
            m->e->verarbeite(vorlauf.l.data(), vorlauf.r.data(), 4800);
        }
        Stereo sa(32);
        std::copy_n(ein.l.begin() + 4800, 32, sa.l.begin());
        std::copy_n(ein.r.begin() + 4800, 32, sa.r.begin());
        Stereo sb = sa;
        a.e->setzeParam(zeile, wert);
        a.e->verarbeite(sa.l.data(), sa.r.data(), 32);
        b.e->verarbeite(sb.l.data(), sb.r.data(), 32);
        EXPECT_NE(sa.l, sb.l) << zeile;
    }
}

TEST(TeintelKette, DryPathAndSoftClip)
{
    // Mix 0 and punch 0 give back the input's bands: a low sine comes out centred and whole.
    Motor trocken({{pMix, 0}, {pPunch, 0}, {pOtt, 0}, {pSplit, 300}});
    Stereo s = vyxtest::sinus(50.0, 0.3, 48000);
    for (auto& x : s.r) x = 0.0f;
    const Stereo aus = trocken.lauf(s);
    EXPECT_NEAR(vyxtest::rms(aus.l, 24000), vyxtest::rms(aus.r, 24000), 1e-3);
    EXPECT_NEAR(vyxtest::rms(aus.l, 24000), 0.3 / std::sqrt(2.0) * 0.5, 0.01);

    Motor laut({{pOutput, 12}, {pMix, 0}, {pPunch, 0}});
    const Stereo hoch = laut.lauf(saege(200.0, 1.0f, 24000));
    EXPECT_LE(vyxtest::spitze(hoch), 0.98856);
    EXPECT_GT(vyxtest::spitze(hoch), 0.95);
}

TEST(TeintelStimmen, ResoRingsAtTheVoicePitch)
{
    Motor m({{pNotes, 1}, {pPartials, 1}, {pSource, 2}, {pDecay, 1000}, {pOtt, 0}, {pPunch, 0}, {pSub, 0}});
    const Stereo aus = m.lauf(rauschen(48000));
    const std::span<const float> rest(aus.l.data() + 24000, 24000);
    EXPECT_NEAR(vyxtest::staerksteFrequenz(rest, 100, 1000, 1.0, true), hz(48), 1.0);
}

TEST(TeintelStimmen, OddHundredLeavesOddHarmonics)
{
    for (int engine : {0, 1, 2})
    {
        Motor m({{pNotes, 1}, {pSource, 2}, {pEngine, (float) engine}, {pOdd, 100}, {pPartials, 8}, {pOtt, 0}, {pPunch, 0}, {pSub, 0}, {pDrive, 0}});
        const double f = hz(48);
        const Stereo aus = m.lauf(saege(f, 0.3f, 48000));
        const std::span<const float> rest(aus.l.data() + 24000, 24000);
        EXPECT_GT(vyxtest::linie(rest, 3 * f), 8.0 * vyxtest::linie(rest, 2 * f)) << "engine " << engine;
        EXPECT_GT(vyxtest::linie(rest, 5 * f), 8.0 * vyxtest::linie(rest, 4 * f)) << "engine " << engine;
    }
}

TEST(TeintelStimmen, VocoderIsSilentWithoutExcitation)
{
    Motor m({{pEngine, 2}, {pOtt, 0}});
    m.lauf(saege(110.0, 0.3f, 9600));
    const Stereo aus = m.lauf(Stereo(96000));
    EXPECT_TRUE(vyxtest::stillAb(aus.l, 72000, 1e-4));
}

TEST(TeintelSnap, LatencyThenTheInputComesBack)
{
    // Snap 0 resynthesises the excitation; its first sound comes 1919 samples late.
    Motor m({{pEngine, 3}, {pSnap, 0}, {pPunch, 0}, {pSub, 0}, {pOtt, 0}, {pDrive, 0}});
    const Stereo aus = m.lauf(vyxtest::sinus(440.0, 0.3, 24000));
    EXPECT_TRUE(vyxtest::stillAb(std::span<const float>(aus.l.data(), 1900), 0, 1e-6));
    const std::span<const float> rest(aus.l.data() + 12000, 12000);
    EXPECT_NEAR(vyxtest::staerksteFrequenz(rest, 200, 1000, 1.0, true), 440.0, 2.0);
    EXPECT_GT(vyxtest::rms(rest), 0.05);
}

TEST(TeintelSnap, SnapPullsPartialsOntoTheVoices)
{
    // A 425 Hz partial lies within 700 cents of voice harmonics; at full Snap it lands on one.
    Motor m({{pEngine, 3}, {pSnap, 100}, {pNotes, 1}, {pPartials, 4}, {pSource, 2}, {pPunch, 0}, {pSub, 0}, {pOtt, 0}, {pDrive, 0}});
    const Stereo aus = m.lauf(vyxtest::sinus(425.0, 0.3, 48000));
    const std::span<const float> rest(aus.l.data() + 24000, 24000);
    const double f = vyxtest::staerksteFrequenz(rest, 200, 1000, 1.0, true);
    EXPECT_NEAR(f, 3.0 * hz(48), 2.0) << "the third harmonic of C3 (392 Hz) is the cheapest";
}

TEST(TeintelSnap, SilenceFadesTheTracks)
{
    Motor m({{pEngine, 3}, {pDecay, 100}});
    m.lauf(saege(220.0, 0.3f, 24000));
    const Stereo aus = m.lauf(Stereo(96000));
    EXPECT_TRUE(vyxtest::stillAb(aus.l, 48000, 1e-5));
}

TEST(TeintelModus, ModeChangeCrossfadesAndEveryPresetPlays)
{
    TeintelEffekt e;
    const Stereo ein = saege(110.0, 0.4f, 48000);
    for (int z = 0; z < presetZahl; ++z)
    {
        const TeintelPreset* p = e.presetInfo(z);
        for (int i = 0; i < p->anzahl; ++i) e.setzeParam(i, p->werte[i]);
        e.leeren();
        const Stereo aus = vyxtest::verarbeitet(e, ein);
        EXPECT_TRUE(vyxtest::endlich(aus)) << p->name;
        EXPECT_LE(vyxtest::spitze(aus), 0.98856) << p->name;
        EXPECT_GT(vyxtest::rms(aus.l, 24000), 0.005) << p->name;
    }
    // Switching modes mid-stream never jumps to a discontinuity.
    Motor m;
    Stereo a = m.lauf(saege(110.0, 0.3f, 24000));
    for (int modus : {1, 2, 3, 0})
    {
        m.e->setzeParam(pEngine, (float) modus);
        const Stereo b = m.lauf(saege(110.0, 0.3f, 12000));
        EXPECT_TRUE(vyxtest::endlich(b));
        EXPECT_EQ((int) status(*m.e)[27], modus);
    }
}

namespace
{
// A saw with hits (for the transient and tracker paths) and noise in its second half, the
// right channel at half the left's level.
Stereo zerlegbarerEingang(int laenge)
{
    Stereo ein = saege(110.0, 0.3f, laenge);
    const Stereo zischen = rauschen(laenge, 0.2f, 3);
    for (int i = 0; i < laenge; ++i)
    {
        const float schlag = i % 6100 < 40 ? 0.8f : 0.0f;
        ein.l[(size_t) i] += zischen.l[(size_t) i] * (i > laenge / 2 ? 1.0f : 0.0f) + schlag;
        ein.r[(size_t) i] = 0.5f * ein.l[(size_t) i];
    }
    return ein;
}

// Preset z over the input in calls of the given lengths (repeated until the input ends), on
// a chord of A minor seven, the transport given before every call: playing from 0 at bpm,
// or stopped at bpm, where the engine's own position runs.
Stereo inAufrufen(int z, const Stereo& ein, const std::vector<int>& laengen, double bpm, bool spielt)
{
    TeintelEffekt e;
    const TeintelPreset* p = e.presetInfo(z);
    for (int i = 0; i < p->anzahl; ++i) e.setzeParam(i, p->werte[i]);
    const uint8_t akkord[] = {57, 60, 64, 67};
    e.setzeAkkord(akkord, 4, 0);
    e.leeren();
    Stereo s = ein;
    for (int start = 0, k = 0; start < s.laenge(); ++k)
    {
        const int n = std::min(laengen[(size_t) k % laengen.size()], s.laenge() - start);
        e.setzeTransportGenau(spielt, bpm, spielt ? start * bpm / 60.0 / 48000.0 : 0.0, 4.0);
        e.verarbeite(s.l.data() + start, s.r.data() + start, n);
        start += n;
    }
    return s;
}

// The first sample at which either channel of b differs from a; the length when none does.
int ersteAbweichung(const Stereo& a, const Stereo& b)
{
    int i = 0;
    while (i < a.laenge() && a.l[(size_t) i] == b.l[(size_t) i] && a.r[(size_t) i] == b.r[(size_t) i]) ++i;
    return i;
}

// Every preset over the input, in calls of 100, of 333 and of changing lengths against
// calls of 512, with the transport stopped and playing.
void gleichInJedenAufrufen(const Stereo& ein, double bpm, std::initializer_list<int> presets)
{
    const std::vector<std::vector<int>> zerlegungen = {{100}, {333}, {7, 100, 1, 64, 333, 31, 33, 1000, 2}};
    for (bool spielt : {false, true})
        for (int z : presets)
        {
            const Stereo bezug = inAufrufen(z, ein, {512}, bpm, spielt);
            for (const auto& laengen : zerlegungen)
                EXPECT_EQ(ersteAbweichung(bezug, inAufrufen(z, ein, laengen, bpm, spielt)), ein.laenge())
                    << presetZeile(z).name << (spielt ? ", playing" : ", stopped") << ", calls of " << laengen[0]
                    << (laengen.size() > 1 ? " and others" : "") << " at " << bpm << " bpm: the first sample that differs";
        }
}
} // namespace

// The sub-blocks and what they plan lie on the engine's own sample clock: every preset gives
// the same samples whether the host hands it calls of 512, of 100, of 333 or of changing
// lengths. At 121 bpm no step of the arpeggiator or the lanes begins on a whole sample
// within the second rendered.
TEST(TeintelKette, SameSamplesWhateverTheCallLengths)
{
    const Stereo ein = zerlegbarerEingang(48000);
    gleichInJedenAufrufen(ein, 121.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
}

// At 120 bpm the steps of these presets' arpeggiators and wobbles begin on sub-block starts
// (an eighth is 12000 samples): a step is taken at the sample it begins, whether the position
// there came from the call's own start or from an earlier call, and with the transport
// stopped however many calls the free-running position counted.
TEST(TeintelKette, StepsOnASubBlockStartWhateverTheCallLengths)
{
    const Stereo ein = zerlegbarerEingang(48000);
    gleichInJedenAufrufen(ein, 120.0, {5, 6, 7, 8, 13, 14});
}
