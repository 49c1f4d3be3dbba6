// The main sequencer's consonance rating, from its worked values: interval costs of
// simple ratios, chords, voice leading, line leaps and the rating of whole settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "seq/vyx/VyxMotor.h"

using namespace vyxvst;

namespace
{

double zahl(VyxMotor& m, const std::string& ausdruck)
{
    const std::string t = m.auswerten(ausdruck);
    EXPECT_FALSE(t.empty()) << ausdruck << ": " << m.meldungen();
    return std::strtod(t.c_str(), nullptr);
}

struct Wert
{
    const char* ausdruck;
    double erwartet;
    double toleranz;
};

void pruefe(VyxMotor& m, std::initializer_list<Wert> faelle)
{
    for (const auto& f : faelle)
        EXPECT_NEAR(zahl(m, f.ausdruck), f.erwartet, f.toleranz) << f.ausdruck;
}

// Track 1 on the given degrees (its length), track 2 muted; C major.
void spur1(VyxMotor& m, std::initializer_list<int> grade)
{
    m.setzeParameter("g_skala", 0);
    m.setzeParameter("g_root", 0);
    m.setzeParameter("f_an", 0);
    m.setzeParameter("t2_mute", 1);
    m.setzeParameter("t1_mute", 0);
    m.setzeParameter("t1_len", static_cast<double>(grade.size()));
    int s = 1;
    for (int g : grade)
    {
        m.setzeParameter("t1s" + std::to_string(s) + "_pitch", g);
        m.setzeParameter("t1s" + std::to_string(s) + "_skip", 0);
        ++s;
    }
}

} // namespace

TEST(vyxKlang, IntervalleAkkordeUndLinienNachIhrenBeispielwerten)
{
    VyxMotor m(12345u, false);
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    pruefe(m, {
                  // Interval cost: log2(p x q) of the nearest simple ratio, plus the deviation.
                  {"intervallKosten(0)", 0.0, 1e-9},
                  {"intervallKosten(1200)", 1.0, 1e-9},                  // 2/1
                  {"intervallKosten(-1200)", 1.0, 1e-9},
                  {"intervallKosten(701.955)", 2.585, 1e-3},             // 3/2
                  {"intervallKosten(386.3137)", 4.3219, 1e-3},           // 5/4
                  {"intervallKosten(2400)", 2.0, 1e-9},                  // 4/1
                  {"intervallKosten(3600)", 1.0, 1e-9},                  // folded to 1200
                  {"intervallKosten(50)", 7.0, 1e-9},                    // capped deviation from 1/1
                  {"intervallKosten(600.5)", 0.5 * (zahl(m, "intervallKosten(600)") + zahl(m, "intervallKosten(601)")),
                   1e-9},
                  // Chords: one tone and unisons rate 1, simple intervals calm, clusters wild.
                  {"akkordWert([0], 60)", 1.0, 0.0},
                  {"akkordWert([0, 0, 0], 60)", 1.0, 0.0},
                  {"akkordWert([700, 0], 60)", 1.0, 1e-9},
                  {"akkordWert([0, 1200], 60)", 1.0, 1e-9},
                  {"akkordWert([0, 400, 700], 60)", 0.938, 2e-3},
                  {"akkordWert([0, 600], 60)", 0.489, 2e-3},
                  {"akkordWert([0, 100], 60)", 0.0, 0.0},
                  {"akkordWert([0, 100, 200], 60)", 0.0, 0.0},
                  {"grundKosten([0, 1200])", 0.0, 0.0},                  // one pitch class
                  {"grundKosten([0, 400, 700])", 2.880, 2e-3},
                  // Voice leading: pairwise when sizes match, else to the nearest tone.
                  {"stimmAbstand([0, 400], [500, 100])", 100.0, 1e-9},
                  {"stimmAbstand([0, 700, 1200], [0])", 1900.0 / 3.0, 1e-9},
                  {"stimmAbstand([], [3])", 0.0, 0.0},
                  // Line leaps: free to 500 cents, full at 2400, looping.
                  {"linienSprung([0, 2400])", 1.0, 1e-9},
                  {"linienSprung([0, 1450])", 0.5, 1e-9},
                  {"linienSprung([0, 500])", 0.0, 0.0},
                  {"linienSprung([0, 500, 1000])", (500.0 / 1900.0) / 3.0, 1e-9},
                  {"linienSprung([7])", 0.0, 0.0},
                  // Sequences: empty and single chords, the leap penalty of wide voice leading.
                  {"folgeWert([], 60)", 1.0, 0.0},
                  {"folgeWert([[0, 0]], 60)", 1.0, 0.0},
                  {"folgeWert([[0, 700], [0, 700]], 60)", 1.0, 1e-9},
                  {"folgeWert([[0, 1200], [0, 0]], 60)", 1.0 - 0.22 * (600.0 - 150.0) / 900.0, 1e-9},
              });
}

TEST(vyxKlang, BewertungDesGeraetestands)
{
    VyxMotor m(12345u, false);
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    m.setzeParameter("g_fremd", 100);

    // Both tracks muted: nothing sounds, the whole rating is 1.
    spur1(m, {0});
    m.setzeParameter("t1_mute", 1);
    EXPECT_EQ(m.auswerten("JSON.stringify(klangBewertung())"), "{\"gesamt\":1,\"spur\":[-1,-1]}");

    // A melody repeating one note rates 1; a melody jumping two octaves loses the full
    // line penalty of 0.45 and the voice-leading penalty.
    spur1(m, {0, 0, 0, 0});
    EXPECT_NEAR(zahl(m, "klangBewertung().gesamt"), 1.0, 1e-9);
    EXPECT_NEAR(zahl(m, "klangBewertung().spur[0]"), 1.0, 1e-9);
    EXPECT_EQ(zahl(m, "klangBewertung().spur[1]"), -1.0);
    spur1(m, {0, 14});   // 14 degrees of major: two octaves
    const double sprung = zahl(m, "klangBewertung().gesamt");
    EXPECT_LE(sprung, 0.55 + 1e-9);
    EXPECT_GE(sprung, 0.0);
    EXPECT_LE(zahl(m, "klangBewertung().spur[0]"), 0.55 + 1e-9);

    // A triad line is calmer than a chromatic cluster line, and the rating is the same
    // for the same snapshot.
    spur1(m, {0, 2, 4});
    const double dreiklang = zahl(m, "klangBewertung().gesamt");
    m.setzeParameter("g_skala", 42);   // chromatic
    const double cluster = zahl(m, "klangBewertung().gesamt");
    EXPECT_GT(dreiklang, cluster + 0.2);
    EXPECT_EQ(m.auswerten("klangBewertung().gesamt"), m.auswerten("klangBewertung().gesamt"));

    // A snapshot reader rates candidate values without touching the live ones.
    EXPECT_NEAR(zahl(m, "klangBewertung(function (id) { return id === 't1_mute' ? 1 : wert(id); }).gesamt"), 1.0, 0.0);
    EXPECT_EQ(m.auswerten("String(__W.t1_mute)"), "0");
}
