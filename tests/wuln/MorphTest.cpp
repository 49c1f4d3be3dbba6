// shorrin's snapshots: lock groups, the X/Y morph with its hysteresis, random mixes and
// mutations with undo and audition, layer copy and swap, the sample folders through the
// scanner, and host chunks that carry snapshots with embedded media.
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <juce_audio_formats/juce_audio_formats.h>
#include "shorrin/Processor.h"
#include "support/TempOrdner.h"

using namespace wuln;

namespace
{

// Added to an L:: offset, a base gives the row of one layer's value. The bases are 416 apart, so
// the highest offset used here, 415, is row 447 for A and row 863 for B, just below the rows from
// 864 on.
constexpr int A = 32, B = 448; // layer bases

struct Instanz
{
    std::unique_ptr<Processor> p = std::make_unique<Processor>(nullptr);
    juce::AudioBuffer<float> puffer{2, 256};
    juce::MidiBuffer midi;

    // The block size given here has to match the 256 frames of the buffer that bloecke sends
    // through.
    Instanz() { p->prepareToPlay(48000, 256); }
    juce::var befehl(const char* name, int layer = 0, const juce::var& wert = {})
    {
        // The reply comes back through the out parameter, while the return value only says whether
        // the name is known. A misspelt command therefore fails here, and a known one that has
        // nothing to do still passes.
        juce::var antwort;
        EXPECT_TRUE(p->morphCommand(name, layer, wert, antwort)) << name;
        return antwort;
    }
    float wert(int row) const { return p->parameterValue(row); }
    float wert(const char* id) const { return p->parameterValue(slotOfId(id)); }
    void setze(int row, float v) { p->setParameter(row, v); }
    void setze(const char* id, float v) { p->setParameter(slotOfId(id), v); }
    void bloecke(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // processBlock works in place, so without the clearing each block would get the
            // previous output as its input.
            puffer.clear();
            p->processBlock(puffer, midi);
        }
    }
    // Sets a morph setting as a saved state brings it; the page's own commands for locks,
    // seed and amount are the plain field writes of the other page commands.
    void einstellung(const char* name, const juce::var& v)
    {
        // getChildWithName returns a handle to the same tree data, so setting the property on the
        // temporary changes t itself. The whole state is then read back, which means snapshots
        // captured earlier have to survive this round trip.
        juce::ValueTree t = p->writeState(false, true);
        t.getChildWithName("Editor").setProperty(name, v, nullptr);
        // A failed assertion in a helper leaves only the helper; the calling test runs on with the
        // old setting.
        ASSERT_TRUE(p->readState(t, true));
    }
    void sperren(int gruppe)
    {
        // The exclusive or makes this a toggle: from 0, groups 2 and 6 give 4 and then 68, and a
        // second call with 6 goes back to 4.
        einstellung("locks", (int) p->writeState(false, true).getChildWithName("Editor").getProperty("locks") ^ (1 << gruppe));
    }
    int64_t seed() { return (juce::int64) p->writeState(false, true).getChildWithName("Editor").getProperty("seed"); }
    std::unique_ptr<RuntimeState> laufzeit()
    {
        // This copies what has been published so far, so the exchange test runs a few blocks
        // before each read.
        auto r = std::make_unique<RuntimeState>();
        p->readPublishedRuntime(*r);
        return r;
    }
};

struct Ordner
{
    vyxtest::TempOrdner tmp{"shorrin-morph"};
    // Members are initialised in the order they are declared, so tmp has to stay above f, which
    // takes its path.
    juce::File f{juce::String::fromUTF8(tmp.pfad().c_str())};
    // Writes a silent mono file of 16 bits at 44100 Hz; 800 frames last about 18 ms. The writer is
    // destroyed on return, which completes the header and closes the stream, so the caller gets
    // the path of a finished file.
    juce::String wav(const char* name, int frames = 800) const
    {
        const juce::File ziel = f.getChildFile(name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(ziel), 44100, 1, 16, {}, 0));
        juce::AudioBuffer<float> b(1, frames);
        b.clear();
        w->writeFromAudioSampleBuffer(b, 0, frames);
        return ziel.getFullPathName();
    }
};

// Waits for the folder scanner's walks and delivers them, as the editor's poll does.
bool scanAbwarten(Processor& p)
{
    // Gives the walks about 4 seconds, 400 rounds of 10 ms. Collecting comes first in each round
    // because a finished walk shows in stand only after that. Once neither layer is searching, a
    // delivered file may still be loading, so the result is that of the media wait; false also
    // stands for a walk that did not end in time.
    for (int i = 0; i < 400; ++i)
    {
        p.sampleBrowser().abholen();
        if (!p.sampleBrowser().stand(0).sucht && !p.sampleBrowser().stand(1).sucht)
            return p.media().waitIdle(20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Joins the parts of a folder command, so {"scan", "1", dir} becomes three fields with two
// separators. The separator depends on s being non-empty, so the first part must not be empty, or
// the second would follow it without one.
std::string feld(std::initializer_list<std::string> teile)
{
    std::string s;
    for (const auto& t : teile)
        s += (s.empty() ? "" : std::string(1, vyxbib::SampleOrdner::feldTrenner)) + t;
    return s;
}

} // namespace

// The rows sit on both sides of each border, for example A + 19 in group 0 and A + 20 in group 2,
// so a range that is off by one shows up. A + 67 and B + 67 share group 4 because the offset
// within the layer decides. Rows -1 and 868 lie just outside the table and have no group.
TEST(LockGroups, EveryRowByTheTable)
{
    const struct { int row, group; } faelle[] = {
        {0, 6}, {13, 6}, {14, 2}, {15, 6}, {16, 6}, {17, 5}, {30, 5}, {31, 5},
        {A + 0, 0}, {A + 1, 1}, {A + 2, 0}, {A + 19, 0}, {A + 20, 2}, {A + 27, 2}, {A + 28, 0}, {A + 29, 0},
        {A + 30, 1}, {A + 66, 1}, {A + 67, 4}, {A + 75, 4}, {A + 76, 5}, {A + 84, 5}, {A + 85, 3}, {A + 382, 3},
        {A + 383, 0}, {A + 415, 0}, {B + 1, 1}, {B + 67, 4}, {B + 415, 0},
        {864, 6}, {865, 6}, {866, 6}, {867, 6}, {-1, -1}, {868, -1},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(Processor::lockGroupOf(f.row), f.group) << f.row;
}

TEST(Morph, InterpolatesSwitchesAndFollowsTheNearerSnapshot)
{
    Instanz i;
    // Each route takes 8 rows. Route 3 gets a different first row in the two snapshots, 1 and 2,
    // while route 4 keeps the same one; that difference decides below whether the depth in the
    // third row switches or interpolates.
    const int route3 = A + L::route + 8 * 3, route4 = A + L::route + 8 * 4;
    i.befehl("mix", 0, 0.5); // no snapshots yet: nothing happens
    i.setze("a.voice.cutoff", 100);
    i.setze("a.amp.sustain", 0);
    i.setze("a.voice.filter", 0);
    i.setze(route3, 1);
    i.setze(route3 + 2, 0.2f);
    i.setze(route4 + 2, 0);
    i.setze(G::tuningBus, 0);
    i.p->media().set(0, "factory:wood");
    // The value picks the snapshot, 0 for X and 1 for Y; the second argument is the layer.
    i.befehl("capture", 0, 0);
    i.setze("a.voice.cutoff", 10000);
    i.setze("a.amp.sustain", 1);
    i.setze("a.voice.filter", 1);
    i.setze(route3, 2);
    i.setze(route3 + 2, 0.8f);
    i.setze(route4 + 2, 1);
    i.setze(G::tuningBus, 3);
    i.p->media().set(0, "factory:water");
    i.befehl("capture", 0, 1);
    // The live bus and sample now differ from both snapshots, so a value taken from either one can
    // be told from a value left alone.
    i.setze(G::tuningBus, 1);
    i.p->media().set(0, "factory:teeth");

    // Each step: position, then the switching rows and the sample that follow the parent
    // (X first; between 0.45 and 0.55 it stays where it was).
    const struct { double x; float filter, depth3; const char* sample; } schritte[] = {
        {0.5, 0, 0.2f, "factory:teeth"}, // nothing switched yet: the media stay
        {0.6, 1, 0.8f, "factory:water"},
        {0.5, 1, 0.8f, "factory:water"},
        {0.45, 0, 0.2f, "factory:wood"},
        {1.0, 1, 0.8f, "factory:water"},
    };
    // The steps depend on their order, since each starts with the parent the last one left.
    // Position 0.5 gives X's filter the first time, but Y's after 0.6 has gone past 0.55; 0.45
    // itself already goes back to X.
    for (const auto& s : schritte)
    {
        i.befehl("mix", 0, s.x);
        EXPECT_EQ(i.wert("a.voice.filter"), s.filter) << s.x;
        EXPECT_FLOAT_EQ(i.wert(route3 + 2), s.depth3) << s.x;
        EXPECT_EQ(i.p->media().path(0), s.sample) << s.x;
        // Both visits to 0.5 must give the same continuous values, although the parent is X on the
        // first and Y on the second.
        if (s.x == 0.5)
        {
            // The cutoff interpolates on a logarithmic scale: halfway between 100 and 10000 is the
            // root of their product, 1000, where a linear mix would give 5050. The sustain is
            // linear and gives 0.5.
            EXPECT_NEAR(i.wert("a.voice.cutoff"), 1000.0f, 1.0f);
            EXPECT_NEAR(i.wert("a.amp.sustain"), 0.5f, 1e-6f);
            // Route 4 has the same first row in both snapshots, so its depth can glide from 0 to
            // 1, while route 3's jumps between 0.2 and 0.8.
            EXPECT_NEAR(i.wert(route4 + 2), 0.5f, 1e-6f);
        }
        EXPECT_EQ(i.wert(G::tuningBus), 1.0f) << "tuning.bus is never morphed";
    }
}

TEST(Morph, LockedGroupsKeepTheirRowsThroughMorphsAndRandomMixes)
{
    Instanz i;
    const int register_ = A + L::tuneRegister, sustain = A + L::ampSustain;
    i.setze(register_, 1);
    i.setze(sustain, 0.1f);
    i.setze(G::macroEnergy, 0.1f);
    i.befehl("capture", 0, 0);
    i.setze(register_, 7);
    i.setze(sustain, 0.9f);
    i.setze(G::macroEnergy, 0.9f);
    i.befehl("capture", 0, 1);
    // The live values 4 and 0.5 lie between the captured ones, so a lock that did not hold would
    // show at position 1.0 as 7 and 0.9.
    i.setze(register_, 4);
    i.setze(G::macroEnergy, 0.5f);
    i.sperren(2);
    i.sperren(6);
    i.befehl("mix", 0, 1.0);
    EXPECT_EQ(i.wert(register_), 4.0f);
    EXPECT_EQ(i.wert(G::macroEnergy), 0.5f);
    EXPECT_FLOAT_EQ(i.wert(sustain), 0.9f);
    // A single draw could meet the limits by luck, hence eight rounds. The unlocked sustain has to
    // stay between its two captured values, ends included.
    for (int k = 0; k < 8; ++k)
    {
        i.befehl("randomMix");
        EXPECT_EQ(i.wert(register_), 4.0f);
        EXPECT_EQ(i.wert(G::macroEnergy), 0.5f);
        EXPECT_GE(i.wert(sustain), 0.1f);
        EXPECT_LE(i.wert(sustain), 0.9f);
    }
    // Unlocked, the macro interpolates like any continuous global row.
    i.sperren(6);
    // Group 2 is still locked; only 6 was toggled back. A quarter of the way from 0.1 to 0.9 is
    // 0.1 + 0.25 * 0.8 = 0.3.
    i.befehl("mix", 0, 0.25);
    EXPECT_NEAR(i.wert(G::macroEnergy), 0.3f, 1e-6f);
}

TEST(Morph, RandomMixFollowsTheSeed)
{
    // Each run builds its own instance and goes through the same steps from the same seed, so two
    // results can differ only through something that the seed does not govern.
    auto lauf = []
    {
        auto i = std::make_unique<Instanz>();
        i->einstellung("seed", 4711);
        i->setze(A + L::ampSustain, 0.0f);
        i->befehl("capture", 0, 0);
        i->setze(A + L::ampSustain, 1.0f);
        i->befehl("capture", 0, 1);
        i->befehl("randomMix");
        return i;
    };
    auto a = lauf(), b = lauf();
    for (int r = 0; r < slotCount; ++r)
        ASSERT_EQ(a->wert(r), b->wert(r)) << r;
    // The mix moves the seed on, and by the same amount of drawing in both runs, so a further mix
    // would agree as well.
    EXPECT_NE(a->seed(), 4711);
    EXPECT_EQ(a->seed(), b->seed());
    // The undo snapshot is the state before the mix.
    a->befehl("undo");
    // The last value set before the mix was 1.0, for the second capture.
    EXPECT_EQ(a->wert(A + L::ampSustain), 1.0f);
}

TEST(Morph, MutationsWithUndoAndAudition)
{
    Instanz i;
    const int cutoff = A + L::voiceCutoff;
    i.setze(cutoff, 500);
    i.einstellung("seed", 0);
    // A seed of 0 is not kept but read back as 1.
    EXPECT_EQ(i.seed(), 1);
    i.einstellung("amount", 0.0);
    i.befehl("mutate");
    EXPECT_EQ(i.wert(cutoff), 500.0f);
    EXPECT_NE(i.seed(), 1) << "the seed advances even when nothing moves";

    // From here the cutoff goes from 500 to erste to zweite. Audition switches between the start
    // of the series and the present state, while undo holds one earlier state and swaps it with
    // the present one, so two undos end at zweite again.
    i.einstellung("amount", 1.0);
    i.befehl("mutate");
    const float erste = i.wert(cutoff);
    EXPECT_NE(erste, 500.0f);
    i.befehl("mutate");
    const float zweite = i.wert(cutoff);
    i.befehl("audition"); // the state before the first mutation of the series
    EXPECT_EQ(i.wert(cutoff), 500.0f);
    i.befehl("audition");
    EXPECT_EQ(i.wert(cutoff), zweite);
    i.befehl("undo");
    EXPECT_EQ(i.wert(cutoff), erste);
    i.befehl("undo");
    EXPECT_EQ(i.wert(cutoff), zweite);
    // Keep ends the series, so the audition after it has no earlier state to switch to and leaves
    // zweite in place.
    i.befehl("keep");
    i.befehl("audition");
    EXPECT_EQ(i.wert(cutoff), zweite);

    // Groups 0 to 6 together cover all rows, so even with the amount at 1.0 the mutation has
    // nothing left to move.
    for (int k = 0; k < 7; ++k)
        i.sperren(k);
    std::vector<float> vorher;
    for (int r = 0; r < slotCount; ++r)
        vorher.push_back(i.wert(r));
    i.befehl("mutate");
    for (int r = 0; r < slotCount; ++r)
        ASSERT_EQ(i.wert(r), vorher[(size_t) r]) << r;
}

TEST(Exchange, CopyAndSwapByGroup)
{
    Ordner o;
    o.wav("a1.wav");
    o.wav("a2.wav");
    Instanz i;
    const int tuneA = A + L::tuneRegister, tuneB = B + L::tuneRegister, cutA = A + L::voiceCutoff, cutB = B + L::voiceCutoff;
    const int modA = A + L::route + 2, modB = B + L::route + 2, motA = A + L::motionRate, motB = B + L::motionRate;
    // Each case starts from here, because copies and swaps change both layers. The program change
    // clears what the last case left, and the pairs of values differ so that the origin of each
    // one can be read off.
    auto anfang = [&]
    {
        i.p->setCurrentProgram(3);
        i.setze(tuneA, 2);
        i.setze(tuneB, 6);
        i.setze(cutA, 300);
        i.setze(cutB, 3000);
        i.setze(modA, 0.25f);
        i.setze(modB, -0.5f);
        i.setze(motA, 1);
        i.setze(motB, 3);
        i.p->media().set(0, "factory:wood");
        i.p->media().set(2, "factory:teeth");
        // Without this permission the scan below would be refused. When the scan delivers, its
        // first file replaces factory:wood in slot 0, layer A's sample slot; slot 2 is layer B's.
        i.p->allowPagePath(o.f.getFullPathName());
        i.befehl("ordner", 0, juce::String(feld({"scan", "0", o.f.getFullPathName().toStdString()})));
        ASSERT_TRUE(scanAbwarten(*i.p));
        i.bloecke(3);
    };
    anfang();
    const uint32_t seedA = i.laufzeit()->seed[0], seedB = i.laufzeit()->seed[1];
    const juce::String probeA = i.p->media().path(0);
    ASSERT_TRUE(probeA.endsWith("a1.wav"));

    // Pitch and expression only: B takes A's tune rows, nothing else of B changes.
    i.befehl("copy", 0, 2);
    i.bloecke(2);
    EXPECT_NEAR(i.wert(tuneB), 2.0f, 1e-3f * std::fabs(2.0f));
    EXPECT_NEAR(i.wert(cutB), 3000.0f, 1e-3f * std::fabs(3000.0f));
    EXPECT_NEAR(i.wert(modB), -0.5f, 1e-3f * std::fabs(-0.5f));
    EXPECT_NEAR(i.wert(tuneA), 2.0f, 1e-3f * std::fabs(2.0f));
    EXPECT_EQ(i.p->media().path(2), "factory:teeth");
    EXPECT_EQ(i.laufzeit()->seed[1], seedB);
    EXPECT_EQ(i.p->sampleBrowser().stand(1).ordner, "");

    // A group out of range is clamped: 7 copies the modulation, -9 swaps the whole layer.
    anfang();
    // Group 7 ends at 3, the highest, so the cutoff and the motion rate of B keep their own
    // values.
    i.befehl("copy", 0, 7);
    EXPECT_NEAR(i.wert(modB), 0.25f, 1e-3f * std::fabs(0.25f));
    EXPECT_NEAR(i.wert(cutB), 3000.0f, 1e-3f * std::fabs(3000.0f));
    EXPECT_NEAR(i.wert(motB), 3.0f, 1e-3f * std::fabs(3.0f));

    anfang();
    i.befehl("swap", 1, -9);
    // The folder moves to the other layer with the swap, so its walk and the load have to end
    // before the samples are compared.
    ASSERT_TRUE(scanAbwarten(*i.p));
    i.bloecke(2);
    EXPECT_NEAR(i.wert(tuneA), 6.0f, 1e-3f * std::fabs(6.0f));
    EXPECT_NEAR(i.wert(tuneB), 2.0f, 1e-3f * std::fabs(2.0f));
    EXPECT_NEAR(i.wert(cutA), 3000.0f, 1e-3f * std::fabs(3000.0f));
    EXPECT_NEAR(i.wert(cutB), 300.0f, 1e-3f * std::fabs(300.0f));
    EXPECT_NEAR(i.wert(motA), 3.0f, 1e-3f * std::fabs(3.0f));
    EXPECT_NEAR(i.wert(motB), 1.0f, 1e-3f * std::fabs(1.0f));
    EXPECT_EQ(i.p->media().path(0), "factory:teeth");
    EXPECT_EQ(i.p->media().path(2), probeA);
    EXPECT_EQ(i.laufzeit()->seed[0], seedB);
    EXPECT_EQ(i.laufzeit()->seed[1], seedA);
    // The swap must not leave commands waiting in the runtime it exchanged.
    EXPECT_EQ(i.laufzeit()->queueCount, 0);
    EXPECT_EQ(i.p->sampleBrowser().stand(0).ordner, "");
    EXPECT_EQ(i.p->sampleBrowser().stand(1).ordner, o.f.getFullPathName().toStdString());
    EXPECT_EQ(i.p->sampleBrowser().stand(1).pfad, probeA.toStdString());

    // One state round trip: "undo" brings the layers back.
    i.befehl("undo");
    EXPECT_NEAR(i.wert(cutA), 300.0f, 1e-3f * std::fabs(300.0f));
    EXPECT_EQ(i.p->media().path(0), probeA);
}

TEST(SampleFolders, ScanStepAndStateRoundTrip)
{
    Ordner o;
    // The file names fix the order of the list, so "1 eins.wav" has to be number 1. The text file
    // made below must not be counted, which leaves three entries.
    const juce::String eins = o.wav("1 eins.wav"), zwei = o.wav("2 zwei.wav");
    o.wav("3 drei.wav");
    o.f.getChildFile("notiz.txt").replaceWithText("no audio");
    Instanz i;
    const std::string dir = o.f.getFullPathName().toStdString();
    // The page names only folders the host handed over.
    i.befehl("ordner", 1, juce::String(feld({"scan", "1", dir})));
    EXPECT_EQ(i.p->sampleBrowser().stand(1).ordner, "");
    EXPECT_NE(i.p->pagePathRefusal(), "");
    i.p->allowPagePath(o.f.getFullPathName());
    i.befehl("ordner", 1, juce::String(feld({"scan", "1", dir})));
    EXPECT_EQ(i.p->sampleBrowser().stand(1).ordner, dir);
    ASSERT_TRUE(scanAbwarten(*i.p));
    auto st = i.p->sampleBrowser().stand(1);
    EXPECT_EQ(st.anzahl, 3);
    EXPECT_EQ(st.nummer, 1);
    EXPECT_EQ(i.p->media().path(2), eins);
    // The fields after "step" are the layer and the direction; one step forward goes from file 1
    // to file 2.
    i.befehl("ordner", 1, juce::String(feld({"step", "1", "1"})));
    EXPECT_EQ(i.p->media().path(2), zwei);
    EXPECT_EQ(i.p->sampleBrowser().stand(1).nummer, 2);
    // Both calls still have to return true in befehl, as the name is known. The chunk saved next
    // shows that they moved nothing, since it still holds file 2.
    i.befehl("ordner", 1, juce::String(feld({"scan", "7", dir}))); // no such slot
    i.befehl("ordner", 1, juce::String("go"));                      // no slot field

    // The chunk keeps folder and file; a new instance selects it without delivering it again.
    juce::MemoryBlock chunk;
    i.p->getStateInformation(chunk);
    Instanz j;
    // The new instance never gets allowPagePath for this folder; a folder that comes with a state
    // needs no permission from the page.
    j.p->setStateInformation(chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE(scanAbwarten(*j.p));
    EXPECT_EQ(j.p->sampleBrowser().stand(1).ordner, dir);
    EXPECT_EQ(j.p->sampleBrowser().stand(1).nummer, 2);
    EXPECT_EQ(j.p->media().path(2), zwei);

    // A sample set by hand shows in the list when it is there, as no position when not.
    j.p->fileCommand("sample", 1, juce::File(eins));
    EXPECT_EQ(j.p->sampleBrowser().stand(1).nummer, 1);
    // Setting the media directly goes past the browser, so the sync has to be called by hand. The
    // file command above brings the list up to date itself. Number 0 means that the present sample
    // is not in the list.
    j.p->media().set(2, "factory:wood");
    j.p->syncSampleBrowser(1);
    EXPECT_EQ(j.p->sampleBrowser().stand(1).nummer, 0);

    // A program change and a state without folders empty the browser.
    j.p->setCurrentProgram(2);
    EXPECT_EQ(j.p->sampleBrowser().stand(1).ordner, "");
    i.p->setStateInformation(chunk.getData(), (int) chunk.getSize());
    juce::ValueTree ohne = i.p->writeState(false, true);
    // The folders are stored in the Editor child, so a state without it has none to bring back.
    ohne.removeChild(ohne.getChildWithName("Editor"), nullptr);
    EXPECT_TRUE(i.p->readState(ohne, true));
    EXPECT_EQ(i.p->sampleBrowser().stand(1).ordner, "");
}

// Snapshots of crafted trees (no media, no editor, a broken runtime, odd values) morph and
// exchange without reading or writing outside anything; the worlds stay as they are.
TEST(Morph, CraftedSnapshotsAreHarmless)
{
    Instanz i;
    i.bloecke(2);
    juce::ValueTree t = i.p->writeState(false, true);
    juce::ValueTree x("VYXShorrin");
    x.setProperty("version", 1, nullptr);
    juce::ValueTree par("Parameters");
    // The three values are not a number, far above a mode and below zero, so a morph that copied
    // them unchecked would carry them into the live rows.
    par.setProperty("a.voice.cutoff", std::nan(""), nullptr);
    par.setProperty("a.motion.mode", 99.0, nullptr);
    par.setProperty("a.route.1.from", -5.0, nullptr);
    x.appendChild(par, nullptr);
    juce::ValueTree rt("Runtime");
    rt.setProperty("format", 1, nullptr);
    // A var made from a pointer and a length is a binary block, so the runtime gets 5 raw bytes
    // under a valid format number.
    rt.setProperty("data", juce::var("short", 5), nullptr);
    x.appendChild(rt, nullptr);
    // The copy is made before X and Y are appended to t, so the snapshot does not contain
    // snapshots itself.
    juce::ValueTree y = t.createCopy();
    y.getChildWithName("Editor").removeAllChildren(nullptr);
    juce::ValueTree media = y.getChildWithName("Media");
    // There are four media slots, 0 to 3, so index 9 names none of them.
    media.getChild(0).setProperty("i", 9, nullptr);
    media.getChild(1).setProperty("cache", juce::var("junk", 4), nullptr);
    juce::ValueTree kx("X"), ky("Y");
    kx.appendChild(x, nullptr);
    ky.appendChild(y, nullptr);
    t.appendChild(kx, nullptr);
    t.appendChild(ky, nullptr);
    juce::MemoryOutputStream s;
    t.writeToStream(s);
    i.p->setStateInformation(s.getData(), (int) s.getDataSize());
    // An empty message means the load was accepted; the odd contents have to be dealt with when
    // the snapshots are used, not by refusing the state.
    ASSERT_EQ(i.p->lastStateMessage(), "");
    ASSERT_TRUE(i.p->hasSnapshot(0) && i.p->hasSnapshot(1));
    // The positions cross the switching band both ways and also lie beyond either end, at -4 and
    // 9.
    for (double x : {0.0, 0.3, 0.7, 1.0, 0.2, -4.0, 9.0})
    {
        i.befehl("mix", 0, x);
        i.befehl("randomMix");
        i.bloecke(1);
    }
    i.befehl("mix", 0, juce::String("not a number"));
    // g & 1 alternates the layer, also for -1, which gives 1. With g from -1 to 3 this goes
    // through the whole layer and each single group.
    for (const char* c : {"copy", "swap"})
        for (int g = -1; g <= 3; ++g)
            i.befehl(c, g & 1, g);
    i.bloecke(2);
    for (int r = 0; r < slotCount; ++r)
        ASSERT_TRUE(std::isfinite(i.wert(r))) << r;
}

TEST(Commands, OnlyTheirOwnNames)
{
    Instanz i;
    juce::var antwort;
    // A name must match in full and in case: one is spelt with a capital, one belongs to the
    // page's other commands, one is empty and one merely begins like "mix".
    for (const char* fremd : {"Capture", "selectObject", "", "mixbegin"})
        EXPECT_FALSE(i.p->morphCommand(fremd, 0, 1, antwort)) << fremd;
    // Snapshot 5 does not exist and ends at 1, the last one, so X stays empty.
    EXPECT_EQ(i.befehl("capture", 3, 5), juce::var(1));
    EXPECT_TRUE(i.p->hasSnapshot(1));
    EXPECT_FALSE(i.p->hasSnapshot(0));
    EXPECT_EQ(i.befehl("undo"), juce::var(1)); // without a snapshot: nothing
    EXPECT_EQ(i.befehl("audition"), juce::var(1));
}

// Every slot holds embedded media, and both snapshots were captured with them: the chunk
// would pass the size a load accepts. The writer strips the snapshots' media, so the chunk
// loads whole, with both snapshots and the instrument's own media.
TEST(HostChunk, SnapshotsWithEmbeddedMediaStayUnderTheCap)
{
    Asset ton;
    ton.sampleRate = 48000;
    ton.duration = (double) longestSample / 48000;
    // Both channels have the greatest length a slot takes, and the film below has the greatest
    // number of frames, so the blobs are as large as this test can make them.
    ton.channels[0].assign((size_t) longestSample, 0.25f);
    ton.channels[1].assign((size_t) longestSample, -0.25f);
    Asset film;
    film.duration = 120;
    for (int k = 0; k < slotFrameCap; ++k)
        film.frameTimes.push_back(k / 24.0);
    film.pixels.assign((size_t) slotFrameCap * frameBytes, 7);
    const juce::MemoryBlock tonBlob = ton.toCache(), filmBlob = film.toCache();

    // The chunk lives outside the block, so the first instance is gone before the second one loads
    // and nothing but the chunk can carry the media over.
    juce::MemoryBlock chunk;
    {
        Instanz i;
        // The paths do not exist, so the media can come only from the embedded blobs. Slots 0 and
        // 2 get the sound, slots 1 and 3 the film.
        for (int s = 0; s < 4; ++s)
            i.p->media().set(s, "/nowhere/m" + juce::String(s), {}, s % 2 == 0 ? tonBlob : filmBlob);
        ASSERT_TRUE(i.p->media().waitIdle(60000));
        for (int s = 0; s < 4; ++s)
            ASSERT_EQ(i.p->media().state(s), "Ready") << s;
        i.setze("a.amp.sustain", 0.0f);
        i.befehl("capture", 0, 0);
        i.setze("a.amp.sustain", 1.0f);
        i.befehl("capture", 0, 1);
        i.p->getStateInformation(chunk);
    }
    ASSERT_LE((int64_t) chunk.getSize(), Processor::stateSizeCap);
    Instanz j;
    j.p->setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ(j.p->lastStateMessage(), "");
    EXPECT_TRUE(j.p->hasSnapshot(0) && j.p->hasSnapshot(1));
    ASSERT_TRUE(j.p->media().waitIdle(60000));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(j.p->media().state(s), "Ready") << s;
    // The snapshots lose their media but not their parameters: halfway between 0 and 1 is 0.5.
    j.befehl("mix", 0, 0.5);
    EXPECT_NEAR(j.wert("a.amp.sustain"), 0.5f, 1e-6f);
}
