// Workstation automation that arrives while the host mutex is held (a long state save)
// must neither wait nor get lost: the newest value per slot parameter is applied later.
#include <gtest/gtest.h>
#include <chrono>
#include <atomic>
#include <future>
#include <thread>
#include "TestKerne.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;

namespace
{
// Holds the host mutex for as long as the test wants: the host saves under the mutex and
// asks the kernel for its state text on the way.
struct SperrKern : vyxtest::ParameterKern
{
    using ParameterKern::ParameterKern;
    std::string zustand() override
    {
        if (drin != nullptr)
        {
            drin->set_value();
            los->wait();
        }
        return {};
    }
    void rechne(float* l, float* r, int n) override
    {
        ParameterKern::rechne(l, r, n);
        ++gerechnet;
    }
    std::promise<void>* drin = nullptr;
    std::atomic<int> gerechnet{0};
    std::shared_future<void>* los = nullptr;
};

class AutomationWaehrendSperre : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registriereKernFabrik("rivolt", [this] {
            auto k = std::make_unique<SperrKern>(4);
            kern = k.get();
            return std::unique_ptr<Kern>(std::move(k));
        });
        host.prepareToPlay(48000.0, 64);
        ASSERT_TRUE(host.fuegeEin("rivolt", -1));
        modulParameter = host.modulProzessor(0)->getParameters();
        block();
    }
    void TearDown() override { registriereKernFabrik("rivolt", nullptr); }

    juce::AudioProcessorParameter* slot(int i) { return host.getParameters()[i]; }
    // Read past the host, so it can be asked while the host is busy.
    float modulWert(int i) { return modulParameter[i]->getValue(); }
    void block()
    {
        juce::AudioBuffer<float> b(2, 64);
        juce::MidiBuffer m;
        host.processBlock(b, m);
    }

    // Runs `audio` while a state save holds the host mutex; fails instead of hanging when
    // `audio` waits for the mutex. Returns once the save has finished.
    void waehrendDesSpeicherns(const std::function<void()>& audio)
    {
        speichernBeginnen();
        auto a = std::async(std::launch::async, audio);
        const bool fertig = a.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        speichernBeenden();
        a.wait();
        EXPECT_TRUE(fertig) << "an automation write waited for the host mutex";
    }
    // Starts a state save on another thread; it holds the host mutex until speichernBeenden.
    void speichernBeginnen()
    {
        drin = {};
        freigabe = {};
        los = freigabe.get_future().share();
        kern->drin = &drin;
        kern->los = &los;
        speichern = std::thread([this] { juce::MemoryBlock m; host.getStateInformation(m); });
        drin.get_future().wait();
    }
    void speichernBeenden()
    {
        freigabe.set_value();
        speichern.join();
        kern->drin = nullptr;
    }

    OmnarelProcessor host;
    SperrKern* kern = nullptr;
    juce::Array<juce::AudioProcessorParameter*> modulParameter;
    std::promise<void> drin, freigabe;
    std::shared_future<void> los;
    std::thread speichern;
};
} // namespace

TEST_F(AutomationWaehrendSperre, NeuesterWertJeParameterGiltNachDemSpeichern)
{
    struct Schreiben { int slot; float wert; };
    // Slot 0 is written three times, slot 2 once, an extra once; slot 1 never.
    const Schreiben folge[] = {{0, 0.2f}, {2, 0.6f}, {0, 0.7f}, {256, 0.3f}, {0, 0.45f}};
    const float vorher[] = {modulWert(0), modulWert(1), modulWert(2)};
    std::vector<float> waehrenddessen;
    waehrendDesSpeicherns([&] {
        for (const auto& s : folge)
            slot(s.slot)->setValue(s.wert);
        block();   // the audio block of this moment finds the mutex busy as well
        waehrenddessen = {modulWert(0), modulWert(1), modulWert(2)};
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(waehrenddessen[(size_t) i], vorher[i]) << "applied while the save still ran: " << i;
    EXPECT_FLOAT_EQ(modulWert(0), 0.45f);
    EXPECT_FLOAT_EQ(modulWert(1), vorher[1]);
    EXPECT_FLOAT_EQ(modulWert(2), 0.6f);
    EXPECT_FLOAT_EQ(slot(0)->getValue(), 0.45f);
    EXPECT_FLOAT_EQ(slot(2)->getValue(), 0.6f);
    // No module parameter stands behind block 0's extras: nothing to apply there.
    EXPECT_FLOAT_EQ(slot(256)->getValue(), 0.0f);
}

TEST_F(AutomationWaehrendSperre, KernHoertNurDenNeuestenWertImNaechstenBlock)
{
    waehrendDesSpeicherns([&] {
        slot(1)->setValue(0.2f);
        slot(1)->setValue(0.8f);
    });
    kern->gesetzt.clear();
    block();
    // Range 0..10: normalised 0.8 is 8; the older 0.2 (2) never reaches the kernel.
    ASSERT_FALSE(kern->gesetzt.empty());
    for (const auto& [index, wert] : kern->gesetzt)
    {
        if (index == 1)
        {
            EXPECT_FLOAT_EQ(wert, 8.0f);
        }
    }
    EXPECT_NE(std::find(kern->gesetzt.begin(), kern->gesetzt.end(), std::pair<int, float>{1, 8.0f}),
              kern->gesetzt.end());
}

TEST_F(AutomationWaehrendSperre, SpaeterDirektGeschriebenerWertBleibt)
{
    // A write that got the mutex after the save is newer than the one that waited.
    speichernBeginnen();
    slot(0)->setValue(0.9f);
    speichernBeenden();
    slot(0)->setValue(0.1f);
    block();
    EXPECT_FLOAT_EQ(modulWert(0), 0.1f);
    EXPECT_FLOAT_EQ(slot(0)->getValue(), 0.1f);
}

TEST_F(AutomationWaehrendSperre, EinOfflineBlockWartetAufDasSpeichernStattAuszufallen)
{
    // An offline render has no deadline: a block skipped there is missing from the file.
    host.setNonRealtime(true);
    const int vorher = kern->gerechnet.load();
    speichernBeginnen();
    std::atomic<bool> zurueck{false};
    std::thread audio([&] {
        block();
        zurueck = true;
    });
    // Gives a block that does not wait the chance to come back while the save still runs.
    for (int i = 0; i < 100000 && !zurueck.load(); ++i)
        std::this_thread::yield();
    const bool vorDemEnde = zurueck.load();
    speichernBeenden();
    audio.join();
    EXPECT_FALSE(vorDemEnde) << "the offline block came back while the save held the host";
    EXPECT_GT(kern->gerechnet.load(), vorher) << "the offline block was skipped";
}
