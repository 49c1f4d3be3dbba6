// plekka's chord shapes and chord recognition, as tables of cases a guitarist can check.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "plekka/PlekkaGriff.h"

using namespace vyxplekka;

namespace
{
// Frets as a guitarist writes them: "x32010", "xx(10)888".
std::string griffText(const Akkordgriff& g)
{
    std::string s;
    // Parentheses keep a two-digit fret from being read as two strings: frets 12, 11, 10, 10 give
    // "(12)(11)(10)(10)".
    for (int b : g.bund)
        s += b < 0 ? std::string("x") : b > 9 ? "(" + std::to_string(b) + ")" : std::to_string(b);
    return s;
}

struct Form
{
    // The root is a pitch class counted from C = 0, so 4 with moll7 is Em7 and 11 with quinte is
    // B5.
    int grundton, typ, voicing;
    // One entry per string in the order of g.bund, lowest string first; x marks a string that is
    // not played.
    const char* griff;
    const char* name;
    // googletest finds this friend by argument-dependent lookup and prints a failing row as, say,
    // "G voicing 1"; without it the row would appear as raw bytes.
    friend void PrintTo(const Form& f, std::ostream* os) { *os << f.name << " voicing " << f.voicing; }
};

// The same root and type may stand here under several voicings: G major is 320033 open, 355433 as
// barre and 320000 as drop. The name stays "G" in each, because the voicing changes only the
// frets.
const Form formen[] = {
    // Open shapes, the first progression's chords and their roots two semitones up.
    {4, moll7, offen, "022033", "Em7"}, {7, dur, offen, "320033", "G"}, {2, sus4, offen, "xx0233", "Dsus4"},
    {0, add9, offen, "x32033", "Cadd9"}, {6, moll7, offen, "244222", "F#m7"}, {9, dur, offen, "x02220", "A"},
    {4, sus4, offen, "022200", "Esus4"}, {2, add9, offen, "xx0232", "Dadd9"}, {0, maj7, offen, "x32000", "Cmaj7"},
    {0, sus2, offen, "x30033", "Csus2"}, {9, sus2, offen, "x02200", "Asus2"},
    // Barre.
    {7, dur, barre, "355433", "G"}, {0, dur, barre, "x35553", "C"}, {5, moll, barre, "133111", "Fm"},
    {4, sept, barre, "020100", "E7"}, {9, sus4, barre, "577755", "Asus4"}, {0, moll7, barre, "x35543", "Cm7"},
    {0, sus4, barre, "x35563", "Csus4"},
    // Power, funk and drop.
    {11, quinte, power, "x244xx", "B5"}, {4, quinte, offen, "022xxx", "E5"}, {4, dur, funk, "xx2100", "E"},
    {0, moll, funk, "xx(10)888", "Cm"}, {2, dur, funk, "xx(12)(11)(10)(10)", "D"}, {7, sept, funk, "3x3453", "G7"},
    {9, non, funk, "5x5675", "A9"}, {0, non, funk, "x32333", "C9"}, {7, dur, drop, "320000", "G"}, {11, moll, drop, "x24430", "Bm"},
    {4, moll, drop, "022000", "Em"},
    // The altered chords, the same on every voicing.
    {2, vermindert, offen, "x5676x", "Ddim"}, {0, vermindert, barre, "x3454x", "Cdim"}, {7, vermindert, barre, "3453xx", "Gdim"},
    {4, uebermaessig, offen, "032110", "E+"}, {0, uebermaessig, funk, "x3211x", "C+"},
    {2, m7b5, offen, "x5656x", "Dm7b5"}, {7, m7b5, barre, "3x332x", "Gm7b5"},
};

// The fixture is empty because it only carries the parameter: each row of the table runs as a test
// of its own, so one wrong shape does not hide the others.
class Formen : public ::testing::TestWithParam<Form>
{
};

TEST_P(Formen, ShapeAndName)
{
    const Form& f = GetParam();
    const Akkordgriff g = griffBauen(f.grundton, f.typ, f.voicing, -1);
    EXPECT_EQ(griffText(g), f.griff);
    // name is a character array, so it needs a comparison by content; EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(g.name, f.name);
}
INSTANTIATE_TEST_SUITE_P(Griffe, Formen, ::testing::ValuesIn(formen));

// Runs through each voicing, type and root, including combinations the table above leaves out. The
// outer loop relies on drop being the last voicing: one added after it would not be reached.
TEST(Griff, EveryShapeIsPlayableAndSoundsItsRoot)
{
    for (int v = 0; v <= drop; ++v)
        for (int typ = 0; typ < typZahl; ++typ)
            for (int r = 0; r < 12; ++r)
            {
                const Akkordgriff g = griffBauen(r, typ, v, -1);
                int gespielt = 0;
                bool wurzel = false;
                for (int k = 0; k < saitenZahl; ++k)
                {
                    // Silent strings have to be skipped before the checks below, since their
                    // negative fret would otherwise count as a played note and give a false pitch
                    // class.
                    if (g.bund[k] < 0) continue;
                    ++gespielt;
                    EXPECT_LE(g.bund[k], 15) << g.name << " voicing " << v;
                    // Open note plus fret, modulo 12, is the pitch class: the B string, 59, at
                    // fret 1 gives 60 and so 0, a C. One matching string is enough, on any octave.
                    wurzel |= (offeneSaite[k] + g.bund[k]) % 12 == r;
                }
                EXPECT_GE(gespielt, 2) << g.name << " voicing " << v;
                EXPECT_TRUE(wurzel) << g.name << " voicing " << v << " " << griffText(g);
                // The length must stay below the array's size to leave room for the terminating
                // zero.
                EXPECT_LT(std::string(g.name).size(), sizeof g.name);
            }
}

struct Tasten
{
    std::vector<int> noten;
    // Pitch class of the wanted root, or -1 to let the held keys decide.
    int hinweis;
    int typ;
    const char* name;
};

// Without a hint the lowest key is the root in these rows. Keys 57, 60, 64, 67 lie 0, 3, 7 and 10
// semitones above A, hence Am7; with hint 0 the keys 60, 64, 67 lie 0, 4 and 7 above C and the A
// is passed over. Two keys that fit no type, such as 60 and 61, fall back to major.
const Tasten erkennung[] = {
    {{48, 52, 55, 59}, -1, maj7, "Cmaj7"}, {{60, 63, 64, 67}, -1, moll, "Cm"},   // the minor third wins
    {{60, 64, 68, 70}, -1, uebermaessig, "C+"}, {{60, 61}, -1, dur, "C"}, {{60, 62}, -1, sus2, "Csus2"},
    {{60, 67}, -1, quinte, "C5"}, {{62, 65, 68}, -1, vermindert, "Ddim"}, {{60, 64, 68}, -1, uebermaessig, "C+"},
    {{60, 63, 66, 70}, -1, m7b5, "Cm7b5"}, {{60, 65, 67}, -1, sus4, "Csus4"}, {{60, 64, 67, 70}, -1, sept, "C7"},
    {{60, 62, 64, 67, 70}, -1, non, "C9"}, {{60, 62, 64, 67}, -1, add9, "Cadd9"}, {{57, 60, 64, 67}, -1, moll7, "Am7"},
    {{57, 60, 64, 67}, 0, dur, "C"},   // the root hint turns Am7 into C
};

TEST(Erkennung, HeldKeysGiveTheirChord)
{
    for (const auto& t : erkennung)
    {
        // One velocity per MIDI note number; the braces set them to 0, which means not held.
        std::array<uint8_t, 128> tasten{};
        for (int n : t.noten) tasten[(size_t) n] = 100;
        const Akkordgriff g = akkordAusTasten(tasten.data(), offen, t.hinweis, 0, nullptr);
        EXPECT_STREQ(g.name, t.name);
    }
}

TEST(Erkennung, NoKeysGiveEm7)
{
    const std::array<uint8_t, 128> leer{};
    const Akkordgriff g = akkordAusTasten(leer.data(), offen, -1, 0, nullptr);
    EXPECT_STREQ(g.name, "Em7");
    EXPECT_EQ(griffText(g), "022033");
}

TEST(Erkennung, CapoMovesTheShapeNotTheName)
{
    std::array<uint8_t, 128> tasten{};
    for (int n : {60, 64, 67}) tasten[(size_t) n] = 90;
    // The shape's root is the sounding root less the capo: (0 - 3 + 12) % 12 = 9, an A. Frets
    // count from the capo, so the open A string sounds C again.
    const Akkordgriff g = akkordAusTasten(tasten.data(), offen, -1, 3, nullptr);
    EXPECT_STREQ(g.name, "C");
    EXPECT_EQ(griffText(g), "x02220");   // the A shape, three frets below C
}

// Single held keys in C major with a leader: the scale's own triads.
TEST(Erkennung, SingleKeysTakeTheScalesTriad)
{
    // Bit n of the mask stands for n semitones above the root: 0xAB5 has bits 0, 2, 4, 5, 7, 9 and
    // 11.
    const EinzelSkala dur{0xAB5, 0};
    // The triad stacks every other scale note on the key. From 62 the scale gives 65 and 69, 3 and
    // 7 semitones up, so Dm; from 71 it gives 74 and 77, 3 and 6 up, so Bdim.
    const struct { int taste; const char* name; } faelle[] = {
        {60, "C"}, {62, "Dm"}, {64, "Em"}, {65, "F"}, {67, "G"}, {69, "Am"}, {71, "Bdim"}};
    for (const auto& f : faelle)
    {
        std::array<uint8_t, 128> tasten{};
        tasten[(size_t) f.taste] = 100;
        EXPECT_STREQ(akkordAusTasten(tasten.data(), offen, -1, 0, &dur).name, f.name);
    }
    std::array<uint8_t, 128> e{};
    e[64] = 100;
    EXPECT_STREQ(akkordAusTasten(e.data(), offen, -1, 0, nullptr).name, "E");   // no leader: major
}

struct Maske
{
    std::vector<float> cent;
    float periode;
    uint16_t maske;
    int triade;
};

TEST(Skala, MaskAndTriad)
{
    // Each step is rounded to the nearest semitone: 0, 240, 480, 720, 960 become 0, 2, 5, 7, 10,
    // which is 0x4A5. That scale has no third but both a second and a fourth, and the fourth wins.
    const Maske faelle[] = {
        {{0, 200, 400, 500, 700, 900, 1100}, 1200, 0xAB5, dur},
        {{0, 200, 300, 500, 700, 800, 1000}, 1200, 0x5AD, moll},
        {{0, 200, 300, 500, 600, 800, 900, 1100}, 1200, 0xB6D, vermindert},
        {{0, 200, 400, 600, 800, 1000}, 1200, 0x555, uebermaessig},
        {{0, 500, 700}, 1200, 0x0A1, sus4},
        {{0, 200, 700}, 1200, 0x085, sus2},
        {{0, 700}, 1200, 0x081, quinte},
        {{0, 100, 200}, 1250, 0xAB5, dur},       // not an octave: read as major
        {{0, 240, 480, 720, 960}, 1200, 0x4A5, sus4},
        {{0, 180, 350}, 5, 0xAB5, dur},
    };
    for (const auto& f : faelle)
    {
        const uint16_t m = skalaMaske(f.cent.data(), (int) f.cent.size(), f.periode);
        EXPECT_EQ(m, f.maske) << std::hex << m;
        EXPECT_EQ(dreiklangAusSkala(m, offen), f.triade) << std::hex << m;
        // The power voicing takes the bare fifth whatever thirds the scale offers.
        EXPECT_EQ(dreiklangAusSkala(m, power), quinte);
    }
}
} // namespace
