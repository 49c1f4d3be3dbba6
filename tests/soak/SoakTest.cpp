// Every module the plug-in registers, through every case kind of the soak. A module
// added later joins by being registered; nothing here names one.
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include "Soak.h"

using namespace vyxsoak;

namespace vyxsoak
{
// Names the case kind in test listings.
void PrintTo(const FallArt* f, std::ostream* os) { *os << f->name; }
} // namespace vyxsoak

namespace
{
class Soak : public ::testing::TestWithParam<const FallArt*>
{
};

std::vector<const FallArt*> zeilen()
{
    std::vector<const FallArt*> z;
    for (const auto& f : fallArten())
        z.push_back(&f);
    return z;
}
} // namespace

TEST_P(Soak, EveryModule)
{
    const FallArt& art = *GetParam();
    const auto module = soakModule();
    ASSERT_FALSE(module.empty()) << "no module registered";
    const int runden = grosserLauf() ? art.grossRunden : art.kleinRunden;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& m : module)
        for (int r = 0; r < runden; ++r)
        {
            const Befund b = fallAusfuehren(m, art, r, hangGrenze());
            EXPECT_TRUE(b.gut) << b.text;
        }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("soak %s: %zu modules x %d rounds in %.1f s\n", art.name, module.size(), runden, s);
}

INSTANTIATE_TEST_SUITE_P(Cases, Soak, ::testing::ValuesIn(zeilen()),
                         [](const auto& info) { return std::string(info.param->name); });
