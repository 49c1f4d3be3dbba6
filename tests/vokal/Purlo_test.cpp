// The vocal engine: parameters, programs, installed sets, key tables, notes and the
// output, rendered headless with small sets of known tones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include "PurloFixturen.h"
#include "support/Messen.h"
#include "support/Rendern.h"
#include "vokal/purlo/Purlo.h"
#include "vokal/purlo/PurloSatz.h"
#include "vokal/purlo/StimmBank.h"

using namespace vyxquib;
using namespace vyxtest;

namespace
{
std::unique_ptr<Purlo> engine()
{
    return std::make_unique<Purlo>();
}

// An engine that plays a small set as user set 1 on layer A, dry.
std::unique_ptr<Purlo> mitSatz(const KleinerSatz& s)
{
    auto e = engine();
    std::string fehler;
    EXPECT_TRUE(e->satzEinsetzen(0, "Mine", s.json, s.audio.data(), (int64_t) s.audio.size(), fehler)) << fehler;
    e->setzeParam(e->paramIndex("satz"), 1);
    e->setzeParam(e->paramIndex("mix"), 0);
    return e;
}

Stereo spielen(Purlo& e, const std::vector<Note>& noten, int n, int block = 1024)
{
    Spiel s;
    s.noten = noten;
    s.block = block;
    return rendern(e, n, s);
}
} // namespace

TEST(Purlo, ParametersAreClampedAndCounted)
{
    auto e = engine();
    float w = 0;
    e->setzeParam(47, 9);
    e->setzeParam(48, 1);
    e->setzeParam(-1, 1);
    EXPECT_EQ(e->paramIndex("spsrc"), 40);
    EXPECT_EQ(e->paramIndex("SPSRC"), -1);
    EXPECT_EQ(e->paramIndex("spcons"), 47);
    const int vorher = e->rerollAnzahl();
    e->setzeParam(32, 1);
    e->setzeParam(32, 1);
    EXPECT_EQ(e->rerollAnzahl(), vorher + 1);
    e->setzeParam(32, 0.5f);
    EXPECT_EQ(e->rerollAnzahl(), vorher + 2);
    e->setzeParam(18, 2000);
    ASSERT_TRUE(e->leseParam(18, &w));
    EXPECT_EQ(w, 999);
    EXPECT_FALSE(e->leseParam(0, &w));
    EXPECT_GE(e->instanzZahl(), 1u);
    EXPECT_LE(e->instanzZahl(), 2147483646u);
    EXPECT_EQ(e->paramInfo(33)->min, 0.05f);
    EXPECT_STREQ(e->paramWerte(16)[4], "Voices (old)");
    EXPECT_EQ(e->paramWerte(0), nullptr);
}

TEST(Purlo, ProgramsFollowTheirTable)
{
    auto e = engine();
    ASSERT_EQ(e->presetAnzahl(), 70);
    for (int r = 0; r < 70; ++r)
    {
        const PresetInfo* p = e->presetInfo(r);
        ASSERT_EQ(p->anzahl, 48);
        EXPECT_EQ(p->werte[18], r + 1) << p->name;
        EXPECT_EQ(p->werte[31], 1) << p->name;
        EXPECT_STREQ(p->kategorie, e->kategorieName(r / 10));
    }
    EXPECT_STREQ(e->presetName(0), "Hall Choir");
    EXPECT_EQ(e->presetInfo(0)->werte[15], 4.0f);
    EXPECT_EQ(e->presetInfo(7)->werte[33], 0.3f);
    e->setzeParam(32, 1);
    e->presetLaden(68);
    float w = 0;
    e->presetLaden(70);
    ASSERT_TRUE(e->leseParam(18, &w));
    EXPECT_EQ(w, 69);
}

TEST(Purlo, InstallingRefusesWithItsMessages)
{
    auto e = engine();
    const auto s = kleinerSatz({ { 60 }, { 64 } });
    std::string ohneKarte = s.json;
    ohneKarte.replace(ohneKarte.find("\"noten\":"), ohneKarte.find(",\"vokale\"") - ohneKarte.find("\"noten\":") + 1, "");
    struct Fall
    {
        int platz;
        const std::string* json;
        bool audio;
        const char* fehler;
    };
    const Fall faelle[] = {
        { 8, &s.json, true, "bad slot" },          { -1, &s.json, true, "bad slot" },
        { 0, &s.json, false, "no audio" },         { 2, &ohneKarte, true, "set has no key map" },
        { 5, &ohneKarte, true, "" },               { 1, &s.json, true, "" },
    };
    for (const auto& f : faelle)
    {
        std::string fehler;
        const bool ok = e->satzEinsetzen(f.platz, "", *f.json, f.audio ? s.audio.data() : nullptr,
                                         f.audio ? (int64_t) s.audio.size() : 0, fehler);
        EXPECT_EQ(ok, *f.fehler == 0) << f.platz;
        EXPECT_EQ(fehler, f.fehler) << f.platz;
    }
    EXPECT_STREQ(e->satzName(14), "Cons");
    EXPECT_STREQ(e->satzName(10), "User");
    EXPECT_TRUE(e->satzDa(10));
    EXPECT_FALSE(e->satzDa(9));
    SatzInfo si;
    EXPECT_FALSE(e->satzInfo(20, si));
    EXPECT_EQ(si.satzGain, 1.0);
    EXPECT_EQ(si.rate, 48000);
    EXPECT_FALSE(e->satzDa(0)) << "no factory audio yet";
}

TEST(Purlo, KeyTablesFindTheNearestKeyAndTheLaterEntry)
{
    PurloTon toene[2] = { { 60, 0, 10, 5, 0, 0, 0 }, { 64, 10, 10, 5, 255, 3, 0 } };
    TastenTripel tasten[3] = { { 60, 60, 0 }, { 64, 64, 0 }, { 60, 64, -4 } };
    const char* const namen[3] = { "a", "b", "c" };
    SatzBeschreibung b { "t", 20, 48000, 2, toene, 3, tasten, 3, -40.0, 0, nullptr, namen };
    TastenKarte k;
    int32_t zahl = 0;
    TastenKarte::bauen(k, b, zahl);
    EXPECT_EQ(zahl, 2);
    EXPECT_EQ(k.naechste[62], 60);
    EXPECT_EQ(k.naechste[0], 60);
    EXPECT_EQ(k.naechste[127], 64);
    EXPECT_EQ(k.note[60], 64);
    EXPECT_EQ(k.versatz[60], -4);
    EXPECT_FALSE(k.saengerGueltig) << "singer 3 of three names";
    EXPECT_DOUBLE_EQ(k.satzGain, std::pow(10.0, 12.0 / 20.0));
    EXPECT_DOUBLE_EQ(pegelGain(-5), std::pow(10.0, -6.86 / 20.0));
    EXPECT_EQ(pegelGain(0), 1.0);
}

TEST(Purlo, ToneFieldsReportVowelNoneAsMinusOne)
{
    auto e = engine();
    auto s = kleinerSatz({ { 60, -1 }, { 62, 3, 1 } });
    std::string fehler;
    ASSERT_TRUE(e->satzEinsetzen(0, "", s.json, s.audio.data(), (int64_t) s.audio.size(), fehler)) << fehler;
    int note, anfang, laenge, schleife, vokal, saenger;
    double periode;
    ASSERT_TRUE(e->tonEintrag(9, 0, &note, &anfang, &laenge, &schleife, &vokal, &saenger, &periode));
    EXPECT_EQ(vokal, -1);
    ASSERT_TRUE(e->tonEintrag(9, 1, &note, &anfang, &laenge, &schleife, &vokal, &saenger, &periode));
    EXPECT_EQ(note, 62);
    EXPECT_EQ(anfang, 24064);
    EXPECT_EQ(vokal, 3);
    EXPECT_FALSE(e->tonEintrag(9, 2, &note, &anfang, &laenge, &schleife, &vokal, &saenger, &periode));
    EXPECT_EQ(note, 0);
}

// A set written at another rate: the loader hands the audio over at 48 kHz, so the tone
// positions, lengths and periods move with it.
TEST(Purlo, SetsOfOtherRatesAreScaledTo48k)
{
    struct Fall
    {
        int rate;
        double faktor;
    };
    for (const Fall f : { Fall { 48000, 1.0 }, Fall { 24000, 2.0 }, Fall { 44100, 48000.0 / 44100.0 } })
    {
        SCOPED_TRACE(f.rate);
        auto s = kleinerSatz({ { 60 }, { 64 } }, { "a" }, f.rate);
        auto e = engine();
        std::string fehler;
        ASSERT_TRUE(e->satzEinsetzen(0, "", s.json, s.audio.data(), (int64_t) s.audio.size(), fehler)) << fehler;
        int note, anfang, laenge, schleife, vokal, saenger;
        double periode;
        ASSERT_TRUE(e->tonEintrag(9, 1, &note, &anfang, &laenge, &schleife, &vokal, &saenger, &periode));
        EXPECT_NEAR(anfang, 24064, 2);
        EXPECT_NEAR(laenge, 24000, 2);
        EXPECT_NEAR(schleife, 13200, 2);
        EXPECT_NEAR(periode, 48000.0 / 329.6275569, 0.01);
        SatzInfo si;
        ASSERT_TRUE(e->satzInfo(9, si));
        EXPECT_EQ(si.rate, 48000);
    }
}

// Frame positions past 2^24 do not fit a float: a tone starting at 2^24 + 1 must read from
// its own first frame, not the one before it (a spike here).
TEST(Purlo, ToneStartsPast2Pow24AreExact)
{
    const int64_t S = (1 << 24) + 1;
    std::vector<float> audio((size_t) S + 4000, 0.0f);
    audio[(size_t) S - 1] = 1000.0f;
    for (int i = 0; i < 4000; ++i) audio[(size_t) S + i] = 0.01f;
    StimmBank bank(16);
    std::vector<float> worte(StimmSteuerung::blockWorte, 0.0f);
    bank.audio = { audio.data(), (int64_t) audio.size() };
    bank.steuerung = { worte.data(), (int64_t) worte.size() };
    bank.cutoff = 20000;
    positionSchreiben(worte.data(), StimmSteuerung::tonStart, StimmSteuerung::tonStartRest, (double) S);
    positionSchreiben(worte.data(), StimmSteuerung::tonLaenge, StimmSteuerung::tonLaengeRest, 3000.0);
    positionSchreiben(worte.data(), StimmSteuerung::schleifenStart, StimmSteuerung::schleifenStartRest, 1500.0);
    worte[StimmSteuerung::pegel] = 1.0f;
    worte[StimmSteuerung::gehalten] = 1.0f;
    worte[StimmSteuerung::einmal] = 1.0f;
    worte[StimmSteuerung::ausloeser] = 1.0f;
    double groesste = 0;
    for (int i = 0; i < 2000; ++i)
    {
        StimmBankAusgabe a;
        bank.schritt(a);
        groesste = std::max(groesste, std::fabs(a.links));
    }
    EXPECT_GT(groesste, 0.001);
    EXPECT_LT(groesste, 0.05) << "the frame before the tone was read";
}

// n frames of two sines of 0.4 and 0.2 at w1 and w2 radians a frame.
static std::vector<float> zweiTeiltoene(size_t n, double w1, double w2)
{
    std::vector<float> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = (float) (0.4 * std::sin((double) i * w1) + 0.2 * std::sin((double) i * w2));
    return a;
}

// Renders a and b (of equal length) with two banks of the same settings: einzeln one step at
// a time, stuecke in pieces of the given lengths in turn, each piece also ending where the
// next planned event (sample, what) is applied to both banks' words. Returns how many
// samples differ.
static int einzelnUndStueckweise(StimmBank& einzeln, StimmBank& stuecke, std::vector<float>& wa, std::vector<float>& wb,
                          const std::vector<std::pair<int, int>>& plan,
                          const std::function<void(std::vector<float>&, int)>& geschehen,
                          const std::vector<int>& stueckLaengen, std::vector<StimmBankAusgabe>& a,
                          std::vector<StimmBankAusgabe>& b)
{
    const int laenge = (int) a.size();
    size_t naechstes = 0, welches = 0;
    for (int t = 0; t < laenge;)
    {
        while (naechstes < plan.size() && plan[naechstes].first == t)
        {
            geschehen(wa, plan[naechstes].second);
            geschehen(wb, plan[naechstes].second);
            ++naechstes;
        }
        int bis = naechstes < plan.size() ? plan[naechstes].first : laenge;
        bis = std::min(bis, t + stueckLaengen[welches++ % stueckLaengen.size()]);
        for (int j = t; j < bis; ++j) einzeln.schritt(a[(size_t) j]);
        stuecke.bloecke(&b[(size_t) t], bis - t);
        t = bis;
    }
    int unterschiede = 0;
    for (int j = 0; j < laenge; ++j)
        unterschiede += a[(size_t) j].links != b[(size_t) j].links || a[(size_t) j].rechts != b[(size_t) j].rechts
                        || a[(size_t) j].laufend != b[(size_t) j].laufend;
    return unterschiede;
}

// The bank renders a piece by running each voice over all its samples in turn; that must
// give exactly the samples of one step at a time, through grain sustain, a crossfade from a
// partner, a takeover by a new trigger and a release, with pieces of uneven lengths.
TEST(Purlo, BankPiecesMatchSingleSteps)
{
    namespace W = StimmSteuerung;
    const std::vector<float> audio = zweiTeiltoene(120000, 0.029, 0.117);
    StimmBank einzeln(16), stuecke(16);
    std::vector<float> wa(W::blockWorte, 0.0f), wb(W::blockWorte, 0.0f);
    for (auto* b : { &einzeln, &stuecke })
    {
        b->audio = { audio.data(), (int64_t) audio.size() };
        b->cutoff = 3000;
        b->envamt = 0.4;
        b->reso = 0.3;
        b->release = 50;
    }
    einzeln.steuerung = { wa.data(), (int64_t) wa.size() };
    stuecke.steuerung = { wb.data(), (int64_t) wb.size() };
    const auto note = [](std::vector<float>& w, int v, float trig, int partnerNummer, float einblend) {
        float* x = w.data() + 32 * v;
        positionSchreiben(x, W::tonStart, W::tonStartRest, 1000.0 + 5000.0 * v);
        positionSchreiben(x, W::tonLaenge, W::tonLaengeRest, 60000.0);
        positionSchreiben(x, W::schleifenStart, W::schleifenStartRest, 12000.0);
        x[W::periode] = 200.0f;
        x[W::pegel] = 0.5f;
        x[W::gehalten] = 1.0f;
        x[W::driftTiefe] = 1.0f;
        x[W::pan] = 0.3f * (float) v - 0.4f;
        x[W::partner] = (float) partnerNummer;
        x[W::einblendMs] = einblend;
        x[W::ausloeser] = trig;
    };
    // (sample, what happens): notes, a crossfade from voice 0 to voice 1, a takeover of
    // voice 2 and the release of everything.
    const std::vector<std::pair<int, int>> plan = { { 0, 0 }, { 700, 1 }, { 20000, 2 }, { 26000, 3 }, { 41000, 4 }, { 52000, 5 } };
    const auto geschehen = [&](std::vector<float>& w, int was) {
        switch (was)
        {
        case 0: note(w, 0, 1, 0, 0); note(w, 2, 1, 0, 0); break;
        case 1: note(w, 3, 1, 0, 5); break;
        case 2:
            note(w, 1, 1, 1, 30);
            w[32 * 0 + W::ausblendMs] = 30.0f;
            w[32 * 0 + W::ausblendZaehler] = 1.0f;
            break;
        case 3: note(w, 2, 2, 0, 0); break;
        case 4: w[32 * 3 + W::gehalten] = 0.0f; break;
        default:
            for (int v = 0; v < 4; ++v) w[32 * v + W::gehalten] = 0.0f;
        }
    };
    const int laenge = 70000;
    std::vector<StimmBankAusgabe> a((size_t) laenge), b((size_t) laenge);
    EXPECT_EQ(einzelnUndStueckweise(einzeln, stuecke, wa, wb, plan, geschehen, { 1, 37, 256, 300, 1000, 5 }, a, b), 0);
    int klingend = 0;
    for (int j = 0; j < laenge; ++j) klingend += std::fabs(a[(size_t) j].links) > 1e-4;
    EXPECT_GT(klingend, laenge / 2);
    EXPECT_EQ(a[60000].laufend, 0.0) << "every voice ended after its release";
}

// Voices that hold their notes in grain sustain run four side by side; that must give the
// single steps' samples too, with and without drift and the envelope on the filter, for each
// filter type, while other voices between them fade out, are taken over or read past the
// end of the audio.
TEST(Purlo, BankLanesMatchSingleSteps)
{
    namespace W = StimmSteuerung;
    std::vector<float> audio(90000);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = (float) (0.4 * std::sin((double) i * 0.023) + 0.2 * std::sin((double) i * 0.131));
    struct Fall
    {
        double ftype, envamt;
    };
    for (const Fall f : { Fall { 0, 0.4 }, Fall { 1, 0.0 }, Fall { 2, -0.3 } })
    {
        SCOPED_TRACE(f.ftype);
        StimmBank einzeln(16), stuecke(16);
        std::vector<float> wa(W::blockWorte, 0.0f), wb(W::blockWorte, 0.0f);
        for (auto* b : { &einzeln, &stuecke })
        {
            b->audio = { audio.data(), (int64_t) audio.size() };
            b->cutoff = 2500;
            b->envamt = f.envamt;
            b->ftype = f.ftype;
            b->reso = 0.4;
            b->release = 40;
            b->attack = 5;
            b->decay = 100;
        }
        einzeln.steuerung = { wa.data(), (int64_t) wa.size() };
        stuecke.steuerung = { wb.data(), (int64_t) wb.size() };
        const auto note = [](std::vector<float>& w, int v, float trig) {
            float* x = w.data() + 32 * v;
            // Voice 13's tone lies at the end of the audio, so its grains read past it.
            const double start = v == 13 ? 89000.0 - 30000.0 : 500.0 + 4100.0 * v;
            positionSchreiben(x, W::tonStart, W::tonStartRest, start);
            positionSchreiben(x, W::tonLaenge, W::tonLaengeRest, v == 13 ? 31500.0 : 24000.0);
            positionSchreiben(x, W::schleifenStart, W::schleifenStartRest, 9000.0);
            x[W::periode] = 150.0f + 7.0f * (float) v;
            x[W::halbtoene] = (float) (v % 5) - 2.0f;
            x[W::pegel] = 0.3f;
            x[W::gehalten] = 1.0f;
            x[W::driftTiefe] = v % 3 == 0 ? 0.0f : 1.5f;
            x[W::pan] = 0.12f * (float) v - 0.9f;
            x[W::ausloeser] = trig;
        };
        const std::vector<std::pair<int, int>> plan = { { 0, 0 }, { 15000, 1 }, { 23000, 2 }, { 33000, 3 } };
        const auto geschehen = [&](std::vector<float>& w, int was) {
            switch (was)
            {
            case 0:
                for (int v = 0; v < 14; ++v) note(w, v, 1);
                break;
            case 1:
                w[32 * 5 + W::ausblendMs] = 200.0f;
                w[32 * 5 + W::ausblendZaehler] = 1.0f;
                break;
            case 2: note(w, 9, 2); break;
            default:
                for (int v = 0; v < 14; ++v) w[32 * v + W::gehalten] = 0.0f;
            }
        };
        const int laenge = 40000;
        std::vector<StimmBankAusgabe> a((size_t) laenge), b((size_t) laenge);
        EXPECT_EQ(einzelnUndStueckweise(einzeln, stuecke, wa, wb, plan, geschehen, { 256, 1, 700, 37, 256, 129 }, a, b), 0);
        EXPECT_EQ(a[14000].laufend, 14.0) << "every voice sounding in grain sustain";
        EXPECT_GT(std::fabs(a[14000].links) + std::fabs(a[14001].links), 1e-4);
    }
}

// Released voices in grain sustain run as lanes too, gathered from wherever they stand in the
// bank: held and released voices, a voice still before its loop, a one-shot and idle voices
// between them, groups of fewer than four, and releases that fade out inside a piece must all
// give the single steps' samples.
TEST(Purlo, BankReleasedLanesMatchSingleSteps)
{
    namespace W = StimmSteuerung;
    std::vector<float> audio(120000);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = (float) (0.4 * std::sin((double) i * 0.027) + 0.2 * std::sin((double) i * 0.149));
    struct Fall
    {
        double release, envamt;
        float drift;
    };
    for (const Fall f : { Fall { 60, 0.0, 0.0f }, Fall { 25, 0.5, 1.0f } })
    {
        SCOPED_TRACE(f.release);
        StimmBank einzeln(16), stuecke(16);
        std::vector<float> wa(W::blockWorte, 0.0f), wb(W::blockWorte, 0.0f);
        for (auto* b : { &einzeln, &stuecke })
        {
            b->audio = { audio.data(), (int64_t) audio.size() };
            b->cutoff = 5000;
            b->envamt = f.envamt;
            b->reso = 0.2;
            b->release = f.release;
        }
        einzeln.steuerung = { wa.data(), (int64_t) wa.size() };
        stuecke.steuerung = { wb.data(), (int64_t) wb.size() };
        const auto note = [&](std::vector<float>& w, int v, float trig, double schleife, bool einmal) {
            float* x = w.data() + 32 * v;
            positionSchreiben(x, W::tonStart, W::tonStartRest, 300.0 + 7000.0 * v);
            positionSchreiben(x, W::tonLaenge, W::tonLaengeRest, einmal ? 9000.0 : 20000.0);
            positionSchreiben(x, W::schleifenStart, W::schleifenStartRest, schleife);
            x[W::periode] = 170.0f + 5.0f * (float) v;
            x[W::halbtoene] = (float) (v % 3) - 1.0f;
            x[W::pegel] = 0.3f;
            x[W::gehalten] = 1.0f;
            x[W::einmal] = einmal ? 1.0f : 0.0f;
            x[W::driftTiefe] = v % 2 == 0 ? f.drift : 0.0f;
            x[W::pan] = 0.1f * (float) v - 0.7f;
            x[W::ausloeser] = trig;
        };
        // Voices 1, 3, 4, 6, 9, 10, 12 hold grains; voice 7 starts late and stays before its
        // loop; voice 11 is a one-shot; the others stay idle. Releases come one after another.
        const std::vector<std::pair<int, int>> plan = { { 0, 0 }, { 9000, 1 }, { 9500, 2 }, { 10900, 3 }, { 12100, 4 }, { 17000, 5 } };
        const auto geschehen = [&](std::vector<float>& w, int was) {
            switch (was)
            {
            case 0:
                for (int v : { 1, 3, 4, 6, 9, 10, 12 }) note(w, v, 1, 3000.0, false);
                break;
            case 1:
                note(w, 7, 1, 15000.0, false);
                note(w, 11, 1, 3000.0, true);
                break;
            case 2: w[32 * 4 + W::gehalten] = w[32 * 10 + W::gehalten] = 0.0f; break;
            case 3: w[32 * 1 + W::gehalten] = w[32 * 6 + W::gehalten] = w[32 * 12 + W::gehalten] = 0.0f; break;
            case 4: w[32 * 3 + W::gehalten] = 0.0f; break;
            default:
                for (int v = 0; v < 16; ++v) w[32 * v + W::gehalten] = 0.0f;
            }
        };
        const int laenge = 22000;
        std::vector<StimmBankAusgabe> a((size_t) laenge), b((size_t) laenge);
        EXPECT_EQ(einzelnUndStueckweise(einzeln, stuecke, wa, wb, plan, geschehen, { 256, 3, 511, 100, 256, 77 }, a, b), 0);
        EXPECT_EQ(a[8900].laufend, 7.0) << "every held voice sounding in grain sustain";
        EXPECT_EQ(a[9400].laufend, 9.0);
        EXPECT_LT(a[16500].laufend, 4.0) << "released voices ended";
        EXPECT_GT(a[16500].laufend, 1.0);
        EXPECT_EQ(a[laenge - 1].laufend, 0.0) << "every voice ended after its release";
    }
}

// One-shot voices (speech hits) run four side by side, with idle lanes where fewer are
// gathered; that must give the single steps' samples, through attack, release, the fade at
// the end of the tone, drift, reads at the edges of the tone and the audio, a takeover and a
// looping voice between them, for each filter type.
TEST(Purlo, BankOneShotLanesMatchSingleSteps)
{
    namespace W = StimmSteuerung;
    std::vector<float> audio(60000);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = (float) (0.4 * std::sin((double) i * 0.031) + 0.2 * std::sin((double) i * 0.173));
    struct Fall
    {
        double ftype, envamt, sustain;
    };
    for (const Fall f : { Fall { 0, 0.3, 1.0 }, Fall { 1, 0.0, 0.4 }, Fall { 2, -0.5, 0.0 } })
    {
        SCOPED_TRACE(f.ftype);
        StimmBank einzeln(16), stuecke(16);
        std::vector<float> wa(W::blockWorte, 0.0f), wb(W::blockWorte, 0.0f);
        for (auto* b : { &einzeln, &stuecke })
        {
            b->audio = { audio.data(), (int64_t) audio.size() };
            b->cutoff = 4000;
            b->envamt = f.envamt;
            b->ftype = f.ftype;
            b->reso = 0.2;
            b->attack = 3;
            b->decay = 100;
            b->sustain = f.sustain;
            b->release = 30;
        }
        einzeln.steuerung = { wa.data(), (int64_t) wa.size() };
        stuecke.steuerung = { wb.data(), (int64_t) wb.size() };
        const auto hit = [](std::vector<float>& w, int v, float trig) {
            float* x = w.data() + 32 * v;
            // Voice 9 starts at the first frame of its tone, voice 10's tone runs past the
            // end of the audio; voice 5 loops instead.
            const double start = v == 10 ? 57000.0 : 400.0 + 4700.0 * v;
            positionSchreiben(x, W::tonStart, W::tonStartRest, start);
            positionSchreiben(x, W::tonLaenge, W::tonLaengeRest, 3000.0 + 900.0 * (v % 4));
            positionSchreiben(x, W::schleifenStart, W::schleifenStartRest, 800.0);
            positionSchreiben(x, W::startVersatz, W::startVersatzRest, v == 9 ? 0.0 : 37.0 * v);
            x[W::halbtoene] = (float) (v % 7) - 3.0f;
            x[W::pegel] = 0.4f;
            x[W::gehalten] = v == 7 ? 0.0f : 1.0f;
            x[W::einmal] = v == 5 ? 0.0f : 1.0f;
            x[W::driftTiefe] = v % 3 == 1 ? 2.0f : 0.0f;
            x[W::endBlendMs] = v % 4 == 2 ? 15.0f : 0.0f;
            x[W::saat] = (float) (101 * v + 7);
            x[W::pan] = 0.11f * (float) v - 0.7f;
            x[W::ausloeser] = trig;
        };
        const std::vector<std::pair<int, int>> plan = { { 0, 0 }, { 1500, 1 }, { 2600, 2 }, { 4100, 3 } };
        const auto geschehen = [&](std::vector<float>& w, int was) {
            switch (was)
            {
            case 0:
                for (int v = 0; v < 11; ++v) hit(w, v, 1);
                break;
            case 1:
                w[32 * 3 + W::gehalten] = 0.0f;
                w[32 * 8 + W::gehalten] = 0.0f;
                break;
            case 2: hit(w, 4, 2); break;
            default: w[32 * 5 + W::gehalten] = 0.0f;
            }
        };
        const int laenge = 9000;
        std::vector<StimmBankAusgabe> a((size_t) laenge), b((size_t) laenge);
        EXPECT_EQ(einzelnUndStueckweise(einzeln, stuecke, wa, wb, plan, geschehen, { 256, 1, 700, 37, 256, 129 }, a, b), 0);
        EXPECT_EQ(a[1000].laufend, 10.0) << "every hit sounding but the one without a gate";
        EXPECT_GT(std::fabs(a[1000].links) + std::fabs(a[1001].links), 1e-4);
        EXPECT_EQ(a[laenge - 1].laufend, 0.0) << "every hit at its end or released";
    }
}

// The filter and envelope settings both banks of a comparison share.
struct BankEinstellung
{
    double cutoff, envamt, ftype, reso, attack, decay, release;
};
static void einstellen(StimmBank& b, const BankEinstellung& e)
{
    b.cutoff = e.cutoff;
    b.envamt = e.envamt;
    b.ftype = e.ftype;
    b.reso = e.reso;
    b.attack = e.attack;
    b.decay = e.decay;
    b.release = e.release;
}

// Looping voices before their grains run four side by side: reading forwards, wrapping at
// their tone's end without grains, or entering their grains inside a piece and going on from
// there, with drift, the envelope on the filter, a release and tones past the end of the
// audio; over audio, and over none until the audio arrives mid-note.
TEST(Purlo, BankLoopingLanesMatchSingleSteps)
{
    namespace W = StimmSteuerung;
    const std::vector<float> audio = zweiTeiltoene(50000, 0.027, 0.151);
    struct Fall
    {
        bool audioVonAnfang, koerner;
        double ftype, envamt;
    };
    for (const Fall f : { Fall { true, true, 0, 0.3 }, Fall { true, false, 1, 0.0 }, Fall { false, true, 2, -0.4 },
                          Fall { false, false, 0, 0.0 } })
    {
        SCOPED_TRACE(testing::Message() << f.audioVonAnfang << f.koerner << f.ftype);
        StimmBank einzeln(16), stuecke(16);
        std::vector<float> wa(W::blockWorte, 0.0f), wb(W::blockWorte, 0.0f);
        for (auto* b : { &einzeln, &stuecke })
        {
            if (f.audioVonAnfang) b->audio = { audio.data(), (int64_t) audio.size() };
            einstellen(*b, { 3500, f.envamt, f.ftype, 0.25, 4, 80, 30 });
        }
        einzeln.steuerung = { wa.data(), (int64_t) wa.size() };
        stuecke.steuerung = { wb.data(), (int64_t) wb.size() };
        const auto note = [&f](std::vector<float>& w, int v) {
            float* x = w.data() + 32 * v;
            // Voice 9's tone runs past the end of the audio; voice 6 starts without a gate.
            positionSchreiben(x, W::tonStart, W::tonStartRest, 300.0 + 5100.0 * v);
            positionSchreiben(x, W::tonLaenge, W::tonLaengeRest, 2600.0 + 310.0 * (v % 4));
            positionSchreiben(x, W::schleifenStart, W::schleifenStartRest, 900.0 + 100.0 * (v % 3));
            positionSchreiben(x, W::startVersatz, W::startVersatzRest, 17.0 * v);
            x[W::periode] = f.koerner ? 60.0f + (float) v : 0.0f;
            x[W::halbtoene] = (float) (v % 5) - 2.0f;
            x[W::pegel] = 0.4f;
            x[W::gehalten] = v == 6 ? 0.0f : 1.0f;
            x[W::driftTiefe] = v % 3 == 1 ? 2.0f : 0.0f;
            x[W::saat] = (float) (37 * v + 5);
            x[W::pan] = 0.15f * (float) v - 0.7f;
            x[W::ausloeser] = 1.0f;
        };
        const std::vector<std::pair<int, int>> plan = { { 0, 0 }, { 1700, 1 }, { 5003, 2 } };
        const auto geschehen = [&](std::vector<float>& w, int was) {
            if (was == 0)
                for (int v = 0; v < 10; ++v) note(w, v);
            else if (was == 1) w[32 * 3 + W::gehalten] = 0.0f;
            else
                for (auto* b : { &einzeln, &stuecke }) b->audio = { audio.data(), (int64_t) audio.size() };
        };
        const int laenge = 9000;
        std::vector<StimmBankAusgabe> a((size_t) laenge), b((size_t) laenge);
        EXPECT_EQ(einzelnUndStueckweise(einzeln, stuecke, wa, wb, plan, geschehen, { 256, 1, 700, 37, 256, 129 }, a, b), 0);
        EXPECT_EQ(a[6000].laufend, 8.0) << "every voice sounding but the one without a gate and the released one";
        EXPECT_GT(std::fabs(a[6000].links) + std::fabs(a[6001].links), 1e-4);
    }
}

// A bank whose slot holds no audio yet plays its voices on as a bank over silent audio does:
// once the audio arrives in the middle of their notes, both sound the same to the bit. Grain
// voices held and released (their grain searches draw random numbers), one-shots and drift;
// one step at a time and in pieces, each way round.
TEST(Purlo, BankWithoutAudioPlaysOnAsOverSilence)
{
    namespace W = StimmSteuerung;
    std::vector<float> klang(120000);
    for (size_t i = 0; i < klang.size(); ++i)
        klang[i] = (float) (0.4 * std::sin((double) i * 0.027) + 0.2 * std::sin((double) i * 0.141));
    for (const bool ohneEinzeln : { false, true })
    {
        SCOPED_TRACE(ohneEinzeln);
        std::vector<float> still(klang.size(), 0.0f);
        StimmBank einzeln(16), stuecke(16);
        StimmBank& ohne = ohneEinzeln ? einzeln : stuecke;
        StimmBank& mit = ohneEinzeln ? stuecke : einzeln;
        std::vector<float> wa(W::blockWorte, 0.0f), wb(W::blockWorte, 0.0f);
        for (auto* b : { &einzeln, &stuecke })
        {
            b->cutoff = 3000;
            b->envamt = 0.4;
            b->reso = 0.3;
            b->release = 300;
        }
        mit.audio = { still.data(), (int64_t) still.size() };
        einzeln.steuerung = { wa.data(), (int64_t) wa.size() };
        stuecke.steuerung = { wb.data(), (int64_t) wb.size() };
        // Voices 0 to 4 sustain by grains, 6 and 7 are one-shots over 40000 frames.
        const auto note = [](std::vector<float>& w, int v, float trig) {
            float* x = w.data() + 32 * v;
            const bool einmal = v >= 6;
            positionSchreiben(x, W::tonStart, W::tonStartRest, einmal ? 60000.0 + 9000.0 * (v - 6) : 1000.0 + 9000.0 * v);
            positionSchreiben(x, W::tonLaenge, W::tonLaengeRest, einmal ? 40000.0 : 50000.0);
            positionSchreiben(x, W::schleifenStart, W::schleifenStartRest, 12000.0);
            x[W::periode] = 180.0f + 10.0f * (float) v;
            x[W::halbtoene] = (float) (v % 3) - 1.0f;
            x[W::pegel] = 0.5f;
            x[W::gehalten] = 1.0f;
            x[W::einmal] = einmal ? 1.0f : 0.0f;
            x[W::driftTiefe] = v % 2 ? 1.0f : 0.0f;
            x[W::saat] = (float) (31 * v + 5);
            x[W::pan] = 0.2f * (float) v - 0.7f;
            x[W::ausloeser] = trig;
        };
        // (sample, what happens): the notes, a release, the audio arriving, a new note and the
        // release of everything.
        const std::vector<std::pair<int, int>> plan = { { 0, 0 }, { 9000, 1 }, { 20000, 2 }, { 26000, 3 }, { 38000, 4 } };
        const auto geschehen = [&](std::vector<float>& w, int was) {
            switch (was)
            {
            case 0:
                for (int v : { 0, 1, 2, 3, 6, 7 }) note(w, v, 1);
                break;
            case 1: w[32 * 2 + W::gehalten] = 0.0f; break;
            case 2:
                still = klang;
                ohne.audio = mit.audio;
                break;
            case 3: note(w, 4, 1); break;
            default:
                for (int v = 0; v < 8; ++v) w[32 * v + W::gehalten] = 0.0f;
            }
        };
        const int laenge = 45000;
        std::vector<StimmBankAusgabe> a((size_t) laenge), b((size_t) laenge);
        EXPECT_EQ(einzelnUndStueckweise(einzeln, stuecke, wa, wb, plan, geschehen, { 256, 37, 1000, 129 }, a, b), 0);
        EXPECT_EQ(a[19999].links, 0.0);
        EXPECT_EQ(a[19999].laufend, 6.0) << "every voice played on without audio, voice 2 in its release";
        int klingend = 0;
        for (int j = 20000; j < 38000; ++j) klingend += std::fabs(a[(size_t) j].links) > 1e-4;
        EXPECT_GT(klingend, 15000) << "the voices sound once the audio is there";
    }
}

// Once the audio is gone the voices read only zeros, but a resonant filter still rings out
// what it heard before: the pieces must keep those samples (of the lanes and of a voice still
// before its loop) as the single steps do.
TEST(Purlo, BankFilterRingsOnAfterItsAudioIsRemoved)
{
    namespace W = StimmSteuerung;
    const std::vector<float> klang = zweiTeiltoene(120000, 0.027, 0.141);
    StimmBank einzeln(16), stuecke(16);
    std::vector<float> wa(W::blockWorte, 0.0f), wb(W::blockWorte, 0.0f);
    einzeln.steuerung = { wa.data(), (int64_t) wa.size() };
    stuecke.steuerung = { wb.data(), (int64_t) wb.size() };
    for (auto* b : { &einzeln, &stuecke })
    {
        b->audio = { klang.data(), (int64_t) klang.size() };
        b->cutoff = 2000;
        b->reso = 1.0;
    }
    // Voices 0 to 4 sustain by grains from sample 0; voice 5 starts later, 12000 frames
    // before its loop.
    const auto note = [](std::vector<float>& w, int v) {
        float* x = w.data() + 32 * v;
        positionSchreiben(x, W::tonStart, W::tonStartRest, 1000.0 + 9000.0 * v);
        positionSchreiben(x, W::tonLaenge, W::tonLaengeRest, 50000.0);
        positionSchreiben(x, W::schleifenStart, W::schleifenStartRest, 12000.0);
        x[W::periode] = 180.0f + 10.0f * (float) v;
        x[W::pegel] = 0.5f;
        x[W::gehalten] = 1.0f;
        x[W::driftTiefe] = v % 2 ? 1.0f : 0.0f;
        x[W::pan] = 0.2f * (float) v - 0.5f;
        x[W::ausloeser] = 1.0f;
    };
    const int weg = 20000;
    const std::vector<std::pair<int, int>> plan = { { 0, 0 }, { 17000, 1 }, { weg, 2 } };
    const auto geschehen = [&](std::vector<float>& w, int was) {
        if (was == 0)
            for (int v = 0; v < 5; ++v) note(w, v);
        else if (was == 1) note(w, 5);
        else einzeln.audio = stuecke.audio = {};
    };
    const int laenge = 26000;
    std::vector<StimmBankAusgabe> a((size_t) laenge), b((size_t) laenge);
    EXPECT_EQ(einzelnUndStueckweise(einzeln, stuecke, wa, wb, plan, geschehen, { 256, 37, 128 }, a, b), 0);
    EXPECT_GT(std::fabs(a[(size_t) weg - 1].links), 1e-3);
    EXPECT_NE(a[(size_t) weg + 600].links, 0.0) << "the filters ring on after the audio is gone";
    EXPECT_EQ(a[(size_t) laenge - 1].laufend, 6.0) << "every voice played on without audio";
}

TEST(Purlo, PlaysAnInstalledSetFiniteAndLimited)
{
    auto s = kleinerSatz({ { 60 }, { 62 }, { 64 }, { 67 } });
    auto e = mitSatz(s);
    e->setzeParam(e->paramIndex("vol"), 6);
    const auto out = spielen(*e, { { 0, 60, 127, 24000 }, { 0, 64, 127, 24000 }, { 0, 67, 127, 24000 } }, 48000);
    EXPECT_TRUE(endlich(out));
    EXPECT_GT(rms(out.l), 0.01);
    EXPECT_LE(spitze(out), 0.9441 + 1e-6);
    EXPECT_NE(e->statusText().find("Mine | 4 tones"), std::string::npos) << e->statusText();
}

TEST(Purlo, SameSampleOutputAtEveryBlockSize)
{
    auto s = kleinerSatz({ { 60 }, { 62 }, { 64 } });
    const std::vector<Note> noten = { { 100, 60, 100, 9000 }, { 3333, 64, 90, 20000 }, { 7777, 62, 80, 3000 } };
    auto referenz = mitSatz(s);
    const auto a = spielen(*referenz, noten, 30000, 1024);
    for (int block : { 64, 100, 2048 })
    {
        auto e = mitSatz(s);
        const auto b = spielen(*e, noten, 30000, block);
        EXPECT_EQ(std::memcmp(a.l.data(), b.l.data(), a.l.size() * 4), 0) << block;
    }
}

TEST(Purlo, CycleModeWalksThroughTheTakesOfAKey)
{
    // Three takes of note 60 at rising levels: successive notes play take 1, 2, 3, 1.
    auto s = kleinerSatz({ { 60 }, { 60 }, { 60 } });
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 24000; ++i) s.audio[(size_t) (t * 24064 + i)] *= (float) (t + 1);
    auto e = mitSatz(s);
    std::vector<Note> noten;
    for (int i = 0; i < 4; ++i) noten.push_back({ i * 24000, 60, 100, 6000 });
    const auto out = spielen(*e, noten, 96000);
    std::vector<double> pegel;
    for (int i = 0; i < 4; ++i) pegel.push_back(rms(out.l, i * 24000 + 2000, i * 24000 + 5000));
    EXPECT_NEAR(pegel[1] / pegel[0], 2.0, 0.1);
    EXPECT_NEAR(pegel[2] / pegel[0], 3.0, 0.15);
    EXPECT_NEAR(pegel[3] / pegel[0], 1.0, 0.05);
}

TEST(Purlo, SeedLockReplaysTheSameChoices)
{
    auto s = kleinerSatz({ { 60, 0, 0 }, { 60, 1, 1 }, { 60, 2, 2 }, { 62, 0, 1 } });
    const std::vector<Note> noten = { { 0, 60, 100, 9000 }, { 4000, 62, 100, 9000 }, { 9000, 60, 100, 9000 } };
    const auto mit = [&](float lock) {
        auto e = mitSatz(s);
        for (const auto& [id, v] : std::vector<std::pair<const char*, float>> {
                 { "scatter", 100 }, { "sloppy", 80 }, { "span", 100 }, { "choir", 3 }, { "lvl", 50 }, { "lock", lock } })
            e->setzeParam(e->paramIndex(id), v);
        return spielen(*e, noten, 24000);
    };
    const auto a = mit(1), b = mit(1);
    EXPECT_EQ(std::memcmp(a.l.data(), b.l.data(), a.l.size() * 4), 0);
    const auto c = mit(0), d = mit(0);
    EXPECT_NE(std::memcmp(c.l.data(), d.l.data(), c.l.size() * 4), 0) << "each engine mixes in its own number";
}

TEST(Purlo, LayersAAndBShareThirtyTwoVoices)
{
    std::vector<TonWunsch> w;
    for (int n = 40; n < 80; ++n) w.push_back({ n });
    auto e = mitSatz(kleinerSatz(w));
    std::vector<Note> noten;
    for (int i = 0; i < 33; ++i) noten.push_back({ i * 10, 42 + i, 100, -1 });
    spielen(*e, noten, 4800);
    EXPECT_EQ(e->gehalteneTasten(), 33);
    EXPECT_EQ(e->stimmenAnzahl(), 32);
}

TEST(Purlo, StatusTellsAMissingUserSet)
{
    auto e = engine();
    EXPECT_EQ(e->statusText(), "Loading");
    e->setzeParam(e->paramIndex("satz"), 1);
    spielen(*e, {}, 1024);
    EXPECT_EQ(e->statusText(), "Voices (factory) | 349 tones | 48 keys | loading | no user set yet - click IMPORT");
    EXPECT_FALSE(e->tasteGehalten(128));
    EXPECT_FALSE(e->tasteGehalten(-1));
    int32_t platz[131];
    EXPECT_EQ(e->anzeigeWerte(platz, 131), 0);
}
