#pragma once
// Shared fixtures of the sequencer tests: the framework's message manager, a leader bus
// of the test's own, and an engine host over plain parameter values.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdlib>
#include <memory>
#include <vector>

#include <juce_events/juce_events.h>

#include "TestMotor.h"
#include "host/LeiterBus.h"
#include "seq/SeqEinschub.h"

namespace vyxtest
{

class SeqUmgebung : public ::testing::Environment
{
public:
    void SetUp() override
    {
        name_ = "/vyxtest_seq_" + std::to_string(static_cast<long>(getpid()));
        setenv("VYX_LEITERBUS_NAME", name_.c_str(), 1);
        juce_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce_.reset();
        vyxvst::busEntfernen(name_);
    }

private:
    std::string name_;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce_;
};

// Polls a condition (called once per round, so it may take things) until it holds or
// the time is up.
inline bool warteAuf(const std::function<bool()>& bedingung, int ms = 2000)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true)
    {
        if (bedingung())
            return true;
        if (std::chrono::steady_clock::now() >= ende)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Plain parameter values behind a binding.
struct TestWerte
{
    explicit TestWerte(const vyxvst::SeqProfil& p) : werte(p.parameter.size())
    {
        for (size_t i = 0; i < p.parameter.size(); ++i)
            werte[i].store(static_cast<float>(p.parameter[i].init));
    }
    std::vector<std::atomic<float>> werte;
    std::atomic<int> kanal{0};

    vyxvst::SeqAnbindung anbindung()
    {
        vyxvst::SeqAnbindung a;
        a.wert = [this](int i) { return werte[static_cast<size_t>(i)].load(); };
        a.busKanal = [this] { return kanal.load(); };
        a.setzen = [this](int i, float w) { werte[static_cast<size_t>(i)].store(w); };
        a.meldeAenderung = [] {};
        return a;
    }
};

// An engine host over the test motor.
struct TestEinschub
{
    explicit TestEinschub(std::string kennung = "testgeraet")
        : log(std::make_shared<MotorLog>()), profil(testProfil(log, std::move(kennung))), werte(profil)
    {
    }
    void starten(double rate)
    {
        einschub = std::make_unique<vyxvst::SeqEinschub>(werte.anbindung(), &profil);
        einschub->vorbereiten(rate);
        einschub->starten();
        ASSERT_TRUE(einschub->warteBereit(3000));
    }

    std::shared_ptr<MotorLog> log;
    vyxvst::SeqProfil profil;
    TestWerte werte;
    std::unique_ptr<vyxvst::SeqEinschub> einschub;
};

} // namespace vyxtest
