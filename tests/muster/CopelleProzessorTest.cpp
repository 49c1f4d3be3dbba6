// copelle in its single-module processor, as a workstation drives it: it learns a phrase
// played from a MIDI file while the transport stands, then improvises on it with jumps;
// a preset keeps Freeze past the host's next parameter sync; a program re-selected right
// after a state restore leaves the restored memory in place; a leader's scale retunes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "copelle/K_copelle.h"
#include "support/LeiterProbe.h"

using namespace vyxvst;
using vyxmuster::CopelleMotor;

namespace
{
// A transport moved by hand: the tests set ppq and spielt between blocks, and the tempo is fixed
// at 120. The processor is given only a pointer, so each test declares its Kopf before the
// processor and it is destroyed after it.
struct Kopf : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm(120.0);
        p.setPpqPosition(ppq);
        p.setIsPlaying(spielt);
        return p;
    }
    double ppq = 0.0;
    bool spielt = false;
};

std::unique_ptr<VyxProcessor> prozessor()
{
    ModulBeschreibung b;
    b.kennung = "copelle";
    b.kernFabrik = [] { return copelleKernErzeugen(); };
    b.echoDirekt = true;
    return vyxtest::kernProzessor(b, "Copelle");
}

// Reads the whole number that follows "name": in the kernel's JSON, or -1 if the name is absent.
// The 3 skips two quotes and the colon: for n that is 4 characters from the opening quote. The
// closing quote in the search keeps n from matching nj.
long long jsonZahl(const std::string& s, const char* name)
{
    const auto i = s.find(std::string("\"") + name + "\":");
    return i == std::string::npos ? -1 : std::atoll(s.c_str() + i + std::string(name).size() + 3);
}

// Renders bloecke blocks of 512, the transport moving while it plays; notes counts note-ons out.
void rendern(VyxProcessor& p, Kopf& kopf, int bloecke, const juce::MidiBuffer* ein = nullptr, int64_t* start = nullptr,
             int* notes = nullptr)
{
    for (int b = 0; b < bloecke; ++b)
    {
        juce::AudioBuffer<float> puffer(2, 512);
        puffer.clear();
        juce::MidiBuffer midi;
        if (ein != nullptr && start != nullptr)
        {
            // The positions in ein count from the start of the whole input, while a block wants
            // them from its own start. An event at 1024 falls into the third block, at offset 0.
            // *start moves on after each block, so a later call can continue.
            for (const auto m : *ein)
                if (m.samplePosition >= *start && m.samplePosition < *start + 512)
                    midi.addEvent(m.getMessage(), (int) (m.samplePosition - *start));
            *start += 512;
        }
        p.processBlock(puffer, midi);
        // processBlock replaces the input in the same buffer with its output, so counting comes
        // after the call.
        if (notes != nullptr)
            for (const auto m : midi)
                if (m.getMessage().isNoteOn()) ++*notes;
        // At 120 beats a minute and 48 kHz a beat lasts 24000 samples. The figure must match the
        // tempo in Kopf and the rate given to prepareToPlay.
        if (kopf.spielt) kopf.ppq += 512 / 24000.0;
    }
}

float parameter(VyxProcessor& p, int i)
{
    // The host side stores values from 0 to 1; this converts back to the parameter's own range, in
    // which the tests set them.
    auto* q = dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[i]);
    return q->convertFrom0to1(q->getValue());
}
} // namespace

TEST(CopelleProzessor, LearnsAMidiFileThenImprovisesWithJumps)
{
    // A four-note motif three times over, an eighth apart, written and read back as a file.
    juce::MidiMessageSequence spur;
    const int tasten[] = {60, 64, 62, 67};
    for (int i = 0; i < 12; ++i)
    {
        // 480 of 960 ticks is an eighth, and each note sounds for half of it.
        spur.addEvent(juce::MidiMessage::noteOn(1, tasten[i % 4], (juce::uint8) 100), i * 480.0);
        spur.addEvent(juce::MidiMessage::noteOff(1, tasten[i % 4]), i * 480.0 + 240.0);
    }
    juce::MidiFile datei;
    datei.setTicksPerQuarterNote(960);
    datei.addTrack(spur);
    juce::MemoryOutputStream raus;
    ASSERT_TRUE(datei.writeTo(raus));
    juce::MidiFile gelesen;
    juce::MemoryInputStream rein(raus.getData(), raus.getDataSize(), false);
    ASSERT_TRUE(gelesen.readFrom(rein));
    juce::MidiBuffer ein;
    // Ticks become samples at 24000 a beat, so the notes start 12000 samples apart. The extra 1024
    // leaves two empty blocks first. The last note-off lands at 139024, inside the 280 blocks
    // (143360 samples) rendered below.
    for (const auto* e : *gelesen.getTrack(0))
        ein.addEvent(e->message, (int) std::lround(e->message.getTimeStamp() / 960.0 * 24000.0) + 1024);

    Kopf kopf;
    auto p = prozessor();
    p->setPlayHead(&kopf);
    p->prepareToPlay(48000.0, 512);
    p->setzeParameterWert(CopelleMotor::pJump, 80.0f, false);
    p->setzeParameterWert(CopelleMotor::pRun, 1.0f, false);
    p->setzeParameterWert(CopelleMotor::pCtx, 1.0f, false);
    // Empties the memory first, so that n below counts just the twelve notes played in.
    p->kernel()->extra("clear", "");
    int64_t start = 0;
    int durch = 0;
    rendern(*p, kopf, 280, &ein, &start, &durch);
    EXPECT_EQ(durch, 0) << "learned notes are not passed on without thru";
    const std::string gelernt = p->kernel()->anzeigeJson();
    EXPECT_EQ(jsonZahl(gelernt, "n"), 12) << gelernt;
    // The memory holds scale steps, not keys: in C major 60, 64, 62, 67 are steps 0, 2, 1, 4.
    EXPECT_NE(gelernt.find("\"s\":[0,2,1,4,0,2,1,4,0,2,1,4]"), std::string::npos) << gelernt;
    EXPECT_NE(gelernt.find("\"d\":[48,48,48"), std::string::npos) << gelernt;

    kopf.spielt = true;
    int gespielt = 0;
    rendern(*p, kopf, 400, nullptr, nullptr, &gespielt);
    // 400 blocks are about 8.5 beats, room for some 17 eighths, so the bound of 12 leaves a
    // margin.
    EXPECT_GT(gespielt, 12);   // eighths for 4.3 s
    const std::string spiel = p->kernel()->anzeigeJson();
    EXPECT_GT(jsonZahl(spiel, "nj"), 0) << spiel;
    EXPECT_NE(spiel.find("\"j\":[["), std::string::npos) << spiel;
}

TEST(CopelleProzessor, PresetKeepsFreezePastTheHostsNextSync)
{
    Kopf kopf;
    auto p = prozessor();
    p->setPlayHead(&kopf);
    p->prepareToPlay(48000.0, 512);
    rendern(*p, kopf, 2);
    // 2 is Freeze. It is set before the phrase, so the phrase change that follows must find the
    // memory already locked.
    p->setzeParameterWert(CopelleMotor::pLearn, 2.0f, false);
    p->setzeParameterWert(CopelleMotor::pPhrase, 5.0f, false);
    rendern(*p, kopf, 2);
    const long long vorher = jsonZahl(p->kernel()->anzeigeJson(), "n");
    EXPECT_EQ(vorher, 26) << "Freeze keeps Ladder when the phrase changes";
    p->setCurrentProgram(8);   // "Strolling": phrase 5, Learn at its default On
    rendern(*p, kopf, 4);
    // Both sides are compared, the host's parameter and the motor's own value: if the program had
    // changed only one of them, the next sync could carry the wrong value across and end the
    // freeze.
    EXPECT_FLOAT_EQ(parameter(*p, CopelleMotor::pLearn), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<K_copelle*>(p->kernel())->motor.param(CopelleMotor::pLearn), 2.0f);
    EXPECT_EQ(jsonZahl(p->kernel()->anzeigeJson(), "n"), vorher);
    // A matching parameter value alone would not prove the lock, so another phrase change has to
    // leave the memory as it was.
    p->setzeParameterWert(CopelleMotor::pPhrase, 30.0f, false);
    rendern(*p, kopf, 2);
    EXPECT_EQ(jsonZahl(p->kernel()->anzeigeJson(), "n"), vorher) << "still frozen";
}

TEST(CopelleProzessor, ReselectingTheProgramAfterARestoreKeepsTheMemory)
{
    Kopf kopf;
    auto a = prozessor();
    a->setPlayHead(&kopf);
    a->prepareToPlay(48000.0, 512);
    // The transport stands throughout, so nothing is played and the loaded memory should reach the
    // chunk unchanged.
    a->kernel()->ladeZustand("copelle1;002;800018001460820030002850");
    rendern(*a, kopf, 2);
    juce::MemoryBlock chunk;
    a->getStateInformation(chunk);

    auto b = prozessor();
    b->setPlayHead(&kopf);
    b->prepareToPlay(48000.0, 512);
    b->setStateInformation(chunk.getData(), (int) chunk.getSize());
    // Selecting the program that is already current must not load its phrase over the memory just
    // restored. The last check compares the whole state text, so a single changed note would fail
    // it.
    b->setCurrentProgram(b->getCurrentProgram());
    rendern(*b, kopf, 2);
    EXPECT_EQ(b->kernel()->zustand(), "copelle1;002;800018001460820030002850");
}

// Gives this suite a leader bus of its own and removes it at the end. The name is static because
// set-up and tear-down run once for the suite, without an object.
class CopelleLeiter : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { name = vyxtest::eigenenLeiterBusWaehlen("copelle"); }
    static void TearDownTestSuite() { busEntfernen(name); }
    static inline std::string name;
};

TEST_F(CopelleLeiter, ALeadersQuarterToneScaleRetunesEveryNote)
{
    BusKopf* bus = leiterBus();
    ASSERT_NE(bus, nullptr);
    std::vector<float> vierteltoene(24);
    for (int i = 0; i < 24; ++i)
        vierteltoene[(size_t) i] = 50.0f * (float) i;
    // The 2 sets the root to D, so step i lies i times 50 cents above a D.
    vyxtest::leiterSchreiben(bus, 2, vierteltoene);

    Kopf kopf;
    kopf.spielt = true;
    auto p = prozessor();
    p->setPlayHead(&kopf);
    p->prepareToPlay(48000.0, 512);
    // Without jumps the phrase runs in order, which lets the checks below expect the two notes in
    // strict alternation.
    p->setzeParameterWert(CopelleMotor::pJump, 0.0f, false);
    // Steps 1 and 3 in turn: a quarter tone and three above D.
    p->kernel()->ladeZustand("copelle1;002;810030002864830030002864");
    std::vector<std::pair<int, int>> gehoert;   // note, bend of the note-on's channel
    // The last wheel value per channel. The 0 it starts from is not the wheel's centre, so a
    // note-on with no bend before it on its channel fails the check.
    int bend[16] = {};
    for (int b = 0; b < 100; ++b)
    {
        juce::AudioBuffer<float> puffer(2, 512);
        puffer.clear();
        juce::MidiBuffer midi;
        p->processBlock(puffer, midi);
        for (const auto m : midi)
        {
            const auto& x = m.getMessage();
            // Events are taken in buffer order, so a bend counts for a note only if it comes ahead
            // of the note-on.
            if (x.isPitchWheel()) bend[x.getChannel() - 1] = x.getPitchWheelValue();
            if (x.isNoteOn()) gehoert.push_back({x.getNoteNumber(), bend[x.getChannel() - 1]});
        }
        kopf.ppq += 512 / 24000.0;
    }
    // Stops here if fewer than four notes came, before the loop indexes them.
    ASSERT_GE(gehoert.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // 50 cents rounds up to D#, 150 cents to E, each bent down by a quarter tone.
        EXPECT_EQ(gehoert[i].first, i % 2 == 0 ? 63 : 64) << i;
        // The centre is 8192. With a range of 48 semitones half a semitone is 8192 * 0.5 / 48,
        // about 85.3, which gives 8107 after rounding. The bend is the same for both notes, as
        // 62.5 and 63.5 each round up by half a semitone.
        EXPECT_EQ(gehoert[i].second, 8107) << i;
    }
}
