// A module described from the test alone: registered through the public call, inserted
// into a host slot and rendered, with its description's program trim honoured.
#include <gtest/gtest.h>
#include "TestKerne.h"
#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;

namespace
{
// A row no module of this build fills, so the fixture owns it for the test.
constexpr const char* fixtureId = "lucenth";

vyxtest::ParameterKern* letzterKern = nullptr;

ModulBeschreibung fixtureBeschreibung()
{
    ModulBeschreibung b;
    b.kennung = fixtureId;
    b.kernFabrik = []
    {
        auto k = std::make_unique<vyxtest::ParameterKern>(3, true);
        k->presets = {{1.0f, 5.0f, 5.0f}, {1.0f, 5.0f, 0.5f}};
        k->presetNamen = {"Plain", "Trimmed"};
        letzterKern = k.get();
        return std::unique_ptr<Kern>(std::move(k));
    };
    // Program 1 is stored 2 too loud on "p1" and asks for a cut below the range on "p2".
    b.programmTrimm = [](int programm, const char* id) -> float
    {
        if (programm != 1)
            return 0.0f;
        if (std::string(id) == "p1")
            return -2.0f;
        return std::string(id) == "p2" ? -3.0f : 0.0f;
    };
    return b;
}

// Last value the kernel was handed for parameter i; NaN when never.
float letzterWert(const vyxtest::ParameterKern& k, int i)
{
    float w = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [index, wert] : k.gesetzt)
        if (index == i)
            w = wert;
    return w;
}

class FixtureModul : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(registriereModul(fixtureBeschreibung())); }
    void TearDown() override { registriereModul(ModulBeschreibung{fixtureId}); }

    void block()
    {
        juce::AudioBuffer<float> puffer(2, 256);
        puffer.clear();
        juce::MidiBuffer midi;
        host.processBlock(puffer, midi);
    }

    OmnarelProcessor host{true};
};
} // namespace

TEST_F(FixtureModul, RegisteredOnlyFromTheTestAndRemovedAgain)
{
    EXPECT_TRUE(modulVerfuegbar(fixtureId));
    ASSERT_NE(modulBeschreibung(fixtureId), nullptr);
    EXPECT_TRUE(static_cast<bool>(modulBeschreibung(fixtureId)->programmTrimm));
    registriereModul(ModulBeschreibung{fixtureId});
    EXPECT_FALSE(modulVerfuegbar(fixtureId)) << "a record without factory must remove the module";
    EXPECT_FALSE(host.fuegeEin(fixtureId, -1));
}

TEST_F(FixtureModul, WrongFactoryFormForTheRowIsRefused)
{
    ModulBeschreibung b;
    b.kennung = fixtureId;
    b.prozessorFabrik = [] { return std::unique_ptr<juce::AudioProcessor>(); };
    EXPECT_FALSE(registriereModul(b)) << "a kernel row takes no processor factory";
    ModulBeschreibung unbekannt;
    unbekannt.kennung = "gibtsnicht";
    unbekannt.kernFabrik = fixtureBeschreibung().kernFabrik;
    EXPECT_FALSE(registriereModul(unbekannt));
}

TEST_F(FixtureModul, RendersInASlotAndChosenProgramsCarryTheTrim)
{
    host.prepareToPlay(48000.0, 256);
    ASSERT_TRUE(host.fuegeEin(fixtureId, -1));
    auto* vyx = dynamic_cast<VyxProcessor*>(host.modulProzessor(0));
    ASSERT_NE(vyx, nullptr);
    ASSERT_NE(letzterKern, nullptr);
    auto& kern = *letzterKern;

    struct Fall
    {
        int programm;
        float p1, p2;   // what the kernel must hear
        const char* warum;
    };
    const Fall faelle[] = {
        {1, 3.0f, 0.0f, "trimmed program: stored value plus trim, clamped to the range"},
        {0, 5.0f, 5.0f, "untrimmed program: stored values as they are"},
    };
    for (const auto& f : faelle)
    {
        kern.gesetzt.clear();
        vyx->setCurrentProgram(f.programm);
        block();
        EXPECT_FLOAT_EQ(letzterWert(kern, 1), f.p1) << f.warum;
        EXPECT_FLOAT_EQ(letzterWert(kern, 2), f.p2) << f.warum;
        EXPECT_FLOAT_EQ(vyx->parameterWert(1), f.p1) << f.warum;
        EXPECT_EQ(kern.gewaehlt.back(), f.programm);
    }
}
