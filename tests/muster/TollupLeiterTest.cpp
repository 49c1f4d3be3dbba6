// tollup before an instrument, both following one running leader on a bus of their own:
// the instrument's processor raises incoming notes by the leader's octave and tollup's
// kernel lowers its drum notes by as much, so a drum machine gets its track notes 36..40
// at every octave, note-offs included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

#include "host/LeiterBus.h"
#include "host/ModulKatalog.h"
#include "host/VyxProcessor.h"
#include "tollup/K_tollup.h"

using namespace vyxvst;
using vyxmuster::TollupMotor;

namespace
{
struct Kopf : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm(120.0);
        p.setPpqPosition(ppq);
        p.setIsPlaying(true);
        return p;
    }
    double ppq = 0.0;
};

// An instrument that only records the notes its processor hands it.
class Aufnahme : public Kern
{
public:
    static inline const ParamInfo zeile{"x", "X", 0.0f, 1.0f, 0.0f, 1.0f, ""};
    bool istInstrument() override { return true; }
    int paramAnzahl() override { return 1; }
    const ParamInfo* paramInfo(int) override { return &zeile; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float* l, float* r, int n) override
    {
        std::fill(l, l + n, 0.0f);
        std::fill(r, r + n, 0.0f);
    }
    void allesAus() override {}
    bool hatLeiterParameter() override { return true; }
    void ereignis(const NotenEreignis& e) override { (e.typ == 1 ? an : aus).insert(e.a); }

    std::set<int> an, aus;
};

class TollupLeiter : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        name = "/vyx_tollup_test_" + std::to_string(getpid());
        setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
    }
    static void TearDownTestSuite() { busEntfernen(name); }

    static std::unique_ptr<VyxProcessor> prozessor(const char* kennung, KernFabrik fabrik)
    {
        GeraetInfo info;
        info.kennung = kennung;
        info.anzeigeName = kennung;
        info.kernFabrik = std::move(fabrik);
        return std::make_unique<VyxProcessor>(info);
    }

    static inline std::string name;
};
} // namespace

TEST_F(TollupLeiter, DrumNotesReachTheInstrumentOnTheirTrackNotesAtEveryOctave)
{
    BusKopf* bus = leiterBus();
    ASSERT_NE(bus, nullptr);
    for (int oktave : {-3, -1, 0, 1, 3})
    {
        SCOPED_TRACE("leader octave " + std::to_string(oktave));
        BusPlatz bild{};
        bild.herzschlagMs = jetztMs();
        bild.a4Hz = 440.0f;
        bild.basis.grundton = 0;
        bild.basis.stufenZahl = 7;
        bild.basis.periodeCent = 1200.0f;
        const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
        std::copy(std::begin(dur), std::end(dur), bild.basis.stufenCent);
        busSchreiben(busPlatz(bus, 0), &bild);
        oktaveSetzen(bus, 0, oktave);

        Kopf kopf;
        auto muster = prozessor("tollup", [] { return tollupKernErzeugen(); });
        auto* aufnahme = new Aufnahme;
        auto instrument = prozessor("sefiro", [aufnahme] { return std::unique_ptr<Kern>(aufnahme); });
        for (auto* p : {muster.get(), instrument.get()})
        {
            p->setPlayHead(&kopf);
            p->prepareToPlay(48000.0, 512);
        }
        muster->setzeParameterWert(TollupMotor::pKind, 1.0f, false);
        muster->setzeParameterWert(TollupMotor::pDist, 0.0f, false);
        muster->kernel()->extra("line", "0,1,2,3,4,99,99,99,0,0,0,0,0,0,0,0");

        for (int b = 0; b < 120; ++b)   // a little over eight sixteenths
        {
            juce::AudioBuffer<float> puffer(2, 512);
            puffer.clear();
            juce::MidiBuffer midi;
            muster->processBlock(puffer, midi);
            instrument->processBlock(puffer, midi);
            kopf.ppq += 512 / 24000.0;
        }
        ASSERT_TRUE(instrument->leiterDa.load());
        EXPECT_EQ(aufnahme->an, (std::set<int>{36, 37, 38, 39, 40}));
        EXPECT_EQ(aufnahme->aus, (std::set<int>{36, 37, 38, 39, 40}));
    }
}
