// The leader state chunk: golden size, round trips, older versions and malformed chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "TestBus.h"
#include "support/ProzessorHilfe.h"
#include "leader/LeiterZustand.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{

// A chunk of an older version, written field by field.
std::vector<uint8_t> altChunk(int version, const std::vector<std::array<int, 5>>& song, int zoom = 100, int n = -1)
{
    // The five reals are normalised: channel 1/3 is step 1 of 0 to 3, root 2/11 is step 2 of 0 to
    // 11. The integer after them is read back as mtsAn.
    ZustandSchreiber w;
    w.ganz(0x56595843);
    w.ganz(version);
    w.reell(1.0f / 3.0f); // channel B
    w.reell(2.0f / 11.0f); // root D
    w.reell(0.0f);
    w.reell(0.5f);
    w.reell(0.0f); // chords off
    w.ganz(1);
    // An n of 0 or more is announced in place of the real count, so a test can promise more
    // sections than it writes.
    w.ganz(n < 0 ? static_cast<int>(song.size()) : n);
    for (const auto& a : song)
        for (int v : a)
            w.ganz(v);
    // Version 1 ends right after the sections; the zoom came with version 2.
    if (version >= 2)
        w.ganz(zoom);
    return w.daten();
}

} // namespace

TEST(LeiterZustand, FreshChunkHasTheGoldenSizeAndRoundTrips)
{
    TessickProcessor a;
    const auto d = zustand(a);
    // The sum is 8 for the header, 20 for the five reals, 4 for mtsAn, 4 for the count, 4 for the
    // zoom, 3 for the empty song text, 24 for six fields, 28, 180, 17 for the Tonnetz text and 32.
    // An added or dropped field shows up here first.
    ASSERT_EQ(d.size(), 324u);
    const uint8_t kopf[8] = {0x43, 0x58, 0x59, 0x56, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(d.data(), kopf, 8), 0);
    // The Tonnetz text of the default plan ends the text fields.
    const std::string tn(reinterpret_cast<const char*>(d.data()) + 324 - 32 - 17, 16);
    EXPECT_EQ(tn, "tn1;0;1;1;1;0;0;");
    TessickProcessor b;
    laden(b, d);
    EXPECT_EQ(zustand(b), d);
}

TEST(LeiterZustand, EditedStateRoundTripsByteIdentically)
{
    TessickProcessor a;
    setzeParameter(a, "tesk_channel", 3);
    setzeParameter(a, "tesk_root", 5);
    setzeParameter(a, "tesk_scale", 296);
    setzeParameter(a, "tesk_a4", 432.5f);
    setzeParameter(a, "tesk_octave", -2);
    setzeParameter(a, "tesk_loop", 1);
    setzeParameter(a, "tesk_loop_start", 3);
    setzeParameter(a, "tesk_loop_end", 7);
    setzeParameter(a, "tesk_scale_override", 43);
    setzeParameter(a, "tesk_mos_gen", 690.5f);
    setzeParameter(a, "tesk_dia_on", 1);
    setzeParameter(a, "tesk_dia_limit", 1);
    setzeParameter(a, "tesk_stagger", 2.5f);
    setzeParameter(a, "tesk_stagger_fx", 0.33f);
    a.mtsAn = true;
    a.editorGroesse = 125;
    // The same letter once as a JSON escape and once as raw UTF-8. Both must come back as written,
    // since the chunks are compared byte by byte.
    a.songTextSetzen("[{\"name\":\"S\\u00fc\xC3\xBC\"}]");
    // Out of order on purpose: the list is kept sorted by bar, which is why bar 1 comes first
    // after loading.
    a.abschnitteSetzen(abschnitte({{9, 3, 408, 71, 2}, {1, 0, 0, 0, 1}, {5, 11, 42, 3, 0}}));
    const auto d = zustand(a);
    TessickProcessor b;
    laden(b, d);
    EXPECT_EQ(zustand(b), d);
    EXPECT_EQ(b.abschnitteHolen().size(), 3u);
    EXPECT_EQ(b.abschnitteHolen()[0].takt, 1);
    EXPECT_TRUE(b.mtsAn.load());
    EXPECT_EQ(b.editorGroesse.load(), 125);
}

TEST(LeiterZustand, ShortOrForeignChunksChangeNothing)
{
    TessickProcessor p;
    setzeParameter(p, "tesk_root", 4);
    const auto vorher = zustand(p);
    auto sieben = vorher;
    // One byte short of the 8-byte header.
    sieben.resize(7);
    auto version4 = vorher;
    // Byte 4 is the low byte of the little-endian version, so this makes it one more than the
    // current 3.
    version4[4] = 4;
    auto version0 = vorher;
    version0[4] = 0;
    auto fremd = vorher;
    fremd[0] = 'X';
    for (const auto& d : {sieben, version4, version0, fremd, std::vector<uint8_t> {}})
    {
        laden(p, d);
        EXPECT_EQ(zustand(p), vorher);
    }
    // A null pointer with a size that looks plausible must be turned away before any byte is read.
    p.setStateInformation(nullptr, 100);
    EXPECT_EQ(zustand(p), vorher);
}

TEST(LeiterZustand, OlderVersionsResetTheNewerLoopFields)
{
    // All of these start away from their defaults, so that a reset and an untouched value can be
    // told apart after loading.
    TessickProcessor p;
    setzeParameter(p, "tesk_octave", 2);
    setzeParameter(p, "tesk_loop", 1);
    setzeParameter(p, "tesk_loop_end", 9);
    setzeParameter(p, "tesk_scale_override", 5);
    setzeParameter(p, "vyx_midi_ch", 7);
    setzeParameter(p, "tesk_stagger", 3);
    // The second section has every value out of range. It is clamped, not dropped, and moves ahead
    // of the one at bar 3.
    laden(p, altChunk(1, {{3, 2, 0, 0, 1}, {0, 14, 500, 99, 7}}));
    EXPECT_EQ(parameterWert(p, "tesk_channel"), 1.0f);
    EXPECT_EQ(parameterWert(p, "tesk_root"), 2.0f);
    EXPECT_EQ(parameterWert(p, "tesk_chords"), 0.0f);
    EXPECT_TRUE(p.mtsAn.load());
    const auto l = p.abschnitteHolen();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].takt, 1);      // bar 0 becomes 1 and sorts first
    EXPECT_EQ(l[0].grundton, 11); // root 14 clamps
    EXPECT_EQ(l[0].skala, 408);
    EXPECT_EQ(l[0].stufe, 71);
    EXPECT_EQ(l[0].akkordArt, 2);
    EXPECT_EQ(parameterWert(p, "tesk_octave"), 0.0f);
    EXPECT_EQ(parameterWert(p, "tesk_loop"), 0.0f);
    EXPECT_EQ(parameterWert(p, "tesk_loop_start"), 1.0f);
    EXPECT_EQ(parameterWert(p, "tesk_loop_end"), 4.0f);
    EXPECT_EQ(parameterWert(p, "tesk_scale_override"), 0.0f);
    EXPECT_EQ(parameterWert(p, "vyx_midi_ch"), 7.0f) << "MIDI channel and the generator groups stay";
    EXPECT_EQ(parameterWert(p, "tesk_stagger"), 3.0f);

    // 110 is not an accepted editor size and falls back to 100; 150 is accepted as it is.
    laden(p, altChunk(2, {}, 110));
    EXPECT_EQ(p.editorGroesse.load(), 100);
    laden(p, altChunk(2, {}, 150));
    EXPECT_EQ(p.editorGroesse.load(), 150);
}

TEST(LeiterZustand, CountsBeyondTheLimitsAreBounded)
{
    TessickProcessor p;
    // All 70 sections sit at bar 2, so the integer behind the 64th is known: it is the 2 that gets
    // read as the zoom.
    std::vector<std::array<int, 5>> viele(70, {2, 0, 0, 0, 1});
    laden(p, altChunk(2, viele, 125, 100));
    EXPECT_EQ(p.abschnitteHolen().size(), 64u);
    // 100 announced, 64 read: what follows is taken as the zoom (a section's bar 2: refused).
    EXPECT_EQ(p.editorGroesse.load(), 100);

    const int32_t generation = p.abschnittGeneration.load();
    laden(p, altChunk(1, {}, 0, -5)); // negative count reads as 0
    EXPECT_TRUE(p.abschnitteHolen().empty());
    // Greater and not unequal: the generation has to move on even when the new list is empty.
    EXPECT_GT(p.abschnittGeneration.load(), generation);
}

TEST(LeiterZustand, OptionalGroupsAreClampedAndNonFiniteRealsRead0)
{
    TessickProcessor q;
    auto d = zustand(q);
    // Offsets of the fresh chunk: MOS group after the override field at 8+20+4+4+4+3+24.
    const size_t mos = 67;
    // memcpy, because the groups start at odd offsets such as 67, where a float or integer access
    // would be misaligned.
    auto setzeReell = [&](size_t off, float v) { std::memcpy(d.data() + off, &v, 4); };
    auto setzeGanz = [&](size_t off, int32_t v) { std::memcpy(d.data() + off, &v, 4); };
    // A real that is not finite first reads as 0 and is then clamped, so the generator lands on
    // its lower limit 100. The bend is finite and merely too large, so it ends at its upper limit
    // 25.
    setzeReell(mos + 4, std::numeric_limits<float>::quiet_NaN()); // generator
    setzeReell(mos + 8, 1e30f);                                   // bend
    setzeGanz(mos + 12, -7);                                      // size
    setzeReell(mos + 24, -std::numeric_limits<float>::infinity()); // glide
    const size_t dia = mos + 28;
    // The chunk stores the limit itself, the parameter a choice: 6 goes up to 11, which is choice
    // 3.
    setzeGanz(dia + 4 + 4 * 1, 6); // limit 6 -> 11
    setzeGanz(dia + 4 + 4 * 7, 3); // bars 3 -> Song
    // The count sits at field 8 of the group and the cells begin at byte 4 + 4 * 12 = 52. With 32
    // cells of 4 bytes the group ends at 180, so a larger count would run out of it.
    setzeGanz(dia + 4 + 4 * 8, 99); // cell count clamps to 32
    // Row, column and axis are one byte each, here all 255. They come back as 5, 5 and 1.
    setzeGanz(dia + 4 + 4 * 12, 0x00FFFFFF); // row/col 255 -> 5
    // The group has eight fields of 4 bytes: the stagger, its order and six amounts, of which the
    // bass is the first.
    const size_t staffel = d.size() - 32;
    setzeReell(staffel, std::numeric_limits<float>::quiet_NaN());
    setzeGanz(staffel + 4, 77);
    setzeReell(staffel + 8, 5.0f);
    TessickProcessor p;
    laden(p, d);
    EXPECT_EQ(parameterWert(p, "tesk_mos_gen"), 100.0f);
    EXPECT_EQ(parameterWert(p, "tesk_mos_bend"), 25.0f);
    EXPECT_EQ(parameterWert(p, "tesk_mos_size"), 2.0f);
    EXPECT_EQ(parameterWert(p, "tesk_mos_glide"), 0.0f);
    EXPECT_EQ(parameterWert(p, "tesk_dia_limit"), 3.0f);
    EXPECT_EQ(parameterWert(p, "tesk_dia_bars"), 0.0f);
    const auto dia2 = p.diamantEinstellungHolen();
    EXPECT_EQ(dia2.zellenZahl, 32);
    EXPECT_EQ(dia2.zellen[0].row, 5);
    EXPECT_EQ(dia2.zellen[0].col, 5);
    EXPECT_EQ(dia2.zellen[0].axis, 1);
    EXPECT_EQ(parameterWert(p, "tesk_stagger"), 0.0f);
    EXPECT_EQ(parameterWert(p, "tesk_stagger_ord"), 4.0f);
    EXPECT_EQ(parameterWert(p, "tesk_stagger_bass"), 1.0f);
}

TEST(LeiterZustand, EndingAfterTheOverrideKeepsTheGroupsButBumpsTheGeneration)
{
    TessickProcessor p;
    setzeParameter(p, "tesk_mos_size", 11);
    setzeParameter(p, "tesk_tn", 1);
    TessickProcessor frisch;
    auto d = zustand(frisch);
    // 67 bytes end the chunk exactly behind the scale override, a place where a chunk may stop.
    // The groups after it are then missing, not zero, so p keeps its own.
    d.resize(67);
    const int32_t g = p.abschnittGeneration.load();
    laden(p, d);
    EXPECT_EQ(parameterWert(p, "tesk_mos_size"), 11.0f);
    EXPECT_EQ(parameterWert(p, "tesk_tn"), 1.0f);
    EXPECT_EQ(p.abschnittGeneration.load(), g + 2); // the section list and the end of the load
}

TEST(LeiterZustand, BadTextsAndNormalisedValues)
{
    TessickProcessor frisch;
    const auto gut = zustand(frisch);
    struct Fall
    {
        const char* name;
        // Each lambda has a type of its own; std::function lets them share one column.
        std::function<void(std::vector<uint8_t>&)> aendern;
    };
    // Offsets 8 and 12 are the first two normalised values, channel and root. The Tonnetz text
    // starts at 275, so + 3 is its first semicolon and + 10 the repeat digit.
    const Fall faelle[] = {
        {"NaN channel", [](auto& d) { float v = std::numeric_limits<float>::quiet_NaN(); std::memcpy(d.data() + 8, &v, 4); }},
        {"root 7.5", [](auto& d) { float v = 7.5f; std::memcpy(d.data() + 12, &v, 4); }},
        {"invalid UTF-8 song text", [](auto& d) { d[44] = 0xFF; }},
        {"Tonnetz out of range", [](auto& d) { d[324 - 32 - 17 + 10] = '9'; }}, // wdh 9 > 8
        {"Tonnetz without separator", [](auto& d) { d[324 - 32 - 17 + 3] = 'x'; }},
        {"text without zero byte", [](auto& d) { d.resize(46); d[45] = 'x'; }},
    };
    for (const auto& f : faelle)
    {
        // Each row changes a new copy and loads it into a new processor, so no row sees what
        // another left behind.
        auto d = gut;
        f.aendern(d);
        TessickProcessor p;
        laden(p, d);
        const float kanal = parameterWert(p, "tesk_channel");
        EXPECT_TRUE(kanal >= 0.0f && kanal <= 3.0f) << f.name;
        EXPECT_EQ(p.songTextHolen(), "[]") << f.name;
        EXPECT_EQ(parameterWert(p, "tesk_tn"), 0.0f) << f.name;
        EXPECT_EQ(tonnetzPlanText(p.tonnetzPlanHolen()), "tn1;0;1;1;1;0;0;") << f.name;
    }
}

TEST(LeiterZustand, TruncatedAndMutatedChunksLoadSafely)
{
    TessickProcessor a;
    a.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {5, 3, 300, 4, 2}}));
    a.songTextSetzen("[1,2,3]");
    const auto gut = zustand(a);
    TessickProcessor p;
    // Runs up to and including the full length, always into the same processor, so each load meets
    // the state the last one left.
    for (size_t laenge = 0; laenge <= gut.size(); ++laenge)
    {
        std::vector<uint8_t> d(gut.begin(), gut.begin() + static_cast<long>(laenge));
        laden(p, d);
    }
    std::mt19937 zufall(1234);
    for (int runde = 0; runde < 2000; ++runde)
    {
        auto d = gut;
        const int aenderungen = 1 + static_cast<int>(zufall() % 8);
        // Bytes from 8 on only: with a damaged header the chunk would be refused at once and the
        // field readers never tried.
        for (int k = 0; k < aenderungen; ++k)
            d[8 + zufall() % (d.size() - 8)] = static_cast<uint8_t>(zufall());
        if (zufall() % 4 == 0)
            d.resize(8 + zufall() % (d.size() - 8));
        laden(p, d);
        for (auto* q : p.getParameters())
        {
            const float v = q->getValue();
            // This is the normalised value, and whatever bytes came in it must be a number from 0
            // to 1.
            ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << runde;
        }
        ASSERT_LE(p.abschnitteHolen().size(), 64u);
        // The size is in bytes, and a UTF-8 character takes up to 4 of them.
        ASSERT_LE(p.songTextHolen().size(), 400000u * 4);
    }
    // After all that the processor still publishes and plays.
    TestKopf kopf;
    p.setPlayHead(&kopf);
    p.prepareToPlay(48000.0, 512);
    Lauf lauf{p, kopf};
    // Nothing is compared; getting through four blocks is the check.
    lauf.bloecke(4);
}

namespace
{

// A leader with every group away from its defaults; art 0 and 1 give two different ones.
void verstellen(TessickProcessor& p, int art)
{
    // The two kinds differ in nearly every field, so a chunk applied only in part leaves bytes
    // that match neither state. The loop, diamond and Tonnetz switches are on in both.
    setzeParameter(p, "tesk_channel", art == 0 ? 1 : 2);
    setzeParameter(p, "tesk_root", art == 0 ? 5 : 9);
    setzeParameter(p, "tesk_scale", art == 0 ? 296 : 12);
    setzeParameter(p, "tesk_a4", art == 0 ? 432.5f : 445.0f);
    setzeParameter(p, "tesk_chords", art == 0 ? 1 : 0);
    setzeParameter(p, "vyx_midi_ch", art == 0 ? 4 : 9);
    setzeParameter(p, "tesk_loop", 1);
    setzeParameter(p, "tesk_loop_end", art == 0 ? 7 : 12);
    setzeParameter(p, "tesk_scale_override", art == 0 ? 43 : 3);
    setzeParameter(p, "tesk_mos_gen", art == 0 ? 690.5f : 400.0f);
    setzeParameter(p, "tesk_dia_on", 1);
    setzeParameter(p, "tesk_dia_limit", art == 0 ? 1 : 2);
    setzeParameter(p, "tesk_tn", 1);
    setzeParameter(p, "tesk_stagger", art == 0 ? 2.5f : 6.0f);
    setzeParameter(p, "tesk_stagger_fx", art == 0 ? 0.33f : 0.8f);
    p.mtsAn = art == 0;
    p.editorGroesse = art == 0 ? 125 : 150;
    // The two texts differ in length as well, which shifts everything behind them in the chunk.
    p.songTextSetzen(art == 0 ? "[{\"name\":\"Verse\"}]" : "[{\"name\":\"Bridge and more\"}]");
    // Kind 0 has three sections, the number the cut test passes on to fugen().
    p.abschnitteSetzen(art == 0 ? abschnitte({{1, 3, 408, 7, 2}, {9, 0, 0, 0, 1}, {17, 11, 42, 3, 0}})
                                : abschnitte({{5, 2, 10, 1, 1}}));
    TonnetzPlan plan;
    plan.an = true;
    plan.takte = art == 0 ? 2 : 4;
    plan.wort = art == 0 ? "PLR" : "LL";
    p.tonnetzPlanSetzen(plan);
}

// Where a chunk of an older build may end: after the sections, the zoom, the song text,
// each of the six fields after it, and each whole group (the last one is the whole chunk).
std::vector<size_t> fugen(const std::vector<uint8_t>& d, size_t sektionen)
{
    // Walks the layout and notes each allowed end. With three sections the first is 8 + 20 + 4 + 4
    // + 60 = 96, the zoom ends at 100, and the 18 characters of the kind 0 song text with their
    // zero byte end at 119.
    std::vector<size_t> f;
    size_t o = 8 + 20 + 4 + 4 + 20 * sektionen;
    f.push_back(o);
    f.push_back(o += 4);
    o += std::strlen(reinterpret_cast<const char*>(d.data()) + o) + 1;
    f.push_back(o);
    for (int i = 0; i < 6; ++i)
        f.push_back(o += 4);
    f.push_back(o += 28);
    f.push_back(o += 180);
    o += std::strlen(reinterpret_cast<const char*>(d.data()) + o) + 1;
    f.push_back(o);
    f.push_back(o += 32);
    // The walk has to arrive at the last byte. A new field in the chunk fails here until this list
    // knows it.
    EXPECT_EQ(o, d.size());
    return f;
}

} // namespace

TEST(LeiterZustand, ACutChunkIsRefusedWhole)
{
    TessickProcessor quelle, p;
    verstellen(quelle, 0);
    verstellen(p, 1);
    const auto gut = zustand(quelle);
    const auto eigen = zustand(p);
    const auto enden = fugen(gut, 3);
    // Every cut short of the whole chunk: ¼, ½, ¾ and 2 bytes short among them; a cut at
    // the end of a field an older build could end on loads as that build's chunk.
    for (size_t laenge = 0; laenge < gut.size(); ++laenge)
    {
        const std::vector<uint8_t> d(gut.begin(), gut.begin() + static_cast<long>(laenge));
        // Read anew for each length, because the loads at allowed ends raise it.
        const int32_t generation = p.abschnittGeneration.load();
        laden(p, d);
        // A cut at an allowed end loads: the source's three sections and its root 5 arrive. p then
        // gets its own state back, so the next length starts from the same place.
        if (std::find(enden.begin(), enden.end(), laenge) != enden.end())
        {
            EXPECT_EQ(p.abschnitteHolen().size(), 3u) << laenge;
            EXPECT_EQ(parameterWert(p, "tesk_root"), 5.0f) << laenge;
            laden(p, eigen);
            // ASSERT, since every later comparison is made against eigen and would fail for the
            // wrong reason.
            ASSERT_EQ(zustand(p), eigen) << laenge;
            continue;
        }
        const auto danach = zustand(p);
        // Finds the first differing byte, only for the failure message; the comparison itself is
        // of the whole chunks.
        size_t ab = 0;
        while (ab < danach.size() && ab < eigen.size() && danach[ab] == eigen[ab])
            ++ab;
        EXPECT_EQ(danach, eigen) << "cut at " << laenge << " of " << gut.size() << " changed the state from byte " << ab;
        // An unchanged generation shows that the refusal comes before the section list is touched,
        // not through a later repair.
        EXPECT_EQ(p.abschnittGeneration.load(), generation) << laenge;
    }
    EXPECT_EQ(p.abschnitteHolen()[0].grundton, 2);
    EXPECT_EQ(p.songTextHolen(), "[{\"name\":\"Bridge and more\"}]");
    EXPECT_EQ(p.tonnetzPlanHolen().wort, "LL");
    // After all the refusals the whole chunk must still load, so p was not left in a state that
    // blocks it.
    laden(p, gut);
    EXPECT_EQ(zustand(p), gut);
}

TEST(LeiterZustand, ANormalisedValueThatIsNoNumberKeepsTheParametersOwn)
{
    TessickProcessor quelle;
    verstellen(quelle, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The five reals directly behind the header: value 1, the root, is at 8 + 4 = 12.
    for (const size_t feld : {0u, 1u, 2u, 3u, 4u})
    {
        auto d = zustand(quelle);
        std::memcpy(d.data() + 8 + 4 * feld, &nan, 4);
        TessickProcessor ziel;
        verstellen(ziel, 1);
        const auto eigen = zustand(ziel);
        laden(ziel, d);
        auto erwartet = zustand(quelle);
        // Expected is the source's chunk with just these 4 bytes from the target. The offset fits
        // both chunks, because the parts of variable length come later.
        std::memcpy(erwartet.data() + 8 + 4 * feld, eigen.data() + 8 + 4 * feld, 4);
        EXPECT_EQ(zustand(ziel), erwartet) << "NaN in value " << feld;
    }
}

TEST(LeiterProzessor, IdentityParametersAndLayouts)
{
    TessickProcessor p;
    EXPECT_EQ(p.getName(), "quib tessick");
    EXPECT_EQ(p.getProgramName(3), "Default");
    const auto& ps = p.getParameters();
    // ASSERT, because ps is indexed up to 34 below. The random bus test also draws its parameters
    // from these 35.
    ASSERT_EQ(ps.size(), 35);
    const char* ids[35] = {"tesk_channel", "tesk_root", "tesk_scale", "tesk_a4", "tesk_chords", "vyx_midi_ch",
                           "tesk_octave", "tesk_loop", "tesk_loop_start", "tesk_loop_end", "tesk_scale_override",
                           "tesk_mos_on", "tesk_mos_gen", "tesk_mos_bend", "tesk_mos_size", "tesk_mos_mode",
                           "tesk_mos_period", "tesk_mos_glide", "tesk_dia_on", "tesk_dia_limit", "tesk_dia_axis",
                           "tesk_dia_row", "tesk_dia_col", "tesk_dia_span", "tesk_dia_voicing", "tesk_dia_bars",
                           "tesk_tn", "tesk_stagger", "tesk_stagger_ord", "tesk_stagger_bass", "tesk_stagger_harm",
                           "tesk_stagger_mel", "tesk_stagger_rhy", "tesk_stagger_tex", "tesk_stagger_fx"};
    // JUCE hands the hint to Audio Unit hosts to order parameters, so hints already given must
    // stay: ten have 1, the override 2, the groups after it 3.
    const int hinweise[35] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    for (int i = 0; i < 35; ++i)
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*>(ps[i]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getParameterID(), ids[i]);
        EXPECT_EQ(r->getVersionHint(), hinweise[i]) << ids[i];
    }
    EXPECT_EQ(parameterWert(p, "tesk_a4"), 440.0f);
    EXPECT_EQ(parameterWert(p, "tesk_loop_end"), 4.0f);
    EXPECT_NEAR(parameterWert(p, "tesk_mos_gen"), 701.96f, 1e-3);
    EXPECT_EQ(parameterWert(p, "tesk_mos_glide"), 150.0f);
    EXPECT_EQ(parameterWert(p, "tesk_dia_limit"), 3.0f);
    auto* skala = dynamic_cast<juce::AudioParameterChoice*>(ps[2]);
    // 409 scales give the indices 0 to 408, and 408 is where section scales are clamped.
    ASSERT_EQ(skala->choices.size(), 409);
    EXPECT_EQ(skala->choices[0], "Major (Ionian)");
    for (const auto& c : skala->choices)
        EXPECT_FALSE(c.startsWith("Archiv/"));
    auto* ueber = dynamic_cast<juce::AudioParameterChoice*>(ps[10]);
    // One more than the scales, because "Song" takes place 0 and each scale moves up by one.
    ASSERT_EQ(ueber->choices.size(), 410);
    EXPECT_EQ(ueber->choices[0], "Song");

    juce::AudioProcessor::BusesLayout stereo, mono;
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    EXPECT_TRUE(p.checkBusesLayoutSupported(stereo));
    EXPECT_FALSE(p.checkBusesLayoutSupported(mono));
}

TEST(LeiterProzessor, SectionListIsClampedSortedAndBounded)
{
    TessickProcessor p;
    const int32_t g = p.abschnittGeneration.load();
    // Two sections share bar 5. The sort must be stable: root 1 was given before root 3 and stays
    // before it.
    p.abschnitteSetzen(abschnitte({{5, 1, 0, 0, 1}, {1, 2, 0, 0, 1}, {5, 3, 0, 0, 1}}));
    auto l = p.abschnitteHolen();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].grundton, 2);
    EXPECT_EQ(l[1].grundton, 1);
    EXPECT_EQ(l[2].grundton, 3);
    EXPECT_EQ(p.abschnittGeneration.load(), g + 1);
    // All 70 end up at the same bar, the one with -3 through clamping. The stable sort then keeps
    // their places, so entries 3, 4 and 5 can be looked up again by index.
    std::vector<Abschnitt> viele(70);
    viele[3].takt = -3;
    viele[4].skala = 500;
    viele[5].akkordArt = 7;
    p.abschnitteSetzen(viele);
    l = p.abschnitteHolen();
    EXPECT_EQ(l.size(), 64u);
    EXPECT_EQ(l[3].takt, 1);
    EXPECT_EQ(l[4].skala, 408);
    EXPECT_EQ(l[5].akkordArt, 2);
}
