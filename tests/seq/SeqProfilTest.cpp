// Device profiles: parameter groups, the rows read out of a device script, and scripts
// that fail or do not end.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "seq/SeqProfil.h"
#include "seq/SeqProfilLeser.h"
#include "seq/SkalenKatalog.h"

using namespace vyxvst;

namespace
{
// Reads a file next to the tests, in binary so that line ends stay as they are. A missing file
// gives an empty string and no error, so the caller has to check for that.
std::string datei(const char* name)
{
    std::ifstream f(std::string(VYX_SOURCE_DIR) + "/tests/seq/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
} // namespace

TEST(seqProfil, ParameterGruppe)
{
    // The step and voice groups need their letter, at least one digit and an underscore: "n_1" and
    // "n12a" fail. "n1_" may end there, but "s1_" needs something after the underscore. For the
    // corners the prefix "corner" is enough.
    const std::pair<const char*, const char*> faelle[] = {
        {"n9_vel", "STEPS"},   {"n1_", "STEPS"},       {"v0_rate", "VOICES"}, {"corner0", "CORNERS"},
        {"corner", "CORNERS"}, {"s1_op", "STATEMENTS"}, {"s1_", "MAIN"},       {"n_1", "MAIN"},
        {"n12a", "MAIN"},      {"gate", "MAIN"},        {"v_", "MAIN"},        {"", "MAIN"},
        {"corne", "MAIN"},     {"n12_x", "STEPS"},
    };
    for (const auto& [id, gruppe] : faelle)
        EXPECT_EQ(parameterGruppe(id), gruppe) << id;
}

TEST(seqProfil, ZeilenAusText)
{
    // Empty lines and rows with fewer than five fields, like "kurz", are skipped, while empty
    // fields still count, so row c is kept. Row b is whole-numbered although its minimum is 1e-10,
    // which is close enough to 0; the 0.5 in row a is not.
    const auto z = parameterZeilen("a\tA\t0\t1\t0.5\n\nb\tB\t1e-10\t3\t2\nkurz\t1\t2\t3\nc\t\tx\t4\t\t\n");
    ASSERT_EQ(z.size(), 3u);
    EXPECT_FALSE(z[0].ganzzahlig);
    EXPECT_TRUE(z[1].ganzzahlig);
    EXPECT_EQ(z[2].id, "c");
    EXPECT_EQ(z[2].name, "");
    EXPECT_EQ(z[2].min, 0.0);   // not a number
    EXPECT_EQ(z[2].max, 4.0);
    EXPECT_EQ(programmZeilen("eins\n\nzwei\n"), (std::vector<std::string>{"eins", "zwei"}));
}

TEST(seqProfil, AusTestskript)
{
    const std::string skript = datei("testgeraet.js");
    ASSERT_FALSE(skript.empty());
    ProfilSkripte s;
    s.skript = skript;
    s.quellName = "testgeraet.js";
    // Evaluated as JavaScript along with the device script. The doubled backslash leaves an
    // escaped line feed for the script, so the names come back one per line, as programmZeilen()
    // splits them.
    s.programmAusdruck = "PRESETS.map(function(x){return x.name;}).join('\\n')";
    const SeqProfil p = baueProfilAus(s, "testgeraet", "TEST");
    EXPECT_EQ(p.kennung, "testgeraet");
    EXPECT_EQ(p.anzeigeName, "TEST");
    // A tab inside an id splits its row into more fields; the first five are taken.
    ASSERT_EQ(p.parameter.size(), 6u);
    EXPECT_EQ(p.parameter[5].id, "tab");
    EXPECT_EQ(p.parameter[5].name, "in");
    EXPECT_EQ(p.parameter[0].id, "g_folgen");
    EXPECT_TRUE(p.parameter[0].ganzzahlig);
    EXPECT_FALSE(p.parameter[1].ganzzahlig);
    EXPECT_TRUE(p.parameter[2].ganzzahlig);
    EXPECT_EQ(p.parameter[2].gruppe, "STEPS");
    EXPECT_EQ(p.parameter[3].gruppe, "CORNERS");
    EXPECT_EQ(p.parameter[3].min, -2.0);
    EXPECT_EQ(p.parameter[4].gruppe, "STATEMENTS");
    EXPECT_EQ(p.programme, (std::vector<std::string>{"Anfang", "Mitte", "Ende"}));
}

TEST(seqProfil, KaputteSkripteGebenLeereProfile)
{
    // One script throws, one has PARAMS of the wrong type, one doesn't parse and one never ends.
    // The last has to be stopped by the reader, or this test would hang.
    const char* skripte[] = {"throw new Error('kaputt');", "var PARAMS = 5;", "syntax error (((", "while(true){}"};
    for (const char* code : skripte)
    {
        ProfilSkripte s;
        s.skript = code;
        s.quellName = "kaputt.js";
        // This name is defined nowhere, so the program list fails even for the second script,
        // which runs without an error.
        s.programmAusdruck = "NIRGENDS.join('\\n')";
        const SeqProfil p = baueProfilAus(s, "kaputt", "KAPUTT");
        EXPECT_TRUE(p.parameter.empty()) << code;
        EXPECT_TRUE(p.programme.empty()) << code;
    }
}

TEST(seqProfil, SkalenKatalogNamen)
{
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    EXPECT_EQ(skalenName(7, 1200.0f, dur), "Major (Ionian)");
    // Matching allows a small deviation: 0.04 cents on the period is accepted, while 1.5 on the
    // period or 0.06 on a single step gives no name.
    EXPECT_EQ(skalenName(7, 1200.04f, dur), "Major (Ionian)");
    EXPECT_EQ(skalenName(7, 1201.5f, dur), "");
    const float fast[] = {0, 200, 400, 500, 700, 900, 1100.06f};
    EXPECT_EQ(skalenName(7, 1200.0f, fast), "");
    const float pajara[] = {0, 106.6f, 213.2f, 319.8f, 426.4f, 600, 706.6f, 813.2f, 919.8f, 1026.4f};
    EXPECT_EQ(skalenName(10, 1200.0f, pajara), "MOS Pajara 10 (2L 8s)");
}

TEST(seqProfil, SkalenKatalogAusDerSkalenTabelle)
{
    const auto& k = skalenKatalog();
    ASSERT_EQ(k.size(), 409u);
    EXPECT_EQ(k[0].name, "Major (Ionian)");
    EXPECT_EQ(k[0].stufenCent, (std::vector<float>{0, 200, 400, 500, 700, 900, 1100}));
    EXPECT_EQ(k[13].name, "Minor pentatonic");
    EXPECT_EQ(k[13].stufenZahl, 5);
    EXPECT_EQ(k[407].name, "MOS Pajara 10 (2L 8s)");
    EXPECT_EQ(k[406].stufenZahl, 9);
    EXPECT_FLOAT_EQ(k[406].periodeCent, 1902.0f);
    EXPECT_NE(k[35].name.find(" \xC2\xB7 "), std::string::npos);
    EXPECT_NE(k[55].name.find(" \xC2\xB7 "), std::string::npos);
    int archiv = 0;
    for (const auto& z : k)
    {
        archiv += z.name.rfind("Archiv/", 0) == 0 ? 1 : 0;
        // Has to stop the test on a mismatch, because skalenName() gets a bare pointer and relies
        // on stufenZahl for its length.
        ASSERT_EQ(z.stufenCent.size(), static_cast<size_t>(z.stufenZahl));
        const std::string name = skalenName(z.stufenZahl, z.periodeCent, z.stufenCent.data());
        EXPECT_FALSE(name.empty()) << z.name;
        // Entries under "Archiv/" are in the catalogue too, but a lookup with their steps must
        // give a name without that prefix. rfind with position 0 tests only the beginning of the
        // name.
        EXPECT_NE(name.rfind("Archiv/", 0), 0u) << z.name;
    }
    EXPECT_EQ(archiv, 26);
}
