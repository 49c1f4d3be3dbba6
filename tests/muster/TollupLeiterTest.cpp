// tollup before an instrument, both following one running leader on a bus of their own:
// the instrument's processor raises incoming notes by the leader's octave and tollup's
// kernel lowers its drum notes by as much, so a drum machine gets its track notes 36..40
// at every octave, note-offs included.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "support/LeiterProbe.h"
#include "tollup/K_tollup.h"

using namespace vyxvst;
using vyxmuster::TollupMotor;

namespace
{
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
    static void SetUpTestSuite() { name = vyxtest::eigenenLeiterBusWaehlen("tollup"); }
    static void TearDownTestSuite() { busEntfernen(name); }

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
        vyxtest::leiterSchreiben(bus, 0, {0, 200, 400, 500, 700, 900, 1100});
        oktaveSetzen(bus, 0, oktave);

        vyxtest::FesterKopf kopf;
        auto muster = vyxtest::kernProzessor("tollup", [] { return tollupKernErzeugen(); });
        auto* aufnahme = new Aufnahme;
        auto instrument = vyxtest::kernProzessor("sefiro", [aufnahme] { return std::unique_ptr<Kern>(aufnahme); });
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
