// A bus that cannot be mapped yet: the follower's and the leader's audio blocks never
// try to map it themselves, their owners' workers keep trying off the audio thread,
// and once the section can be made both find it without being rebuilt. Runs in a
// program of its own, because the mapping is made once per process.
#include <chrono>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include "EchtzeitBericht.h"
#include "TestKerne.h"
#include "host/BusAnbindung.h"
#include "host/LeiterBus.h"
#include "host/VyxProcessor.h"
#include "leader/TessickProcessor.h"

using namespace vyxtest::echtzeit;
using namespace vyxvst;
using Uhr = std::chrono::steady_clock;

namespace
{
const std::string busNameFuerTest = "/vyxtest_wiederholung_" + std::to_string((long) getpid());
// A directory in the section's place makes every shm_open of the name fail.
const std::string sperrOrdner = "/dev/shm" + busNameFuerTest;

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

struct Paar
{
    Paar()
    {
        GeraetInfo info;
        info.kennung = "bruntar";
        info.anzeigeName = "B";
        info.kernFabrik = [] { return std::make_unique<vyxtest::SinusKern>(nullptr, true); };
        folger = std::make_unique<VyxProcessor>(info);
        for (juce::AudioProcessor* p : {(juce::AudioProcessor*) folger.get(), (juce::AudioProcessor*) &leiter})
        {
            p->setPlayHead(&kopf);
            p->setRateAndBufferSizeDetails(48000.0, 256);
            p->prepareToPlay(48000.0, 256);
        }
        puffer.setSize(2, 256);
        midi.ensureSize(4096);
    }

    // One block of each, counted; "" or what was caught.
    std::string block()
    {
        Messung m;
        midi.clear();
        leiter.processBlock(puffer, midi);
        midi.clear();
        folger->processBlock(puffer, midi);
        kopf.ppq += 256 * 2.0 / 48000.0;
        return bericht(m.ende());
    }

    Kopf kopf;
    TessickProcessor leiter;
    std::unique_ptr<VyxProcessor> folger;
    juce::AudioBuffer<float> puffer;
    juce::MidiBuffer midi;
};

// Renders blocks for up to `sekunden` until bedingung holds; false when it never did.
template <typename B>
bool blockeBis(Paar& p, double sekunden, B bedingung, std::string& fehler)
{
    const auto ende = Uhr::now() + std::chrono::duration<double>(sekunden);
    while (Uhr::now() < ende)
    {
        fehler = p.block();
        if (!fehler.empty())
            return false;
        if (bedingung())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
} // namespace

TEST(BusWiederholung, AudioBlocksNeverMapWorkersRetryUntilTheBusExists)
{
    if (!abfangAktiv())
        GTEST_SKIP() << "the sanitizer catches these calls itself";
    juce::ScopedJuceInitialiser_GUI init;
    setenv("VYX_LEITERBUS_NAME", busNameFuerTest.c_str(), 1);
    ASSERT_EQ(mkdir(sperrOrdner.c_str(), 0700), 0);
    {
        Paar paar;
        ASSERT_EQ(leiterBusEchtzeit(), nullptr);
        std::string fehler;
        // Longer than the one-second retry spacing, so a block that still tried to map
        // would have been due at least once.
        EXPECT_FALSE(blockeBis(paar, 2.5, [] { return leiterBusEchtzeit() != nullptr; }, fehler));
        ASSERT_TRUE(fehler.empty()) << fehler;
        EXPECT_FALSE(paar.folger->leiterDa.load());

        // An owner leaving while its worker waits for the next attempt joins it at once.
        const auto start = Uhr::now();
        {
            BusAnbindung kurz;
            EXPECT_TRUE(kurz.versuchtNoch());
        }
        EXPECT_LT(std::chrono::duration<double>(Uhr::now() - start).count(), 0.5);

        ASSERT_EQ(rmdir(sperrOrdner.c_str()), 0);
        EXPECT_TRUE(blockeBis(paar, 5.0, [] { return leiterBusEchtzeit() != nullptr; }, fehler)) << fehler;
        // The leader publishes from its next block on and the follower follows it.
        EXPECT_TRUE(blockeBis(paar, 2.0, [&] { return paar.folger->leiterDa.load(); }, fehler)) << fehler;

        // Workers are gone: a late owner finds the mapping at once and starts none.
        BusAnbindung spaet;
        EXPECT_FALSE(spaet.versuchtNoch());
        EXPECT_EQ(spaet.kopf(), leiterBusEchtzeit());
    }
    busEntfernen(busNameFuerTest);
}
