// The device processor: its VYXSEQ state, parameter exchange with the script, and the
// failure paths of the engine host (a worker that does not stop, no answer, no engine).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "SeqTestUmgebung.h"
#include "seq/VyxSeqProcessor.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{

// The order of the members matters: profil is built from log, and proz is given the address of
// profil. Destruction runs the other way round, so the processor goes before the profile it points
// to.
struct TestGeraet
{
    std::shared_ptr<MotorLog> log = std::make_shared<MotorLog>();
    SeqProfil profil = testProfil(log);
    std::unique_ptr<VyxSeqProcessor> proz;

    TestGeraet() { proz = std::make_unique<VyxSeqProcessor>(&profil); }
    juce::AudioParameterFloat* param(int i) { return proz->parameter()[static_cast<size_t>(i)]; }
};

// Wraps XML text in the framework's binary chunk: an 8-byte header with a mark and the text
// length, then the text and a closing zero byte. Text that does not parse gives an empty block.
juce::MemoryBlock zustandAus(const juce::String& xmlText)
{
    juce::MemoryBlock b;
    auto xml = juce::parseXML(xmlText);
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary(*xml, b);
    return b;
}

void laden(VyxSeqProcessor& p, const juce::MemoryBlock& b) { p.setStateInformation(b.getData(), static_cast<int>(b.getSize())); }

struct Kopf : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(spielt);
        p.setPpqPosition(ppq);
        p.setBpm(120.0);
        return p;
    }
    bool spielt = true;
    double ppq = 0.0;
};

} // namespace

TEST(seqZustand, ParameterUndProgramme)
{
    TestGeraet g;
    EXPECT_EQ(g.proz->getParameters().size(), 4);   // three device parameters and vyx_bus
    EXPECT_EQ(g.proz->busWahl()->getParameterID(), "vyx_bus");
    EXPECT_EQ(g.proz->busWahl()->name, "Tessick Channel");
    EXPECT_EQ(g.proz->getNumPrograms(), 3);
    EXPECT_EQ(g.proz->getProgramName(1), "Zwei");
    // An index past the last program gives an empty name; the profile has three programs.
    EXPECT_EQ(g.proz->getProgramName(7), "");
    EXPECT_EQ(g.param(2)->getCurrentValueAsText(), "8");
    // startProgramm: program 0 went to the script once the worker was ready.
    ASSERT_TRUE(warteAuf([&] { std::lock_guard<std::mutex> s(g.log->mutex); return !g.log->programme.empty(); }));
    std::lock_guard<std::mutex> s(g.log->mutex);
    EXPECT_EQ(g.log->programme.front(), 0);

    // A profile without parameters or programs still yields a usable device: the bus choice
    // remains as its one parameter, and the host is shown one program.
    SeqProfil leer;
    leer.kennung = "leer";
    auto log = std::make_shared<MotorLog>();
    leer.fabrik = [log] { return std::make_unique<TestMotor>(log); };
    VyxSeqProcessor ohne(&leer);
    EXPECT_EQ(ohne.getParameters().size(), 1);
    EXPECT_EQ(ohne.getNumPrograms(), 1);
}

TEST(seqZustand, RundreiseMitSkriptZustand)
{
    juce::MemoryBlock b;
    {
        TestGeraet g;
        g.proz->setzeParameterWert(1, 0.25);
        g.proz->setzeParameterWert(2, 13.0);
        // setValueNotifyingHost takes a value from 0 to 1, so index 2 is converted first.
        g.proz->busWahl()->setValueNotifyingHost(g.proz->busWahl()->convertTo0to1(2.0f));
        g.proz->groesse = 150;
        g.proz->setCurrentProgram(2);
        {
            std::lock_guard<std::mutex> s(g.log->mutex);
            // Quotes, < and & have a meaning of their own in XML. The text must come back
            // character for character, although it is not even valid JSON.
            g.log->zustand = "{\"v\":1,\"presets\":\"\",\"x\":<42 & \"z\">}";
        }
        g.proz->getStateInformation(b);
    }
    TestGeraet h;
    laden(*h.proz, b);
    EXPECT_FLOAT_EQ(h.param(1)->get(), 0.25f);
    EXPECT_FLOAT_EQ(h.param(2)->get(), 13.0f);
    EXPECT_EQ(h.proz->busWahl()->getIndex(), 2);
    EXPECT_EQ(h.proz->groesse.load(), 150);
    EXPECT_EQ(h.proz->getCurrentProgram(), 2);
    // The worker hands the state to the motor on its own thread, hence the polling. The lock is
    // taken anew in each round, so the worker can get at the log in between.
    ASSERT_TRUE(warteAuf([&] { std::lock_guard<std::mutex> s(h.log->mutex); return !h.log->zustaende.empty(); }));
    std::lock_guard<std::mutex> s(h.log->mutex);
    EXPECT_EQ(h.log->zustaende.back(), "{\"v\":1,\"presets\":\"\",\"x\":<42 & \"z\">}");
}

TEST(seqZustand, LadenKlemmt)
{
    struct Fall
    {
        const char* xml;
        int groesse, bus, programm;
        float dichte, schritte;
    };
    const Fall faelle[] = {
        {"<VYXSEQ groesse=\"10\" bus=\"7\" programm=\"99\"/>", 50, 3, 2, 0.5f, 8.0f},
        {"<vyxseq groesse=\"999\" bus=\"-2\" programm=\"-4\"/>", 200, 0, 0, 0.5f, 8.0f},
        {"<VYXSEQ><P dichte=\"3.5\" n1_schritte=\"2.4\"/></VYXSEQ>", 100, 0, 0, 1.0f, 2.0f},
        {"<VYXSEQ groesse=\"abc\" bus=\"1.9\"><P n1_schritte=\"-100\" fremd=\"1\"/></VYXSEQ>", 50, 1, 0, 0.5f, 1.0f},
        {"<VYXSEQ groesse=\"99999999999999\"><P dichte=\"nan\" n1_schritte=\"1e300\"/></VYXSEQ>", 200, 0, 0, 0.5f, 16.0f},
    };
    for (const Fall& f : faelle)
    {
        // A new device for each row, so that no value from the row before can pass for a loaded
        // one.
        TestGeraet g;
        laden(*g.proz, zustandAus(f.xml));
        EXPECT_EQ(g.proz->groesse.load(), f.groesse) << f.xml;
        EXPECT_EQ(g.proz->busWahl()->getIndex(), f.bus) << f.xml;
        EXPECT_EQ(g.proz->getCurrentProgram(), f.programm) << f.xml;
        EXPECT_FLOAT_EQ(g.param(1)->get(), f.dichte) << f.xml;
        EXPECT_FLOAT_EQ(g.param(2)->get(), f.schritte) << f.xml;
    }
}

TEST(seqZustand, KaputterZustandAendertNichts)
{
    TestGeraet g;
    // 0.75 differs from the initial 0.5, so a chunk that merely reset the parameters would be
    // noticed as well.
    g.proz->setzeParameterWert(1, 0.75);
    juce::MemoryBlock gut;
    g.proz->getStateInformation(gut);

    std::vector<juce::MemoryBlock> kaputt;
    kaputt.push_back(zustandAus("<ANDERS groesse=\"60\"/>"));
    kaputt.emplace_back(gut.getData(), gut.getSize() / 2);   // truncated
    // Seven bytes are fewer than the 8-byte header.
    kaputt.emplace_back(gut.getData(), 7);
    juce::MemoryBlock muell(300);
    // The fixed seed makes the same garbage in each run, so a failure can be repeated.
    juce::Random r(7);
    for (size_t i = 0; i < muell.getSize(); ++i)
        muell[i] = static_cast<char>(r.nextInt(256));
    kaputt.push_back(muell);
    juce::MemoryBlock falscheLaenge(gut);
    // The length is stored with its low byte first in bytes 4 to 7. Setting the lower two to 0xFF
    // announces at least 65535 bytes of text, far more than the block holds.
    falscheLaenge[4] = static_cast<char>(0xFF);   // length field past the end
    falscheLaenge[5] = static_cast<char>(0xFF);
    kaputt.push_back(falscheLaenge);
    const char xmlText[] = "<VYXSEQ groesse=\"60\"><P dichte=";   // malformed XML text
    kaputt.emplace_back(xmlText, sizeof xmlText);

    for (auto& b : kaputt)
    {
        laden(*g.proz, b);
        EXPECT_EQ(g.proz->groesse.load(), 100);
        EXPECT_FLOAT_EQ(g.param(1)->get(), 0.75f);
    }
    // A null pointer and a negative size must be survived too, the latter even though the data
    // behind the pointer is valid.
    g.proz->setStateInformation(nullptr, 0);
    g.proz->setStateInformation(gut.getData(), -5);
}

// The framework's XML parser takes a document cut inside its first tag as the attributes
// before the cut: such a chunk loaded the program and left the size and channel at their
// defaults. A chunk shorter than the text its header announces is refused.
TEST(seqZustand, ImErstenTagAbgeschnittenAendertNichts)
{
    TestGeraet g;
    g.proz->groesse.store(150);
    juce::MemoryBlock gut;
    g.proz->getStateInformation(gut);
    // The text starts after the 8-byte header, and the closing zero byte is left out as well,
    // which makes 9 bytes less than the block.
    const juce::String text = juce::String::fromUTF8(static_cast<const char*>(gut.getData()) + 8, (int) gut.getSize() - 9);
    const int stelle = text.indexOf("groesse=");
    ASSERT_GT(stelle, 0);
    // 120 is neither the stored 150 nor the default 100. The value afterwards thus tells a refused
    // chunk (120) from a loaded one (150) and from a fall back to the default (100).
    g.proz->groesse.store(120);
    // Cuts the chunk just before the size attribute: stelle counts from the start of the text, so
    // the header's 8 bytes are added.
    g.proz->setStateInformation(gut.getData(), 8 + stelle);
    EXPECT_EQ(g.proz->groesse.load(), 120);
    g.proz->setStateInformation(gut.getData(), (int) gut.getSize() - 2);   // only "/>" or ">" is missing
    EXPECT_EQ(g.proz->groesse.load(), 120);
    // The complete chunk must still load, otherwise refusing everything would pass the checks
    // above.
    laden(*g.proz, gut);
    EXPECT_EQ(g.proz->groesse.load(), 150);
}

TEST(seqZustand, SkriptWertKommtGerundetAnUndNichtZurueck)
{
    TestGeraet g;
    {
        std::lock_guard<std::mutex> s(g.log->mutex);
        // Three kinds of member: 2.4 has to arrive rounded to 2, true as 1, and the text is to be
        // ignored.
        g.log->skriptWerte = "{\"n1_schritte\":2.4,\"dichte\":true,\"g_folgen\":\"x\"}";
        // Clears what was sent to the script at the start, so that the search for an echo sees
        // only later messages.
        g.log->parameter.clear();
    }
    // The worker reports at least every 250 ms; the 30 ms timer applies it to the host.
    ASSERT_TRUE(warteAuf([&] {
        // The test occupies the message thread and no timer fires on its own, so the callback is
        // run by hand.
        g.proz->einschub()->timerCallback();
        return g.param(2)->get() == 2.0f && g.param(1)->get() == 1.0f;
    }));
    // An echo would travel through the worker, so it gets some time to show up before the log is
    // searched.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> s(g.log->mutex);
    for (auto& [id, wert] : g.log->parameter)
        EXPECT_NE(id, "n1_schritte") << "echo of the script's own change: " << wert;
    EXPECT_FLOAT_EQ(g.param(0)->get(), 1.0f);   // a text member changes nothing
}

TEST(seqZustand, GleicherWertWirdNichtGemeldet)
{
    TestGeraet g;
    struct Zaehler : juce::AudioProcessorParameter::Listener
    {
        int n = 0;
        void parameterValueChanged(int, float) override { ++n; }
        void parameterGestureChanged(int, bool) override {}
    } z;
    g.param(1)->addListener(&z);
    g.proz->setzeParameterWert(1, 0.5);   // the initial value
    g.proz->setzeParameterWert(7, 0.1);   // no such parameter
    g.proz->setzeParameterWert(-1, 0.1);
    EXPECT_EQ(z.n, 0);
    g.proz->setzeParameterWert(1, 0.6);
    EXPECT_EQ(z.n, 1);
    // z is declared after g and destroyed before it, so it has to be taken off the parameter
    // first.
    g.param(1)->removeListener(&z);
}

// The device is fed a loud sample and a note while the transport stands still. Both must be gone
// after the block: it passes neither audio nor MIDI through.
TEST(seqZustand, StilleUndKeinDurchlass)
{
    TestGeraet g;
    Kopf kopf;
    kopf.spielt = false;
    g.proz->setPlayHead(&kopf);
    g.proz->prepareToPlay(48000, 512);
    juce::AudioBuffer<float> audio(2, 512);
    // A new buffer has undefined contents; a gain of 0 zeroes it before the one loud sample is
    // set.
    audio.applyGain(0.0f);
    audio.setSample(0, 3, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<uint8_t>(100)), 5);
    g.proz->processBlock(audio, midi);
    EXPECT_EQ(audio.getMagnitude(0, 512), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
    g.proz->setPlayHead(nullptr);
}

// A worker stuck in its motor when the processor goes: the processor leaves after its
// stop wait, and the worker's late calls into the binding touch nothing freed.
TEST(seqZustand, HaengenderArbeiterBeruehrtNichtsFreigegebenes)
{
    auto log = std::make_shared<MotorLog>();
    SeqProfil profil = testProfil(log);
    auto proz = std::make_unique<VyxSeqProcessor>(&profil);
    Kopf kopf;
    proz->setPlayHead(&kopf);
    proz->prepareToPlay(48000, 512);
    {
        std::lock_guard<std::mutex> s(log->mutex);
        log->skriptWerte = "{\"dichte\":0.9}";   // makes the worker call the binding again
    }
    log->haengtMs = 3000;
    // The count is read before the block is processed, so a later increase shows that the worker
    // has entered the motor again.
    const int vorher = log->laufeBisAufrufe.load();
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    proz->processBlock(audio, midi);
    // The motor has taken up the hang once the count has risen and haengtMs is back at 0.
    // Destroying the processor earlier could miss the hang altogether.
    ASSERT_TRUE(warteAuf([&] { return log->laufeBisAufrufe.load() > vorher && log->haengtMs.load() == 0; }));

    const auto anfang = std::chrono::steady_clock::now();
    proz.reset();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count();
    // The lower limit shows that the destructor does wait for its worker, the upper one that it
    // gives up before the 3000 ms hang is over.
    EXPECT_GE(ms, 1400.0);
    EXPECT_LT(ms, 2700.0);   // not the whole hang
    // The insert was left to its worker, which frees it and the motor when it ends.
    EXPECT_EQ(log->zerstoert.load(), 0);
    // The hang ends on its own, and only then may the motor be destroyed, exactly once.
    ASSERT_TRUE(warteAuf([&] { return log->zerstoert.load() == 1; }, 4000));
}

TEST(seqZustand, AnfrageOhneAntwortIstErkennbar)
{
    TestGeraet g;
    SeqEinschub& e = *g.proz->einschub();
    EXPECT_EQ(e.anfrage("1+1"), std::optional<juce::String>("=1+1"));
    EXPECT_EQ(e.anfrage("leer"), std::optional<juce::String>(""));   // an empty result is an answer

    // The evaluation takes longer than anfrage() is willing to wait, so the call must return
    // without a value.
    g.log->auswertenMs = 5600;
    EXPECT_EQ(e.anfrage("langsam"), std::nullopt);   // not the previous answer
    g.log->auswertenMs = 0;
    // The late answer of the slow request is not taken for the next one.
    EXPECT_EQ(e.anfrage("2"), std::optional<juce::String>("=2"));
}

// The motor refuses to start. Requests then have to fail instead of waiting for an answer, offline
// blocks must go through without MIDI, and saving must still work. The clock runs from before the
// constructor, so the 3000 ms cover all of this together.
TEST(seqZustand, OhneMaschineWartetOfflineNicht)
{
    auto log = std::make_shared<MotorLog>();
    log->bereit = false;
    SeqProfil profil = testProfil(log);
    const auto anfang = std::chrono::steady_clock::now();
    VyxSeqProcessor proz(&profil);
    EXPECT_EQ(proz.einschub()->fehlerText(), "VYX engine: test motor refused");
    EXPECT_EQ(proz.einschub()->anfrage("1"), std::nullopt);
    EXPECT_FALSE(proz.einschub()->zustandAnfordern(500));
    Kopf kopf;
    proz.setPlayHead(&kopf);
    proz.setNonRealtime(true);
    proz.prepareToPlay(48000, 512);
    juce::AudioBuffer<float> audio(2, 512);
    for (int i = 0; i < 3; ++i)
    {
        juce::MidiBuffer midi;
        // Advances the position by one block per round, as a host would, so that the transport
        // really runs.
        kopf.ppq = i * 512 / 24000.0;
        proz.processBlock(audio, midi);
        EXPECT_TRUE(midi.isEmpty());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count();
    EXPECT_LT(ms, 3000.0);
    juce::MemoryBlock b;
    proz.getStateInformation(b);
    // More than the 8-byte header: the state has content even without an engine.
    EXPECT_GT(b.getSize(), 8u);
}

TEST(seqZustand, UngueltigeIdVerdirbtDenZustandNicht)
{
    auto log = std::make_shared<MotorLog>();
    SeqProfil profil = testProfil(log);
    // The id starts with a digit and contains spaces, which XML does not allow in an attribute
    // name. Inserting it at the front moves the others up by one, so the density is now parameter
    // 2 and no longer 1.
    profil.parameter.insert(profil.parameter.begin(), SeqParameter{"1 kein name", "Bad", "MAIN", 0, 1, 0, false});
    juce::MemoryBlock b;
    {
        VyxSeqProcessor p(&profil);
        p.setzeParameterWert(2, 0.3);
        p.getStateInformation(b);
    }
    VyxSeqProcessor q(&profil);
    // The value must return in a second device, which shows that the bad id did not make the whole
    // document unreadable.
    laden(q, b);
    EXPECT_FLOAT_EQ(q.parameter()[2]->get(), 0.3f);
}
