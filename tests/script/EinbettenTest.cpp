// The embedded script table: sorted rows, exact look-up, bytes as on disk.

#include "EingebetteteSkripte.h"
#include "vyx_skripte.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

// Walks the embedded table, then the look-up: paths must be rooted and strictly rising, which also
// rules out duplicates, the shim must equal its file on disk, and near-miss paths must give false
// and an empty text.
TEST(Einbetten, RowsAreSortedUniqueAndRooted)
{
    int anzahl = 0;
    const EingebetteteDatei* zeilen = vyxskripte::eingebetteteDateien(anzahl);
    ASSERT_GT(anzahl, 0);
    for (int i = 0; i < anzahl; ++i)
    {
        EXPECT_EQ(zeilen[i].pfad[0], '/');
        if (i > 0)
        {
            EXPECT_LT(std::string(zeilen[i - 1].pfad), std::string(zeilen[i].pfad));
        }
    }
}

TEST(Einbetten, ShimBytesMatchTheSourceFile)
{
    // Binary mode keeps line ends as stored, so the comparison is byte for byte.
    std::ifstream in(VYX_SOURCE_DIR "/scripts/shim.js", std::ios::binary);
    const std::string datei((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(datei.empty());
    EXPECT_EQ(std::string(vyxvst::eingebettetesSkript("/shim.js")), datei);
}

TEST(Einbetten, LookupIsExact)
{
    EXPECT_TRUE(vyxvst::hatEingebettetesSkript("/shim.js"));
    for (const char* falsch : {"shim.js", "/SHIM.JS", "/shim.js/", "/shim", ""})
    {
        EXPECT_FALSE(vyxvst::hatEingebettetesSkript(falsch)) << falsch;
        EXPECT_TRUE(vyxvst::eingebettetesSkript(falsch).empty()) << falsch;
    }
}
