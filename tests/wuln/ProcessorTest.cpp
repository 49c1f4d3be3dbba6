// The processor: programs, the hand-over to the engine, the saved state with crafted chunks,
// the leader's octave shift and the slot table's ids.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include "host/LeiterBus.h"
#include "shorrin/Processor.h"
#include "shorrin/ShorrinSlots.h"

using namespace wuln;

namespace
{

// Harness for most of the tests: one prepared processor with a stereo 256-frame buffer and a MIDI
// queue. Notes added with note() wait in the queue until the next call of bloecke(), which is what
// makes them sound.
struct Lauf
{
    // Constructed without a bus; the leader tests further down build their own Processor on the
    // head of a bus.
    std::unique_ptr<Processor> p = std::make_unique<Processor>(nullptr);
    juce::AudioBuffer<float> puffer{2, 256};
    juce::MidiBuffer midi;

    explicit Lauf(double rate = 48000) { p->prepareToPlay(rate, 256); }
    // Processes n blocks and returns the highest sample magnitude seen in them, so a test can tell
    // sound from silence without looking at the samples.
    float bloecke(int n)
    {
        float spitze = 0;
        for (int i = 0; i < n; ++i)
        {
            puffer.clear();
            p->processBlock(puffer, midi);
            // The queue goes into the first block only. If it stayed filled, each further block
            // would strike the same note again.
            midi.clear();
            spitze = std::max(spitze, puffer.getMagnitude(0, 256));
        }
        return spitze;
    }
    void note(int n, int v)
    {
        midi.addEvent(juce::MidiMessage::noteOn(1, n, (juce::uint8) v), 0);
    }
    juce::MemoryBlock chunk()
    {
        // Saves through the same entry point a host uses, so what comes back is a complete host
        // chunk, not a patch tree.
        juce::MemoryBlock m;
        p->getStateInformation(m);
        return m;
    }
    // Reads the plain value of a parameter, not the normalised one. The id has to exist, since the
    // slot is passed on unchecked.
    float wert(const char* id) { return p->parameterValue(slotOfId(id)); }
};

// A bus of the current layout with no leader on it.
std::unique_ptr<vyxvst::BusBereich> leererBus()
{
    auto bus = std::make_unique<vyxvst::BusBereich>();
    // Zeroing leaves the slots with a heartbeat of 0, which is far too old to count as a leader.
    // The cast to void* keeps compilers from warning about memset on a class type.
    std::memset((void*) bus.get(), 0, sizeof(vyxvst::BusBereich));
    // The head gets the magic, size and version of the current layout, so a test that sees no
    // leader sees it because of the slot and not because of a foreign bus.
    bus->kopf.magie = vyxvst::busMagie;
    bus->kopf.groesse = vyxvst::busGroesse;
    bus->kopf.version = vyxvst::busVersion;
    return bus;
}

} // namespace

TEST(Processor, ParametersAndPrograms)
{
    Lauf l;
    EXPECT_EQ(l.p->getParameters().size(), 858);
    EXPECT_EQ(l.p->getNumPrograms(), 106);
    EXPECT_EQ(l.p->getName(), "VYX Shorrin");
    // A fresh instance: program 0 but the sends at their layout defaults.
    EXPECT_EQ(l.wert("a.mix.delay"), -26.0f);
    EXPECT_EQ(l.wert("b.mix.reverb"), -18.0f);
    // Set before the program changes to show that the tuning bus is no part of a program: it still
    // reads 2 after program 105 has been loaded.
    l.p->setParameter(G::tuningBus, 2);
    // Program numbers out of range are clamped to the nearest end: with 106 programs 1000 becomes
    // 105, and -5 below becomes 0.
    l.p->setCurrentProgram(1000);
    EXPECT_EQ(l.p->getCurrentProgram(), 105);
    EXPECT_EQ(l.wert("tuning.bus"), 2.0f);
    l.p->setCurrentProgram(-5);
    EXPECT_EQ(l.p->getCurrentProgram(), 0);
    // Loading program 0 explicitly brings the program's own send level of -42, where the fresh
    // instance above stood at the layout default of -26.
    EXPECT_EQ(l.wert("a.mix.delay"), -42.0f);
    int wiederholungen = 0;
    for (auto* q : l.p->getParameters())
        if (auto* i = dynamic_cast<juce::AudioParameterInt*>(q); i != nullptr && i->getParameterID().endsWith(".repeat"))
        {
            // AudioParameterInt overrides getText privately, so the call has to go through the
            // base class. Step 17 is shown as a word, while 16 is still shown as a number.
            juce::AudioProcessorParameter& a = *i;
            EXPECT_EQ(a.getText(i->convertTo0to1(17), 20), "Hold");
            EXPECT_EQ(a.getText(i->convertTo0to1(16), 20), "16");
            ++wiederholungen;
        }
    // Without this count the loop would pass even if no parameter id ended in ".repeat".
    EXPECT_EQ(wiederholungen, 4);
}

TEST(Processor, PlaysNotesAtEveryRate)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        Lauf l(rate);
        l.bloecke(2);
        l.note(60, 100);
        // About half a second at each rate: 48000 / 256 / 2 is 93.75, cut to 93 blocks, and 44100
        // gives 86. The peak must be audible and must not exceed full scale.
        const float spitze = l.bloecke((int) (rate / 256 / 2));
        EXPECT_GT(spitze, 1e-3f) << rate;
        EXPECT_LE(spitze, 1.0f) << rate;
    }
}

TEST(Processor, TailLength)
{
    Lauf l;
    l.p->setParameter(G::delaySync, 1);
    EXPECT_NEAR(l.p->getTailLengthSeconds(), 0.55 + 7 * 3 + 0.018 + 2.4, 1e-4);
    // Only the factor in the middle of the sum changes with this route, from 7 to 170, which takes
    // the expected tail from about 24 to about 513 seconds. The tolerance grows with it.
    l.p->setParameter(layerBase[0] + L::route + 1, 22);
    EXPECT_NEAR(l.p->getTailLengthSeconds(), 0.55 + 170 * 3 + 0.018 + 2.4, 1e-3);
}

TEST(Processor, StateRoundTripKeepsParametersAndWorlds)
{
    Lauf a;
    a.p->setCurrentProgram(17);
    a.p->setParameter(slotOfId("a.motion.rate"), 2.5f);
    // 400 blocks of 256 frames are a little over two seconds at 48 kHz, enough for the clock to
    // move on, so that the saved runtime differs from a freshly loaded program.
    a.bloecke(400);
    auto vorher = std::make_unique<RuntimeState>();
    a.p->readPublishedRuntime(*vorher);
    const juce::MemoryBlock m = a.chunk();
    Lauf b;
    b.p->setStateInformation(m.getData(), (int) m.getSize());
    EXPECT_TRUE(b.p->lastStateMessage().isEmpty());
    EXPECT_EQ(b.p->getCurrentProgram(), 17);
    EXPECT_FLOAT_EQ(b.wert("a.motion.rate"), 2.5f);
    // The restored runtime is read after one block has run, which is why the clock below is only
    // required not to lie behind the saved one, while mode and seed must match exactly.
    b.bloecke(1);
    auto nachher = std::make_unique<RuntimeState>();
    b.p->readPublishedRuntime(*nachher);
    EXPECT_EQ(nachher->worldA.mode, vorher->worldA.mode);
    EXPECT_GE(nachher->clock, vorher->clock);
    EXPECT_EQ(nachher->seed[1], vorher->seed[1]);
}

TEST(Processor, PatchValuesAreClampedAndSnapped)
{
    // One bad value of each kind: 100 is clamped to the upper end 6, 3.4 snaps to the whole number
    // 3, and NaN falls back to the value of the preset given as the second argument. The unknown
    // id must simply do no harm.
    juce::ValueTree t("VYXShorrin");
    t.setProperty("version", 1, nullptr);
    t.setProperty("program", 1000, nullptr);
    juce::ValueTree p("Parameters");
    p.setProperty("a.motion.rate", 100.0, nullptr);
    p.setProperty("a.motion.listeners", 3.4, nullptr);
    p.setProperty("b.motion.force", std::nan(""), nullptr);
    p.setProperty("no.such.row", 5.0, nullptr);
    t.appendChild(p, nullptr);
    const PresetValues v = Processor::parameterValuesFrom(t, 105);
    EXPECT_EQ(v[(size_t) slotOfId("a.motion.rate")], 6.0f);
    EXPECT_EQ(v[(size_t) slotOfId("a.motion.listeners")], 3.0f);
    EXPECT_EQ(v[(size_t) slotOfId("b.motion.force")], presetValues(105)[(size_t) slotOfId("b.motion.force")]);
}

// Each row damages one field of an otherwise sound runtime; the chunk must be refused as a
// runtime (the program is loaded instead) and nothing may read outside its arrays.
TEST(Processor, CraftedRuntimeFieldsAreRefused)
{
    // The damage is a plain function pointer, which works because none of the lambdas captures
    // anything.
    struct Fall { const char* was; void (*kaputt)(RuntimeState&); };
    // Where a row damages an entry of the queue or the loop, it also sets the count to 1, so that
    // entry 0 is in use. The counts themselves are tested on both sides where both matter, such as
    // 0 and 65 for the objects of a world.
    const Fall faelle[] = {
        {"mode", [](RuntimeState& r) { r.worldA.mode = 22; }},
        {"negative mode", [](RuntimeState& r) { r.worldB.mode = -1; }},
        {"count 0", [](RuntimeState& r) { r.worldA.count = 0; }},
        {"count 65", [](RuntimeState& r) { r.worldA.count = 65; }},
        {"segmentCount", [](RuntimeState& r) { r.worldA.segmentCount = -3; }},
        {"segmentNext", [](RuntimeState& r) { r.worldA.segmentNext = 128; }},
        {"chainCurrent", [](RuntimeState& r) { r.worldB.chainCurrent = -1; }},
        {"held", [](RuntimeState& r) { r.worldA.held = -2; }},
        {"held high", [](RuntimeState& r) { r.worldA.held = 64; }},
        {"heldTool", [](RuntimeState& r) { r.worldA.heldTool = 14; }},
        {"anchorCount", [](RuntimeState& r) { r.worldA.anchorCount = 9; }},
        {"columns", [](RuntimeState& r) { r.worldA.columns = 1000; }},
        {"link", [](RuntimeState& r) { r.worldA.objects[3].link = 128; }},
        {"link negative", [](RuntimeState& r) { r.worldA.objects[3].link = -2; }},
        {"tag", [](RuntimeState& r) { r.worldB.objects[0].tag = -5; }},
        {"object x", [](RuntimeState& r) { r.worldA.objects[0].x = NAN; }},
        {"grid value", [](RuntimeState& r) { r.worldB.value[77] = INFINITY; }},
        {"segment owner", [](RuntimeState& r) { r.worldA.segments[4].owner = 64; }},
        {"queueCount", [](RuntimeState& r) { r.queueCount = -1; }},
        {"queueCount high", [](RuntimeState& r) { r.queueCount = 161; }},
        {"queued layer", [](RuntimeState& r) { r.queueCount = 1; r.queue[0].layer = 2; }},
        {"queued object", [](RuntimeState& r) { r.queueCount = 1; r.queue[0].object = 64; }},
        {"loopCount", [](RuntimeState& r) { r.loopCount = -1; }},
        {"loopBars", [](RuntimeState& r) { r.loopBars = 0; }},
        {"loop tool", [](RuntimeState& r) { r.loopCount = 1; r.loop[0].gesture.tool = 99; }},
        {"loop index", [](RuntimeState& r) { r.loopCount = 1; r.loop[0].gesture.index = 64; }},
        {"eventWrite", [](RuntimeState& r) { r.eventWrite = -1; }},
        {"tickRemainder", [](RuntimeState& r) { r.tickRemainder = 120; }},
        {"tempo", [](RuntimeState& r) { r.tempo = 0; }},
        {"clock", [](RuntimeState& r) { r.clock = -1; }},
        {"lineOverrideMask", [](RuntimeState& r) { r.lineOverrideMask = 16; }},
    };
    for (const Fall& f : faelle)
    {
        auto r = std::make_unique<RuntimeState>();
        // Starts from the default image byte for byte and then resets both worlds, so that the
        // row's damage is the only thing wrong with the runtime.
        std::memcpy((void*) r.get(), &RuntimeState::defaultImage(), sizeof(RuntimeState));
        r->worldA.reset(0, 5, 3);
        r->worldB.reset(15, 6, 3);
        juce::ValueTree ok("Runtime");
        Processor::writeRuntimeBlock(ok, *r);
        auto zurueck = std::make_unique<RuntimeState>();
        // The undamaged runtime has to be accepted first. Otherwise a refusal below could come
        // from the setup instead of the damaged field.
        ASSERT_TRUE(Processor::readRuntimeBlock(ok, *zurueck)) << "sound runtime, " << f.was;
        f.kaputt(*r);
        juce::ValueTree schlecht("Runtime");
        // The block is written again after the damage, so its digest fits the damaged bytes. The
        // refusal has to come from the check of the fields, not from the digest.
        Processor::writeRuntimeBlock(schlecht, *r);
        EXPECT_FALSE(Processor::readRuntimeBlock(schlecht, *zurueck)) << f.was;
        // The whole chunk still loads, with the program's fresh worlds, and plays.
        Lauf l;
        juce::ValueTree t = l.p->writeState(false, true);
        // The sound runtime is taken out before the damaged one goes in. A lookup by name returns
        // the first match, so with both present the damaged block might not be read.
        t.removeChild(t.getChildWithName("Runtime"), nullptr);
        t.appendChild(schlecht, nullptr);
        juce::MemoryOutputStream s;
        t.writeToStream(s);
        l.p->setStateInformation(s.getData(), (int) s.getDataSize());
        l.note(64, 100);
        const float spitze = l.bloecke(20);
        EXPECT_TRUE(std::isfinite(spitze)) << f.was;
    }
}

TEST(Processor, RuntimeBlockChecksFormatSizeAndDigest)
{
    auto r = std::make_unique<RuntimeState>();
    std::memcpy((void*) r.get(), &RuntimeState::defaultImage(), sizeof(RuntimeState));
    juce::ValueTree c("Runtime");
    Processor::writeRuntimeBlock(c, *r);
    auto aus = std::make_unique<RuntimeState>();
    EXPECT_TRUE(Processor::readRuntimeBlock(c, *aus));
    juce::ValueTree gross = c.createCopy();
    // The digest is compared as text with its case: the same hex digits in capitals are refused.
    gross.setProperty("sha256", c.getProperty("sha256").toString().toUpperCase(), nullptr);
    EXPECT_FALSE(Processor::readRuntimeBlock(gross, *aus));
    juce::ValueTree format = c.createCopy();
    format.setProperty("format", 2, nullptr);
    EXPECT_FALSE(Processor::readRuntimeBlock(format, *aus));
    juce::ValueTree kurz = c.createCopy();
    // The first 1000 bytes of the same image, still carrying the digest of the whole one.
    kurz.setProperty("data", juce::var(r.get(), 1000), nullptr);
    EXPECT_FALSE(Processor::readRuntimeBlock(kurz, *aus));
}

TEST(Processor, CraftedChunksKeepTheOldState)
{
    Lauf l;
    l.p->setCurrentProgram(12);
    juce::ValueTree v2 = l.p->writeState(false, true);
    // Everything else in this tree is sound, so the version number alone must be enough to refuse
    // it.
    v2.setProperty("version", 2, nullptr);
    juce::MemoryOutputStream s;
    v2.writeToStream(s);
    const std::string muell = "not a value tree at all";
    // A state of version 2, text that is no tree, a good pointer with length 0, and a null pointer
    // with a length of 10. Each must leave program 12 in place and set a message.
    const struct { const void* d; int n; } faelle[] = {
        {s.getData(), (int) s.getDataSize()}, {muell.data(), (int) muell.size()}, {muell.data(), 0}, {nullptr, 10},
    };
    for (const auto& f : faelle)
    {
        l.p->setCurrentProgram(12);
        l.p->setStateInformation(f.d, f.n);
        EXPECT_EQ(l.p->getCurrentProgram(), 12);
        EXPECT_FALSE(l.p->lastStateMessage().isEmpty());
    }
}

// A host chunk or patch file cut anywhere is no state: JUCE's reader returns the part
// before the cut, which loaded the values after it from the preset and the media slots
// from factory media. Now nothing changes.
TEST(Processor, CutChunksAndPatchFilesChangeNothing)
{
    Lauf a;
    a.p->setCurrentProgram(17);
    a.p->setParameter(slotOfId("a.motion.rate"), 2.5f);
    a.p->setParameter(slotOfId("b.amp.decay"), 1.25f);
    const juce::MemoryBlock gut = a.chunk();
    juce::MemoryOutputStream patch;
    a.p->writeState(false, false).writeToStream(patch);

    Lauf b;
    // Program and decay differ from those in the good chunk, so anything taken over from a cut
    // chunk shows up in the comparison.
    b.p->setCurrentProgram(3);
    b.p->setParameter(slotOfId("b.amp.decay"), 0.5f);
    const juce::MemoryBlock vorher = b.chunk();
    const int n = (int) gut.getSize();
    // The cuts run from the first byte to one byte short of the end. The late ones matter most,
    // because nearly the whole tree can still be read there.
    for (const int laenge : {1, 9, 40, n / 4, n / 2, n - 1000, n - 60, n - 1})
    {
        b.p->setStateInformation(gut.getData(), laenge);
        EXPECT_FALSE(b.p->lastStateMessage().isEmpty()) << "cut at " << laenge << " of " << n;
        // Compares whole chunks byte for byte. This works because b processes no block between the
        // two saves, so its runtime stands still.
        EXPECT_TRUE(b.chunk() == vorher) << "cut at " << laenge << " of " << n;
    }

    const juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getNonexistentChildFile("shorrin-schnitt-" + juce::String(juce::Time::getHighResolutionTicks()), "");
    ASSERT_TRUE(ordner.createDirectory());
    const juce::File datei = ordner.getChildFile("cut.shorrin");
    const int p = (int) patch.getDataSize();
    for (const int laenge : {9, p / 2, p - 1})
    {
        ASSERT_TRUE(datei.replaceWithData(patch.getData(), (size_t) laenge));
        EXPECT_FALSE(b.p->fileCommand("open", 0, datei)) << "cut at " << laenge << " of " << p;
        EXPECT_EQ(b.p->getCurrentProgram(), 3);
        EXPECT_FLOAT_EQ(b.wert("b.amp.decay"), 0.5f) << "cut at " << laenge;
    }
    // The complete file under the same name must open. This shows that the cut caused the refusals
    // above, not the path or the command.
    ASSERT_TRUE(datei.replaceWithData(patch.getData(), patch.getDataSize()));
    EXPECT_TRUE(b.p->fileCommand("open", 0, datei));
    EXPECT_EQ(b.p->getCurrentProgram(), 17);
    EXPECT_FLOAT_EQ(b.wert("b.amp.decay"), 1.25f);
    ordner.deleteRecursively();

    // The counterpart for the host chunk: at full length the same data loads, and the message left
    // by the cut ones is gone.
    b.p->setStateInformation(gut.getData(), n);
    EXPECT_TRUE(b.p->lastStateMessage().isEmpty());
    EXPECT_FLOAT_EQ(b.wert("a.motion.rate"), 2.5f);
}

// A state written and read again holds the same values, on skewed ranges too: the value a
// parameter turned back from its normalised one used to move a few steps on every cycle.
TEST(Processor, SaveAndLoadKeepEveryValue)
{
    Lauf a;
    a.p->setCurrentProgram(17);   // its layer A gate of 0.1974 moved by 9e-8 on each of two cycles
    a.p->setParameter(slotOfId("b.emit.gate"), 0.3f);
    juce::MemoryBlock chunk = a.chunk();
    const juce::ValueTree erst = juce::ValueTree::readFromData(chunk.getData(), chunk.getSize()).getChildWithName("Parameters");
    // Each cycle loads the chunk saved by the one before, so small errors would add up, while the
    // comparison is still made with the very first save.
    for (int runde = 0; runde < 3; ++runde)
    {
        Lauf b;
        b.p->setStateInformation(chunk.getData(), (int) chunk.getSize());
        chunk = b.chunk();
        const juce::ValueTree jetzt = juce::ValueTree::readFromData(chunk.getData(), chunk.getSize()).getChildWithName("Parameters");
        ASSERT_EQ(jetzt.getNumProperties(), erst.getNumProperties());
        for (int i = 0; i < erst.getNumProperties(); ++i)
        {
            const juce::Identifier id = erst.getPropertyName(i);
            // Deliberately exact, without a tolerance: a drift as small as 1e-7 has to fail.
            EXPECT_EQ((double) jetzt.getProperty(id), (double) erst.getProperty(id)) << id.toString() << ", cycle " << runde;
        }
    }
}

TEST(Processor, OctaveShiftKeepsEachNotesShift)
{
    auto bus = leererBus();
    // The processor is given only the head, yet it reads the slots behind it too. The whole bus
    // must therefore outlive the processor, which the order of declaration ensures.
    Processor p(&bus->kopf);
    p.prepareToPlay(48000, 256);
    // Without a live leader the shift is 0; set it directly through a fake heartbeat.
    vyxvst::BusPlatz& platz = bus->platz[0];
    platz.herzschlagMs = vyxvst::jetztMs();
    platz.a4Hz = 432;
    platz.basis.stufenZahl = 7;
    platz.basis.periodeCent = 1200;
    bus->kopf.oktave[0] = 2;
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    // The bus is read while a block is processed, so changes to the slot or the octave show in
    // octaveShift() and referenceHz() only after such a call.
    p.processBlock(b, m);
    EXPECT_EQ(p.octaveShift(), 2);
    EXPECT_EQ(p.referenceHz(), 432.0f);
    // With a shift of 2 octaves key 120 would become 144, above the MIDI limit of 127. The note-on
    // is dropped, and its note-off must be dropped as well.
    uint8_t hoch[3] = {0x90, 120, 100}, hochAus[3] = {0x80, 120, 0};
    EXPECT_FALSE(p.transposeNote(hoch));
    EXPECT_FALSE(p.transposeNote(hochAus));
    uint8_t an[3] = {0x90, 60, 100}, aus[3] = {0x80, 60, 0};
    EXPECT_TRUE(p.transposeNote(an));
    // 60 + 2 * 12 = 84; the note is changed in place.
    EXPECT_EQ(an[1], 84);
    bus->kopf.oktave[0] = 0;
    platz.herzschlagMs = vyxvst::jetztMs();
    p.processBlock(b, m);
    EXPECT_EQ(p.octaveShift(), 0);
    // The shift is 0 by now, but the note-off still goes to 84, because the key keeps the shift it
    // was struck with. Using the current shift would leave 84 hanging.
    EXPECT_TRUE(p.transposeNote(aus));
    EXPECT_EQ(aus[1], 84);
    // A heartbeat 1500 ms old no longer counts as alive, so the reference falls back to 440 Hz
    // although the slot still says 432.
    platz.herzschlagMs = vyxvst::jetztMs() - 1500;
    p.processBlock(b, m);
    EXPECT_EQ(p.referenceHz(), 440.0f);
}

// Garbage heartbeats on a slot that is otherwise a leader's: none of them may be followed.
TEST(Processor, HostileHeartbeatIsNoLeader)
{
    auto bus = leererBus();
    vyxvst::BusPlatz& platz = bus->platz[0];
    platz.a4Hz = 432;
    platz.basis.stufenZahl = 7;
    platz.basis.periodeCent = 1200;
    bus->kopf.oktave[0] = 2;
    constexpr int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
    // Chosen for the age calculation: now minus INT64_MIN overflows, and a heartbeat in the future
    // gives a negative age, which would pass a plain "younger than the limit" test.
    const struct { const char* name; int64_t herz; } faelle[] = {
        {"INT64_MIN", min}, {"INT64_MAX", max}, {"a minute ahead", vyxvst::jetztMs() + 60000}, {"negative", -1},
    };
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    for (const auto& f : faelle)
    {
        // A new processor for each case, so that no state from the case before can decide the
        // result.
        Processor p(&bus->kopf);
        p.prepareToPlay(48000, 256);
        platz.herzschlagMs = f.herz;
        p.processBlock(b, m);
        EXPECT_EQ(p.referenceHz(), 440.0f) << f.name;
        EXPECT_EQ(p.octaveShift(), 0) << f.name;
    }
}

TEST(Processor, SlotTableNamesRowsOfTheLayout)
{
    // A negative slot means the layout has no such id, so this catches a table entry whose
    // parameter was renamed or removed.
    for (const auto& z : vyxvst::shorrinSlotTabelle())
        EXPECT_GE(slotOfId(z.id), 0) << z.id;
}

namespace
{
// Reports a running transport at 120 BPM, where a beat lasts 24000 samples at 48 kHz. The position
// stays where the test puts it and does not advance between blocks.
struct Kopf : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm(120);
        p.setPpqPosition(ppq);
        p.setIsPlaying(true);
        return p;
    }
    double ppq = 0;
};

// A leader on channel A with three sections: a major scale before beat 1, a five-step scale
// from beat 1, seven steps again from beat 3; chain word w in the base section.
void leiter(vyxvst::BusBereich& bus, uint64_t w)
{
    auto bild = std::make_unique<vyxvst::BusPlatz>();
    std::memset((void*) bild.get(), 0, sizeof(vyxvst::BusPlatz));
    bild->herzschlagMs = vyxvst::jetztMs();
    bild->a4Hz = 442;
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    // Fills one section with the first steps of the scale above: with 5 steps it holds 0, 200,
    // 400, 500 and 700 cents, repeating at 1200.
    auto abschnitt = [&](vyxvst::BusAbschnitt& a, double beginn, int stufen)
    {
        a.beginn = beginn;
        a.stufenZahl = stufen;
        a.periodeCent = 1200;
        std::copy(dur, dur + stufen, a.stufenCent);
    };
    abschnitt(bild->basis, 0, 7);
    // The chain word travels in the eight bytes of the base section's start. memcpy keeps its
    // bits, where an assignment would convert the number to a double. It must come after the call
    // that sets this start to 0.
    std::memcpy(&bild->basis.beginn, &w, 8);
    abschnitt(bild->abschnitte[0], 1.0, 5);
    abschnitt(bild->abschnitte[1], 3.0, 7);
    bild->abschnittZahl = 2;
    vyxvst::busSchreiben(&bus.platz[0], bild.get());
}
} // namespace

// The slot is copied again only when the leader writes a new image; its heartbeat, which the
// leader stamps outside the image, counts on every block.
TEST(Processor, FollowsEachNewImageAndEveryHeartbeat)
{
    auto bus = leererBus();
    leiter(*bus, 0);
    Processor p(&bus->kopf);
    p.prepareToPlay(48000, 64);
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    vyxvst::BusPlatz& platz = bus->platz[0];
    auto bild = std::make_unique<vyxvst::BusPlatz>();
    // The copy is taken after the leader has written, so later images differ from the first one
    // only in the reference pitch.
    std::memcpy((void*) bild.get(), &platz, sizeof platz);
    struct Schritt
    {
        const char* was;
        float a4;           // a new image with this reference, or 0: none
        int64_t herzVor;    // the heartbeat stamped this many ms before the block
        float erwartet;
    };
    // The step "heartbeat back" brings no new image and still expects 436: losing the leader must
    // not lose the last image it wrote.
    const Schritt schritte[] = {
        {"first image", 0, 0, 442}, {"same image", 0, 0, 442}, {"new image", 436, 0, 436},
        {"heartbeat gone", 0, 1500, 440}, {"heartbeat back", 0, 0, 436}, {"another image", 450, 0, 450},
    };
    for (const Schritt& s : schritte)
    {
        if (s.a4 > 0)
        {
            bild->a4Hz = s.a4;
            vyxvst::busSchreiben(&platz, bild.get());
        }
        // Stamped after the image is written, so the block sees exactly the age this step asks
        // for.
        vyxvst::herzschlagSetzen(&platz, vyxvst::jetztMs() - s.herzVor);
        p.processBlock(b, m);
        EXPECT_EQ(p.referenceHz(), s.erwartet) << s.was;
    }
}

// Section changes land on the sample their beat falls on, delayed by the chain plan for
// this instrument's layer or chain place; the first section is never delayed.
TEST(Processor, LeaderSectionsAtSampleOffsetsWithChainDelays)
{
    // Packs a chain word: 0x4B in the top byte, a 1 at bit 52, the mode at bit 48 and the delay v
    // in byte e. wort(1, 4, 8) gives 0x4B11000800000000.
    auto wort = [](int modus, int e, int v) { return (0x4Bull << 56) | (1ull << 52) | ((uint64_t) modus << 48) | ((uint64_t) v << (8 * e)); };
    // The expected pairs are the sample offset in the block and the index of the section that
    // begins there.
    struct Fall { const char* was; uint64_t w; int position, anzahl; double ppq; std::vector<std::pair<int, int>> erwartet; };
    // A block of 48000 samples covers two beats, so from 0.5 it reaches beat 1 after 12000 samples
    // and ends before beat 3. Delays count in quarter beats: 8 moves the second section from beat
    // 3 to 5, outside a block starting at 2.5 but 12000 samples into one starting at 4.5. Likewise
    // 6 moves it to 4.5, half a beat after 4.0.
    const Fall faelle[] = {
        {"no plan", 0, 0, 1, 0.5, {{12000, 0}}},
        {"no plan, second section", 0, 0, 1, 2.5, {{12000, 1}}},
        {"layer plan delays the second", wort(1, 4, 8), 0, 1, 2.5, {}},
        {"layer plan delays the second by two beats", wort(1, 4, 8), 0, 1, 4.5, {{12000, 1}}},
        {"layer plan, first section on time", wort(1, 4, 8), 0, 1, 0.5, {{12000, 0}}},
        {"another layer's delay", wort(1, 2, 8), 0, 1, 2.5, {{12000, 1}}},
        {"chain down from the first place", wort(3, 0, 6), 0, 4, 4.0, {{12000, 1}}},
        {"chain up from the first place", wort(2, 0, 6), 0, 4, 2.5, {{12000, 1}}},
    };
    for (const Fall& f : faelle)
    {
        auto bus = leererBus();
        // Written anew for each case, which also gives the leader a fresh heartbeat.
        leiter(*bus, f.w);
        Processor p(&bus->kopf);
        Kopf kopf;
        kopf.ppq = f.ppq;
        p.setPlayHead(&kopf);
        p.prepareToPlay(48000, 48000);
        p.setzeKettenPlatz(f.position, f.anzahl, -1);
        juce::AudioBuffer<float> b(2, 48000);
        juce::MidiBuffer m;
        p.processBlock(b, m);
        EXPECT_EQ(p.lastSectionChanges(), f.erwartet) << f.was;
        // Also shows that the leader was followed in the case that expects no change, so an empty
        // list there means a delayed section and not a missing leader.
        EXPECT_EQ(p.referenceHz(), 442.0f) << f.was;
        // The play head is declared after the processor and so is destroyed before it. Detaching
        // it keeps the processor from holding a dangling pointer.
        p.setPlayHead(nullptr);
    }
}

// The sampler presets play their factory samples: with layer B silent, a key on layer A of
// "Shallow Water" sounds the water sample.
TEST(Processor, FactorySamplesPlay)
{
    Lauf l;
    l.p->setCurrentProgram(2);
    // These settings follow the program change because loading a program would overwrite them.
    // They send the key to layer A and mute layer B, so the level measured at the end can only be
    // layer A's.
    l.p->setParameter(slotOfId("keyboard.mode"), 0);
    l.p->setParameter(slotOfId("keyboard.focus"), 0);
    l.p->setParameter(slotOfId("b.mix.mute"), 1);
    l.p->setParameter(slotOfId("a.motion.input"), 0);
    l.p->setParameter(slotOfId("a.source.sample.grain"), 0);
    l.bloecke(2);
    l.note(60, 110);
    // 40 blocks are about 0.2 seconds, and the note starts with the first of them.
    EXPECT_GT(l.bloecke(40), 1e-3f);
}

TEST(Processor, EditorOpens)
{
    Lauf l;
    // createEditor() hands ownership to the caller. The editor is declared after the processor, so
    // it is destroyed first, as JUCE requires.
    std::unique_ptr<juce::AudioProcessorEditor> e(l.p->createEditor());
    ASSERT_NE(e, nullptr);
    EXPECT_GT(e->getWidth(), 0);
}
