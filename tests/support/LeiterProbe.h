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

// The steps (in cents below a 1200-cent period) of the section bounces' scales: major, a
// major with a low third and seventh, and natural minor.
inline const std::vector<float> durStufen = {0, 200, 400, 500, 700, 900, 1100};
inline const std::vector<float> schiefeStufen = {0, 200, 350, 500, 700, 900, 1050};
inline const std::vector<float> mollStufen = {0, 200, 300, 500, 700, 800, 1000};

// A leader section from beginn quarter notes on: its root, its steps below a 1200-cent
// period and the notes of its chord.
inline vyxvst::BusAbschnitt abschnitt(double beginn, int grundton, const std::vector<float>& stufen,
                                      const std::vector<int>& akkord = {})
{
    vyxvst::BusAbschnitt a{};
    a.beginn = beginn;
    a.grundton = grundton;
    a.stufenZahl = (int) std::min(stufen.size(), std::size(a.stufenCent));
    a.periodeCent = 1200.0f;
    std::copy_n(stufen.begin(), a.stufenZahl, a.stufenCent);
    a.akkordZahl = (int) std::min(akkord.size(), std::size(a.akkordNoten));
    std::copy_n(akkord.begin(), a.akkordZahl, a.akkordNoten);
    return a;
}

// Writes a running leader on channel kanal: its root, its steps below a 1200-cent period,
// and the notes of its chord.
inline void leiterSchreiben(vyxvst::BusKopf* bus, int grundton, const std::vector<float>& stufen,
                            const std::vector<int>& akkord = {}, int kanal = 0)
{
    vyxvst::BusPlatz bild{};
    bild.herzschlagMs = vyxvst::jetztMs();
    bild.a4Hz = 440.0f;
    bild.basis = abschnitt(0.0, grundton, stufen, akkord);
    vyxvst::busSchreiben(vyxvst::busPlatz(bus, kanal), &bild);
}

// Writes a running leader on channel 0 that goes through the sections in order; the first
// is in force before them too.
inline void abschnitteSchreiben(vyxvst::BusKopf* bus, const std::vector<vyxvst::BusAbschnitt>& abschnitte)
{
    vyxvst::BusPlatz bild{};
    bild.herzschlagMs = vyxvst::jetztMs();
    bild.a4Hz = 440.0f;
    bild.abschnittZahl = (int) std::min(abschnitte.size(), std::size(bild.abschnitte));
    bild.basis = abschnitte.empty() ? vyxvst::BusAbschnitt{} : abschnitte.front();
    std::copy_n(abschnitte.begin(), bild.abschnittZahl, bild.abschnitte);
    vyxvst::busSchreiben(vyxvst::busPlatz(bus, 0), &bild);
}

// One MIDI event of a bounce on its host sample.
struct ZeitEreignis
{
    int64_t zeit;
    int status, daten1, daten2;
    bool operator==(const ZeitEreignis&) const = default;
};

// Bounces the first ende samples of the song in blocks of block, the transport moving with
// them: every MIDI event the processor sends, on its host sample. With a leader bus, its
// channel-0 leader stamps its heartbeat before every block, as a running leader does.
inline std::vector<ZeitEreignis> bounce(vyxvst::VyxProcessor& p, FesterKopf& kopf, double rate, int block,
                                        int64_t ende, vyxvst::BusKopf* leiter = nullptr)
{
    std::vector<ZeitEreignis> v;
    juce::AudioBuffer<float> puffer(2, block);
    for (int64_t pos = 0; pos < ende; pos += block)
    {
        if (leiter != nullptr)
            vyxvst::herzschlagSetzen(vyxvst::busPlatz(leiter, 0), vyxvst::jetztMs());
        kopf.probe = pos;
        kopf.ppq = (double) pos * kopf.bpm / 60.0 / rate;
        puffer.clear();
        juce::MidiBuffer midi;
        p.processBlock(puffer, midi);
        for (const auto m : midi)
        {
            // the event's bytes where the buffer keeps them (a message made from it would be a
            // temporary, gone before its bytes are read)
            const uint8_t* d = m.data;
            const int n = m.numBytes;
            if (pos + m.samplePosition < ende && n > 0)
                v.push_back({pos + m.samplePosition, d[0], n > 1 ? d[1] : 0, n > 2 ? d[2] : 0});
        }
    }
    return v;
}

// Where two bounces first part, as text; empty when they are the same.
inline std::string ersterUnterschied(const std::vector<ZeitEreignis>& ist, const std::vector<ZeitEreignis>& soll)
{
    const auto text = [](const ZeitEreignis& e) {
        return std::to_string(e.status) + " " + std::to_string(e.daten1) + " " + std::to_string(e.daten2)
            + " on sample " + std::to_string(e.zeit);
    };
    for (size_t i = 0; i < std::max(ist.size(), soll.size()); ++i)
        if (i >= ist.size() || i >= soll.size() || !(ist[i] == soll[i]))
            return "event " + std::to_string(i) + ": " + (i < ist.size() ? text(ist[i]) : "none") + ", expected "
                + (i < soll.size() ? text(soll[i]) : "none");
    return {};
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

// Bounces as bounce does, with a fresh offline processor for the module of kennung in
// factory program programm (-1: as made), prepared for blocks of block at rate Hz.
inline std::vector<ZeitEreignis> frischerBounce(const char* kennung, vyxvst::KernFabrik fabrik, double rate,
                                                int block, int64_t ende, vyxvst::BusKopf* leiter, int programm = -1)
{
    FesterKopf kopf;
    auto p = kernProzessor(kennung, std::move(fabrik));
    p->setPlayHead(&kopf);
    p->setNonRealtime(true);
    if (programm >= 0)
        p->setCurrentProgram(programm);
    p->prepareToPlay(rate, block);
    return bounce(*p, kopf, rate, block, ende, leiter);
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
