// colvane's engine and kernel: tables, page commands, scales and snap, state text, status
// JSON and rendering, headless.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "colvane/K_colvane.h"
#include "support/JsonPruefung.h"
#include "support/Messen.h"
#include "support/Rendern.h"

using namespace colvane;
using vyxtest::noteAn;
using vyxtest::noteAus;

namespace
{
std::unique_ptr<vyxvst::K_colvane> neuerKern()
{
    auto k = std::make_unique<vyxvst::K_colvane>();
    k->vorbereiten(1024);
    k->allesAus();
    return k;
}

// Renders n samples in blocks of block.
vyxtest::Stereo spielen(ColvaneMotor& m, int n, int block = 256)
{
    vyxtest::Stereo s(n);
    for (int p = 0; p < n; p += block)
    {
        const int b = std::min(block, n - p);
        m.rechne(s.l.data() + p, s.r.data() + p, b);
    }
    return s;
}

// A member of the status JSON as text (numbers as written).
std::string feld(const std::string& json, const std::string& name)
{
    const auto k = "\"" + name + "\":";
    const auto a = json.find(k);
    if (a == std::string::npos) return "<fehlt>";
    size_t b = a + k.size();
    size_t e = b;
    if (json[b] == '[') e = json.find(']', b) + 1;
    else if (json[b] == '"') e = json.find('"', b + 1) + 1;
    else
        while (e < json.size() && json[e] != ',' && json[e] != '}') ++e;
    return json.substr(b, e - b);
}

float centAbstand(float a, float b) { return 1200.0f * std::log2(a / b); }
} // namespace

TEST(ColvaneTafeln, ParameterUndStufen)
{
    auto k = neuerKern();
    EXPECT_EQ(k->paramAnzahl(), 45);
    const std::vector<int> ganz = {0, 14, 17, 19, 24, 27, 31, 32};
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(k->istGanzzahlig(i), std::find(ganz.begin(), ganz.end(), i) != ganz.end()) << i;
    EXPECT_STREQ(k->paramInfo(-5)->id, "routing");
    EXPECT_STREQ(k->paramInfo(99)->id, "rev_decay");
}

TEST(ColvaneTafeln, Programme)
{
    EXPECT_EQ(presetFehler(), 0);
    auto k = neuerKern();
    ASSERT_EQ(k->presetZahl(), 92);
    int entworfen = 0;
    for (int i = 0; i < 92; ++i) entworfen += colvanePreset(i).entworfen ? 1 : 0;
    EXPECT_EQ(entworfen, 87);
    struct Zeile { int index; const char* name; const char* kategorie; bool entworfen; };
    for (const auto& z : std::vector<Zeile> {{0, "Tessick Sub Vowel", "BASS", false}, {15, "Hair Trigger Howl", "HYSTER", true},
                                             {16, "Bistable Pluck", "HYSTER", false}, {64, "Slow Tide", "PAD", false},
                                             {91, "Glass Harmonium", "KEYS", true}, {-1, "Tessick Sub Vowel", "BASS", false},
                                             {120, "Glass Harmonium", "KEYS", true}})
    {
        const auto& p = colvanePreset(z.index);
        EXPECT_STREQ(p.name, z.name) << z.index;
        EXPECT_STREQ(p.kategorie, z.kategorie) << z.index;
        EXPECT_EQ(p.entworfen, z.entworfen) << z.index;
    }
    EXPECT_STREQ(k->presetKategorie(40), "CHORDS");
    EXPECT_STREQ(k->presetKategorie(92), "");
    EXPECT_STREQ(k->paramAuswahl(pRouting)[1], "Parallel");
    EXPECT_EQ(k->paramAuswahl(pColor), nullptr);
    const auto& tide = colvanePreset(64);
    EXPECT_FLOAT_EQ(tide.werte[pUnison], 4);
    EXPECT_FLOAT_EQ(tide.werte[pRevDecay], 6);
    EXPECT_FLOAT_EQ(tide.gainDb, 5.3f);
    EXPECT_EQ(colvanePreset(3).gitterArt, 4);
    // rows 0..63 keep the unison, LFO, envelope, chorus and reverb at their defaults
    for (int i = 0; i < 64; ++i)
        for (int p = 27; p < 45; ++p) EXPECT_EQ(colvanePreset(i).werte[p], colvaneParameter[p].standard) << i << " " << p;
}

TEST(ColvaneTafeln, JedesProgrammKlingtEndlichUndBegrenzt)
{
    for (int i = 0; i < 92; ++i)
    {
        auto k = neuerKern();
        vyxtest::programmWaehlen(*k, i);
        const auto s = vyxtest::rendern(*k, 48000, {{{0, 48, 100, 20000}, {6000, 55, 90, 20000}}});
        const auto p = vyxtest::pegel(s);
        EXPECT_TRUE(p.endlich) << colvanePreset(i).name;
        EXPECT_GT(p.energie, 1e-3) << colvanePreset(i).name;
        EXPECT_LE(p.spitze, 0.651) << colvanePreset(i).name;
    }
}

TEST(ColvaneBefehle, NotenBefehleWerdenBegrenzt)
{
    struct Fall { const char* wert; int taste; };
    for (const auto& f : std::vector<Fall> {{"200 2", 108}, {"", 36}, {"5 0.5", 12}, {"60 0.3", 60}})
    {
        ColvaneMotor m;
        m.befehl("note_on", f.wert);
        spielen(m, 64);
        EXPECT_TRUE(m.stimme(0).aktiv) << f.wert;
        EXPECT_EQ(m.stimme(0).taste, f.taste) << f.wert;
    }
    ColvaneMotor m;
    m.befehl("note_on", "200 2");
    spielen(m, 64);
    EXPECT_FLOAT_EQ(m.stimme(0).anschlag, 1.0f);
}

TEST(ColvaneBefehle, GitterUndSkala)
{
    struct Fall { const char* name; const char* wert; const char* feld; const char* erwartet; };
    const std::vector<Fall> faelle = {
        {"lat_gain", "24 3", "uDb", "[0.0,0.0,4.5"},   // index 24 ignored (preset 0 is flat, then odd below)
        {"lat_gain", "5 40", "uDb", "[0.0,0.0,0.0,0.0,0.0,12.0"},
        {"lat_gain", "5", "uDb", "[0.0,0.0,0.0,0.0,0.0,0.0"},
        {"scale_fb", "12", "fbScale", "9"},
        {"scale_fb", "-3", "fbScale", "0"},
        {"scale_fb", "x", "fbScale", "0"},
        {"lat_preset", "pin", "uPin", "[0,0,1,1,0,1,0,1,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0]"},
        {"lat_preset", "nonsense", "uPin", "[0,0,0,0"},
    };
    for (const auto& f : faelle)
    {
        ColvaneMotor m;
        if (std::string(f.wert) == "24 3") m.befehl("lat_preset", "odd");
        m.befehl(f.name, f.wert);
        const auto j = m.anzeigeJson();
        EXPECT_EQ(feld(j, f.feld).rfind(f.erwartet, 0), 0u) << f.name << " " << f.wert << ": " << feld(j, f.feld);
    }
}

TEST(ColvaneSkala, SchnappenAufPelogUndNichtAufDur)
{
    ColvaneMotor m;
    m.setzeFolgeGrundton(false, 0);
    EXPECT_FLOAT_EQ(m.tonhoehe(62, 0, 0), 440.0f * std::exp2((62 - 69) / 12.0f));   // MAJOR changes nothing
    m.befehl("scale_fb", "7");
    spielen(m, 64);
    EXPECT_NEAR(centAbstand(m.tonhoehe(62, 0, 0), 440.0f * std::exp2((62 - 69) / 12.0f)), 70.0f, 0.05f);
    EXPECT_NEAR(centAbstand(m.tonhoehe(64, 0, 0), 440.0f * std::exp2((64 - 69) / 12.0f)), 0.0f, 0.05f);
    // a per-note offset turns the snap off
    EXPECT_NEAR(centAbstand(m.tonhoehe(62, 0, 0.01f), 440.0f * std::exp2((62.01f - 69) / 12.0f)), 0.0f, 0.05f);
}

// The scale offsets of many frequencies at once (the magnet's): each the cents to the nearest
// tone of the scale, octaves of its period above and below, the same to the bit as alone, the
// earlier of two tones at the same distance.
TEST(ColvaneSkala, AbweichungenVielerFrequenzen)
{
    struct Fall
    {
        const char* name;
        int eigene;                 // own scale index, or -1 for the leader's steps below
        std::vector<float> stufen;  // leader steps
        float periode;
    };
    const Fall faelle[] = {
        {"PELOG", 7, {}, 0}, {"7-EDO", 8, {}, 0}, {"BOHLEN-P", 9, {}, 0}, {"leader, 1901 cents", -1, {0, 250, 700, 1320}, 1901},
    };
    std::vector<float> hz = {5.0f};   // below 12 Hz counts as 12 Hz
    for (int j = 0; j < 20; ++j) hz.push_back(27.5f * std::pow(1.37f, (float) j));
    for (const auto& fall : faelle)
    {
        SCOPED_TRACE(fall.name);
        ColvaneMotor m;
        if (fall.eigene >= 0)
        {
            m.befehl("scale_fb", std::to_string(fall.eigene));
            m.setzeFolgeGrundton(false, 0);
        }
        else
            m.setzeSkala(0, fall.stufen.data(), (int) fall.stufen.size(), fall.periode, 440.0);
        const Skala* s = fall.eigene >= 0 ? &skalen[fall.eigene] : nullptr;
        const double periode = s ? s->periode : fall.periode;
        const std::vector<float> stufen = s ? std::vector<float>(s->cent, s->cent + s->zahl) : fall.stufen;
        const float grund = 261.6256f;
        std::vector<float> cent(hz.size());
        m.skalenAbweichungen(hz.data(), (int) hz.size(), grund, cent.data());
        for (size_t j = 0; j < hz.size(); ++j)
        {
            const float allein = m.skalenAbweichung(hz[j], grund);
            EXPECT_EQ(std::memcmp(&allein, &cent[j], sizeof allein), 0) << hz[j];
            const double a = 1200.0 * std::log2(std::max(hz[j], 12.0f) / (double) grund);
            const double r = a - std::floor(a / periode) * periode;
            double best = 1e30;
            for (int i = -1; i <= 1; ++i)
                for (float st : stufen)
                    if (std::abs(i * periode + st - r) < std::abs(best)) best = i * periode + st - r;
            EXPECT_NEAR(cent[j], best, 0.01) << hz[j];
        }
    }
    // tones 100 cents below and above the root: the one below comes first
    ColvaneMotor m;
    const float zwei[2] = {100, 1100};
    m.setzeSkala(0, zwei, 2, 1200, 440.0);
    float c[3];
    const float drei[3] = {261.6256f, 261.6256f, 261.6256f};
    m.skalenAbweichungen(drei, 3, 261.6256f, c);
    for (float x : c) EXPECT_EQ(x, -100.0f);
}

TEST(ColvaneSkala, LeiterRandfaelle)
{
    ColvaneMotor m;
    m.setzeSkala(60, nullptr, 0, 50, 700);
    spielen(m, 64);
    const auto j = m.anzeigeJson();
    EXPECT_EQ(feld(j, "scPeriod"), "1200.0");
    EXPECT_EQ(feld(j, "scCents"), "[0.0]");
    EXPECT_EQ(feld(j, "scLabel"), "\"C TESSICK\"");
    EXPECT_FLOAT_EQ(m.tonhoehe(69, 0, 0.5f), 440.0f * std::exp2(0.5f / 12.0f));
}

// The own scale survives what the host sends on its first block and on Follow/Root changes,
// and a snapped note stays on its scale tone through the control ticks (mono glide included).
TEST(ColvaneSkala, EigeneSkalaUeberstehtZustandUndFolgeWechsel)
{
    ColvaneMotor quelle;
    quelle.befehl("scale_fb", "7");
    spielen(quelle, 64);
    const auto text = quelle.zustand();

    ColvaneMotor m;
    m.ladeZustand(text);
    m.setzeFolgeGrundton(false, 0);   // the host's first block
    m.setzeFolgeGrundton(true, 0);    // Follow on, but no leader
    spielen(m, 64);
    EXPECT_EQ(m.skalaIndex(), 7);
    EXPECT_EQ(feld(m.anzeigeJson(), "scLabel"), "\"C PELOG\"");

    m.setzeParam(pMono, 1);
    m.ereignis(noteAn(62, 100));
    spielen(m, 48000);
    const float erwartet = 440.0f * std::exp2((62 - 69) / 12.0f + 70.0f / 1200.0f);
    EXPECT_NEAR(centAbstand(m.stimmenFrequenz(0), erwartet), 0.0f, 0.5f);

    // a live leader's scale wins while it is given; Follow off brings the own scale back
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    m.setzeSkala(60, dur, 7, 1200, 440);
    spielen(m, 64);
    EXPECT_EQ(feld(m.anzeigeJson(), "scLabel"), "\"C TESSICK\"");
    m.setzeFolgeGrundton(false, 0);
    spielen(m, 64);
    EXPECT_EQ(feld(m.anzeigeJson(), "scLabel"), "\"C PELOG\"");
}

TEST(ColvaneZustand, RundreiseUndFehlerhafteTexte)
{
    ColvaneMotor a;
    a.befehl("lat_preset", "odd");
    a.befehl("lat_pin", "7 1");
    a.befehl("scale_fb", "4");
    const float gains[24] = {1.5f, -3.25f};
    const uint8_t pins[24] = {0, 1};
    a.fitAnwenden(gains, pins, 0.25f, "Say \"hi\" \\ there");
    const auto text = a.zustand();
    ColvaneMotor b;
    b.ladeZustand(text);
    EXPECT_EQ(b.zustand(), text);
    EXPECT_EQ(b.fitStatus(), 2);
    EXPECT_EQ(b.fitLabel(), "Say \"hi\" \\ there");

    struct Fall { std::string text; int skala; int status; };
    const std::string kopf = "COLVANELAT1 3";
    const std::vector<Fall> faelle = {
        {"", 4, 2},                                   // empty: nothing changes
        {"OTHER 3 1 2 3", 4, 2},                       // wrong tag: nothing changes
        {kopf, 3, 0},                                  // truncated: scale read, lattice kept
        {kopf + " 1 2 nan", 3, 0},                    // a bad number stops the reading
        {"COLVANELAT1 3" + std::string(48, ' ') + " 1 FIT \"" + std::string(200, 'x') + "\" 0.1", 3, 0},
        {"COLVANELAT1 99", 9, 0},
    };
    for (const auto& f : faelle)
    {
        ColvaneMotor m;
        m.ladeZustand(text);
        m.ladeZustand(f.text);
        EXPECT_EQ(m.skalaIndex(), f.skala) << f.text.substr(0, 40);
        EXPECT_EQ(m.fitStatus(), f.status) << f.text.substr(0, 40);
    }
    ColvaneMotor m;
    m.ladeZustand(text);
    m.ladeZustand(kopf + " 7");
    EXPECT_NE(m.zustand().find("COLVANELAT1 3 7 -3.25 0"), std::string::npos) << m.zustand();   // gain 0 read, the others kept
}

TEST(ColvaneStatus, JsonGueltigUnterKommaLocale)
{
    const char* alt = std::setlocale(LC_ALL, nullptr);
    const std::string merk = alt ? alt : "C";
    const bool komma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ColvaneMotor m;
    const float gains[24] = {};
    const uint8_t pins[24] = {};
    m.fitAnwenden(gains, pins, 0.1f, std::string("bad\x01\xff\"name"));
    m.ereignis(noteAn(48, 100));
    m.eingang(std::vector<float>(256, NAN).data(), nullptr, 256);
    spielen(m, 4800);
    const auto j = m.anzeigeJson();
    std::string fehler;
    EXPECT_TRUE(vyxtest::strengesJson(j, &fehler)) << fehler << "\n" << j;
    EXPECT_EQ(j.find("nan"), std::string::npos);
    EXPECT_EQ(j.find("inf"), std::string::npos);
    EXPECT_NE(feld(j, "f0").find('.'), std::string::npos);
    std::setlocale(LC_ALL, merk.c_str());
    if (!komma) GTEST_SKIP() << "no decimal-comma locale here; checked in the C locale";
}

// The phasors' steps take cosine and sine from a polynomial four at a time; rounded to float
// they must be the library's values, also for steps whose value lies next to a midpoint
// between two floats, where a polynomial's last bits decide the rounding.
TEST(ColvaneKlang, SchrittKosinusUndSinusSindDieDerBibliothek)
{
    std::vector<double> w;
    for (int i = 1; i <= 4000; ++i) w.push_back(3.14159 * i / 4000.0);
    for (double x : {1e-9, 1e-6, 1e-3, 1.5707963267948966, 3.141592653589793}) w.push_back(x);
    // steps whose cosine or sine is (nearly) a midpoint between neighbouring floats
    for (int i = 1; i <= 2000; ++i)
    {
        const float f = (float) i / 2001.0f;
        const double mitte = 0.5 * ((double) f + (double) std::nextafter(f, 2.0f));
        w.push_back(std::acos(mitte));
        w.push_back(std::asin(mitte));
    }
    std::vector<float> k(w.size()), s(w.size());
    // in pieces of 1 to 7, so every tail of a group of four is taken too
    for (size_t j = 0, m = 1; j < w.size(); j += m, m = m % 7 + 1)
        kosinusSinus(&w[j], (int) std::min(m, w.size() - j), &k[j], &s[j]);
    for (size_t j = 0; j < w.size(); ++j)
    {
        const float ek = (float) std::cos(w[j]), es = (float) std::sin(w[j]);
        EXPECT_EQ(std::memcmp(&k[j], &ek, sizeof ek), 0) << "cos " << w[j];
        EXPECT_EQ(std::memcmp(&s[j], &es, sizeof es), 0) << "sin " << w[j];
    }
}

// A voice sounding alone renders stage by stage over each piece; beside a second voice it runs
// as one lane of eight. Without the magnet and with a latch per voice the voices do not hear
// each other, so both must leave it the same to the bit: in series and in parallel routing,
// with unison copies, and released so that it fades out inside a piece.
TEST(ColvaneKlang, AlleinGleichtDerBahnNebenEinerAnderenStimme)
{
    struct Fall
    {
        const char* name;
        std::vector<std::pair<int, float>> werte;
        bool loslassen;
    };
    const Fall faelle[] = {
        {"serial", {{pRing, 40}, {pComb, 60}}, false},
        {"parallel", {{pRouting, 1}, {pRing, 40}, {pComb, 60}}, false},
        {"unison", {{pUnison, 3}, {pDetune, 30}}, false},
        {"released", {{pRing, 40}, {pDecay, 40}}, true},
    };
    for (const auto& fall : faelle)
    {
        SCOPED_TRACE(fall.name);
        ColvaneMotor allein, zuZweit;
        for (ColvaneMotor* m : {&allein, &zuZweit})
        {
            m->setzeParam(pMono, 0);
            m->setzeParam(pMagnet, 0);
            m->setzeParam(pLoopPoly, 1);
            for (const auto& [p, w] : fall.werte) m->setzeParam(p, w);
            m->ereignis(noteAn(48, 100));
        }
        zuZweit.ereignis(noteAn(61, 90));
        spielen(allein, 9600, 100);
        spielen(zuZweit, 9600, 100);
        if (fall.loslassen)
        {
            allein.ereignis(noteAus(48));
            zuZweit.ereignis(noteAus(48));
            spielen(allein, 24000, 100);
            spielen(zuZweit, 24000, 100);
        }
        const ColvaneStimme &a = allein.stimme(0), &b = zuZweit.stimme(0);
        ASSERT_TRUE(zuZweit.stimme(1).aktiv);
        ASSERT_EQ(a.aktiv, !fall.loslassen);
        ASSERT_EQ(b.aktiv, !fall.loslassen);
        ASSERT_TRUE(a.t.partnerMisch && a.t.ringFalt && a.t.zahl > 8);
        const bool mitRing = std::any_of(fall.werte.begin(), fall.werte.end(), [](const auto& w) { return w.first == pRing; });
        ASSERT_EQ(a.t.ring > 0.005f, mitRing);
        auto gleich = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
        EXPECT_TRUE(gleich(a.koerper, b.koerper));
        EXPECT_TRUE(gleich(a.rueckF, b.rueckF) && gleich(a.rueck2, b.rueck2));
        EXPECT_TRUE(gleich(a.koerperRunter.a, b.koerperRunter.a) && gleich(a.koerperRunter.b, b.koerperRunter.b));
        EXPECT_TRUE(gleich(a.regal.ic1, b.regal.ic1) && gleich(a.regal.ic2, b.regal.ic2));
        EXPECT_TRUE(gleich(a.hoch.z, b.hoch.z) && gleich(a.runter.z, b.runter.z));
        EXPECT_TRUE(gleich(a.kammL.puffer, b.kammL.puffer) && gleich(a.kammR.puffer, b.kammR.puffer));
        EXPECT_TRUE(gleich(a.kammL.daempf, b.kammL.daempf) && gleich(a.kammR.schreib, b.kammR.schreib));
        for (int f = 0; f < 3; ++f)
            EXPECT_TRUE(gleich(a.formL[f].ic1, b.formL[f].ic1) && gleich(a.formR[f].ic2, b.formR[f].ic2)) << f;
        EXPECT_TRUE(gleich(a.t.sn, b.t.sn) && gleich(a.t.cs, b.t.cs) && gleich(a.t.psn, b.t.psn) && gleich(a.t.pcs, b.t.pcs));
        EXPECT_TRUE(gleich(a.unisonPhase, b.unisonPhase));
        EXPECT_TRUE(gleich(a.huelle, b.huelle) && gleich(a.zeit, b.zeit) && gleich(a.loslassZeit, b.loslassZeit));
        EXPECT_TRUE(gleich(a.rausch, b.rausch) && gleich(a.stoss, b.stoss));
    }
}

TEST(ColvaneKlang, NichtEndlicheEingabenBleibenFolgenlos)
{
    ColvaneMotor m;
    const float farbe = m.param(pColor);
    m.setzeParam(pColor, NAN);
    m.setzeParam(pDrive, INFINITY);
    EXPECT_FLOAT_EQ(m.param(pColor), farbe);
    m.setzeParam(pScDrive, 100);
    auto e = noteAn(48, 100, NAN);
    m.ereignis(e);
    m.notenBend(48, NAN);
    m.notenDruck(48, INFINITY);
    std::vector<float> ein(1024, INFINITY);
    m.eingang(ein.data(), ein.data(), 1024);
    m.setzeSkala(60, std::vector<float>(72, NAN).data(), 7, NAN, NAN);
    const auto s = spielen(m, 24000);
    EXPECT_TRUE(vyxtest::endlich(s));
    EXPECT_GT(vyxtest::energie(s), 1e-3);
}

TEST(ColvaneKlang, BlockGroesseAendertNichtsHoerbares)
{
    auto machen = [](int block) {
        ColvaneMotor m;
        m.setzeParam(pMono, 0);
        m.ereignis(noteAn(48, 100));
        m.ereignis(noteAn(55, 90));
        return spielen(m, 9600, block);
    };
    const auto a = machen(1), b = machen(1024), c = machen(37);
    double d = 0;
    for (int i = 0; i < a.laenge(); ++i) d = std::max({d, (double) std::abs(a.l[(size_t) i] - b.l[(size_t) i]),
                                                       (double) std::abs(c.r[(size_t) i] - b.r[(size_t) i])});
    EXPECT_LT(d, 1e-4);
}

// A pushing magnet moves each partial off its scale tone by a fifth of the partial's critical
// band: the same deviations whether the voice started at its pitch or was bent there after its
// partials had settled at another (their bands then follow the new pitch).
TEST(ColvaneKlang, MagnetSchiebtNachDemBandDerJetzigenTonhoehe)
{
    ColvaneMotor gebogen, direkt;
    for (ColvaneMotor* m : {&gebogen, &direkt})
    {
        m->setzeParam(pMono, 0);
        m->setzeParam(pMagnet, -100);
        m->setzeParam(pTrip, 95);   // no latch: the stretch stays the same
    }
    gebogen.ereignis(noteAn(60, 100));
    spielen(gebogen, 9600);
    gebogen.notenBend(60, 5.0f);
    spielen(gebogen, 14400);
    direkt.ereignis(noteAn(65, 100));
    spielen(direkt, 14400);
    ASSERT_FLOAT_EQ(gebogen.stimmenFrequenz(0), direkt.stimmenFrequenz(0));
    int geschoben = 0;
    for (int k = 2; k < teiltonZahl; ++k)
    {
        EXPECT_NEAR(gebogen.stimme(0).abw[k], direkt.stimme(0).abw[k], 1e-3) << "partial " << k + 1;
        geschoben += std::abs(direkt.stimme(0).abw[k]) > 1.0f;
    }
    EXPECT_GT(geschoben, 10);
}

// Control ticks fall every 32 samples whatever the blocks, and a voice, the effects and the
// output stage carry their states across a block boundary: any block size gives the same
// bytes, for a voice alone (the default program), two voices side by side, and through the
// effects into the soft clip.
TEST(ColvaneKlang, JedeBlockGroesseGibtDieselbenBits)
{
    struct Fall
    {
        const char* name;
        std::vector<std::pair<int, float>> werte;
        std::vector<int> tasten;
    };
    const Fall faelle[] = {
        {"alone", {}, {48}},
        {"two voices", {{pMono, 0}}, {48, 55}},
        {"effects, clipping", {{pVol, 6}, {pChoMix, 40}, {pRevMix, 35}}, {36}},
    };
    for (const auto& fall : faelle)
    {
        SCOPED_TRACE(fall.name);
        auto machen = [&](int block) {
            ColvaneMotor m;
            for (const auto& [p, w] : fall.werte) m.setzeParam(p, w);
            for (int t : fall.tasten) m.ereignis(noteAn(t, 127));
            return spielen(m, 9600, block);
        };
        const auto a = machen(1), b = machen(1024), c = machen(37);
        EXPECT_EQ(std::memcmp(a.l.data(), b.l.data(), a.l.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(a.r.data(), c.r.data(), a.r.size() * sizeof(float)), 0);
        float spitze = 0;
        for (float x : b.l) spitze = std::max(spitze, std::abs(x));
        EXPECT_GT(spitze, 0.6f);   // the soft clip bends
    }
}

TEST(ColvaneKlang, NeunteNoteNimmtDieLeisesteStimme)
{
    ColvaneMotor m;
    m.setzeParam(pMono, 0);
    for (int i = 0; i < 8; ++i)
    {
        m.ereignis(noteAn(40 + i, 100));
        spielen(m, 4800);
        if (i == 3) m.ereignis(noteAus(43));
    }
    m.ereignis(noteAn(70, 100));
    EXPECT_EQ(m.stimme(3).taste, 70);
}

TEST(ColvaneKlang, OhneEffekteWirktNurDieAusgangsstufe)
{
    ColvaneMotor m;
    EXPECT_EQ(m.param(pChoMix), 0.0f);
    EXPECT_EQ(m.param(pRevMix), 0.0f);
    // after the last note the tail ends: no reverb keeps it
    m.ereignis(noteAn(48, 100));
    spielen(m, 4800);
    m.ereignis(noteAus(48));
    const auto s = spielen(m, 240000);
    EXPECT_TRUE(vyxtest::stillAb(s.l, 200000, 1e-5));
    EXPECT_FALSE(m.stimme(0).aktiv);
}
