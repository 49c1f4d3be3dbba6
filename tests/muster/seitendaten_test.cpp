// What the kernels hand the build for their pages: a label for every value of each
// choice row, and the engine tables a page draws from (snarrow's settled map values,
// hunvey's ratio sets), as JSON members.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include "harpik/K_harpik.h"
#include "host/KernBeschriftung.h"
#include "hunvey/K_hunvey.h"
#include "snarrow/K_snarrow.h"

using namespace vyxvst;

namespace
{
struct Fall
{
    const char* modul;
    // The factory hands ownership to the caller, so each test works on a kernel of its own.
    std::unique_ptr<Kern> (*fabrik)();
    std::set<std::string> mitAuswahl;
};

const Fall faelle[] = {
    {"snarrow", snarrowKernErzeugen, {"rate", "sync", "beat", "lock"}},
    {"harpik", harpikKernErzeugen, {"shape", "voices", "rate", "repeat", "in"}},
    {"hunvey", hunveyKernErzeugen, {"voices", "set", "rate", "side", "mode1", "mode2", "mode3", "mode4"}},
};

std::string zusatz(Kern& k)
{
    auto* b = dynamic_cast<KernBeschriftung*>(&k);
    // The fallback is a text and not an empty string, because an empty string is a valid answer,
    // as harpik gives.
    return b ? b->seitenZusatz() : "kein KernBeschriftung";
}
} // namespace

TEST(Seitendaten, JedeWahlzeileHatEinenTextFuerJedenWert)
{
    for (const auto& f : faelle)
    {
        auto k = f.fabrik();
        // b points into the object that k owns and must not outlive it.
        auto* b = dynamic_cast<KernBeschriftung*>(k.get());
        ASSERT_NE(b, nullptr) << f.modul;
        std::set<std::string> gefunden;
        for (int i = 0; i < k->paramAnzahl(); ++i)
        {
            const ParamInfo* p = k->paramInfo(i);
            const char* const* texte = b->paramAuswahl(i);
            if (texte == nullptr) continue;
            gefunden.insert(p->id);
            // The label list ends with a null pointer, so its length has to be counted.
            int n = 0;
            while (texte[n] != nullptr) ++n;
            EXPECT_TRUE(k->istGanzzahlig(i)) << f.modul << " " << p->id;
            // Both ends of the range count: a row from 0 to 4 needs 5 labels.
            EXPECT_EQ(n, (int) std::lround(p->max - p->min) + 1) << f.modul << " " << p->id;
        }
        // Comparing whole sets reports a row that lost its labels as well as one that gained them.
        EXPECT_EQ(gefunden, f.mitAuswahl) << f.modul;
    }
}

TEST(Seitendaten, SnarrowGibtDieBifurkationstafelSeinerAbbildung)
{
    auto k = snarrowKernErzeugen();
    const std::string s = zusatz(*k);
    // rfind with position 0 tests the prefix only. The text is a bare JSON member without outer
    // braces.
    ASSERT_EQ(s.rfind("\"bif\":[", 0), 0u) << s.substr(0, 40);
    // One fixed point below 3, a 2-cycle at 3.2, the four-cycle at 3.5.
    EXPECT_NE(s.find("\n[2.8,0.643]"), std::string::npos);
    EXPECT_NE(s.find("\n[3.2,0.513,0.799]"), std::string::npos);
    EXPECT_NE(s.find("\n[3.5,0.383,0.501,0.827,0.875]"), std::string::npos);
    EXPECT_EQ(s.back(), ']');
}

TEST(Seitendaten, HunveyGibtSeineVerhaeltnisseUndHarpikNichts)
{
    auto h = hunveyKernErzeugen();
    const std::string s = zusatz(*h);
    ASSERT_EQ(s.rfind("\"sets\":[", 0), 0u);
    EXPECT_NE(s.find("{\"n\":\"1:2:4:8\",\"r\":[1,2,4,8]}"), std::string::npos);
    EXPECT_NE(s.find("{\"n\":\"4:5:6:8\",\"r\":[1,1.25,1.5,2]}"), std::string::npos);
    // Ratios are relative to the first number: 25/24, 26/24 and 27/24, written with up to ten
    // significant digits.
    EXPECT_NE(s.find("{\"n\":\"24:25:26:27\",\"r\":[1,1.041666667,1.083333333,1.125]}"), std::string::npos) << s;
    auto k = harpikKernErzeugen();
    EXPECT_EQ(zusatz(*k), "");
}
