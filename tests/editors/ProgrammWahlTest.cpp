// Choosing a factory program on a module page inside the host: the page natives of a
// slot's editor reach that slot's processor, the kernel gets the program's values in
// the next audio block, and the host state keeps the program with the stored values.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "VyxModulZugang.h"
#include "VyxNatives.h"
#include "host/OmnarelProcessor.h"
#include "host/TestKerne.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;
using vyxtest::ParameterKern;

namespace
{
constexpr float weg = std::numeric_limits<float>::quiet_NaN();

// Four parameters 0..10 (start 1) and three programs; a NaN leaves that parameter,
// program 2 lists only two values, and 12 lies beyond the range.
void programmKernAnmelden()
{
    registriereKernFabrik("mulvo", []
    {
        auto k = std::make_unique<ParameterKern>(4);
        k->presetNamen = { "Init", "Hell", "Dunkel" };
        k->presets = { { 1.0f, 1.0f, 1.0f, 1.0f }, { 2.0f, weg, 9.0f, 12.0f }, { 5.0f, 6.0f } };
        return k;
    });
}

juce::Array<juce::var> A(std::initializer_list<juce::var> l) { return juce::Array<juce::var>(l); }
juce::var parse(const juce::var& antwort) { return juce::JSON::parse(antwort.toString()); }

// Remembers whether the processor told its listeners that the program changed.
struct ProgrammHoerer : juce::AudioProcessorListener
{
    int programmMeldungen = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
    {
        programmMeldungen += d.programChanged ? 1 : 0;
    }
};

// The page side of one slot: its processor, its kernel and the natives of its editor.
struct SlotSeite
{
    VyxProcessor* prozessor = nullptr;
    ParameterKern* kern = nullptr;
    std::unique_ptr<ModulZugang> zugang;
    std::unique_ptr<VyxNatives> natives;

    SlotSeite(OmnarelProcessor& host, int slot)
    {
        prozessor = dynamic_cast<VyxProcessor*>(host.modulProzessor(slot));
        if (prozessor == nullptr) return;
        kern = dynamic_cast<ParameterKern*>(prozessor->kernel());
        zugang = vyxModulZugang(*prozessor);
        natives = std::make_unique<VyxNatives>(*zugang);
    }
    std::vector<float> werte() const
    {
        std::vector<float> w;
        for (int i = 0; i < 4; ++i) w.push_back(prozessor->parameterWert(i));
        return w;
    }
};

void einBlock(OmnarelProcessor& host)
{
    juce::AudioBuffer<float> puffer(2, 256);
    puffer.clear();
    juce::MidiBuffer midi;
    host.processBlock(puffer, midi);
}

// The last value the kernel received for each of the four parameters (NaN: none).
std::vector<float> zuletztErhalten(const ParameterKern& k)
{
    std::vector<float> w(4, weg);
    for (auto [i, v] : k.gesetzt)
        if (i >= 0 && i < 4) w[(size_t) i] = v;
    return w;
}

class ProgrammWahl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        programmKernAnmelden();
        ASSERT_TRUE(host.fuegeEin("mulvo", -1));
        ASSERT_TRUE(host.fuegeEin("mulvo", -1));
        host.prepareToPlay(48000.0, 256);
        einBlock(host);
    }
    OmnarelProcessor host;
};
} // namespace

TEST_F(ProgrammWahl, PageListsTheProgramsAndEachChoiceReachesTheKernel)
{
    SlotSeite seite(host, 1);
    ASSERT_NE(seite.kern, nullptr);
    const auto init = parse(seite.natives->init({}));
    ASSERT_EQ(init["presets"].size(), 3);
    EXPECT_EQ(init["presets"][2].toString(), "Dunkel");
    EXPECT_EQ((int) init["preset"], 0);

    ProgrammHoerer hoerer;
    seite.prozessor->addListener(&hoerer);
    struct Fall
    {
        juce::var wahl;
        int programm;
        std::vector<float> werte;
    };
    // Each row starts from the previous one: a program changes only the values it lists.
    const Fall faelle[] = {
        { 1, 1, { 2.0f, 1.0f, 9.0f, 10.0f } },
        { 2, 2, { 5.0f, 6.0f, 9.0f, 10.0f } },
        { 3, 2, { 5.0f, 6.0f, 9.0f, 10.0f } },    // beyond the list: nothing changes
        { -1, 2, { 5.0f, 6.0f, 9.0f, 10.0f } },
        { "0", 0, { 1.0f, 1.0f, 1.0f, 1.0f } },   // the page may send the index as text
    };
    int meldungen = 0;
    for (const auto& f : faelle)
    {
        const auto wahl = f.wahl.toString();
        EXPECT_EQ((int) seite.natives->preset(A({ f.wahl })), 1) << wahl;
        EXPECT_EQ(hoerer.programmMeldungen, ++meldungen) << "the host display is updated even for " << wahl;
        EXPECT_EQ(seite.prozessor->getCurrentProgram(), f.programm) << wahl;
        EXPECT_EQ(seite.werte(), f.werte) << wahl;
        const auto stand = parse(seite.natives->poll({}));
        EXPECT_EQ((int) stand["preset"], f.programm) << wahl;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ((float) (double) stand["w"][i], f.werte[(size_t) i]) << wahl << " value " << i;

        einBlock(host);
        EXPECT_EQ(zuletztErhalten(*seite.kern), f.werte) << "kernel after " << wahl;
    }
    seite.prozessor->removeListener(&hoerer);
    EXPECT_EQ(seite.kern->gewaehlt, (std::vector<int> { 1, 2, 0 }));

    // The other slot of the same module kept its own program and values.
    SlotSeite andere(host, 0);
    EXPECT_EQ(andere.prozessor->getCurrentProgram(), 0);
    EXPECT_EQ(andere.werte(), (std::vector<float> { 1.0f, 1.0f, 1.0f, 1.0f }));
    EXPECT_TRUE(andere.kern->gewaehlt.empty());
}

TEST_F(ProgrammWahl, WorkstationSlotParametersFollowTheProgram)
{
    SlotSeite seite(host, 1);
    ASSERT_NE(seite.prozessor, nullptr);
    seite.natives->preset(A({ 1 }));
    const int block = host.modulBlock(1);
    ASSERT_GE(block, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(host.slotWert(block, i), seite.prozessor->getParameters()[i]->getValue()) << i;
    EXPECT_FLOAT_EQ(host.slotWert(block, 2), 0.9f);
}

// A program chosen on the page is saved; loading brings back its index, but the values
// are the stored ones: a value the user changed after choosing stays changed.
TEST_F(ProgrammWahl, StateKeepsTheProgramIndexAndTheStoredValues)
{
    SlotSeite seite(host, 1);
    ASSERT_NE(seite.prozessor, nullptr);
    seite.natives->preset(A({ 2 }));
    seite.natives->set(A({ 0, 3.5 }));
    juce::MemoryBlock zustand;
    host.getStateInformation(zustand);

    OmnarelProcessor neu;
    neu.setStateInformation(zustand.getData(), (int) zustand.getSize());
    ASSERT_EQ(neu.modulAnzahl(), 2);
    SlotSeite wieder(neu, 1);
    ASSERT_NE(wieder.kern, nullptr);
    EXPECT_EQ(wieder.prozessor->getCurrentProgram(), 2);
    EXPECT_EQ(wieder.werte(), (std::vector<float> { 3.5f, 6.0f, 1.0f, 1.0f }));
    EXPECT_TRUE(wieder.kern->gewaehlt.empty()) << "loading does not apply the program";
    EXPECT_EQ((int) parse(wieder.natives->init({}))["preset"], 2);
    EXPECT_EQ(SlotSeite(neu, 0).prozessor->getCurrentProgram(), 0);

    neu.prepareToPlay(48000.0, 256);
    einBlock(neu);
    EXPECT_EQ(zuletztErhalten(*wieder.kern), (std::vector<float> { 3.5f, 6.0f, 1.0f, 1.0f }));
}
