// Every module the plug-in registers, played through the built bundles as a workstation
// plays them: Zandrup and quib tessick come in through their VST3 interface (dlopen, so
// each library's thread-local storage is made lazily, on a thread's first touch), and
// each chain's blocks go to the plug-ins' VST3 process on a new thread that made neither
// of them, from the first block on. Neither block allocates, frees, takes a blocking
// lock, sleeps or maps memory; the one lock let through is the one JUCE's VST3 wrapper
// takes around every block, found by name once per bundle before any module plays.
// The blocks carry notes and a playing transport; automation, pitch wheel and
// controllers stay with the in-process test, since through the VST3 interface they
// arrive as parameter changes that JUCE's wrapper sets with its notifying setter, which
// takes the framework's listener lock. The program's environment (EchtzeitTest.cpp)
// gives the bundles the test's own leader bus and the test the module list.
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <thread>
#include "EchtzeitBericht.h"
#include "EchtzeitSpiel.h"
#include "HostChunk.h"
#include "PluginLoader.h"
#include "StateChunk.h"
#include "host/ModulKatalog.h"
#include "support/RenderTool.h"

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

using namespace vyxtest::echtzeit;
namespace vst = Steinberg::Vst;
using Steinberg::kResultOk;

namespace
{

// The events of one block, in and out, in a list of fixed room: a workstation's lists
// take no lock (the framework's hosting ones do, so the test hands over its own).
class Ereignisse final : public vst::IEventList
{
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        const bool passt = iidEqual(iid, vst::IEventList_iid) || iidEqual(iid, Steinberg::FUnknown_iid);
        *obj = passt ? this : nullptr;
        return passt ? kResultOk : Steinberg::kNoInterface;
    }
    // Owned by the test, never by a reference count.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getEventCount() override { return zahl; }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 i, vst::Event& e) override
    {
        if (i < 0 || i >= zahl)
            return Steinberg::kInvalidArgument;
        e = liste[i];
        return kResultOk;
    }
    Steinberg::tresult PLUGIN_API addEvent(vst::Event& e) override
    {
        if (zahl >= platz)
            return Steinberg::kResultFalse;
        liste[zahl++] = e;
        return kResultOk;
    }

    void leeren() { zahl = 0; }

    // The played notes of a block, as note-on and note-off events.
    void notenAus(const juce::MidiBuffer& midi)
    {
        leeren();
        for (const auto m : midi)
        {
            const auto nachricht = m.getMessage();
            if (!nachricht.isNoteOnOrOff())
                continue;
            vst::Event e{};
            e.sampleOffset = m.samplePosition;
            e.flags = vst::Event::kIsLive;
            if (nachricht.isNoteOn())
            {
                e.type = vst::Event::kNoteOnEvent;
                e.noteOn = {(Steinberg::int16) (nachricht.getChannel() - 1), (Steinberg::int16) nachricht.getNoteNumber(),
                            0.0f, nachricht.getFloatVelocity(), 0, -1};
            }
            else
            {
                e.type = vst::Event::kNoteOffEvent;
                e.noteOff = {(Steinberg::int16) (nachricht.getChannel() - 1), (Steinberg::int16) nachricht.getNoteNumber(),
                             nachricht.getFloatVelocity(), -1, 0.0f};
            }
            addEvent(e);
        }
    }

private:
    static constexpr int platz = 1024;
    vst::Event liste[platz]{};
    int zahl = 0;
};

// A loaded bundle, its VST3 processor, the buffers a block hands it, and the place of
// the wrapper's lock in its blocks.
struct Bundle
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    vst::IAudioProcessor* prozessor = nullptr;
    Sperrort rahmen;
    juce::AudioBuffer<float> puffer;
    std::vector<std::vector<float*>> kanaele[2];   // inputs, outputs: per bus
    std::vector<vst::AudioBusBuffers> busse[2];
    Ereignisse ein, aus;
    vst::ProcessContext kontext{};
    std::string name;

    // Finds the VST3 processor and lays out one buffer per bus channel.
    bool einrichten()
    {
        struct Besucher : juce::ExtensionsVisitor
        {
            void visitVST3Client(const VST3Client& c) override { teil = c.getIComponentPtr(); }
            vst::IComponent* teil = nullptr;
        } besucher;
        plugin->getExtensions(besucher);
        vst::IComponent* teil = besucher.teil;
        void* p = nullptr;
        if (teil == nullptr || teil->queryInterface(vst::IAudioProcessor_iid, &p) != kResultOk || p == nullptr)
            return false;
        prozessor = static_cast<vst::IAudioProcessor*>(p);
        int gesamt = 0;
        for (const bool eingang : {true, false})
            for (int b = 0; b < plugin->getBusCount(eingang); ++b)
                gesamt += plugin->getChannelCountOfBus(eingang, b);
        puffer.setSize(std::max(gesamt, 1), groesstesStueck);
        int k = 0;
        for (const bool eingang : {true, false})
        {
            auto& liste = kanaele[eingang ? 0 : 1];
            for (int b = 0; b < plugin->getBusCount(eingang); ++b)
            {
                liste.emplace_back();
                for (int c = 0; c < plugin->getChannelCountOfBus(eingang, b); ++c)
                    liste.back().push_back(puffer.getWritePointer(k++));
            }
            for (auto& kette : liste)
            {
                vst::AudioBusBuffers bus{};
                bus.numChannels = (Steinberg::int32) kette.size();
                bus.channelBuffers32 = kette.data();
                busse[eingang ? 0 : 1].push_back(bus);
            }
        }
        return true;
    }

    void freigeben()
    {
        if (prozessor != nullptr)
            prozessor->release();
        prozessor = nullptr;
    }

    // One block of n samples at the transport's place, as a workstation's audio thread
    // hands it over: the plug-in's process and nothing of the framework's hosting.
    void spielen(int n, const Kopf& kopf, double rate)
    {
        puffer.clear();
        aus.leeren();
        const double ppq = kopf.info.getPpqPosition().orFallback(0.0);
        kontext.state = vst::ProcessContext::kPlaying | vst::ProcessContext::kTempoValid
                        | vst::ProcessContext::kTimeSigValid | vst::ProcessContext::kProjectTimeMusicValid
                        | vst::ProcessContext::kBarPositionValid | vst::ProcessContext::kContTimeValid;
        kontext.sampleRate = rate;
        kontext.projectTimeSamples = kopf.info.getTimeInSamples().orFallback(0);
        kontext.continousTimeSamples = kontext.projectTimeSamples;
        kontext.projectTimeMusic = ppq;
        kontext.barPositionMusic = std::floor(ppq / 4.0) * 4.0;
        kontext.tempo = kopf.info.getBpm().orFallback(120.0);
        kontext.timeSigNumerator = 4;
        kontext.timeSigDenominator = 4;

        vst::ProcessData d;
        d.processMode = vst::kRealtime;
        d.symbolicSampleSize = vst::kSample32;
        d.numSamples = n;
        d.numInputs = (Steinberg::int32) busse[0].size();
        d.numOutputs = (Steinberg::int32) busse[1].size();
        d.inputs = busse[0].data();
        d.outputs = busse[1].data();
        d.inputEvents = &ein;
        d.outputEvents = &aus;
        d.processContext = &kontext;
        prozessor->process(d);
    }

    // One counted block: "" or what it did wrong.
    std::string block(int n, const Kopf& kopf, double rate)
    {
        Messung m;
        m.erlaube(rahmen, 1);
        spielen(n, kopf, rate);
        const std::string f = bericht(m.ende());
        return f.empty() ? "" : name + "'s block: " + f;
    }
};

// Runs f on a thread of its own while this thread, the message thread, serves the
// plug-ins' messages.
template <typename F>
void aufEigenemFaden(F&& f)
{
    std::atomic<bool> fertig{false};
    std::thread faden(
        [&]
        {
            f();
            fertig.store(true);
        });
    while (!fertig.load())
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    faden.join();
}

class EchtzeitBundle : public ::testing::TestWithParam<double>
{
protected:
    void SetUp() override
    {
        if (!abfangAktiv())
            GTEST_SKIP() << "the sanitizer catches these calls itself";
        rate = GetParam();
        laden(leiter, vyxtest::tessickBundle(), "quib tessick");
        laden(zandrup, vyxtest::zandrupBundle(), "Zandrup");
    }

    void TearDown() override
    {
        for (Bundle* b : {&zandrup, &leiter})
            if (b->plugin != nullptr)
            {
                b->plugin->releaseResources();
                b->freigeben();
                b->plugin.reset();
            }
    }

    void laden(Bundle& b, const std::string& pfad, const std::string& name)
    {
        std::string fehler;
        b.plugin = lader.load(pfad, rate, groesstesStueck, fehler);
        ASSERT_NE(b.plugin, nullptr) << fehler;
        b.name = name;
        ASSERT_TRUE(b.einrichten()) << name << " has no VST3 audio processor";
        b.plugin->prepareToPlay(rate, groesstesStueck);

        // One block on a thread of its own, before any module plays: the mutex locks it
        // takes, among them the wrapper's.
        Sperrort orte[16];
        int zahl = 0;
        aufEigenemFaden(
            [&]
            {
                Messung m;
                m.sammle(orte, (int) std::size(orte));
                b.spielen(groesstesStueck, kopf, rate);
                zahl = m.gesammelt();
            });
        const auto gefunden = rahmenSperre(orte, zahl);
        ASSERT_TRUE(gefunden.has_value()) << name << ": no lock of JUCE's VST3 wrapper around the block among "
                                          << zahl << " mutex locks (does the bundle have its symbols?)";
        b.rahmen = *gefunden;
        b.plugin->releaseResources();
    }

    // Inserts the chain into Zandrup through a host state chunk, as a workstation opening a
    // project does; false when Zandrup does not hold it then.
    bool ketteLaden(const std::vector<std::string>& kette)
    {
        vyxrender::StateChunk::write(*zandrup.plugin, vyxrender::HostChunk::withModules(kette));
        const auto gehalten = vyxrender::HostChunk::moduleIds(vyxrender::StateChunk::read(*zandrup.plugin));
        return gehalten.has_value() && *gehalten == kette;
    }

    double rate = 48000.0;
    vyxrender::PluginLoader lader;
    Kopf kopf;
    Bundle leiter, zandrup;
};

} // namespace

TEST_P(EchtzeitBundle, EveryModuleOnAThreadOfItsOwnFromTheFirstBlockOn)
{
    int geprueft = 0;
    for (const auto& d : vyxvst::modulListe())
    {
        if (!vyxvst::modulVerfuegbar(d))
            continue;
        ++geprueft;
        const auto kette = ketteFuer(d);
        if (!ketteLaden(kette))
        {
            ADD_FAILURE() << d.kennung << ": the bundle does not hold the chain";
            continue;
        }
        kopf.info = Kopf().info;
        for (Bundle* b : {&leiter, &zandrup})
            b->plugin->prepareToPlay(rate, groesstesStueck);

        // About a second of audio, as in the in-process test.
        std::string fehler;
        aufEigenemFaden(
            [&]
            {
                Anregung anregung;
                juce::MidiBuffer noten;
                noten.ensureSize(4096);
                int samples = 0;
                for (int b = 0; samples < (int) rate && fehler.empty(); ++b)
                {
                    const int n = groessen[b % std::size(groessen)];
                    leiter.ein.leeren();
                    fehler = leiter.block(n, kopf, rate);
                    anregung.noten(noten, n);
                    zandrup.ein.notenAus(noten);
                    if (fehler.empty())
                        fehler = zandrup.block(n, kopf, rate);
                    if (!fehler.empty())
                        fehler = "block " + std::to_string(b) + " (" + std::to_string(n) + " samples): " + fehler;
                    kopf.weiter(n, rate);
                    samples += n;
                }
            });
        for (Bundle* b : {&zandrup, &leiter})
            b->plugin->releaseResources();
        if (!fehler.empty())
            ADD_FAILURE() << d.kennung << " at " << rate << " Hz through the bundle, " << fehler;
    }
    EXPECT_GT(geprueft, 0) << "no module registered";
    std::printf("real-time rules through the bundles at %d Hz: %d modules\n", (int) rate, geprueft);
}

INSTANTIATE_TEST_SUITE_P(Raten, EchtzeitBundle, ::testing::Values(48000.0, 44100.0, 96000.0),
                         [](const auto& info) { return std::to_string((int) info.param); });
