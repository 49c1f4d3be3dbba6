// Every module the plug-in registers, in a Zandrup chain beside a live leader: from the
// very first block on, neither Zandrup's nor quib tessick's audio block allocates, frees,
// takes a blocking lock, sleeps or maps memory. A module added later joins by being
// registered; nothing here names one.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <random>
#include <unistd.h>
#include "EchtzeitBericht.h"
#include "EchtzeitSpiel.h"
#include "host/LeiterBus.h"
#include "host/Modul.h"
#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"
#include "leader/TessickProcessor.h"

using namespace vyxtest::echtzeit;

namespace
{
std::string busNameFuerTest() { return "/vyxtest_echtzeit_" + std::to_string((long) getpid()); }

// The test thread is the message thread, as in a workstation; the bus is the test's own.
class Umgebung : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("VYX_LEITERBUS_NAME", busNameFuerTest().c_str(), 1);
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        vyxvst::zandrupModuleRegistrieren();
    }
    void TearDown() override
    {
        init.reset();
        vyxvst::busEntfernen(busNameFuerTest());
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
[[maybe_unused]] auto* umgebung = ::testing::AddGlobalTestEnvironment(new Umgebung);

// A leader and a Zandrup rendered block by block as a workstation does: varying block
// sizes, notes, pitch wheel, automation of the module's slot parameters on the audio
// thread, a playing transport.
class Spieler
{
public:
    Spieler(const std::vector<std::string>& kette, double r) : rate(r)
    {
        for (const auto& k : kette)
            if (!zandrup.fuegeEin(k, -1))
                ADD_FAILURE() << "could not insert " << k << ": " << zandrup.letzteMeldung();
        for (juce::AudioProcessor* p : {(juce::AudioProcessor*) &zandrup, (juce::AudioProcessor*) &leiter})
        {
            p->setPlayHead(&kopf);
            p->setRateAndBufferSizeDetails(rate, maxBlock);
            p->prepareToPlay(rate, maxBlock);
        }
        puffer.setSize(2, maxBlock);
        leiterPuffer.setSize(2, maxBlock);
        midi.ensureSize(8192);
        leiterMidi.ensureSize(8192);
        for (int i = 0; i < zandrup.modulAnzahl(); ++i)
            for (int j = 0; j < vyxvst::slotZahl; ++j)
                if (auto* p = zandrup.slotParameterAn(zandrup.modulBlock(i) * vyxvst::slotZahl + j))
                    automatik.push_back(p);
    }

    // Renders one block of n samples; "" or the text of what either block did wrong.
    std::string block(int n)
    {
        leiterMidi.clear();
        juce::AudioBuffer<float> leiterSicht(leiterPuffer.getArrayOfWritePointers(), 2, n);
        std::string fehler;
        {
            Messung m;
            leiter.processBlock(leiterSicht, leiterMidi);
            fehler = bericht(m.ende());
        }
        if (!fehler.empty())
            return "quib tessick's block: " + fehler;

        anregung.noten(midi, n);
        juce::AudioBuffer<float> sicht(puffer.getArrayOfWritePointers(), 2, n);
        {
            Messung m;
            for (int i = 0; i < 2 && !automatik.empty(); ++i)
                automatik[zufall() % automatik.size()]->setValue(std::uniform_real_distribution<float>(0.0f, 1.0f)(zufall));
            zandrup.processBlock(sicht, midi);
            fehler = bericht(m.ende());
        }
        kopf.weiter(n, rate);
        return fehler.empty() ? "" : "Zandrup's block: " + fehler;
    }

    static constexpr int maxBlock = groesstesStueck;

private:
    double rate;
    Kopf kopf;
    vyxvst::OmnarelProcessor zandrup;
    vyxvst::TessickProcessor leiter;
    juce::AudioBuffer<float> puffer, leiterPuffer;
    juce::MidiBuffer midi, leiterMidi;
    std::vector<vyxvst::SlotParam*> automatik;
    Anregung anregung;
    std::mt19937_64& zufall = anregung.zufall;
};

class Echtzeit : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P(Echtzeit, EveryModuleFromTheFirstBlockOn)
{
    if (!abfangAktiv())
        GTEST_SKIP() << "the sanitizer catches these calls itself";
    const double rate = GetParam();
    int geprueft = 0;
    for (const auto& d : vyxvst::modulListe())
    {
        if (!vyxvst::modulVerfuegbar(d))
            continue;
        ++geprueft;
        Spieler s(ketteFuer(d), rate);
        // About a second of audio: long enough for notes, tails and the leader's first
        // publications to reach every module.
        int samples = 0;
        for (int b = 0; samples < (int) rate; ++b)
        {
            const int n = groessen[b % std::size(groessen)];
            const std::string f = s.block(n);
            samples += n;
            if (!f.empty())
            {
                ADD_FAILURE() << d.kennung << " at " << rate << " Hz, block " << b << " (" << n << " samples): " << f;
                break;
            }
        }
    }
    EXPECT_GT(geprueft, 0) << "no module registered";
    std::printf("real-time rules at %d Hz: %d modules\n", (int) rate, geprueft);
}

INSTANTIATE_TEST_SUITE_P(Raten, Echtzeit, ::testing::Values(48000.0, 44100.0, 96000.0),
                         [](const auto& info) { return std::to_string((int) info.param); });
