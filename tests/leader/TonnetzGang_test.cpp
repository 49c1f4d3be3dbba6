// The Tonnetz walk: op texts, third mappings of table scales and the walk's events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leader/TonnetzGang.h"

using namespace vyxvst;

namespace
{

constexpr int zwoelfTon = 42; // twelve 100-cent steps

// Expands the text and gives the letters back, or "!" when it is refused, so a refusal differs
// from an accepted empty text. The buffer is taken with its count, not as a zero-terminated
// string.
std::string ops(std::string_view text, bool* ok = nullptr)
{
    char b[tonnetzOpsMax];
    int zahl = 0, fehler = 0;
    const bool gut = opsLesen(text, b, zahl, fehler);
    if (ok)
        *ok = gut;
    return gut ? std::string(b, static_cast<size_t>(zahl)) : std::string("!");
}

// Parses a whole plan line and turns it into the fixed form that tonnetzGang takes. The parser
// must accept the line even if its letters are bad; those are only judged later.
TonnetzPlanFest fest(const char* text)
{
    TonnetzPlan p;
    EXPECT_TRUE(tonnetzPlanLesen(text, p)) << text;
    TonnetzPlanFest f;
    tonnetzPlanFestlegen(p, f);
    return f;
}

} // namespace

// Case, commas and blanks do not matter, a count repeats the letter or group before it, and a
// count of 0 reads as 1. Four nested brackets are accepted, five are refused.
TEST(TonnetzOps, Parsing)
{
    struct
    {
        const char* text;
        const char* erwartet;
    } faelle[] = {
        {"PLR", "PLR"},
        {"p, l r", "PLR"},
        {"(PL)3.", "PLPLPL."},
        {"P3", "PPP"},
        {"P0", "P"},
        {"((((P))))", "P"},
        {"(((((P)))))", "!"},
        {"PX", "!"},
        {"P)", "!"},
        {"(PL", "!"},
        {"", ""},
        {"N S H", "NSH"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ops(f.text), f.erwartet) << f.text;
    // A count of 150 reads as 99; at most 32 letters survive.
    EXPECT_EQ(ops("P150"), std::string(32, 'P'));
    std::string pl;
    for (int i = 0; i < 16; ++i)
        pl += "PL";
    // 99 times PL would be 198 letters; the first 32 are 16 pairs, so the R at the end never gets
    // in.
    EXPECT_EQ(ops("(PL)99R"), pl);
}

TEST(TonnetzAbbildung, ThirdsOfTableScales)
{
    ASSERT_EQ(skalenEintrag(zwoelfTon).stufenZahl, 12);
    const TonnetzAbbildung a = tonnetzAbbildung(skalenEintrag(zwoelfTon));
    EXPECT_TRUE(a.gueltig);
    EXPECT_EQ(a.grosseTerz, 4);
    EXPECT_EQ(a.kleineTerz, 3);
    // The minor third is the worse one: a pure 6/5 is 315.64 cents against 300, while a pure 5/4
    // is 386.31 against 400, only 13.69 off.
    EXPECT_NEAR(a.maxFehler, 15.64, 0.01);
    EXPECT_FALSE(tonnetzAbbildung(skalenEintrag(0)).gueltig) << "the major scale has no uniform third";
}

// C major, then P to C minor, L to A flat major and R to F minor. Each chord lasts two bars, so
// the four begin at bars 1, 3, 5 and 7, and a fifth event at bar 9 ends the walk.
TEST(TonnetzGang, PlrInTwelveTone)
{
    const TonnetzAbschnitt song[] = {{1, 0, zwoelfTon}};
    TonnetzErgebnis e;
    tonnetzGang(fest("tn1;1;1;2;1;0;0;PLR"), song, 1, skalenTabelle, skalenAnzahl, e);
    ASSERT_EQ(e.akkordZahl, 4);
    ASSERT_EQ(e.ereignisZahl, 5);
    const int takte[] = {1, 3, 5, 7, 9};
    // Root, third and fifth in this order, not sorted by pitch: A flat major is 68, 60, 63 because
    // its upper notes fold down to stay in the register.
    const uint8_t noten[4][3] = {{60, 64, 67}, {60, 63, 67}, {68, 60, 63}, {65, 68, 60}};
    const bool moll[] = {false, true, false, true};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(e.ereignisse[i].takt, takte[i]);
        EXPECT_EQ(e.ereignisse[i].abschnitt, 0);
        if (i == 4)
        {
            EXPECT_FALSE(e.ereignisse[i].hatAkkord) << "the section's own harmony returns";
            continue;
        }
        ASSERT_TRUE(e.ereignisse[i].hatAkkord) << i;
        EXPECT_EQ(e.ereignisse[i].akkordIndex, i);
        EXPECT_EQ(e.ereignisse[i].moll, moll[i]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(e.ereignisse[i].noten[j], noten[i][j]) << i << "/" << j;
    }
}

TEST(TonnetzGang, NoWalkWithoutUniformThirdsOrWithABadText)
{
    const TonnetzAbschnitt dur[] = {{1, 0, 0}};
    // One result serves all three calls, so each call must reset the count the one before it left
    // behind.
    TonnetzErgebnis e;
    tonnetzGang(fest("tn1;1;1;1;1;0;0;PL"), dur, 1, skalenTabelle, skalenAnzahl, e);
    for (int i = 0; i < e.ereignisZahl; ++i)
        EXPECT_FALSE(e.ereignisse[i].hatAkkord);
    const TonnetzAbschnitt zwoelf[] = {{1, 0, zwoelfTon}};
    tonnetzGang(fest("tn1;1;1;1;1;0;0;PQ"), zwoelf, 1, skalenTabelle, skalenAnzahl, e);
    EXPECT_EQ(e.ereignisZahl, 0);
    // A good text and a filled array, but a section count of 0: nothing may be read from the
    // array.
    tonnetzGang(fest("tn1;1;1;1;1;0;0;P"), zwoelf, 0, skalenTabelle, skalenAnzahl, e);
    EXPECT_EQ(e.ereignisZahl, 0);
}

TEST(TonnetzGang, RepeatsAreTruncatedToThirtyOneLetters)
{
    const TonnetzAbschnitt song[] = {{1, 0, zwoelfTon}};
    TonnetzErgebnis e;
    tonnetzGang(fest("tn1;1;1;1;8;0;0;PLRPLRPLRP"), song, 1, skalenTabelle, skalenAnzahl, e);
    // Ten letters eight times would be 80. 31 are kept, and with the starting chord that makes 32.
    EXPECT_EQ(e.akkordZahl, 32);
    for (int k = 0; k < e.akkordZahl; ++k)
    {
        EXPECT_TRUE(e.akkorde[k].gueltig);
        // The register stays put: every chord's mean lies in [-300, 900) cents.
        double mittel = 0;
        for (int j = 0; j < 3; ++j)
            mittel += stufenTonhoehe(skalenEintrag(zwoelfTon), e.akkorde[k].stufen[j]) / 3.0;
        EXPECT_GE(mittel, -300.0) << k;
        EXPECT_LT(mittel, 900.0) << k;
    }
}

TEST(TonnetzGang, HoldsAndSectionsKeepTheirBars)
{
    // Two sections; the second in the major scale where no triads can be made.
    const TonnetzAbschnitt song[] = {{1, 0, zwoelfTon}, {4, 2, 0}};
    TonnetzErgebnis e;
    tonnetzGang(fest("tn1;1;1;1;1;2;1;..P"), song, 2, skalenTabelle, skalenAnzahl, e);
    // Bars 1 (chord), 2 and 3 hold and are dropped, 4 is a section start without a chord,
    // 5 is one step past the last chord and equals bar 4.
    ASSERT_EQ(e.ereignisZahl, 2);
    EXPECT_EQ(e.ereignisse[0].takt, 1);
    EXPECT_TRUE(e.ereignisse[0].hatAkkord);
    EXPECT_TRUE(e.ereignisse[0].moll);
    EXPECT_EQ(e.ereignisse[0].noten[0], 62); // degree 2 of the twelve-tone scale: D minor
    EXPECT_EQ(e.ereignisse[1].takt, 4);
    EXPECT_EQ(e.ereignisse[1].abschnitt, 1);
    EXPECT_FALSE(e.ereignisse[1].hatAkkord);
}

// Blanks are skipped when the letters are read, so this text would come down to a plain P. Its
// length alone must switch the walk off.
TEST(TonnetzPlanFest, OverlongTextDisablesTheWalk)
{
    TonnetzPlan p;
    p.wort = std::string(tonnetzWortMax + 1, ' ') + "P";
    TonnetzPlanFest f;
    tonnetzPlanFestlegen(p, f);
    EXPECT_TRUE(f.ueberlang);
    const TonnetzAbschnitt song[] = {{1, 0, zwoelfTon}};
    TonnetzErgebnis e;
    tonnetzGang(f, song, 1, skalenTabelle, skalenAnzahl, e);
    EXPECT_EQ(e.ereignisZahl, 0);
}

TEST(TonnetzOps, RandomTextsNeverOverrunOrCrash)
{
    const char zeichen[] = "PLRNSHplr.()0123456789 ,x;";
    // Start value of a xorshift generator. It must not be 0, which the shifts would never leave;
    // being fixed, it makes each run repeat the same texts.
    uint32_t x = 12345;
    const TonnetzAbschnitt song[] = {{1, 0, zwoelfTon}, {3, 5, 100}, {7, 11, 300}};
    for (int fall = 0; fall < 2000; ++fall)
    {
        std::string t;
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        const int laenge = static_cast<int>(x % 40);
        for (int i = 0; i < laenge; ++i)
        {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            // The - 1 leaves out the zero byte that ends the alphabet.
            t += zeichen[x % (sizeof zeichen - 1)];
        }
        char b[tonnetzOpsMax];
        int zahl = -1, fehler = 0;
        if (opsLesen(t, b, zahl, fehler))
            EXPECT_LE(zahl, tonnetzOpsMax) << t;
        else
            EXPECT_GE(fehler, 0) << t;
        TonnetzPlan p;
        // Set directly and not through tonnetzPlanLesen, so texts with semicolons reach the walk
        // too.
        p.wort = t;
        p.takte = 1 + static_cast<int>(x % 16);
        TonnetzPlanFest f;
        tonnetzPlanFestlegen(p, f);
        TonnetzErgebnis e;
        tonnetzGang(f, song, 3, skalenTabelle, skalenAnzahl, e);
        EXPECT_LE(e.ereignisZahl, tonnetzEreignisseMax);
    }
}
