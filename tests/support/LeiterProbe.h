#pragma once
// For processor tests that follow a leader: a transport the test moves by hand, a leader-bus
// section of the test's own (so parallel test programs never meet), a running leader written
// into it, and a single-module processor around a kernel. Header only: the programs that
// include it link the host library.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "host/LeiterBus.h"
#include "host/ModulBeschreibung.h"
#include "host/ModulKatalog.h"
#include "host/VyxProcessor.h"

namespace vyxtest
{

// A transport at a fixed tempo; the test moves ppq itself.
struct FesterKopf : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm(bpm);
        p.setPpqPosition(ppq);
        p.setIsPlaying(spielt);
        if (probe >= 0)
            p.setTimeInSamples(probe);
        return p;
    }
    double bpm = 120.0, ppq = 0.0;
    bool spielt = true;
    int64_t probe = -1;   // the song's sample, when the transport tells it
};

// Points this process's leader bus at a section named after the test and the process id;
// returns the name for vyxvst::busEntfernen at the end of the suite.
inline std::string eigenenLeiterBusWaehlen(const char* wer)
{
    const std::string name = "/vyx_" + std::string(wer) + "_test_" + std::to_string(getpid());
    setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
    return name;
}

// Writes a running leader on channel kanal: its root, its steps below a 1200-cent period,
// and the notes of its chord.
inline void leiterSchreiben(vyxvst::BusKopf* bus, int grundton, const std::vector<float>& stufen,
                            const std::vector<int>& akkord = {}, int kanal = 0)
{
    vyxvst::BusPlatz bild{};
    bild.herzschlagMs = vyxvst::jetztMs();
    bild.a4Hz = 440.0f;
    auto& b = bild.basis;
    b.grundton = grundton;
    b.stufenZahl = (int) std::min(stufen.size(), std::size(b.stufenCent));
    b.periodeCent = 1200.0f;
    std::copy_n(stufen.begin(), b.stufenZahl, b.stufenCent);
    b.akkordZahl = (int) std::min(akkord.size(), std::size(b.akkordNoten));
    std::copy_n(akkord.begin(), b.akkordZahl, b.akkordNoten);
    vyxvst::busSchreiben(vyxvst::busPlatz(bus, kanal), &bild);
}

// A single-module processor for the module b describes, as the catalogue would build it.
inline std::unique_ptr<vyxvst::VyxProcessor> kernProzessor(const vyxvst::ModulBeschreibung& b,
                                                           const char* anzeigeName = nullptr)
{
    vyxvst::GeraetInfo info;
    info.kennung = b.kennung;
    info.anzeigeName = anzeigeName ? anzeigeName : b.kennung.c_str();
    info.kernFabrik = b.kernFabrik;
    info.beschreibung = std::make_shared<vyxvst::ModulBeschreibung>(b);
    return std::make_unique<vyxvst::VyxProcessor>(info);
}

// The same for a module that differs from the generic slot only in its kernels.
inline std::unique_ptr<vyxvst::VyxProcessor> kernProzessor(const char* kennung, vyxvst::KernFabrik fabrik,
                                                           const char* anzeigeName = nullptr)
{
    vyxvst::ModulBeschreibung b;
    b.kennung = kennung;
    b.kernFabrik = std::move(fabrik);
    return kernProzessor(b, anzeigeName);
}

// A fixture over one module's processor that follows the suite's own leader bus, cleared
// (no leader, octave 0) before each test. A suite names its section in SetUpTestSuite
// with busWaehlen and makes its processor with starte.
class LeiterFolgeTest : public ::testing::Test
{
protected:
    static void busWaehlen(const char* wer) { busName = eigenenLeiterBusWaehlen(wer); }
    static void TearDownTestSuite() { vyxvst::busEntfernen(busName); }

    void SetUp() override
    {
        bus = vyxvst::leiterBus();
        ASSERT_NE(bus, nullptr);
        std::memset(vyxvst::busPlatz(bus, 0), 0, sizeof(vyxvst::BusPlatz));
        vyxvst::oktaveSetzen(bus, 0, 0);
    }

    // The processor around fabrik's kernels, on the fixture's transport, prepared for 512-sample blocks.
    void starte(const char* kennung, vyxvst::KernFabrik fabrik, double rate)
    {
        p = kernProzessor(kennung, std::move(fabrik));
        p->setPlayHead(&kopf);
        p->prepareToPlay(rate, 512);
    }

    // A running leader on channel 0.
    void leiter(int grundton, const std::vector<float>& stufen, const std::vector<int>& akkord = {})
    {
        leiterSchreiben(bus, grundton, stufen, akkord);
    }

    static inline std::string busName;
    vyxvst::BusKopf* bus = nullptr;
    FesterKopf kopf;
    std::unique_ptr<vyxvst::VyxProcessor> p;
};

} // namespace vyxtest
