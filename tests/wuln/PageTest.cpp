// The processor's side of the page: the schema and page state (keys in order, the default
// image, the tool shown), the page commands with their clamps and snapshots, the natives'
// replies, the editor's files and its drops.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <chrono>
#include <memory>
#include <thread>
#include "shorrin/Editor.h"
#include "shorrin/PageNatives.h"
#include "shorrin/Processor.h"

using namespace wuln;

namespace
{

// Property names come out in the order they were added, so comparing the list also checks the
// order. A value that is not an object gives an empty list and fails the comparison instead of
// crashing.
std::vector<std::string> keys(const juce::var& o)
{
    std::vector<std::string> k;
    if (auto* d = o.getDynamicObject())
        for (auto& e : d->getProperties())
            k.push_back(e.name.toString().toStdString());
    return k;
}

// The change gestures a processor reports, by layout row (the host's list leaves out the empty rows).
struct Gesten : juce::AudioProcessorListener
{
    std::vector<std::string> zeilen;
    static int zeile(juce::AudioProcessor* p, int i)
    {
        // The host's index is turned into a row through the parameter's ID, as the two counts
        // drift apart after the first empty row. A parameter that is not of the ranged kind gives
        // -1.
        auto* r = dynamic_cast<juce::RangedAudioParameter*>(p->getParameters()[i]);
        return r != nullptr ? slotOfId(r->getParameterID().toStdString()) : -1;
    }
    // The listener interface requires this method and the next one; they stay empty because only
    // the gestures are recorded.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* p, int i) override { zeilen.push_back("begin " + std::to_string(zeile(p, i))); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* p, int i) override { zeilen.push_back("end " + std::to_string(zeile(p, i))); }
};

// Keeps a prepared processor and talks to it as the page does. The state is built anew by each
// call to stand, anz or welt, so a test sees the effect of its last step, while a value it has
// stored keeps the older picture.
struct Seite
{
    std::unique_ptr<Processor> p = std::make_unique<Processor>(nullptr);
    juce::AudioBuffer<float> puffer{2, 256};
    juce::MidiBuffer midi;

    Seite() { p->prepareToPlay(48000, 256); }
    void bloecke(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            puffer.clear();
            p->processBlock(puffer, midi);
        }
    }
    juce::var befehl(const char* name, int layer, const juce::var& v = 0) { return p->handlePageCommand(name, layer, v); }
    juce::var stand() { return p->pageStateJson(); }
    juce::var anz() { return stand()["anz"]; }
    juce::var welt(int l) { return anz()["worlds"][l]; }
    int slot(const char* id) { return slotOfId(id); }
    float wert(const char* id) { return p->parameterValue(slotOfId(id)); }
};

// Builds the number list that a gesture carries.
juce::Array<juce::var> feld(std::initializer_list<double> v)
{
    juce::Array<juce::var> a;
    for (double d : v)
        a.add(d);
    return a;
}

} // namespace

TEST(PageSchema, RowsPresetsToolsAndViewSettingsInOrder)
{
    Seite s;
    const juce::var schema = s.p->parameterSchemaJson();
    EXPECT_EQ(keys(schema), (std::vector<std::string>{"presetCategories", "params", "fieldTools", "presets", "focus", "page",
                                                      "size", "reduced", "expert"}));
    const auto& layout = engineLayout();
    const auto* params = schema["params"].getArray();
    ASSERT_NE(params, nullptr);
    // The length is asserted before the loop, as the loop reads both lists by the same index.
    ASSERT_EQ(params->size(), 868);
    EXPECT_EQ(keys((*params)[0]), (std::vector<std::string>{"id", "name", "group", "unit", "min", "max", "step", "initial", "log", "choices"}));
    for (int i = 0; i < 868; ++i)
    {
        const auto& o = (*params)[i];
        const auto& row = layout[(size_t) i];
        // The position in the array has to be the row number, since the natives and the page's
        // value list work with bare indices.
        ASSERT_EQ(o["id"].toString().toStdString(), row.id) << i;
        EXPECT_EQ(o["unit"].toString().toStdString(), row.unit) << row.id;
        EXPECT_EQ((double) o["min"], (double) row.minimum) << row.id;
        EXPECT_EQ((double) o["max"], (double) row.maximum) << row.id;
        EXPECT_EQ((double) o["step"], (double) row.step) << row.id;
        EXPECT_EQ((double) o["initial"], (double) row.defaultValue) << row.id;
        EXPECT_EQ((bool) o["log"], row.logarithmic) << row.id;
        ASSERT_EQ(o["choices"].size(), (int) row.choices.size()) << row.id;
    }
    // An empty layout row is sent like any other.
    const auto leer = std::find_if(layout.begin(), layout.end(), [](const ParamSpec& r) { return r.id.empty(); });
    ASSERT_NE(leer, layout.end());
    // The distance from the start of the layout is the row, and so also the index in params.
    const auto& o = (*params)[(int) (leer - layout.begin())];
    EXPECT_EQ(o["name"].toString(), "");
    EXPECT_EQ((double) o["max"], 1.0);
    EXPECT_EQ(o["choices"].size(), 0);

    const auto* tools = schema["fieldTools"].getArray();
    ASSERT_EQ(tools->size(), 22);
    for (int m = 0; m < 22; ++m)
    {
        // One entry per motion mode: these six modes offer two tools, the other sixteen three.
        const bool zwei = m == 11 || m == 12 || m == 13 || m == 14 || m == 16 || m == 21;
        EXPECT_EQ((*tools)[m].size(), zwei ? 2 : 3) << m;
    }
    // The first tool of a mode is also the one shown when the stored tool is not offered; the test
    // of the page state relies on 11 for mode 12.
    EXPECT_EQ((int) (*tools)[12][0], 11);
    EXPECT_EQ((int) (*tools)[7][0], 13);

    const auto* namen = schema["presets"].getArray();
    const auto* kat = schema["presetCategories"].getArray();
    // 106 presets are 6 at the start and then ten blocks of 10, beginning at 6, 16 and so on up to
    // 96. Each block has to share one category.
    ASSERT_EQ(namen->size(), 106);
    ASSERT_EQ(kat->size(), 106);
    for (int p = 1; p < 6; ++p)
        EXPECT_EQ((*kat)[p], (*kat)[0]);
    for (int b = 6; b < 106; b += 10)
        for (int p = b + 1; p < b + 10; ++p)
            EXPECT_EQ((*kat)[p], (*kat)[b]) << p;
    EXPECT_NE((*kat)[6], (*kat)[5]);

    EXPECT_EQ((int) schema["focus"], 0);
    EXPECT_EQ((int) schema["page"], 0);
    EXPECT_EQ((int) schema["size"], 100);
    EXPECT_FALSE((bool) schema["reduced"]);
    EXPECT_FALSE((bool) schema["expert"]);
}

TEST(PageState, KeysAndTheFreshInstanceBeforeItsFirstBlock)
{
    // No prepareToPlay here, unlike in Seite, which is why the rate reads 0.0 and there are no
    // events yet.
    Processor p(nullptr);
    const juce::var st = p.pageStateJson();
    EXPECT_EQ(keys(st), (std::vector<std::string>{"revision", "focus", "page", "size", "reduced", "expert", "w", "preset", "bpm",
                                                  "beat", "playing", "bus", "referenceHz", "anz"}));
    EXPECT_EQ(keys(st["anz"]), (std::vector<std::string>{"segment", "worlds", "events", "levels", "hold", "media", "folder", "sample",
                                                         "rate", "loop", "parents", "locks", "mix", "amount", "seed", "latch",
                                                         "sampleMatch"}));
    // One value for each row, as many as the schema has parameters, so both lists can be read with
    // the same index.
    EXPECT_EQ(st["w"].size(), 868);
    EXPECT_EQ((double) st["referenceHz"], 440.0);
    const juce::var anz = st["anz"];
    EXPECT_EQ(anz["events"].size(), 0);
    EXPECT_EQ((double) anz["rate"], 0.0);
    EXPECT_EQ(juce::JSON::toString(anz["loop"], true), "[2, 0, false, false]");
    EXPECT_TRUE((bool) anz["sampleMatch"]);
    EXPECT_EQ(anz["folder"].size(), 2);
    EXPECT_EQ(keys(anz["folder"][0]), (std::vector<std::string>{"pos", "n", "sucht", "name", "dir"}));
    for (int l = 0; l < 2; ++l)
    {
        const juce::var w = anz["worlds"][l];
        // The expected mode is read from the parameter, not written as a number, so the check
        // holds whatever mode program 0 gives the layer.
        EXPECT_EQ((int) w["mode"], (int) p.parameterValue(layerBase[l] + L::motionMode));
        EXPECT_EQ((int) w["tick"], 0);
        EXPECT_EQ(w["scaleSteps"].size(), 0);
        // A new processor's engine shows program 0's worlds before its first block.
        ASSERT_GT(w["p"].size(), 0);
        // The lengths must be right before a block has run, because the page may ask for the state
        // before the host starts the audio.
        EXPECT_EQ(w["p"][0].size(), 11);
        EXPECT_EQ(w["scope"].size(), 128);
        EXPECT_EQ(w["values"].size(), 29);
        EXPECT_EQ(w["tract"].size(), 22);
        EXPECT_EQ(w["applied"].size(), 24);
        EXPECT_EQ(w["bindings"].size(), 64);
        EXPECT_FALSE(w.hasProperty("grid")) << "Gravity has no grid";
    }
}

TEST(PageState, ToolGridVectorsWaveAndTriggerLine)
{
    Seite s;
    // A stored tool the algorithm does not offer reads as its first; the stored one stays.
    s.p->setParameter(s.slot("a.motion.mode"), 12);
    // Mode 12 does not offer tool 2, so its first tool, 11, is shown. Going back to mode 0 brings
    // up 2 again, which shows that the stored choice was not overwritten.
    s.befehl("tool", 0, 2);
    EXPECT_EQ((int) s.welt(0)["tool"], 11);
    s.p->setParameter(s.slot("a.motion.mode"), 0);
    EXPECT_EQ((int) s.welt(0)["tool"], 2);

    // Swarm: grid and vectors; Cellular Automaton: grid only; eco halves the grid.
    struct Fall { int mode; float eco; bool vectors; int zeichen; };
    // Eco takes the grid text from 8192 characters to 2048, a quarter, because both sides of the
    // grid are halved.
    for (const Fall f : {Fall{3, 0, true, 8192}, Fall{6, 0, false, 8192}, Fall{3, 1, true, 2048}})
    {
        s.p->setParameter(s.slot("a.motion.mode"), (float) f.mode);
        s.p->setParameter(G::qualityEco, f.eco);
        s.befehl("command", 0, 1);
        // The world changes only while blocks run; 40 blocks of 256 frames are about 213 ms at
        // 48000 Hz. The mode is checked first, so that a grid of the previous case is not
        // measured.
        s.bloecke(40);
        const juce::var w = s.welt(0);
        ASSERT_EQ((int) w["mode"], f.mode);
        ASSERT_TRUE(w.hasProperty("grid")) << f.mode;
        EXPECT_EQ(w["grid"].toString().length(), f.zeichen) << f.mode << " eco " << f.eco;
        EXPECT_EQ(w.hasProperty("vectors"), f.vectors) << f.mode;
        if (f.vectors)
        {
            EXPECT_EQ(w["vectors"].size(), 126);
        }
    }
    // The sample source shows its waveform on any page.
    s.p->setParameter(s.slot("b.source.type"), 4);
    // No block runs between setting the source and this check: the page follows the parameter, not
    // the engine.
    EXPECT_TRUE(s.welt(1).hasProperty("wave"));
    EXPECT_FALSE(s.welt(0).hasProperty("wave"));
    // Without a gesture the trigger line is the four crossing values.
    s.p->setParameter(G::crossingX1, 0.25f);
    // The four numbers are x1, y1, x2 and y2, so the last one is compared with crossing.y2.
    const juce::var seg = s.anz()["segment"];
    EXPECT_FLOAT_EQ((float) (double) seg[0], 0.25f);
    EXPECT_FLOAT_EQ((float) (double) seg[3], s.wert("crossing.y2"));
}

// The source picture: only on the sound engine page, for the focused layer, for the three
// sources that are not a sample or a tract; a voice of its own, kept while nothing changes.
TEST(PageState, ShapeOfTheFocusedLayersSource)
{
    Seite s;
    auto hat = [&](int l) { return s.welt(l).hasProperty("shape"); };
    s.p->setParameter(s.slot("a.source.type"), 0);
    s.p->setParameter(s.slot("b.source.type"), 1);
    // Both layers have a source that can be drawn, so the picture is missing here only because the
    // page is still 0, and for layer B below because the focus is on A.
    EXPECT_FALSE(hat(0)) << "the motion page shows no source";
    s.befehl("page", 0, 1);
    EXPECT_TRUE(hat(0));
    EXPECT_FALSE(hat(1)) << "only the focused layer";
    const juce::var w = s.welt(0);
    const auto k = keys(w);
    const auto scope = std::find(k.begin(), k.end(), "scope");
    ASSERT_NE(scope, k.end());
    // The picture has to come directly after the scope, since the order of the keys is part of
    // what is checked.
    EXPECT_EQ(*(scope + 1), "shape");
    const juce::var shape = w["shape"];
    EXPECT_EQ(keys(shape), (std::vector<std::string>{"left", "right", "modes"}));
    ASSERT_EQ(shape["left"].size(), 384);
    ASSERT_EQ(shape["right"].size(), 384);
    EXPECT_EQ(shape["modes"].size(), 0);
    double spitze = 0;
    for (int i = 0; i < 384; ++i)
        spitze = std::max(spitze, std::abs((double) shape["left"][i]));
    EXPECT_GT(spitze, 0.05) << "the oscillator sounds in its picture";
    EXPECT_LE(spitze, 1.5);
    // Kept while the source stays; a changed tone value makes a new one.
    EXPECT_EQ(s.welt(0)["shape"].getDynamicObject(), shape.getDynamicObject());
    // The new value is picked on the far side of the middle, so it differs from the present one by
    // at least 0.4 and always counts as a change.
    s.p->setParameter(s.slot("a.source.tone.morph"), s.wert("a.source.tone.morph") < 0.5f ? 0.9f : 0.1f);
    EXPECT_NE(s.welt(0)["shape"].getDynamicObject(), shape.getDynamicObject());

    // Layer B's physical model: eight mode ratios from its resonators, the first the note itself,
    // each above the one before for a bar.
    s.befehl("focus", 1);
    EXPECT_FALSE(hat(0));
    ASSERT_TRUE(hat(1));
    struct Fall { float typ, algorithmus; int moden; bool ansteigend; };
    // Source 1 has eight modes with algorithms 0 to 2 and none with 3; source 2 has none at all.
    // The curves are 384 points long in each case.
    for (const Fall f : {Fall{1, 0, 8, true}, Fall{1, 1, 8, true}, Fall{1, 2, 8, true}, Fall{1, 3, 0, false}, Fall{2, 0, 0, false}})
    {
        s.p->setParameter(s.slot("b.source.type"), f.typ);
        s.p->setParameter(s.slot("b.source.model.algorithm"), f.algorithmus);
        const juce::var b = s.welt(1)["shape"];
        ASSERT_EQ(b["modes"].size(), f.moden) << f.typ << " " << f.algorithmus;
        ASSERT_EQ(b["left"].size(), 384);
        for (int i = 0; i < 384; ++i)
            ASSERT_TRUE(std::isfinite((double) b["left"][i]) && std::isfinite((double) b["right"][i]));
        if (f.moden > 0)
        {
            // The modes are ratios to the note, so the first has to be 1 whatever the pitch.
            EXPECT_NEAR((double) b["modes"][0], 1.0, 0.01) << f.algorithmus;
            for (int i = 1; i < 8 && f.ansteigend; ++i)
                EXPECT_GT((double) b["modes"][i], (double) b["modes"][i - 1]) << f.algorithmus << " mode " << i;
        }
    }
    // The feedback oscillator's picture is its two oscillator states, which move.
    const juce::var r = s.welt(1)["shape"];
    // The loop above ended with source 2, so this is its picture. The sum adds up the steps from
    // point to point in both curves; two flat lines would give 0.
    double weg = 0;
    for (int i = 1; i < 384; ++i)
        weg += std::abs((double) r["left"][i] - (double) r["left"][i - 1]) + std::abs((double) r["right"][i] - (double) r["right"][i - 1]);
    EXPECT_GT(weg, 0.01);
    // The vocal tract and the sampler show none; the sampler's own curves are its waveform.
    for (float typ : {3.0f, 4.0f})
    {
        s.p->setParameter(s.slot("b.source.type"), typ);
        EXPECT_FALSE(hat(1)) << typ;
    }
    // Asked directly, the preview does not look at page, focus or source type, so the sampler the
    // loop left on layer B still gives its two curves.
    const juce::var sampler = s.p->sourcePreview(1);
    EXPECT_EQ(sampler["left"].size(), 384);
    EXPECT_EQ(sampler["right"].size(), 384);
    EXPECT_EQ(sampler["modes"].size(), 0);
}

TEST(PageCommands, LayersClampsAndReplies)
{
    Seite s;
    // "focus" takes the layer; layers beyond 0..1 clamp.
    s.befehl("focus", 1, 0);
    // The layer argument decides here, not the value 0 that is sent with it.
    EXPECT_EQ(s.p->focus.load(), 1);
    s.befehl("focus", -3);
    EXPECT_EQ(s.p->focus.load(), 0);
    s.befehl("focus", 5);
    EXPECT_EQ(s.p->focus.load(), 1);

    // Each case gives a value outside the range and the limit it ends at, such as 99 at 63 and -9
    // at -1. The last one sends the text "2", which has to count as the number.
    struct Fall { const char* name; juce::var wert; const char* feld; int erwartet; };
    for (const auto& f : {Fall{"selectObject", 99, "selected", 63}, Fall{"selectObject", -9, "selected", -1},
                          Fall{"lineHandle", 4, "lineHandle", 1}, Fall{"collector", -2, "collector", 0},
                          Fall{"collector", juce::var("2"), "collector", 2}})
    {
        EXPECT_EQ((int) s.befehl(f.name, 1, f.wert), 1) << f.name;
        EXPECT_EQ((int) s.welt(1)[f.feld], f.erwartet) << f.name;
    }
    EXPECT_EQ((int) s.befehl("page", 0, 9), 1);
    EXPECT_EQ(s.p->page.load(), 3);
    s.befehl("expert", 0, true);
    s.befehl("reduced", 0, 1);
    EXPECT_TRUE(s.p->expert.load() && s.p->reduced.load());

    // Names are case-sensitive; unknown ones reply false.
    for (const char* n : {"Focus", "TOOL", "nothing", ""})
        EXPECT_EQ(s.befehl(n, 0, 1), juce::var(false)) << n;

    // "learned" hands out the last learn once.
    s.befehl("learn", 1, 7);
    // The target 7 ends at 3, the highest.
    EXPECT_EQ(s.p->learnTarget.load(), 3);
    // Two numbers share the stored value, 3 above the low byte and 21 in it, which makes 789. The
    // first reading takes it out and leaves -1, so the page does not see the same learn twice.
    s.p->lastLearned.store((3 << 8) | 21);
    EXPECT_EQ((int) s.befehl("learned", 0), (3 << 8) | 21);
    EXPECT_EQ((int) s.befehl("learned", 0), -1);

    // A seed of 0 becomes 1, as it does when a saved state brings it.
    s.befehl("mutationSeed", 0, 0);
    EXPECT_EQ((juce::int64) s.anz()["seed"], 1);
    s.befehl("mutationSeed", 0, 1);
    EXPECT_EQ((juce::int64) s.anz()["seed"], 1);
    s.befehl("amount", 0, 3.5);
    EXPECT_EQ((double) s.anz()["amount"], 1.0);
    // Unlike most values above, a group outside 0 to 6 is ignored and not clamped. Clamping would
    // have flipped group 6 for 7 and group 0 for -1, and both must still read false. Sending 2
    // again releases it.
    s.befehl("lock", 0, 2);
    s.befehl("lock", 0, 7);
    s.befehl("lock", 0, -1);
    EXPECT_EQ(juce::JSON::toString(s.anz()["locks"], true), "[false, false, true, false, false, false, false]");
    s.befehl("lock", 0, 2);
    EXPECT_FALSE((bool) s.anz()["locks"][2]);
}

TEST(PageCommands, EngineCommandsReachTheWorlds)
{
    Seite s;
    s.bloecke(2);
    // "seed" below 1 queues seed 1.
    s.befehl("seed", 1, -5);
    // Commands to the engine are queued and take effect while blocks run, so blocks come between
    // each command and the check.
    s.bloecke(4);
    EXPECT_EQ((juce::int64) s.welt(1)["seed"], 1);
    // "hold" latches; the page reads the engine's own flag.
    s.befehl("hold", 0, true);
    s.bloecke(2);
    // The flag is reported back by the engine, so it would still be false if it were read before
    // the two blocks.
    EXPECT_TRUE((bool) s.anz()["latch"]);
    s.befehl("hold", 0, false);
    s.bloecke(2);
    EXPECT_FALSE((bool) s.anz()["latch"]);
    // Short gestures and commands outside 1..8 are ignored but reply 1.
    EXPECT_EQ((int) s.befehl("gesture", 0, feld({0, 0, -1})), 1);
    EXPECT_EQ((int) s.befehl("gesture", 0, juce::var("x")), 1);
    EXPECT_EQ((int) s.befehl("command", 0, 0), 1);
    EXPECT_EQ((int) s.befehl("command", 0, 9), 1);
    // The fresh instance without prepareToPlay showed 0.0 here.
    EXPECT_GT((double) s.anz()["rate"], 0.0);
}

TEST(PageCommands, TriggerLineSnapshotPerLayer)
{
    Seite s;
    const float vorher[4] = {s.wert("crossing.x1"), s.wert("crossing.y1"), s.wert("crossing.x2"), s.wert("crossing.y2")};
    auto ziehe = [&](float v)
    {
        // The loop, like the check below, needs the four crossing rows to be adjacent and in the
        // order x1, y1, x2, y2.
        for (int r = G::crossingX1; r <= G::crossingY2; ++r)
            s.p->setParameter(r, v);
    };
    auto sollte = [&](const float* w, const char* warum)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(s.p->parameterValue(G::crossingX1 + i), w[i]) << warum << " " << i;
    };
    // Layer A begins, layer B begins later: A's undo restores A's snapshot.
    s.befehl("lineBegin", 0);
    ziehe(0.1f);
    s.befehl("lineBegin", 1);
    ziehe(0.9f);
    // Command 2 is the undo. It puts the line back from the snapshot of its own layer and uses
    // that snapshot up.
    s.befehl("command", 0, 2);
    sollte(vorher, "A's snapshot");
    // A second undo without a new drag only undoes the world.
    ziehe(0.2f);
    s.befehl("command", 0, 2);
    const float zwei[4] = {0.2f, 0.2f, 0.2f, 0.2f};
    sollte(zwei, "no snapshot left");
    // B's snapshot was taken at 0.1 and survives a press with the line tool.
    s.befehl("gesture", 1, feld({2, 0, 0, 0.5, 0.5, 0, 0}));
    // The line stood at 0.2 before this, so 0.1 can come only from the snapshot B has held since
    // its own beginning.
    s.befehl("command", 1, 2);
    const float b[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    sollte(b, "B kept its snapshot");
    // A press with any other tool drops it.
    s.befehl("lineBegin", 1);
    ziehe(0.3f);
    // The snapshot taken just before held 0.1; if the press had kept it, the undo would bring back
    // 0.1 and not leave 0.3.
    s.befehl("gesture", 1, feld({0, 0, -1, 0.5, 0.5, 0, 0}));
    s.befehl("command", 1, 2);
    const float drei[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    sollte(drei, "a move press drops the snapshot");
}

TEST(PageCommands, MediaSlots)
{
    Seite s;
    // Sample 9 ends at the last one, the teeth. A layer's sample is in slot 2 * layer and its
    // video in the slot after it, so layer 1 uses slot 2 here and the film of layer 0 slot 1.
    s.befehl("factorySample", 1, 9);
    s.befehl("factoryVideo", 0);
    EXPECT_EQ(s.p->media().path(2), "factory:teeth");
    EXPECT_EQ(s.p->media().path(1), "factory:film");
    s.befehl("clearSample", 1);
    s.befehl("clearVideo", 0);
    EXPECT_EQ(s.p->media().path(2), "");
    EXPECT_EQ(s.p->media().path(1), "");
    // Filling and clearing single slots leaves the start pending; taking the whole factory set
    // ends it.
    EXPECT_TRUE(s.p->startPending.load());
    s.befehl("factorySet", 0);
    EXPECT_FALSE(s.p->startPending.load());
    EXPECT_TRUE(s.p->media().path(0).startsWith("factory:"));
    EXPECT_EQ(s.anz()["media"].size(), 4);
}

TEST(PageNatives, RepliesGesturesAndZoomSteps)
{
    Seite s;
    PageNatives n(*s.p);
    Gesten g;
    // The listener is destroyed before the processor, as it is declared later, so it has to be
    // removed at the end of the test.
    s.p->addListener(&g);
    auto ruf = [&](const char* name, juce::Array<juce::var> a)
    {
        // The natives are a list of names and functions; an unknown name gives a void value, which
        // none of the checks on a number or text would accept.
        for (auto& [k, f] : n.all())
            if (k == name)
                return f(a);
        return juce::var();
    };
    // Objects cross as JSON text that the page parses; texts beyond ASCII are escaped.
    const juce::var init = ruf("vyx_init", {});
    ASSERT_TRUE(init.isString());
    EXPECT_TRUE(init.toString().startsWith("{\"presetCategories\":["));
    // The two bytes of the accented letter become one escape of six plain characters, backslash
    // included.
    EXPECT_EQ(PageNatives::forBridge(juce::String::fromUTF8("Caf\xc3\xa9.wav")).toString(), "Caf\\u00e9.wav");
    EXPECT_EQ(PageNatives::forBridge(1), juce::var(1));

    // A size goes up to the next step and not to the nearest: 126 gives 150 although 125 is
    // closer. Values below the lowest step end at 75, and an exact step stays.
    struct Fall { int ein, aus; };
    for (const auto f : {Fall{90, 100}, Fall{126, 150}, Fall{20, 75}, Fall{125, 125}})
        EXPECT_EQ((int) ruf("vyx_size", {f.ein}), f.aus) << f.ein;

    // A held index adds no gesture of its own; any other write is wrapped in one.
    const int i = s.slot("a.motion.force");
    // The second press and the second release add nothing, and the write between them falls under
    // the open gesture. Row i + 1 is not held, so its write brings its own begin and end. Index
    // 5000 and the call without a value write nothing, which leaves exactly four entries.
    ruf("vyx_griff", {i, 1});
    ruf("vyx_griff", {i, 1});
    ruf("vyx_set", {i, 0.5});
    ruf("vyx_griff", {i, 0});
    ruf("vyx_griff", {i, 0});
    ruf("vyx_set", {i + 1, 0.5});
    ruf("vyx_set", {5000, 0.5});
    EXPECT_EQ((int) ruf("vyx_set", {i}), 1);
    EXPECT_EQ(g.zeilen, (std::vector<std::string>{"begin " + std::to_string(i), "end " + std::to_string(i),
                                                  "begin " + std::to_string(i + 1), "end " + std::to_string(i + 1)}));
    EXPECT_FLOAT_EQ(s.p->parameterValue(i), 0.5f);

    // With two arguments the call is too short and gives no value; with three it reaches the
    // commands, which answer false to an unknown name.
    EXPECT_TRUE(ruf("vyx_extra", {"tool", 0}).isVoid());
    EXPECT_EQ(ruf("vyx_extra", {"nothing", 0, 0}), juce::var(false));
    EXPECT_EQ((int) ruf("vyx_start", {}), 1);
    EXPECT_EQ((int) ruf("vyx_start", {"zu"}), 0);
    ruf("vyx_preset", {3});
    EXPECT_EQ(s.p->getCurrentProgram(), 3);

    // Closing the page while it holds a gesture ends it.
    g.zeilen.clear();
    {
        // The natives are destroyed at the end of this block with the gesture still held, so the
        // "end" entry can come only from their destructor.
        PageNatives zweite(*s.p);
        for (auto& [k, f] : zweite.all())
            if (k == "vyx_griff")
                f({i, 1});
    }
    EXPECT_EQ(g.zeilen, (std::vector<std::string>{"begin " + std::to_string(i), "end " + std::to_string(i)}));
    s.p->removeListener(&g);
}

TEST(PageEditor, ServesOnlyItsOwnFiles)
{
    const auto seite = Editor::provideResource("/");
    ASSERT_TRUE(seite.has_value());
    EXPECT_EQ(seite->mimeType, "text/html");
    ASSERT_TRUE(Editor::provideResource("/shorrin/index.html").has_value());
    // The path has to match an entry exactly: other case, a way up through the folders, a trailing
    // slash, an empty path and another page's folder all find nothing.
    for (const char* pfad : {"/SHORRIN/index.html", "/host.html", "/shorrin/../host.html", "/shorrin/index.html/", "", "/purlo/index.html"})
        EXPECT_FALSE(Editor::provideResource(pfad).has_value()) << pfad;
    EXPECT_EQ(Editor::pageFiles().size(), 19u);
    for (const auto& f : Editor::pageFiles())
    {
        // Files under /schriften/ count towards the 19, but whether they can be served is not
        // checked here.
        if (!f.contains("/schriften/"))
        {
            EXPECT_TRUE(Editor::provideResource(f).has_value()) << f;
        }
    }
}

TEST(PageEditor, DropTakesTheFirstUsablePath)
{
    Seite s;
    // createTempFile only picks an unused name, so the folder has to be created on the next line.
    const auto ordner = juce::File::createTempFile("shorrin-abwurf");
    ASSERT_TRUE(ordner.createDirectory());
    const auto text = ordner.getChildFile("notes.txt");
    text.replaceWithText("x");
    // The writer is destroyed when the lambda returns, which closes the file, so the drop finds a
    // complete one.
    auto wav = [&](const char* name)
    {
        const auto f = ordner.getChildFile(name);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w(format.createWriterFor(new juce::FileOutputStream(f), 48000, 1, 16, {}, 0));
        juce::AudioBuffer<float> b(1, 4800);
        for (int k = 0; k < 4800; ++k)
            b.setSample(0, k, 0.3f * std::sin(0.05f * (float) k));
        w->writeFromAudioSampleBuffer(b, 0, 4800);
        return f;
    };
    const auto eins = wav("eins.wav"), zwei = wav("zwei.wav");
    // The drop has no layer of its own and goes to the focused one, so layer 1 appears in the scan
    // text and slot 2 receives the sample.
    s.p->focus.store(1);
    // The text file comes first but cannot be used, so the folder after it is taken. A folder is
    // not scanned here; the pair is the command and the value to send for it, with the fields
    // split by character 0x1f.
    auto r = Editor::dropPaths(*s.p, {text.getFullPathName(), ordner.getFullPathName()});
    EXPECT_EQ(r.first, "ordner");
    EXPECT_EQ(r.second, "scan" + juce::String::charToString(0x1f) + "1" + juce::String::charToString(0x1f) + ordner.getFullPathName());
    // A sample is loaded by the drop itself, and the second file is left out.
    r = Editor::dropPaths(*s.p, {eins.getFullPathName(), zwei.getFullPathName()});
    EXPECT_EQ(r.first, "sample");
    EXPECT_EQ(s.p->media().path(2), eins.getFullPathName());
    // One path has the wrong type and the other does not exist, so nothing is usable and the
    // command stays empty.
    EXPECT_TRUE(Editor::dropPaths(*s.p, {text.getFullPathName(), "/nowhere/x.wav"}).first.isEmpty());
    ordner.deleteRecursively();
}

// A folder dropped on the window (or chosen in the page's dialog) reaches the layer's sample
// slot through the page's own poll: the scanner's thread only stores its walk, and nothing
// but the natives collects it while the editor is open.
TEST(PageEditor, ScannedFolderLoadsItsFirstFileThroughThePoll)
{
    Seite s;
    PageNatives n(*s.p);
    const auto ordner = juce::File::createTempFile("shorrin-scan");
    ASSERT_TRUE(ordner.createDirectory());
    // The files are written out of order, so a.wav can be first only if the list is sorted.
    for (const char* name : {"b.wav", "a.wav", "c.wav"})
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w(
            format.createWriterFor(new juce::FileOutputStream(ordner.getChildFile(name)), 48000, 1, 16, {}, 0));
        juce::AudioBuffer<float> b(1, 480);
        b.clear();
        w->writeFromAudioSampleBuffer(b, 0, 480);
    }
    const juce::String erste = ordner.getChildFile("a.wav").getFullPathName();
    auto poll = [&]
    {
        // The reply crosses as JSON text and has to be parsed before its fields can be read.
        for (auto& [k, f] : n.all())
            if (k == "vyx_poll")
                return juce::JSON::parse(f({}).toString());
        return juce::var();
    };
    s.p->focus.store(1);
    ASSERT_EQ(Editor::dropPaths(*s.p, {ordner.getFullPathName()}).first, "ordner");
    // The page polls as it always does; the walk ends on the scanner's thread meanwhile.
    juce::var bar;
    // Waits up to about 10 seconds, 1000 rounds of 10 ms. All three conditions must hold in the
    // same round, because the folder bar can be complete before the sample is set. If the time
    // runs out, the loop just ends and the checks below report what is missing.
    for (int i = 0; i < 1000; ++i)
    {
        bar = poll()["anz"]["folder"][1];
        if (!(bool) bar["sucht"] && (int) bar["n"] == 3 && s.p->media().path(2) == erste)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Positions count from 1, so this is a.wav, the first of three.
    EXPECT_EQ((int) bar["pos"], 1);
    EXPECT_EQ((int) bar["n"], 3);
    EXPECT_EQ(s.p->media().path(2), erste) << "the folder bar shows the file, so the layer plays it";
    // The path is set before the file has been read, so the test waits for the load; the folder
    // may be deleted only after that.
    ASSERT_TRUE(s.p->media().waitIdle(20000));
    EXPECT_EQ(s.p->media().state(2), "Ready");
    ordner.deleteRecursively();
}
