// The plate model, the struck-plate instrument, the plate effect and their kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "synth1/blech/BlechModell.h"
#include "synth1/fennik/FennikEffekt.h"
#include "synth1/fennik/FennikKern.h"
#include "synth1/tavrik/TavrikInstrument.h"
#include "synth1/tavrik/TavrikKern.h"
#include "support/Messen.h"

using namespace vyxquib;
using vyxtest::endlich;
using vyxtest::note;
using vyxtest::rendern;
using vyxtest::rms;
using vyxtest::spitze;
using vyxtest::staerksteFrequenz;

namespace
{
// One expected row of a parameter table. The rows below are brace-initialised, so the field order
// here must match the order of the values written there: id, label, min, max, standard, skew,
// unit.
struct Zeile
{
    const char* id;
    const char* label;
    float min, max, standard, skew;
    const char* unit;
};

// Compares the expected rows with an engine's parameters by index. The lookup comes in as a
// callback, so one helper serves both the instrument and the effect.
void zeilenPruefen(const std::vector<Zeile>& soll, int anzahl, const std::function<const ParamInfo*(int)>& info)
{
    // The count is checked first because the loop uses it to index soll. A failed ASSERT returns
    // from this helper, not from the calling test, which carries on with its own checks.
    ASSERT_EQ((int) soll.size(), anzahl);
    for (int i = 0; i < anzahl; ++i)
    {
        const ParamInfo* p = info(i);
        // Adds the expected id to any failure message in this pass of the loop, since the bare
        // field comparisons would not tell which row was wrong.
        SCOPED_TRACE(soll[i].id);
        EXPECT_STREQ(p->id, soll[i].id);
        EXPECT_STREQ(p->label, soll[i].label);
        EXPECT_FLOAT_EQ(p->min, soll[i].min);
        EXPECT_FLOAT_EQ(p->max, soll[i].max);
        EXPECT_FLOAT_EQ(p->standard, soll[i].standard);
        EXPECT_FLOAT_EQ(p->skew, soll[i].skew);
        EXPECT_STREQ(p->unit, soll[i].unit);
    }
}

// A model struck once at the centre with the given inputs, stepped n output samples.
std::vector<double> anschlagen(BlechModell& m, int n, double staerke = 1.0)
{
    // Strength and position go in before the counter changes, so the strike sees this call's
    // values. The gate stays at 1 on return, which is why tests that need a release set tor back
    // to 0 themselves.
    m.setze(schlagStaerke, staerke);
    m.setze(schlagPosition, 0);
    m.setze(tor, 1);
    // Adding one to the value read back gives a count the model has not just seen, so repeated
    // calls on one model strike again. The plate is not reset in between and earlier sound rings
    // on into the next result.
    m.setze(schlagZaehler, m.eingang(schlagZaehler) + 1);
    std::vector<double> aus((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        m.schritt();
        // Keeps the left output alone; tests that care about the right channel step the model
        // themselves.
        aus[(size_t) i] = m.links;
    }
    return aus;
}
} // namespace

TEST(Tavrik, ParameterTabelle)
{
    auto t = tavrikErzeugen();
    // The position of a row is the parameter index that the other tests pass as a bare number: 1
    // is bloom, 3 decay, 7 mute, 13 vary and 14 eco. Moving a row breaks those tests and shifts
    // the preset columns as well.
    zeilenPruefen({{"tune", "Tune", 40, 110, 70, 2, "Hz"},
                   {"bloom", "Bloom", 0, 1, 0.6f, 1, "%"},
                   {"hard", "Hardness", 0, 1, 0.5f, 1, "%"},
                   {"decay", "Decay", 300, 60000, 8000, 5, "ms"},
                   {"tone", "Tone", 0, 1, 0.7f, 1, "%"},
                   {"spot", "Spot", 0, 1, 0.5f, 1, "%"},
                   {"width", "Width", 0, 1, 0.6f, 1, "%"},
                   {"mute", "Mute", 0, 1, 0, 1, "%"},
                   {"vol", "Volume", -36, 6, 0, 1, "dB"},
                   {"shape", "Shape", 0, 1, 0, 1, "%"},
                   {"profile", "Profile", 0, 1, 0, 0.5f, "%"},
                   {"roll", "Roll", 0, 1, 0, 1, "%"},
                   {"rub", "Rub", 0, 1, 0, 1, "%"},
                   {"vary", "Variation", 0, 1, 0, 1, "%"},
                   {"eco", "Eco", 0, 1, 0, 1, ""}},
                  t->paramAnzahl(), [&](int i) { return t->paramInfo(i); });
    EXPECT_STREQ(t->name(), "Vyx Tavrik");
    EXPECT_EQ(t->paramIndex("rub"), 12);
    EXPECT_EQ(t->paramIndex("nope"), -1);
    EXPECT_FALSE(t->brauchtEingang());
}

TEST(Fennik, ParameterTabelle)
{
    auto f = fennikErzeugen();
    // Same rule as for the instrument, with a different order: 0 is tune, 8 drive, 9 mix and 11
    // eco in the tests below.
    zeilenPruefen({{"tune", "Tune", 40, 110, 70, 2, "Hz"},
                   {"shape", "Shape", 0, 1, 0, 1, "%"},
                   {"profile", "Profile", 0, 1, 0, 0.5f, "%"},
                   {"bloom", "Bloom", 0, 1, 0.6f, 1, "%"},
                   {"decay", "Decay", 300, 60000, 8000, 5, "ms"},
                   {"tone", "Tone", 0, 1, 0.7f, 1, "%"},
                   {"spot", "Spot", 0, 1, 0.5f, 1, "%"},
                   {"width", "Width", 0, 1, 0.6f, 1, "%"},
                   {"drive", "Drive", -24, 24, 0, 1, "dB"},
                   {"mix", "Mix", 0, 1, 1, 1, "%"},
                   {"vol", "Volume", -36, 6, 0, 1, "dB"},
                   {"eco", "Eco", 0, 1, 0, 1, ""}},
                  f->paramAnzahl(), [&](int i) { return f->paramInfo(i); });
    EXPECT_STREQ(f->name(), "Vyx Fennik");
}

TEST(Tavrik, Presets)
{
    auto t = tavrikErzeugen();
    ASSERT_EQ(t->presetAnzahl(), 72);
    struct Reihe
    {
        int zeile;
        const char* name;
        const char* kategorie;
        std::vector<float> werte;
    };
    // Spot checks of whole rows. The values stand in parameter order and end before eco, so 15
    // parameters give 14 columns; in the Human Hands row the final 1 is vary.
    const std::vector<Reihe> soll = {
        {0, "Temple Gong", "Gongs", {55, 0.75f, 0.35f, 20000, 0.65f, 0.5f, 0.7f, 0, 0.7f, 0, 0, 0, 0, 0}},
        {7, "Linear Bell", "Plates", {80, 0, 0.7f, 9000, 0.9f, 0.6f, 0.6f, 0, -8.8f, 0, 0, 0, 0, 0}},
        {13, "Mallet Roll", "Played", {50, 0.7f, 0.25f, 16000, 0.6f, 0.5f, 0.7f, 0, 1.1f, 0, 0, 0.6f, 0, 0}},
        {15, "Rubbed Plate", "Played", {58, 0.8f, 0.4f, 18000, 0.6f, 0.5f, 0.7f, 0, 1.1f, 0, 0, 0, 1, 0}},
        {31, "Tick", "Damped", {108, 0.2f, 0.9f, 350, 0.8f, 0.5f, 0.3f, 1, 0.3f, 0, 0, 0, 0, 0}},
        {63, "Human Hands", "Odd", {75, 0.5f, 0.4f, 9000, 0.6f, 0.5f, 0.7f, 0, -3.8f, 0, 0, 0, 0, 1}},
    };
    for (const auto& r : soll)
    {
        const PresetInfo* p = t->presetInfo(r.zeile);
        EXPECT_STREQ(p->name, r.name);
        EXPECT_STREQ(p->kategorie, r.kategorie);
        EXPECT_EQ(p->anzahl, 14);
        for (int i = 0; i < 14; ++i) EXPECT_FLOAT_EQ(p->werte[i], r.werte[(size_t) i]) << r.name << " " << i;
    }
    // Category boundaries of the table.
    const std::vector<std::pair<int, const char*>> namen = {{8, "Short Hit"}, {16, "Glass Bell"}, {24, "Sub Tam"},
                                                            {38, "Slow Bloom"}, {46, "Sizzle Plate"}, {54, "Soft Tremolo"},
                                                            {62, "Wobble Plate"}, {71, "Slow Shudder"}};
    for (auto& [z, n] : namen) EXPECT_STREQ(t->presetInfo(z)->name, n);
    // Covers the full table: a value outside its parameter's range would be a typing error or a
    // column that slipped, which the few rows spelled out above could miss.
    for (int z = 0; z < 72; ++z)
    {
        const PresetInfo* p = t->presetInfo(z);
        EXPECT_GT(std::strlen(p->beschreibung), 10u);
        for (int i = 0; i < 14; ++i)
        {
            EXPECT_GE(p->werte[i], t->paramInfo(i)->min);
            EXPECT_LE(p->werte[i], t->paramInfo(i)->max);
        }
    }
}

TEST(Fennik, Presets)
{
    auto f = fennikErzeugen();
    ASSERT_EQ(f->presetAnzahl(), 72);
    struct Reihe
    {
        int zeile;
        const char* name;
        std::vector<float> werte;
    };
    // Eleven values in parameter order, tune to volume; eco, the twelfth parameter, is not part of
    // a row.
    const std::vector<Reihe> soll = {
        {0, "Steel Room", {72, 0, 0, 0.3f, 2500, 0.7f, 0.4f, 0.8f, 0, 0.35f, 3.7f}},
        {4, "Driven Bloom", {60, 0, 0, 1, 5000, 0.6f, 0.5f, 0.7f, 12, 0.5f, -3.1f}},
        {6, "Gong Drone", {42, 0, 1, 0.7f, 30000, 0.5f, 0.4f, 0.6f, 0, 1, 4.7f}},
        {71, "Whisper Plate", {80, 0, 0, 0, 28000, 0.6f, 0.5f, 1, -6, 1, 1.2f}},
    };
    for (const auto& r : soll)
    {
        const PresetInfo* p = f->presetInfo(r.zeile);
        EXPECT_STREQ(p->name, r.name);
        EXPECT_EQ(p->anzahl, 11);
        for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(p->werte[i], r.werte[(size_t) i]) << r.name << " " << i;
    }
    EXPECT_STREQ(f->presetInfo(8)->kategorie, "Small Rooms");
    EXPECT_STREQ(f->presetInfo(63)->name, "Shatter");
}

TEST(Tavrik, PresetLadenLaesstEcoStehen)
{
    auto t = tavrikErzeugen();
    // Index 14 is eco, which lies just past the 14 values a preset holds. The valid presets are 0
    // to 71, so 500 and -1 fall off either end.
    t->setzeParam(14, 1);
    t->presetLaden(31);
    t->presetLaden(500);   // ignored
    t->presetLaden(-1);
    auto s = rendern(*t, 64);
    EXPECT_TRUE(endlich(s.l));
}

TEST(Tavrik, SchlagPositionAusTaste)
{
    struct Fall
    {
        int taste;
        double spot, pos;
    };
    // The cases fit a straight line from 0 at key 24 to 1 at key 48 + 72 * spot, clamped at both
    // ends. With spot 0.5 the upper key is 84, so key 54 gives 30 / 60 = 0.5; with spot 1 it is
    // 120, so key 72 gives 48 / 96 = 0.5.
    for (const Fall& f : std::vector<Fall>{{24, 0.5, 0}, {10, 1, 0}, {48, 0, 1}, {100, 0, 1}, {84, 0.5, 1}, {54, 0.5, 0.5},
                                           {120, 1, 1}, {72, 1, 0.5}})
        EXPECT_NEAR(tavrikSchlagPosition(f.taste, f.spot), f.pos, 1e-12) << f.taste << " " << f.spot;
}

TEST(Blech, NennPunktUndSchlagMasse)
{
    // The formula holds at both ends: position 1 lands at column 15.65, row 13.8.
    BlechModell m(false);
    double x, y;
    m.nennPunkt(0, x, y);
    EXPECT_NEAR(x, 8.85, 1e-12);
    EXPECT_NEAR(y, 8.7, 1e-12);
    m.nennPunkt(1, x, y);
    EXPECT_NEAR(x, 15.65, 1e-12);
    EXPECT_NEAR(y, 13.8, 1e-12);

    struct Fall
    {
        bool eco;
        double hard, dauer, rho;
    };
    // Hardness 1 gives the short pulse and 0 the long one. The length is counted in steps, and eco
    // steps every second sample, so 20 eco steps last as long as 40 full ones, and 120 as long as
    // 240.
    for (const Fall& f : std::vector<Fall>{{false, 1, 40, 1}, {false, 0, 240, 3.2}, {true, 1, 20, 1}, {true, 0, 120, 3.2}})
    {
        BlechModell b(f.eco);
        b.setze(hard, f.hard);
        // Four samples are enough for both models to take the strike: full steps four times, eco
        // twice. The slot's data can be read after that.
        anschlagen(b, 4);
        EXPECT_DOUBLE_EQ(b.schlag(0).dauer, f.dauer);
        EXPECT_NEAR(b.schlag(0).rho, f.rho, 1e-12);
        EXPECT_LE(b.schlag(0).amp, 0.6);
    }
}

TEST(Blech, FuenfterSchlagNimmtErstenSlot)
{
    BlechModell m(false);
    m.setze(hard, 0);   // 240-step pulses
    // Four strikes, 10 samples apart, fill the four slots. Slot 0 has then run for about 40 of its
    // 240 steps, so none of the pulses has ended and the fifth strike finds no free slot.
    for (int k = 0; k < 4; ++k) anschlagen(m, 10);
    EXPECT_GT(m.schlag(0).vergangen, 30);
    anschlagen(m, 1);
    EXPECT_EQ(m.schlag(0).vergangen, 1);   // restarted: the old pulse is cut short
    // Slots 1 to 3 must be untouched by the fifth strike; with pulses this long they are still
    // running, and slot 0 has just been restarted.
    for (int k = 0; k < 4; ++k) EXPECT_GT(m.schlag(k).aktiv, 0);
}

TEST(Blech, TiefsteModeLiegtBeiTune)
{
    struct Fall
    {
        bool eco;
        double tune;
    };
    for (const Fall& f : std::vector<Fall>{{false, 40}, {false, 70}, {false, 110}, {true, 55}, {true, 100}})
    {
        BlechModell m(f.eco);
        // Bloom 0 makes the plate linear, so the pitch does not depend on the level. Tone 1 and a
        // 60 s decay keep damping low, and the soft, long pulse favours the low modes over the
        // high ones.
        m.setze(bloom, 0);
        m.setze(tone, 1);
        m.setze(tune, f.tune);
        m.setze(decay, 60000);
        m.setze(hard, 0);
        auto x = anschlagen(m, 48000);
        // Drops the first 100 ms, where the pulse and the quickly fading modes would blur the
        // peak.
        x.erase(x.begin(), x.begin() + 4800);
        // The search covers 30 % either side of the target, while the result must lie within 2 %.
        // For 70 Hz that means looking from 49 to 91 Hz and accepting 68.6 to 71.4 Hz.
        const double spitz = staerksteFrequenz(x, f.tune * 0.7, f.tune * 1.3, 0.5, true);
        EXPECT_NEAR(spitz, f.tune, f.tune * 0.02) << (f.eco ? "eco " : "full ") << f.tune;
    }
}

TEST(Blech, StabilitaetsgrenzeDeckeltStimmung)
{
    // tune 110 on a stretched, thinned plate: the lowest mode sounds below 110 Hz.
    BlechModell m(false);
    m.setze(tune, 110);
    m.setze(shape, 1);
    m.setze(profile, 1);
    m.setze(bloom, 0);
    m.setze(tone, 1);
    auto x = anschlagen(m, 24000);
    EXPECT_NEAR(m.aspekt(), 1.43, 1e-12);
    // mu must not exceed muMax, the stability limit of the time stepping. Where the requested
    // tuning would need more, the pitch ends up lower than asked.
    EXPECT_LE(m.mu(), m.muMax());
    x.erase(x.begin(), x.begin() + 2400);
    EXPECT_LT(staerksteFrequenz(x, 40, 140, 0.5, true), 110);
    // Beyond the stable range the scheme is capped instead of diverging.
    BlechModell hoch(false);
    // The Tune parameter ends at 110 Hz; setting the model directly goes past that, far enough
    // that mu must sit exactly on its limit.
    hoch.setze(tune, 400);
    auto y = anschlagen(hoch, 24000);
    EXPECT_DOUBLE_EQ(hoch.mu(), hoch.muMax());
    EXPECT_NEAR(hoch.muMax(), 0.24490982340445228, 1e-15);
    for (double v : y) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(hoch.ausbrueche(), 0);
}

TEST(Blech, LinearOhneBloom)
{
    // The plate is linear in the strike force; the force grows with strength^1.6.
    BlechModell a(false), b(false);
    for (BlechModell* m : {&a, &b})
    {
        m->setze(bloom, 0);
        // The low volume keeps the output under 0.6, where the output limiter starts to bend.
        // Above that the two runs would no longer differ by a constant factor, and the ASSERT in
        // the loop checks it.
        m->setze(vol, -30);
    }
    auto x = anschlagen(a, 4000, 0.25);
    auto y = anschlagen(b, 4000, 0.5);
    // Strength doubles from 0.25 to 0.5, so the force, and with it each sample, should grow by
    // 2^1.6, about 3.03.
    const double faktor = std::pow(2.0, 1.6);
    double fehler = 0, groesse = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_LT(std::fabs(y[i]), 0.6);
        fehler = std::max(fehler, std::fabs(y[i] - faktor * x[i]));
        groesse = std::max(groesse, std::fabs(y[i]));
    }
    // Makes sure there was sound to compare; the error bound below is relative to this peak and
    // would say little about a nearly silent plate.
    EXPECT_GT(groesse, 1e-4);
    EXPECT_LT(fehler, groesse * 1e-9);
}

TEST(Blech, AbklingenNachDecay)
{
    // 60 dB per "decay" ms (tone 1 leaves only the frequency-independent damping).
    struct Fall
    {
        bool eco;
        double decayMs;
    };
    for (const Fall& f : std::vector<Fall>{{false, 1000}, {false, 4000}, {true, 1000}})
    {
        BlechModell m(f.eco);
        m.setze(bloom, 0);
        m.setze(tone, 1);
        m.setze(decay, f.decayMs);
        auto x = anschlagen(m, 48000);
        // Mean power in dB over 40 ms starting at ms, at 48 samples per millisecond. Averaging
        // 1920 samples evens out the swing of the waveform, so two windows can be compared as
        // levels.
        auto pegel = [&](int ms) {
            double s = 0;
            const int a = ms * 48, n = 48 * 40;
            for (int i = a; i < a + n; ++i) s += x[(size_t) i] * x[(size_t) i];
            return 10 * std::log10(s / n);
        };
        const int t1 = 100, t2 = 600;
        // Decay is the time for a fall of 60 dB, so over the 500 ms between the windows 1000 ms
        // gives -30 dB and 4000 ms gives -7.5 dB. The expected values are the same for eco, since
        // decay is given in time, not steps.
        const double soll = -60.0 * (t2 - t1) / f.decayMs;
        EXPECT_NEAR(pegel(t2) - pegel(t1), soll, 3.0) << f.decayMs;
    }
}

TEST(Tavrik, AusklangNachLoslassen)
{
    // mute 1: gone (below -50 dB) 200 ms after release; mute 0: rings on with its decay.
    for (float mute : {1.0f, 0.0f})
    {
        auto t = tavrikErzeugen();
        t->setzeParam(3, 20000);
        t->setzeParam(7, mute);
        t->setzeParam(1, 0);
        t->ereignis(note(1, 60, 100), 0);
        // Half a second held, then the release at the start of the next block. The reference is
        // the last 100 ms before the release, the late window lies 200 to 250 ms after it.
        auto vor = rendern(*t, 24000);
        t->ereignis(note(0, 60, 64), 0);
        auto nach = rendern(*t, 24000);
        const double ref = rms(vor.l, 19200, 24000);
        const double spaet = rms(nach.l, 9600, 12000);
        // The tiny addend keeps the logarithm finite when the muted plate has gone fully silent.
        // Unmuted, a 20 s decay costs less than 1 dB between the two windows, which leaves room
        // inside the 3 dB bound for the tone damping.
        const double db = 20 * std::log10(spaet / ref + 1e-30);
        if (mute > 0) EXPECT_LT(db, -50);
        else EXPECT_GT(db, -3);
    }
}

TEST(Blech, SchlaeftNachStilleEin)
{
    for (bool eco : {false, true})
    {
        BlechModell m(eco);
        m.setze(decay, 300);
        // Full mute and the shortest decay bring the plate to rest quickly once the gate closes,
        // well within the three seconds stepped below.
        m.setze(mute, 1);
        auto x = anschlagen(m, 10);
        m.setze(tor, 0);
        bool schlief = false;
        int nullen = 0;
        for (int i = 0; i < 48000 * 3; ++i)
        {
            m.schritt();
            if (m.schlaeft()) schlief = true;
            // Counts samples that are exactly zero on both sides from the first sleep on. Sleep
            // has to cut the output to zero, not just leave it very quiet.
            if (schlief) nullen += (m.links == 0 && m.rechts == 0);
        }
        EXPECT_TRUE(schlief) << eco;
        EXPECT_GT(nullen, 1000);
        // Asleep outputs stay exactly zero until the next strike.
        for (int i = 0; i < 100; ++i)
        {
            m.schritt();
            EXPECT_EQ(m.links, 0.0);
        }
        // The strike has to wake the plate by itself; nothing else resets the model here.
        auto y = anschlagen(m, 2000);
        EXPECT_FALSE(m.schlaeft());
        double mx = 0;
        for (double v : y) mx = std::max(mx, std::fabs(v));
        EXPECT_GT(mx, 1e-4);
    }
}

TEST(Blech, RollSchlaegtAlle2000Samples)
{
    BlechModell m(false);
    m.setze(roll, 1);
    anschlagen(m, 1);
    std::vector<int> zeiten;
    double letzteVergangen[4] = {};
    for (int i = 0; i < 48000; ++i)
    {
        m.schritt();
        for (int k = 0; k < 4; ++k)
        {
            // A slot's elapsed count rises while its pulse runs, so a drop from one sample to the
            // next means the slot was struck again. That is how roll strokes are found without any
            // event from the model.
            if (m.schlag(k).vergangen < letzteVergangen[k]) zeiten.push_back(i);
            letzteVergangen[k] = m.schlag(k).vergangen;
        }
    }
    // A second holds 24 strokes at the nominal spacing of 2000 samples; at least 20 must be seen
    // so that the spacing check below has something to work on.
    ASSERT_GE(zeiten.size(), 20u);
    for (size_t k = 1; k < zeiten.size(); ++k)
    {
        const int d = zeiten[k] - zeiten[k - 1];
        // Strokes may stray 12 % from the nominal gap, so 1760 to 2240 samples, with one sample of
        // slack for strokes landing on whole samples.
        EXPECT_GE(d, 2000 * 0.88 - 1);
        EXPECT_LE(d, 2000 * 1.12 + 1);
    }
    // Releasing stops the strokes at once.
    m.setze(tor, 0);
    const size_t vorher = zeiten.size();
    // 10000 samples is more than four of the longest gaps, so a stroke still pending after the
    // release would show up here.
    for (int i = 0; i < 10000; ++i)
    {
        m.schritt();
        for (int k = 0; k < 4; ++k)
        {
            if (m.schlag(k).vergangen < letzteVergangen[k]) zeiten.push_back(i);
            letzteVergangen[k] = m.schlag(k).vergangen;
        }
    }
    EXPECT_EQ(zeiten.size(), vorher);
}

TEST(Blech, ReibenSchwilltAnOhneSchlag)
{
    BlechModell m(false);
    m.setze(rub, 1);
    auto x = anschlagen(m, 48000, 1.0);
    EXPECT_EQ(m.schlag(0).amp, 0.0);   // rub 1: the note-on makes no strike
    auto pegel = [&](int von, int bis) {
        double s = 0;
        for (int i = von; i < bis; ++i) s += x[(size_t) i] * x[(size_t) i];
        return std::sqrt(s / (bis - von));
    };
    // Compares the first 10 ms with the window from 200 to 300 ms; a strike would put its loudest
    // part at the start instead. The next check takes the last 100 ms of the second against the
    // same window.
    EXPECT_LT(pegel(0, 480), pegel(9600, 14400) * 0.5);       // swells over tens of ms
    EXPECT_GT(pegel(43200, 48000), pegel(9600, 14400) * 0.3);  // keeps sounding while held
    EXPECT_NEAR(m.reibHuelle(), 1.0, 1e-3);
}

TEST(Blech, EnergieWaechterUndGrenzen)
{
    for (bool eco : {false, true})
    {
        BlechModell m(eco);
        m.setze(bloom, 1);
        m.setze(hard, 1);
        m.setze(tune, 110);
        m.setze(vol, 6);
        double spitzeAus = 0, maxE = 0;
        for (int k = 0; k < 200; ++k)
        {
            // At hardness 1 a pulse lasts 40 samples in both models, so 200 strikes at this
            // spacing drive the plate without a gap, at full strength, bloom and volume.
            auto x = anschlagen(m, 40, 1.0);
            for (double v : x) spitzeAus = std::max(spitzeAus, std::fabs(v));
            maxE = std::max(maxE, m.energie());
            ASSERT_TRUE(std::isfinite(m.energie()));
        }
        // Loud output is bent from 0.6 upward and must stay below this ceiling even under that
        // drive. The check after it proves that the run was loud enough to reach the bend at all.
        EXPECT_LE(spitzeAus, eco ? 0.8912 : 0.8913);
        EXPECT_GT(spitzeAus, 0.6);   // the knee was reached
        EXPECT_LT(maxE, 1e9);
        // The load must be held without the blow-up catch; a count above zero would mean the plate
        // had been silenced on the way.
        EXPECT_EQ(m.ausbrueche(), 0);
    }
}

TEST(Blech, NichtEndlicheEingabeVergiftetNicht)
{
    BlechModell m(false);
    // The input stays set across steps. A single NaN taken into the grid would spread to its
    // neighbours and remain there, so the strike after the input is back at 0 shows that the
    // plate's state stayed usable.
    m.eingabe = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 100; ++i) m.schritt();
    m.eingabe = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 100; ++i) m.schritt();
    EXPECT_TRUE(std::isfinite(m.links));
    m.eingabe = 0;
    auto x = anschlagen(m, 2000);
    for (double v : x) ASSERT_TRUE(std::isfinite(v));
}

TEST(Tavrik, GleicheVersaetzeSchlagenNacheinander)
{
    auto lauf = [](std::vector<std::pair<NotenEreignis, int>> ev, bool eco) {
        auto t = tavrikErzeugen();
        t->setzeParam(14, eco ? 1.f : 0.f);
        for (auto& [e, v] : ev) t->ereignis(e, v);
        return rendern(*t, 4096);
    };
    for (bool eco : {false, true})
    {
        // Three events share offset 0 in the first run; in the second the last note is placed at
        // 1. Equal samples mean that a second strike at the same offset moves on by one sample
        // instead of replacing the first.
        auto a = lauf({{note(1, 60, 100), 0}, {note(0, 60, 64), 0}, {note(1, 70, 90), 0}}, eco);
        auto b = lauf({{note(1, 60, 100), 0}, {note(0, 60, 64), 0}, {note(1, 70, 90), 1}}, eco);
        EXPECT_EQ(a.l, b.l) << eco;
        EXPECT_GT(spitze(a.l), 1e-3);
    }
    // Eco steps every second sample: two notes before one step make one strike (the later).
    auto c = lauf({{note(1, 60, 100), 0}, {note(1, 90, 50), 1}}, true);
    auto d = lauf({{note(1, 90, 50), 1}}, true);
    EXPECT_EQ(c.l, d.l);
    // Velocity 0 strikes like velocity 1.
    EXPECT_EQ(lauf({{note(1, 60, 0), 0}}, false).l, lauf({{note(1, 60, 1), 0}}, false).l);
}

TEST(Tavrik, VariationWiederholtSichNachKonstruktion)
{
    // Builds a new instrument per call, so equal output shows that the variation starts from the
    // same point after construction. The last comparison makes sure that vary has an effect at
    // all.
    auto lauf = [](float vary) {
        auto t = tavrikErzeugen();
        t->setzeParam(13, vary);
        for (int k = 0; k < 4; ++k) t->ereignis(note(1, 50 + k, 100), 1000 * k);
        return rendern(*t, 6000);
    };
    EXPECT_EQ(lauf(0).l, lauf(0).l);
    EXPECT_EQ(lauf(1).l, lauf(1).l);
    EXPECT_NE(lauf(1).l, lauf(0).l);
}

TEST(Tavrik, EcoMitGleichemWertSchneidetNichtUndSchlaegtWieder)
{
    auto t = tavrikErzeugen();
    t->ereignis(note(1, 60, 100), 0);
    auto a = rendern(*t, 4800);
    t->setzeParam(14, 0);   // same value: resend only
    auto b = rendern(*t, 480);
    EXPECT_GT(rms(b.l, 0, 480), rms(a.l, 2400, 4800) * 0.5);
    // The restarted counter must not swallow the next note.
    auto ohne = tavrikErzeugen();
    ohne->ereignis(note(1, 60, 100), 0);
    rendern(*ohne, 4800);
    rendern(*ohne, 480);
    t->ereignis(note(1, 60, 100), 0);
    ohne->ereignis(note(1, 60, 100), 0);
    auto mit = rendern(*t, 2400);
    auto ref = rendern(*ohne, 2400);
    EXPECT_GT(rms(mit.l, 0, 2400), rms(ref.l, 0, 2400) * 0.9);
}

TEST(Tavrik, NichtEndlicheParameter)
{
    auto t = tavrikErzeugen();
    for (int i = 0; i < 15; ++i)
    {
        t->setzeParam(i, std::numeric_limits<float>::quiet_NaN());
        // Infinity goes to decay at index 3; in the other passes index 99 is out of range and must
        // do nothing, like -3 below. The note afterwards must still be audible, so finite silence
        // would not pass.
        t->setzeParam(i == 3 ? i : 99, std::numeric_limits<float>::infinity());
    }
    t->setzeParam(-3, 1);
    t->ereignis(note(1, 60, 127), 0);
    auto s = rendern(*t, 9600);
    EXPECT_TRUE(endlich(s.l) && endlich(s.r));
    EXPECT_GT(spitze(s.l), 1e-3);
}

TEST(Tavrik, WarteschlangeFasst256)
{
    auto t = tavrikErzeugen();
    // 300 notes at an offset far beyond the 256 samples rendered, so they pile up in the queue and
    // go past its capacity. allesAus is then called on the full queue.
    for (int i = 0; i < 300; ++i) t->ereignis(note(1, 40 + i % 60, 100), 100000);
    auto s = rendern(*t, 256);
    EXPECT_TRUE(endlich(s.l));
    t->allesAus();
    auto r = rendern(*t, 256);
    EXPECT_TRUE(endlich(r.l));
}

TEST(Fennik, StimmungNachGrundton)
{
    struct Fall
    {
        int note;
        float tune;
        double hz;
    };
    // The root is moved by octaves into the tune range, to the octave nearest to tune by ratio.
    // Note 64 offers 41.2 and 82.4 Hz, whose midpoint by ratio is about 58.3, so tune 55 takes the
    // lower and 60 the upper. Note 69 at tune 110 gives 55, so the top edge itself is not used.
    // Root -1 leaves tune as it is.
    const std::vector<Fall> faelle = {{69, 110, 55.0},   {57, 40, 55.0},    {60, 70, 65.4064}, {64, 40, 41.2034},
                                      {64, 55, 41.2034}, {64, 60, 82.4069}, {64, 70, 82.4069}, {64, 90, 82.4069},
                                      {64, 110, 82.4069}, {68, 70, 51.9131}, {68, 90, 103.8262}, {-1, 93, 93.0}};
    for (const Fall& f : faelle)
    {
        auto e = fennikErzeugen();
        e->setzeParam(0, f.tune);
        e->setzeGrundton(f.note, 0);
        float l[16] = {}, r[16] = {};
        e->verarbeite(l, r, 16);
        EXPECT_NEAR(e->wirksameStimmung(), f.hz, 1e-3) << f.note << " " << f.tune;
    }
}

TEST(Fennik, MixUndSprungNachVorbereiten)
{
    auto e = fennikErzeugen();
    e->setzeParam(9, 0);   // dry only, applied at once (fresh engine jumps)
    std::vector<float> l(2048), r(2048);
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = (float) (1.2 * std::sin(i * 0.05));
    auto l0 = l;
    e->verarbeite(l.data(), r.data(), 2048);
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Expected output curve: unchanged up to 0.95, then eased towards 1. An input of 1.2 gives
        // 0.95 + 0.05 * tanh(5), just under 1. It applies to the dry signal too, which is why the
        // input was made too loud.
        const double h = l0[i], k = std::clamp(h, -0.95, 0.95);
        ASSERT_NEAR(l[i], k + 0.05 * std::tanh((h - k) / 0.05), 1e-6);
    }
    for (size_t i = 0; i < l.size(); ++i) EXPECT_LE(std::fabs(l[i]), 1.0f);
    // Without a new prepare the next mix change ramps over 10 ms.
    e->setzeParam(9, 1);
    auto l1 = l0;
    auto r1 = l0;
    e->verarbeite(l1.data(), r1.data(), 2048);
    // The input at this sample is 1.2 * sin(0.5), about 0.575. Ten samples are a small part of the
    // 480 that the ramp takes, so little of the dry signal is gone.
    EXPECT_GT(std::fabs(l1[10]), 0.5);   // still mostly dry
    // After vorbereiten it jumps.
    e->vorbereiten(1024);
    // The mix stood at 1 after the previous block. Had this change ramped as well, sample 3 would
    // still be nearly pure plate and miss the dry value.
    e->setzeParam(9, 0);
    auto l2 = l0, r2 = l0;
    e->verarbeite(l2.data(), r2.data(), 16);
    const double h = l0[3], k = std::clamp(h, -0.95, 0.95);
    EXPECT_NEAR(l2[3], k + 0.05 * std::tanh((h - k) / 0.05), 1e-6);
}

TEST(Fennik, NurPlatteBeiMixEins)
{
    auto e = fennikErzeugen();
    std::vector<float> l(4800, 0.f), r(4800, 0.f);
    // One loud sample into an effect left at its default mix of 1, so the dry share is zero and
    // what sounds later can come from the plate alone.
    l[0] = r[0] = 0.9f;
    e->verarbeite(l.data(), r.data(), 4800);
    // The impulse itself is gone; the plate rings after it.
    EXPECT_LT(std::fabs(l[0]), 0.05f);
    EXPECT_GT(rms(l, 1000, 4800), 1e-5);
}

TEST(Fennik, NichtEndlicheEingabe)
{
    auto e = fennikErzeugen();
    e->setzeParam(9, 0.5f);
    e->setzeParam(8, std::numeric_limits<float>::infinity());
    std::vector<float> l(4096), r(4096);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = (i % 7 == 0) ? std::numeric_limits<float>::quiet_NaN() : (float) std::sin(i * 0.1);
        // The right side copies the left, NaN included, and puts negative infinity on top at every
        // eleventh sample. Both kinds of bad value thus arrive together, with an infinite drive
        // set above.
        r[i] = (i % 11 == 0) ? -std::numeric_limits<float>::infinity() : l[i];
    }
    e->verarbeite(l.data(), r.data(), 4096);
    EXPECT_TRUE(endlich(l) && endlich(r));
    EXPECT_LE(spitze(l), 1.0);
}

TEST(Fennik, StillesEingangsSignalSchlaeft)
{
    auto e = fennikErzeugen();
    std::vector<float> l(4800, 0.f), r(4800, 0.f);
    e->verarbeite(l.data(), r.data(), 4800);
    EXPECT_EQ(spitze(l), 0.0);
}

TEST(PlattenKerne, TavrikKernSpieltNote)
{
    auto k = vyxvst::tavrikKernErzeugen();
    EXPECT_TRUE(k->istInstrument());
    EXPECT_FALSE(k->hatLeiterParameter());
    // Eco is a switch and the one parameter reported as whole-numbered; the effect's kernel holds
    // the same rule with index 11.
    for (int i = 0; i < k->paramAnzahl(); ++i) EXPECT_EQ(k->istGanzzahlig(i), i == 14);
    EXPECT_EQ(k->presetZahl(), 72);
    int n = 0;
    EXPECT_NE(k->presetWerte(3, &n), nullptr);
    EXPECT_EQ(n, 14);
    EXPECT_STREQ(k->presetName(0), "Temple Gong");
    EXPECT_TRUE(k->zustand().empty());
    // The kernel saves an empty state, so there is nothing to restore. Arbitrary bytes must pass
    // without harm to the note played below.
    k->ladeZustand("garbage\x01\xff");
    k->vorbereiten(1024);
    k->allesAus();
    k->notenBend(60, 2);   // no bend side: nothing happens
    NotenEreignis e = note(1, 60, 110);
    k->ereignis(e);
    const auto s = rendern(*k, 48000);
    const auto& l = s.l;
    const auto& r = s.r;
    EXPECT_TRUE(endlich(l) && endlich(r));
    EXPECT_GT(spitze(l), 1e-3);
    EXPECT_LE(spitze(l), 1.0);
    EXPECT_LE(spitze(r), 1.0);
}

TEST(PlattenKerne, FennikKernAlsEffekt)
{
    auto k = std::make_unique<vyxvst::FennikKern>();
    EXPECT_FALSE(k->istInstrument());
    EXPECT_TRUE(k->hatLeiterParameter());
    for (int i = 0; i < k->paramAnzahl(); ++i) EXPECT_EQ(k->istGanzzahlig(i), i == 11);
    EXPECT_EQ(k->presetZahl(), 72);
    int n = 0;
    k->presetWerte(5, &n);
    EXPECT_EQ(n, 11);

    k->vorbereiten(1024);
    k->allesAus();
    k->setzeFolgeGrundton(true, 0);
    vyxtest::Stereo ein(48000);
    // A fading tone in the first 100 ms, then silence for the rest of the second. The level
    // checked from 24000 on is therefore ringing, long after the input stopped.
    for (size_t i = 0; i < 4800; ++i) ein.l[i] = ein.r[i] = (float) (0.5 * std::sin(i * 0.03) * std::exp(-(double) i / 1000));
    const auto s = rendern(*k, 48000, {.noten = {}, .eingang = &ein});
    const auto& l = s.l;
    const auto& r = s.r;
    // Following root 0 with tune at its default of 70 picks 65.4 Hz, the same result as note 60 in
    // the tuning test.
    EXPECT_NEAR(k->dsp->wirksameStimmung(), 65.4064, 1e-3);
    EXPECT_TRUE(endlich(l) && endlich(r));
    EXPECT_GT(rms(l, 24000, 48000), 1e-5);   // the plate rings after the input ended
    EXPECT_LE(spitze(l), 1.0);

    float a[8] = {}, b[8] = {};
    k->setzeFolgeGrundton(false, 0);
    k->rechne(a, b, 8);
    EXPECT_NEAR(k->dsp->wirksameStimmung(), 70.0, 1e-9);
    // The scale call and the follow call set the same root, and the last one counts. Root 7 gives
    // the same tuning by either way, and the scale call with -1 clears it again although following
    // was switched on just before, so the tuning returns to 70.
    k->setzeSkala(7, nullptr, 0, 1200, 440);
    k->rechne(a, b, 8);
    const double g = k->dsp->wirksameStimmung();
    k->setzeFolgeGrundton(true, 7);
    k->rechne(a, b, 8);
    EXPECT_DOUBLE_EQ(k->dsp->wirksameStimmung(), g);
    k->setzeSkala(-1, nullptr, 0, 1200, 440);
    k->rechne(a, b, 8);
    EXPECT_NEAR(k->dsp->wirksameStimmung(), 70.0, 1e-9);
}

TEST(Blech, EnergieWaechterZiehtHerunter)
{
    // A linear plate deflected far beyond its working range is pulled back to E <= 25 by
    // at most 2 % per step (the undamped measure itself wobbles by the step's phase).
    for (bool eco : {false, true})
    {
        BlechModell m(eco);
        m.setze(bloom, 0);
        m.setze(decay, 60000);
        m.setze(tor, 1);
        m.auslenken(5, 5, 10.0);
        m.auslenken(6, 7, -9.0);
        // Four samples are four steps in the full model and two in eco. The energy must still be
        // above 50 afterwards, twice the guard's target, or the loop below would have no descent
        // to observe.
        for (int i = 0; i < 4; ++i) m.schritt();
        ASSERT_GT(m.energie(), 50.0) << eco;
        int bisUnter = -1;
        for (int i = 0; i < 4000; ++i)
        {
            m.schritt();
            // Notes the first sample at which the energy is down to 25. The value -1 means it has
            // not happened yet, and it would also fail the lower bound below.
            if (bisUnter < 0 && m.energie() <= 25.0) bisUnter = i;
            ASSERT_TRUE(std::isfinite(m.links));
        }
        EXPECT_GT(bisUnter, 20);     // not in one jump
        EXPECT_LT(bisUnter, 2000);
        EXPECT_LE(m.energie(), 25.0 + 1e-9);
        EXPECT_EQ(m.ausbrueche(), 0);
    }
    // With full bloom the same deflection runs away faster than the guard; the blow-up
    // catch silences it and the plate plays on.
    BlechModell m(false);
    m.setze(bloom, 1);
    m.setze(tor, 1);
    m.auslenken(5, 5, 10.0);
    m.auslenken(6, 7, -9.0);
    // The same ceiling holds while the plate runs away: the output must be finite and limited in
    // each of these samples, not just after the catch has acted.
    for (int i = 0; i < 4000; ++i)
    {
        m.schritt();
        ASSERT_TRUE(std::isfinite(m.links) && std::isfinite(m.rechts));
        ASSERT_LE(std::fabs(m.links), 0.8913);
    }
    auto x = anschlagen(m, 2000);
    double mx = 0;
    for (double v : x) mx = std::max(mx, std::fabs(v));
    EXPECT_GT(mx, 1e-4);
}

TEST(Blech, SpiegelbildKlingtGleich)
{
    // The square plate of even rigidity has the symmetries of its grid: a deflection
    // mirrored left to right, or top to bottom, or transposed holds the same energy step for
    // step, with the stress coupling at full strength. Cells next to the ring and on both
    // sides of the middle column take the neighbours of every vector lane in the grid walk.
    const int zellen[][3] = {{1, 1, 7}, {2, 8, -5}, {5, 9, 4}, {9, 16, -3}, {16, 4, 6}, {12, 13, 2}};
    const auto spielen = [&](int art) {
        BlechModell m(false);
        m.setze(bloom, 1);
        m.setze(decay, 60000);
        m.setze(tor, 1);
        for (const auto& z : zellen)
        {
            const int i = z[0], j = z[1];
            const double w = 0.05 * z[2];
            if (art == 0) m.auslenken(i, j, w);
            else if (art == 1) m.auslenken(i, 17 - j, w);
            else if (art == 2) m.auslenken(17 - i, j, w);
            else m.auslenken(j, i, w);
        }
        std::vector<double> e;
        for (int n = 0; n < 3000; ++n)
        {
            m.schritt();
            e.push_back(m.energie());
        }
        return e;
    };
    const auto urbild = spielen(0);
    // The tolerance below is relative to the energy, so the plate must still hold some at the end.
    // Bit equality is not asked for, because a mirrored grid adds the same terms in another order.
    ASSERT_GT(urbild.back(), 1e-3);
    for (int art = 1; art <= 3; ++art)
    {
        const auto bild = spielen(art);
        for (size_t n = 0; n < bild.size(); ++n) ASSERT_NEAR(bild[n], urbild[n], 1e-9 * urbild[n]) << art << " step " << n;
    }
}

TEST(Blech, AusbruchBleibtSpielbar)
{
    BlechModell m(false);
    m.auslenken(8, 8, 1e7);
    m.schritt();
    // The catch acts within a single step: it counts the event and clears the plate, so the energy
    // is exactly zero and not just small.
    EXPECT_EQ(m.ausbrueche(), 1);
    EXPECT_EQ(m.energie(), 0.0);
    // NaN compares false with any bound, so a plain upper limit on the energy would let it
    // through. This case shows that the catch takes it as a blow-up too.
    m.auslenken(8, 8, std::numeric_limits<double>::quiet_NaN());
    m.schritt();
    EXPECT_EQ(m.ausbrueche(), 2);
    auto x = anschlagen(m, 4000);
    double mx = 0;
    for (double v : x)
    {
        ASSERT_TRUE(std::isfinite(v));
        mx = std::max(mx, std::fabs(v));
    }
    EXPECT_GT(mx, 1e-4);
}

TEST(PlattenPresets, JedesPresetKlingt)
{
    // Every factory preset plays: a note (tavrik) or a burst (fennik, both models).
    for (int z = 0; z < 72; ++z)
    {
        auto t = tavrikErzeugen();
        t->presetLaden(z);
        t->ereignis(note(1, 60, 100), 0);
        auto s = rendern(*t, 9600);
        EXPECT_TRUE(endlich(s.l) && endlich(s.r)) << z;
        EXPECT_LE(spitze(s.l), 0.8913) << z;
        // The two peaks are added so that a preset sounding mainly on one side still passes.
        EXPECT_GT(spitze(s.l) + spitze(s.r), 1e-4) << t->presetInfo(z)->name;
    }
    // The effect is sampled at presets 0, 7 and so on to 70, eleven in all, each in the full and
    // the eco model. Eco is set after loading, as it is not part of a preset row.
    for (int z = 0; z < 72; z += 7)
        for (float eco : {0.f, 1.f})
        {
            auto f = fennikErzeugen();
            f->presetLaden(z);
            f->setzeParam(11, eco);
            std::vector<float> l(4800, 0.f), r(4800, 0.f);
            for (int i = 0; i < 480; ++i) l[(size_t) i] = r[(size_t) i] = (float) (0.7 * std::sin(i * 0.07));
            f->verarbeite(l.data(), r.data(), 4800);
            EXPECT_TRUE(endlich(l) && endlich(r)) << z;
            EXPECT_LE(spitze(l), 1.0) << z;
            // The burst ends after 480 samples; measuring from 2400 on leaves the dry share out
            // and tests the plate's ringing, even for presets with a low mix.
            EXPECT_GT(rms(l, 2400, 4800), 1e-6) << f->presetInfo(z)->name << " eco " << eco;
        }
}
