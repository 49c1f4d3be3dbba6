#include <gtest/gtest.h>
#include <string>
#include "host/ModulBeschreibung.h"
#include "host/ModulKatalog.h"

using namespace vyxvst;

namespace
{
std::shared_ptr<const ModulBeschreibung> registriert(const std::string& kennung)
{
    zandrupModuleRegistrieren();
    return modulBeschreibung(kennung);
}
} // namespace

TEST(ModulAnmeldung, JedesModulBautSeinenKern)
{
    for (const char* kennung : {"tavrik", "fennik", "mulvo", "bruntar", "sefiro", "stoquin", "quadrev",
                                "lorrow", "ossiv", "nebbin", "striva"})
    {
        const auto b = registriert(kennung);
        ASSERT_NE(b, nullptr) << kennung << " is not registered";
        ASSERT_TRUE(static_cast<bool>(b->kernFabrik)) << kennung;
        EXPECT_NE(b->kernFabrik(), nullptr) << kennung << "'s factory made no kernel";
        EXPECT_EQ(b->stimmungBeiKanalBend, b->kennung == "sefiro") << kennung;
    }
}

TEST(ModulAnmeldung, LorrowTrimmtLauteProgrammeAufGain)
{
    const auto b = registriert("lorrow");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(static_cast<bool>(b->programmTrimm));
    struct Fall { int programm; const char* id; float trimm; };
    const Fall faelle[] = {
        {33, "gain", -4.8f}, {35, "gain", -2.2f}, {36, "gain", -1.5f}, {40, "gain", -1.5f},
        {44, "gain", -1.5f}, {37, "gain", -2.0f}, {42, "gain", -2.0f}, {38, "gain", -4.0f},
        {34, "gain", 0.0f},  {0, "gain", 0.0f},   {-1, "gain", 0.0f},  {33, "mix", 0.0f},
        {38, "gai", 0.0f},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(b->programmTrimm(f.programm, f.id), f.trimm) << "program " << f.programm << ", " << f.id;
}
