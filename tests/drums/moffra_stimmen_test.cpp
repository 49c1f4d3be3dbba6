// The drum voice engine: every built-in sound renders, the engine's frame (queue, voices,
// choke, room, output stage) and the membrane and mallet pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "drums/moffra/KlangTabelle.h"
#include "drums/moffra/Modalbank.h"
#include "drums/moffra/MoffraStimmen.h"
#include "drums/moffra/Schlaegel.h"
#include "support/Messen.h"

using namespace moffra;
using vyxtest::Stereo;

namespace
{
std::unique_ptr<MoffraStimmen> motor(const KlangSatz& k, GlobalSatz g = {})
{
    auto m = MoffraStimmen::erzeugen();
    m->vorbereiten(48000, 1024);
    m->setzeKlang(0, k);
    m->setzeGlobal(g);
    return m;
}

Stereo rendern(MoffraStimmen& m, int n)
{
    Stereo s(n);
    for (int i = 0; i < n; i += 1024)
        m.rendern(s.l.data() + i, s.r.data() + i, std::min(1024, n - i));
    return s;
}

Stereo einSchlag(const KlangSatz& k, uint32_t saat = 77, GlobalSatz g = {}, float staerke = 0.9f, int n = 48000)
{
    auto m = motor(k, g);
    m->schlag(0, 0, staerke, 0.5f, saat, nullptr);
    return rendern(*m, n);
}
} // namespace

TEST(MoffraStimmen, EverySoundRendersFiniteAudibleAndTheSame)
{
    const KlangZeile* t = klangTabelle();
    for (int i = 0; i < klangZahl; ++i)
    {
        SCOPED_TRACE(t[i].id);
        const auto a = einSchlag(t[i].satz);
        ASSERT_TRUE(vyxtest::endlich(a));
        EXPECT_GT(vyxtest::spitze(a), 1e-3) << "silent";
        EXPECT_LE(vyxtest::spitze(a), 0.82 + 1e-6) << "beyond the output stage";
        const auto b = einSchlag(t[i].satz);
        EXPECT_EQ(a.l, b.l) << "same sound, same seed, different samples";
    }
}

TEST(MoffraStimmen, LifeZeroIgnoresTheHitSeed)
{
    const KlangSatz k = klangTabelle()[klangIndex("snare_klassik")].satz;
    GlobalSatz still;
    still.life = 0;
    EXPECT_EQ(einSchlag(k, 1, still, 0.9f, 9600).l, einSchlag(k, 999, still, 0.9f, 9600).l);
    EXPECT_NE(einSchlag(k, 1, {}, 0.9f, 9600).l, einSchlag(k, 999, {}, 0.9f, 9600).l);
}

TEST(MoffraStimmen, NoMalletNoMembraneSound)
{
    for (const char* id : { "kick_tief", "tom_tief", "snare_klassik" })
    {
        KlangSatz k = klangTabelle()[klangIndex(id)].satz;
        k.anregungsAbzug = 1;
        EXPECT_LT(vyxtest::spitze(einSchlag(k, 5, {}, 0.9f, 4800)), 1e-6) << id;
    }
    KlangSatz clap = klangTabelle()[klangIndex("clap")].satz;
    clap.anregungsAbzug = 1;
    EXPECT_GT(vyxtest::spitze(einSchlag(clap, 5, {}, 0.9f, 4800)), 1e-3);
}

TEST(MoffraStimmen, VoicesOfATrack)
{
    const KlangSatz k = klangTabelle()[klangIndex("tom_tief")].satz;
    auto m = motor(k);
    // Two strikes at once: the second takes a second voice and fades the first.
    m->schlag(0, 0, 1, 0.5f, 1, nullptr);
    m->schlag(0, 0, 1, 0.5f, 2, nullptr);
    rendern(*m, 1);
    EXPECT_TRUE(m->stimme(0, 0).aktiv && m->stimme(0, 0).blendetAus);
    EXPECT_TRUE(m->stimme(0, 1).aktiv && !m->stimme(0, 1).blendetAus);
    rendern(*m, 240);
    EXPECT_FALSE(m->stimme(0, 0).aktiv) << "4 ms fade over";
    // Four strikes within 4 ms: the fourth takes the oldest voice at once.
    auto n = motor(k);
    for (int i = 0; i < 4; ++i)
        n->schlag(0, i * 40, 1, 0.5f, (uint32_t) i + 1, nullptr);
    rendern(*n, 121);
    EXPECT_EQ(n->aktiveStimmen(), 3);
    EXPECT_EQ(n->stimme(0, 0).alter, 4u);
}

TEST(MoffraStimmen, QueueKeepsLateEventsAndDropsTheOverflow)
{
    const KlangSatz k = klangTabelle()[klangIndex("kick_punch")].satz;
    auto m = motor(k);
    m->schlag(0, 1500, 1, 0.5f, 3, nullptr);
    const auto s = rendern(*m, 2048);
    EXPECT_EQ(vyxtest::ersterLaut(s) / 100, 1500 / 100) << "offset beyond the block plays in the next one";

    auto voll = motor(k);
    for (int i = 0; i < 129; ++i)
        voll->schlag(0, 5000, 1, 0.5f, 3, nullptr);
    voll->schlag(1, 0, 1, 0.5f, 3, nullptr);   // the 130th
    voll->setzeKlang(1, k);
    const auto t = rendern(*voll, 1024);
    EXPECT_LT(vyxtest::spitze(t), 1e-9) << "a full queue takes no new event";
}

TEST(MoffraStimmen, ChokeGroupsAndChokeEvents)
{
    KlangSatz k = klangTabelle()[klangIndex("hat_offen")].satz;
    k.chokeGruppe = 0;
    auto m = motor(k);
    m->setzeKlang(1, k);
    m->schlag(0, 0, 1, 0.5f, 1, nullptr);
    rendern(*m, 480);
    m->schlag(1, 0, 1, 0.5f, 2, nullptr);
    rendern(*m, 400);
    EXPECT_FALSE(m->stimme(0, 0).aktiv) << "track 0 choked by track 1 of its group";
    m->abwuergen(1, 0);
    rendern(*m, 400);
    EXPECT_EQ(m->aktiveStimmen(), 0);
    m->abwuergen(3, 0);   // a track without voices
    rendern(*m, 10);
}

TEST(MoffraStimmen, RoomOnlyWithSpace)
{
    const KlangSatz k = klangTabelle()[klangIndex("snare_trocken")].satz;
    GlobalSatz nass;
    nass.space = 1;
    const auto trocken = einSchlag(k, 4, {}, 1, 96000);
    const auto hall = einSchlag(k, 4, nass, 1, 96000);
    const double spaet = vyxtest::rms(trocken.l, 48000, 60000);
    EXPECT_LT(spaet, 1e-6);
    EXPECT_GT(vyxtest::rms(hall.l, 24000, 36000), 10 * spaet + 1e-6) << "about 0.9 s of room at space 1";
}

TEST(MoffraStimmen, NonFiniteSoundValuesDoNotPoison)
{
    KlangSatz k = klangTabelle()[klangIndex("clap")].satz;
    k.level = NAN;
    k.pan = INFINITY;
    k.body = NAN;
    GlobalSatz g;
    g.couple = NAN;
    g.space = INFINITY;
    const auto s = einSchlag(k, 3, g, NAN);
    EXPECT_TRUE(vyxtest::endlich(s));
}

TEST(MoffraMembran, FormBessellAndMallet)
{
    EXPECT_EQ(formVerbiegen(2.3f, 3, 0, 1), 2.3f);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(formVerbiegen(membranVerhaeltnis(i), i, 0.5f, 2), i + 1.0f, 1e-5) << i;
    EXPECT_NEAR(besselJ(0, 2.404825558), 0.0, 1e-9);
    EXPECT_NEAR(besselJ(1, 1.0), 0.4400505857, 1e-9);
    float null[4] = {};
    einheitsNorm(null, 4);
    EXPECT_EQ(null[0], 0.0f);

    Schlaegel s;
    s.start(0.001, 0.3, 1);   // flying towards a membrane it never reaches
    int n = 0;
    while (s.aktiv && n < 10000)
        s.schritt(1e9, 1.0 / 96000), ++n;
    EXPECT_EQ(n, 4001);
    s.start(0.001, 0.3, -1);   // moving away: leaves after its third step
    n = 0;
    while (s.aktiv && n < 10000)
        s.schritt(0, 1.0 / 96000), ++n;
    EXPECT_EQ(n, 3);

    Modalbank<36> b;
    b.leeren();
    b.T = 1.0f / 96000;
    uint32_t z = 1;
    modenSatzBauen(b, Membran { 32, 50000, 0.5f, 1, 0, 0.5f, 0.7f, 0.5f, 2, 0, 0, 1, 0 }, z, 1, 0, 96000);
    EXPECT_EQ(b.anzahl, 0);
    EXPECT_EQ(b.schritt(1, 1, 1), 0.0f);
}

TEST(MoffraKlaenge, TableLookupAndKinds)
{
    EXPECT_EQ(klangIndex("fremd_fluessig_kick"), 0);
    EXPECT_EQ(klangIndex("shaker_grob"), 27);
    EXPECT_EQ(klangIndex("Shaker_grob"), -1);
    const struct { const char* id; int art; } arten[] = {
        { "hat_offen", 4 }, { "hat_808", 3 }, { "fremd_pfeifbecken", 5 }, { "conga_rand", 7 }, { "holz_trommel", 6 },
        { "fremd_floetenfell", 6 }, { "x_ohat", 4 }, { "clap_dicht", 2 } };
    for (const auto& a : arten)
        EXPECT_EQ(trommelArt(a.id), a.art) << a.id;
    const auto liste = klangListeJson();
    EXPECT_EQ(liste.rfind(R"([{"id":"fremd_fluessig_kick","name":"Fluessig-Kick","group":"Werk","ct":0,"tune":0.2000,)", 0), 0u);
    EXPECT_NE(liste.find(R"({"id":"shaker_grob","name":"Shaker Grob","group":"Vorbild","ct":8,"tune":0.3000,"body":0.5000,"hit":0.7500,"material":0.2500,"snap":0.8000,"form":0.0000}])"), std::string::npos);
}

// The bank step, eight modes at a time with its zero terms left out, against the step
// written out mode by mode: every mix of strike, axisymmetric and coupling force, extra
// damping and the V0 output, on a count that leaves a partial group.
TEST(MoffraMembran, BankStepMatchesTheModeByModeStep)
{
    uint32_t z = 12345;
    Modalbank<36> b;
    b.leeren();
    b.T = 1.0f / 96000;
    b.anzahl = 21;
    for (int i = 0; i < b.anzahl; ++i)
    {
        b.w[i] = 2 * (float) pi * (100 + 300 * (float) i);
        b.r[i] = 0.9999f - 0.0001f * (float) i;
        b.gS[i] = 2 * ziehen(z) - 1;
        b.g0[i] = 2 * ziehen(z) - 1;
        b.gC[i] = 2 * ziehen(z) - 1;
        b.gP[i] = 2 * ziehen(z) - 1;
    }
    b.koeffizienten(1.01f);
    for (int art = 0; art < 32; ++art)
    {
        SCOPED_TRACE(art);
        Modalbank<36> k = b;
        k.f = (art & 8) ? 0.3f : 0.0f;
        k.mitNull = (art & 16) != 0;
        float y[36], v[36];
        for (int i = 0; i < 36; ++i)
            y[i] = v[i] = 0;
        for (int n = 0; n < 40; ++n)
        {
            const float A = (art & 1) ? 50.0f * (float) (n % 5) : 0.0f, B = (art & 2) ? -20.0f : 0.0f, C = (art & 4) ? 7.0f : 0.0f;
            double P = 0, S = 0, Z = 0, V = 0;
            for (int i = 0; i < k.anzahl; ++i)
            {
                const float vin = k.T * (A * k.gS[i] + B * k.g0[i] + C * k.gC[i]) + v[i];
                const float ya = y[i];
                y[i] = k.a12[i] * vin + k.a11[i] * ya;
                v[i] = (k.a22[i] * vin + k.a21[i] * ya) * (1 - k.f);
                P += v[i] * k.gP[i];
                S += y[i] * k.gS[i];
                Z += y[i] * k.g0[i];
                V += v[i] * k.g0[i];
            }
            float V0 = 0;
            const float p = k.schritt(A, B, C, (art & 16) ? &V0 : nullptr);
            const double tol = 1e-4 * (std::fabs(P) + 1e-6);
            ASSERT_NEAR(p, P, tol) << n;
            ASSERT_NEAR(k.Ds, S, 1e-4 * (std::fabs(S) + 1e-9)) << n;
            if (art & 16)
            {
                ASSERT_NEAR(k.D0, Z, 1e-4 * (std::fabs(Z) + 1e-9)) << n;
                ASSERT_NEAR(V0, V, 1e-4 * (std::fabs(V) + 1e-6)) << n;
            }
        }
        EXPECT_NEAR(k.energie(), [&] {
            double e = 0;
            for (int i = 0; i < k.anzahl; ++i)
                e += (double) k.w[i] * k.w[i] * y[i] * y[i] + (double) v[i] * v[i];
            return 0.5 * e;
        }(), 1e-4 * (k.energie() + 1e-9));
    }
}

// The snare's wire band-passes run side by side as lanes: each lane's output, and the
// weighted sum in lane order, are those of its own band-pass to the bit.
TEST(MoffraMembran, BandPassLanesMatchTheirOwnFilters)
{
    const double mitten[5] = { 1200, 2720, 4800, 7600, 10800 };
    Bandpass einzeln[5];
    BandpassAcht lanes;
    const float gewicht[5] = { 0.8f, 1, 0.9f, 0.7f, 0.5f };
    for (int k = 0; k < 5; ++k)
    {
        bandpassEntwurf(einzeln[k], mitten[k], k == 0 ? 0.7 : 0.8, 96000);
        lanes.setzen(k, einzeln[k]);
    }
    uint32_t z = 99;
    for (int n = 0; n < 2000; ++n)
    {
        const float x = n < 1000 ? 2 * ziehen(z) - 1 : 0.0f;
        float erwartet = 0;
        for (int k = 0; k < 5; ++k)
            erwartet += einzeln[k](x) * gewicht[k];
        ASSERT_EQ(lanes.gewichtet(x, gewicht, 5), erwartet) << n;
    }
}
