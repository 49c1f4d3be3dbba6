// The table generator: the JS forms carry the same 409 rows, and a malformed table stops
// the build instead of being shipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "skalen/SkalenTabelle.h"

namespace
{

// Drives the table generator as a separate CMake process and judges it by its exit status and the
// text it writes. One test generates both script forms from the real table, then counts rows and
// looks for known entries. The other damages copies of that table in memory, one fault each, and
// expects a non-zero status. Scratch paths carry the process id, so test processes running at once
// do not share files.
std::string tmp(const char* name)
{
    return "/tmp/vyxtest_skalen_" + std::to_string(getpid()) + "_" + name;
}

int erzeuge(const std::string& ein, const std::string& aus, const char* art)
{
    // CMake needs the -D definitions ahead of -P, or the script does not see them.
    const std::string befehl = std::string("\"") + VYX_CMAKE + "\" -DEIN=\"" + ein + "\" -DAUS=\"" + aus + "\" -DART=" + art
                               + " -P \"" + VYX_SKALEN_SKRIPT + "\" >/dev/null 2>&1";
    return std::system(befehl.c_str());
}

std::string lies(const std::string& pfad)
{
    // A file that cannot be opened yields an empty string, hence the check on the table before it
    // is edited.
    std::ifstream f(pfad);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

size_t zaehle(const std::string& text, const std::string& was)
{
    size_t n = 0;
    for (size_t i = text.find(was); i != std::string::npos; i = text.find(was, i + 1))
        ++n;
    return n;
}

} // namespace

TEST(SkalenErzeugen, ScriptFormsCarryAllRows)
{
    for (const char* art : {"js", "mjs"})
    {
        const std::string aus = tmp(art);
        ASSERT_EQ(erzeuge(VYX_SKALEN_TSV, aus, art), 0) << art;
        const std::string t = lies(aus);
        EXPECT_EQ(zaehle(t, "{name: "), 409u) << art;
        EXPECT_NE(t.find("{name: \"Major (Ionian)\", periode: 1200, stufen: [0,200,400,500,700,900,1100]}"),
                  std::string::npos);
        // Negative and fractional steps must come through unrounded.
        EXPECT_NE(t.find("stufen: [0,-31,163.5,"), std::string::npos);
        std::remove(aus.c_str());
    }
}

TEST(SkalenErzeugen, MalformedTablesAreRefused)
{
    const std::string gut = lies(VYX_SKALEN_TSV);
    ASSERT_FALSE(gut.empty());
    // Cutting just after this newline drops row 408 and leaves the row before it complete.
    const size_t letzte = gut.rfind("\n408\t");
    ASSERT_NE(letzte, std::string::npos);
    struct Fall
    {
        const char* name;
        std::string text;
    };
    std::string zweiStufen = gut;
    // 26 is the length of the whole step list; the cases below replace only its first 1 or 5
    // characters.
    zweiStufen.replace(zweiStufen.find("0 200 400 500 700 900 1100"), 26, "0 200");
    std::string ersteNichtNull = gut;
    ersteNichtNull.replace(ersteNichtNull.find("0 200 400 500 700 900 1100"), 1, "5");
    std::string keineZahl = gut;
    keineZahl.replace(keineZahl.find("0 200 400 500 700 900 1100"), 5, "0 2x0");
    const Fall faelle[] = {
        {"408 rows", gut.substr(0, letzte + 1)},
        {"two steps", zweiStufen},
        {"first step not 0", ersteNichtNull},
        {"not a number", keineZahl},
    };
    for (const auto& f : faelle)
    {
        const std::string ein = tmp("ein.tsv"), aus = tmp("aus.cpp");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // CMake reads it.
        std::ofstream(ein) << f.text;
        EXPECT_NE(erzeuge(ein, aus, "cpp"), 0) << f.name;
        std::remove(ein.c_str());
        std::remove(aus.c_str());
    }
}
