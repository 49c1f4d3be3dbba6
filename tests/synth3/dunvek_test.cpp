// The dunvek engine, its voice, the weight stage and the post filter, rendered headless.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/Messen.h"
#include "synth3/dunvek/DunvekInstrument.h"
#include "synth3/dunvek/DunvekKern.h"
#include "synth3/dunvek/Gewichtsstufe.h"

using namespace vyxquib;
using vyxtest::note;
using vyxtest::noteAn;
using vyxtest::noteAus;

namespace
{
constexpr double pi = 3.14159265358979323846;

// An engine on a plain sine: no filter, no sub, full body.
std::unique_ptr<DunvekInstrument> sinusEngine()
{
    auto e = dunvekErzeugen();
    e->setzeParam(dCut, 20000);
    e->setzeParam(dBody, 100);
    e->setzeParam(dSustain, 100);
    e->setzeParam(dvOut, 0);
    e->vorbereiten(1024);
    return e;
}

vyxtest::Stereo rendern(DunvekInstrument& e, int n, int block = 256)
{
    vyxtest::Stereo s(n);
    for (int ab = 0; ab < n; ab += block)
        e.rechne(s.l.data() + ab, s.r.data() + ab, std::min(block, n - ab));
    return s;
}

// Frequency from upward zero crossings in [von, bis).
double frequenz(const std::vector<float>& x, int von, int bis)
{
    int erste = -1, letzte = -1, zahl = 0;
    for (int i = von + 1; i < bis; ++i)
        if (x[(size_t) i - 1] < 0 && x[(size_t) i] >= 0)
        {
            if (erste < 0) erste = i;
            letzte = i;
            ++zahl;
        }
    return zahl > 1 ? (zahl - 1) * 48000.0 / (letzte - erste) : 0.0;
}

double hz(double taste) { return 440.0 * std::pow(2.0, (taste - 69) / 12); }
} // namespace

TEST(DunvekEngine, TabellenStimmen)
{
    auto e = dunvekErzeugen();
    ASSERT_EQ(e->paramAnzahl(), 85);
    EXPECT_STREQ(e->paramInfo(0)->id, "y_pitch");
    EXPECT_STREQ(e->paramInfo(40)->id, "l1_rate");
    EXPECT_STREQ(e->paramInfo(81)->id, "l6_rtg");
    EXPECT_STREQ(e->paramInfo(84)->id, "y_width");
    EXPECT_EQ(e->paramInfo(85), nullptr);
    EXPECT_EQ(e->paramInfo(-1), nullptr);
    EXPECT_EQ(e->presetInfo(136), nullptr);
    const int ziele[6] = {1, 0, 3, 5, 6, 11};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(e->paramInfo(45 + 7 * n)->standard, ziele[n]) << "LFO " << n + 1;
    ASSERT_EQ(e->presetAnzahl(), 136);
    for (int i = 0; i < 136; ++i)
    {
        const DunvekPreset* p = e->presetInfo(i);
        ASSERT_NE(p, nullptr);
        EXPECT_GE(p->anzahl, 7) << p->name;
        EXPECT_LE(p->anzahl, 32) << p->name;
        for (int j = 0; j < p->anzahl; ++j)
        {
            const ParamInfo* z = e->paramInfo(p->werte[j].index);
            ASSERT_NE(z, nullptr) << p->name;
            EXPECT_GE(p->werte[j].wert, z->min) << p->name << " " << z->id;
            EXPECT_LE(p->werte[j].wert, z->max) << p->name << " " << z->id;
        }
    }
    EXPECT_STREQ(e->presetInfo(0)->name, "Round Root");
    EXPECT_STREQ(e->presetInfo(135)->kategorie, "French Touch / Space Disco");
}

TEST(DunvekEngine, PresetLadenSetztNurSeineWerte)
{
    auto e = dunvekErzeugen();
    e->setzeParam(dDrive, 77);
    e->presetLaden(136);
    // Row 136 does nothing; row 0 gives the defaults with Round Root's seven values. The
    // engine reports no values, so the preset shows in the sound: rendered against a
    // hand-made copy.
    auto von = dunvekErzeugen();
    von->presetLaden(0);
    auto hand = dunvekErzeugen();
    for (auto [i, w] : std::vector<std::pair<int, float>>{{dShape, 50}, {dCut, 2500}, {dFEnv, 25}, {dFDec, 200}, {dSub, 25}, {dConsole, 20}, {dSustain, 60}})
        hand->setzeParam(i, w);
    for (auto* x : {von.get(), hand.get()})
    {
        x->vorbereiten(1024);
        x->ereignis(noteAn(40, 100), 0);
    }
    const auto a = rendern(*von, 9600), b = rendern(*hand, 9600);
    EXPECT_EQ(a.l, b.l);
    EXPECT_GT(vyxtest::rms(a.l), 0.01);
}

TEST(DunvekEngine, RadUndReglerStartenKeineNote)
{
    // Wheel and controller events reach the engine only as what they are.
    for (int typ : {4, 5, 7})
    {
        auto e = sinusEngine();
        e->ereignis(note(typ, 64, 100), 0);
        const auto s = rendern(*e, 4800);
        EXPECT_EQ(vyxtest::spitze(s), 0.0) << "type " << typ;
    }
}

TEST(DunvekEngine, LegatoGleitetUndFaelltZurueck)
{
    auto e = sinusEngine();
    e->ereignis(noteAn(40, 100), 0);
    auto a = rendern(*e, 9600);
    e->ereignis(noteAn(43, 100), 0);
    auto b = rendern(*e, 9600);
    EXPECT_NEAR(frequenz(b.l, 4800, 9600), hz(43), hz(43) * 0.01);
    // No retrigger: the level holds across the change.
    EXPECT_GT(vyxtest::rms(b.l, 0, 480), 0.5 * vyxtest::rms(a.l, 8000, 9600));
    e->ereignis(noteAus(43), 0);
    auto c = rendern(*e, 9600);
    EXPECT_NEAR(frequenz(c.l, 4800, 9600), hz(40), hz(40) * 0.01);
    e->ereignis(noteAus(40), 0);
    auto d = rendern(*e, 48000);
    EXPECT_TRUE(vyxtest::stillAb(d.l, 24000, 1e-4));
}

TEST(DunvekEngine, SiebzehnTastenLassenKeineNoteHaengen)
{
    auto e = sinusEngine();
    for (int k = 30; k < 47; ++k)
        e->ereignis(noteAn(k, 100), 0);
    rendern(*e, 2400);
    for (int k = 31; k < 47; ++k)
        e->ereignis(noteAus(k), 0);
    const auto s = rendern(*e, 48000);
    EXPECT_TRUE(vyxtest::stillAb(s.l, 24000, 1e-4));
}

TEST(DunvekEngine, AnschlagNullSpieltLeise)
{
    auto e = sinusEngine();
    e->setzeParam(dvOut, 100);
    e->ereignis(noteAn(40, 0), 0);
    const auto s = rendern(*e, 9600);
    EXPECT_GT(vyxtest::rms(s.l), 0.0);
    EXPECT_LT(vyxtest::spitze(s), 0.05);
}

TEST(DunvekEngine, AnschlagUndAusgang)
{
    struct Fall
    {
        int vel;
        float yvOut;
        double min, max;   // rms relative to velocity 127 at yv_out 0
    };
    const Fall faelle[] = {{127, -100, 0, 0.001}, {127, 50, 0.99, 1.01}, {1, 50, 0.45, 0.56}};
    auto bezug = sinusEngine();
    bezug->ereignis(noteAn(40, 127), 0);
    const double r0 = vyxtest::rms(rendern(*bezug, 9600).l, 4800);
    for (const Fall& f : faelle)
    {
        auto e = sinusEngine();
        e->setzeParam(dvOut, f.yvOut);
        e->ereignis(noteAn(40, f.vel), 0);
        const double r = vyxtest::rms(rendern(*e, 9600).l, 4800) / r0;
        EXPECT_GE(r, f.min) << f.vel << " " << f.yvOut;
        EXPECT_LE(r, f.max) << f.vel << " " << f.yvOut;
    }
}

TEST(DunvekEngine, BlockGroesseAendertNichts)
{
    auto spiel = [](int block) {
        auto e = dunvekErzeugen();
        e->presetLaden(3);
        e->vorbereiten(1024);
        vyxtest::Stereo s(48000);
        int pos = 0;
        const int noten[][2] = {{0, 36}, {7000, 43}, {20000, 38}};
        for (int i = 0; pos < 48000; ++i)
        {
            const int n = std::min(block, 48000 - pos);
            for (auto& nt : noten)
                if (nt[0] >= pos && nt[0] < pos + n)
                {
                    e->ereignis(noteAus(0), nt[0] - pos);
                    e->ereignis(noteAn(nt[1], 100), nt[0] - pos);
                }
            e->rechne(s.l.data() + pos, s.r.data() + pos, n);
            pos += n;
        }
        return s;
    };
    const auto a = spiel(64), b = spiel(1024), c = spiel(333);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.l, c.l);
    EXPECT_TRUE(vyxtest::endlich(a));
    EXPECT_GT(vyxtest::rms(a.l), 0.01);
}

TEST(DunvekEngine, ReihenfolgeGleicherVersaetze)
{
    // Offsets 10, 5 and 5: the two at 5 in arrival order, then 10. Off then on at 5 on
    // channel 0 retriggers; the same with the on first leaves only the off.
    auto e = sinusEngine();
    e->ereignis(noteAn(50, 100), 10);
    e->ereignis(noteAn(40, 100), 5);
    e->ereignis(noteAus(40), 5);
    const auto s = rendern(*e, 9600);
    EXPECT_NEAR(frequenz(s.l, 4800, 9600), hz(50), hz(50) * 0.01);
}

TEST(DunvekEngine, NichtEndlichesVergiftetNichts)
{
    auto e = sinusEngine();
    e->setzeParam(dCut, std::numeric_limits<float>::quiet_NaN());
    e->setzeParam(dDrive, std::numeric_limits<float>::infinity());
    e->ereignis(noteAn(40, 100, std::numeric_limits<float>::quiet_NaN()), 0);
    const auto s = rendern(*e, 9600);
    EXPECT_TRUE(vyxtest::endlich(s));
    EXPECT_GT(vyxtest::rms(s.l), 0.01);
}

TEST(DunvekStimme, LfoSyncViertelBei120)
{
    DunvekKern k;
    k.p[dLfo1 + 1] = 1;   // sync
    k.p[dLfo1 + 2] = 5;   // 1/4
    k.p[dLfo1 + 4] = 0;
    k.tempo = 120;
    DunvekAusgabe a;
    std::vector<float> lfo;
    for (int i = 0; i < 96000; ++i)
    {
        k.schritt(a);
        lfo.push_back((float) a.lfo[0]);
    }
    EXPECT_NEAR(frequenz(lfo, 4800, 96000), 2.0, 0.05);
    k = DunvekKern{};
    k.p[dLfo1 + 1] = 1;
    k.p[dLfo1 + 2] = 5;
    k.tempo = 5;   // below 20 bpm counts as 20
    lfo.clear();
    for (int i = 0; i < 48000 * 10; ++i)
    {
        k.schritt(a);
        lfo.push_back((float) a.lfo[0]);
    }
    EXPECT_NEAR(frequenz(lfo, 4800, 48000 * 10), 20.0 / 60.0, 0.02);
}

TEST(DunvekStimme, FormenUndFilterWerte)
{
    // Shape 0 is a sine; the traced filter values are the clamped cutoff, damping and slope.
    DunvekKern k;
    for (int i = 0; i < 85; ++i)
        k.p[i] = 0;
    k.p[dKeytrk] = 1;
    k.p[dBody] = 1;
    k.p[dSustain] = 1;
    k.p[dDecay] = 600;
    k.p[dRelease] = 80;
    k.p[dCut] = 20000;
    k.p[dOut] = 0;
    k.p[dSlope] = 1;
    k.p[dRes] = 0.5;
    k.notenNummer = 1;
    k.gate = 1;
    k.tonhoehe = 57;   // 220 Hz
    DunvekAusgabe a;
    std::vector<float> x;
    for (int i = 0; i < 9600; ++i)
    {
        k.schritt(a);
        x.push_back((float) a.links);
    }
    EXPECT_NEAR(frequenz(x, 2400, 9600), 220.0, 1.0);
    EXPECT_DOUBLE_EQ(a.cutoff, 20000.0);
    EXPECT_NEAR(a.daempfung, 2 - 1.96 * 0.5, 1e-12);
    EXPECT_EQ(a.steil, 1.0);
}

TEST(DunvekGewicht, RuhendLaesstDasSignal)
{
    Gewichtsstufe g;
    auto s = vyxtest::sinus(440, 0.5, 4800);
    const auto vorher = s;
    const float w[6] = {120, 0, 0, 0, 80, 0};   // punch and split alone do nothing
    g.rechne(s.l.data(), s.r.data(), 4800, w, 0, 120, true);
    EXPECT_EQ(s.l, vorher.l);
    EXPECT_EQ(g.ruht, 1);
}

TEST(DunvekGewicht, SplitWirdBegrenzt)
{
    auto lauf = [](float split) {
        Gewichtsstufe g;
        auto s = vyxtest::sinus(90, 0.5, 9600);
        const float w[6] = {split, 20, 30, 0, 30, 0};
        g.rechne(s.l.data(), s.r.data(), 9600, w, 0, 120, false);
        return s;
    };
    EXPECT_EQ(lauf(10).l, lauf(60).l);
    EXPECT_EQ(lauf(900).l, lauf(250).l);
}

TEST(DunvekGewicht, PumpeDucktAufDemSchlag)
{
    auto lauf = [](bool laeuft) {
        Gewichtsstufe g;
        auto s = vyxtest::sinus(1000, 0.3, 48000);
        const float w[6] = {120, 0, 0, 0, 30, 100};
        for (int ab = 0; ab < 48000; ab += 480)
            g.rechne(s.l.data() + ab, s.r.data() + ab, 480, w, ab / 48000.0 * 2.0, 120, laeuft);
        return s;
    };
    const auto an = lauf(true), aus = lauf(false);
    // 120 bpm: beats every 24000 samples. Just after the beat at 24000 the gain is low, at
    // 0.45 beat it has returned.
    const double tief = vyxtest::rms(an.l, 24000 + 240, 24000 + 480), hoch = vyxtest::rms(an.l, 24000 + 11000, 24000 + 11500);
    EXPECT_LT(tief, 0.35 * hoch);
    EXPECT_NEAR(vyxtest::rms(aus.l, 24000 + 240, 24000 + 480), vyxtest::rms(aus.l, 24000 + 11000, 24000 + 11500), 0.02);
}

TEST(DunvekGewicht, BegrenzerHaeltUnterVoll)
{
    Gewichtsstufe g;
    auto s = vyxtest::sinus(200, 2.0, 48000);
    const float w[6] = {120, 0, 50, 100, 30, 0};
    for (int ab = 0; ab < 48000; ab += 512)
        g.rechne(s.l.data() + ab, s.r.data() + ab, std::min(512, 48000 - ab), w, 0, 120, false);
    double spitze = 0;
    for (int i = 960; i < 48000; ++i)
        spitze = std::max(spitze, (double) std::fabs(s.l[(size_t) i]));
    EXPECT_LE(spitze, 0.8201);
}

TEST(DunvekGewicht, NaNBleibtNichtHaengen)
{
    Gewichtsstufe g;
    auto s = vyxtest::sinus(200, 0.5, 4800);
    s.l[100] = std::numeric_limits<float>::quiet_NaN();
    const float w[6] = {120, 30, 30, 30, 30, 30};
    g.rechne(s.l.data(), s.r.data(), 4800, w, 0, 120, true);
    auto t = vyxtest::sinus(200, 0.5, 4800);
    g.rechne(t.l.data(), t.r.data(), 4800, w, 0, 120, true);
    EXPECT_TRUE(vyxtest::endlich(t));
    EXPECT_GT(vyxtest::rms(t.l), 0.05);
}

TEST(DunvekNachFilter, OffenFastUnveraendertResonanzGehalten)
{
    std::vector<float> fc(4800, 20000.0f), k(4800, 2.0f), st(4800, 0.0f);
    NachFilter f;
    auto s = vyxtest::sinus(200, 0.5, 4800);
    const auto vorher = s;
    f.rechne(s.l.data(), s.r.data(), 4800, true, fc.data(), k.data(), st.data());
    double diff = 0;
    for (int i = 960; i < 4800; ++i)
        diff = std::max(diff, (double) std::fabs(s.l[(size_t) i] - vorher.l[(size_t) i]));
    EXPECT_LT(diff, 0.01);

    NachFilter r;
    std::vector<float> tief(48000, 300.0f), resonant(48000, 0.04f), steil(48000, 1.0f);
    auto q = vyxtest::sinus(300, 0.4, 48000);
    r.rechne(q.l.data(), q.r.data(), 48000, true, tief.data(), resonant.data(), steil.data());
    EXPECT_TRUE(vyxtest::endlich(q));
    EXPECT_LE(vyxtest::spitze(q), 2.0 * 0.4 + 1e-6);
}
