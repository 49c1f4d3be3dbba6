#include <gtest/gtest.h>
#include <thread>
#include "TestKerne.h"
#include "TestProzessor.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"
#include "wuln/shorrin/ShorrinSlots.h"

using namespace vyxvst;

namespace
{
// The host is a member, so it is built before SetUp registers the modules. Registration has to
// precede fuegeEin, not the construction of the host.
class SlotParameter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vyxtest::testModuleRegistrieren();
        // The layered instrument's stand-in: its own fixed slot table, writes notified.
        ModulBeschreibung b;
        b.kennung = "shorrin";
        b.prozessorFabrik = [] { return std::unique_ptr<juce::AudioProcessor>(new vyxtest::TestProzessor()); };
        b.slotTabelle = shorrinSlotTabelle();
        b.slotEchoMelden = true;
        registriereModul(std::move(b));
    }
    juce::AudioProcessorParameterWithID* param(int i)
    {
        // The cast gives null for a parameter without an id, which is why the first test asserts
        // on the pointer before using it.
        return dynamic_cast<juce::AudioProcessorParameterWithID*>(host.getParameters()[i]);
    }
    OmnarelProcessor host;
};

// Keeps callbacks in arrival order; true marks the start of a gesture, false its end.
struct Zaehler : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float v) override { werte.push_back(v); }
    void parameterGestureChanged(int, bool b) override { gesten.push_back(b); }
    std::vector<float> werte;
    std::vector<bool> gesten;
};
} // namespace

TEST_F(SlotParameter, IdsNamenUndVersionen)
{
    ASSERT_EQ(host.getParameters().size(), 384);
    struct Fall { int index; const char* id; int version; const char* name; };
    // The first 256 indices are (module - 1) * 32 + slot - 1, the rest 256 + (module - 1) * 16 +
    // extra - 1. So x8_16 is 256 + 112 + 15 = 383.
    const Fall faelle[] = {{0, "u1_1", 1, "M1 Slot 1"}, {31, "u1_32", 1, "M1 Slot 32"}, {32, "u2_1", 1, "M2 Slot 1"},
                           {255, "u8_32", 1, "M8 Slot 32"}, {256, "x1_1", 2, "M1 Extra 1"}, {383, "x8_16", 2, "M8 Extra 16"}};
    for (const auto& f : faelle)
    {
        auto* p = param(f.index);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), f.id);
        EXPECT_EQ(p->getVersionHint(), f.version);
        EXPECT_EQ(p->name, f.name);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_EQ(p->getNumSteps(), 2147483647);
    }
    // Empty extras read as slots 33..48 in the workstation.
    EXPECT_EQ(param(256)->getName(100), "M1 Slot 33");
    EXPECT_EQ(param(0)->getText(0.5f, 10), "0.500");
}

TEST_F(SlotParameter, AbbildungAufModulParameter)
{
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ASSERT_TRUE(host.fuegeEin("tavrik", -1));
    ASSERT_TRUE(host.fuegeEin("mulvo", -1));
    ASSERT_EQ(host.modulBlock(2), 2);
    auto* v = dynamic_cast<VyxProcessor*>(host.modulProzessor(2));
    // Module 3 starts at index 2 * 32 = 64. The mulvo fake has ten parameters, so index 73 is its
    // last one and index 74 an unmapped slot.
    auto* u31 = param(64);
    auto* u310 = param(73);
    auto* u311 = param(74);
    EXPECT_EQ(u31->getParameterID(), "u3_1");
    EXPECT_EQ(u31->getName(100), "M3 Mulvo Param 0");
    EXPECT_EQ(u311->getName(100), "M3 Slot 11");
    EXPECT_FLOAT_EQ(u311->getValue(), 0.0f);
    // The default 1 in the range 0 to 10, normalised.
    EXPECT_FLOAT_EQ(u31->getValue(), 0.1f);
    u310->setValue(0.5f);
    EXPECT_FLOAT_EQ(v->parameterWert(9), 5.0f);
    EXPECT_FLOAT_EQ(u310->getValue(), 0.5f);
    EXPECT_EQ(u310->getText(0.5f, 3), "5.00");
    EXPECT_LE(u31->getName(0).length(), 64);

    // A change on the module's own page reaches the workstation through u3_1.
    Zaehler z;
    u31->addListener(&z);
    // One write of 8 in the range 0 to 10 must arrive as a single 0.8 between a begin and an end
    // gesture.
    v->setzeParameterWert(0, 8.0f, true);
    u31->removeListener(&z);
    ASSERT_EQ(z.werte.size(), 1u);
    EXPECT_FLOAT_EQ(z.werte[0], 0.8f);
    EXPECT_EQ(z.gesten, (std::vector<bool>{true, false}));
    EXPECT_FLOAT_EQ(u31->getValue(), 0.8f);

    host.loesche(2);
    EXPECT_FLOAT_EQ(u31->getValue(), 0.0f);
    EXPECT_EQ(u31->getName(100), "M3 Slot 1");
}

TEST_F(SlotParameter, SchichtinstrumentNutztFesteTabelle)
{
    ASSERT_TRUE(host.fuegeEin("shorrin", -1));
    EXPECT_EQ(param(1)->getName(100), "M1 Shorrin Macro 2");
    EXPECT_FLOAT_EQ(param(1)->getValue(), 0.25f);
    EXPECT_EQ(param(0)->getName(100), "M1 Slot 1");    // macro.pull is missing
    EXPECT_EQ(param(256)->getName(100), "M1 Shorrin B Sound Engine");
    ASSERT_EQ(shorrinSlotTabelle().size(), 48u);
    EXPECT_STREQ(shorrinSlotTabelle()[31].id, "b.motion.mode");
    EXPECT_STREQ(shorrinSlotTabelle()[47].name, "B Reverb Send");

    auto* t = dynamic_cast<vyxtest::TestProzessor*>(host.modulProzessor(0));
    Zaehler z;
    param(1)->addListener(&z);
    param(1)->setValue(0.75f);    // the host's own write is not echoed back
    EXPECT_FLOAT_EQ(t->param->get(), 0.75f);
    EXPECT_TRUE(z.werte.empty());
    // A change from the module's side, unlike the host write above, must reach the listener
    // exactly once.
    t->param->setValueNotifyingHost(0.5f);
    param(1)->removeListener(&z);
    EXPECT_EQ(z.werte, std::vector<float>{0.5f});
}

TEST_F(SlotParameter, LesenWartetNieAufDenHost)
{
    std::atomic<bool> drin{false}, los{false};
    struct Warte : vyxtest::ParameterKern
    {
        using ParameterKern::ParameterKern;
        std::atomic<bool>* drin = nullptr;
        std::atomic<bool>* los = nullptr;
        std::string zustand() override
        {
            // Reports that the save is inside the kernel, then keeps it there until the test sets
            // los.
            drin->store(true);
            while (!los->load())
                std::this_thread::yield();
            return {};
        }
    };
    registriereKernFabrik("rivolt", [&] {
        auto w = std::make_unique<Warte>(4);
        w->drin = &drin;
        w->los = &los;
        return std::unique_ptr<Kern>(std::move(w));
    });
    ASSERT_TRUE(host.fuegeEin("rivolt", -1));
    param(0)->setValue(0.3f);
    std::thread t([&] { juce::MemoryBlock m; host.getStateInformation(m); });
    while (!drin.load())
        std::this_thread::yield();
    // The save holds the host mutex: value and text still answer, writes do not wait.
    EXPECT_FLOAT_EQ(param(0)->getValue(), 0.3f);
    EXPECT_EQ(param(0)->getText(0.25f, 8), "0.250");
    param(0)->setValue(0.9f);
    // Has to come before join, because the saving thread spins in zustand until los is set.
    los.store(true);
    t.join();
    // Writes made during the save are applied after it.
    EXPECT_FLOAT_EQ(param(0)->getValue(), 0.9f);
    // The factory captures drin and los by reference, so it must not stay registered after this
    // test returns.
    registriereKernFabrik("rivolt", nullptr);
}
