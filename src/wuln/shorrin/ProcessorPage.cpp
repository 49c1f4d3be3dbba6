// The processor's side of the instrument's page: the schema the page builds its controls
// from, the state it redraws from every poll, and the commands it sends besides parameters.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Processor.h"
#include "engine/Voice.h"

namespace wuln
{
namespace
{
using Obj = juce::DynamicObject;

juce::var neu() { return juce::var(new Obj()); }
void setze(juce::var& o, const char* key, const juce::var& v) { o.getDynamicObject()->setProperty(key, v); }

juce::var zahlen(const float* v, int n)
{
    juce::Array<juce::var> a;
    a.ensureStorageAllocated(n);
    for (int i = 0; i < n; ++i)
        a.add(std::isfinite(v[i]) ? (double) v[i] : 0.0);
    return a;
}

juce::var paar(double a, double b)
{
    juce::Array<juce::var> p;
    p.add(std::isfinite(a) ? a : 0.0);
    p.add(std::isfinite(b) ? b : 0.0);
    return p;
}

// A script value truncated toward zero; texts read as numbers, huge values clamp.
int ganz(const juce::var& v)
{
    const double d = v.isString() ? v.toString().getDoubleValue() : (double) v;
    if (!std::isfinite(d))
        return d > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return (int) std::clamp(std::trunc(d), (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}

float komma(const juce::var& v)
{
    const double d = v.isString() ? v.toString().getDoubleValue() : (double) v;
    return std::isfinite(d) ? (float) d : 0.0f;
}

// The tool a layer shows: its stored tool when the algorithm offers it, else the algorithm's first.
int gezeigtesWerkzeug(int tool, float modeValue)
{
    int m = 0;
    if (std::isfinite(modeValue))
        m = modeValue >= 2147483647.0f || modeValue < -2147483648.0f ? std::numeric_limits<int>::min() : (int) modeValue;
    m = std::clamp(m, 0, 21);
    const int* row = toolsOfMode[m];
    if (tool >= 0 && (row[0] == tool || row[1] == tool || row[2] == tool))
        return tool;
    return row[0];
}

// The modes that show their field grid (Swarm, Vector Field, the Grid family, Erosion).
constexpr uint32_t gridModes = 0x200FE8;

juce::var gridText(const World& w, bool ripple, int& width)
{
    width = std::clamp((int) w.columns, 1, gridStride);
    const int rows = std::min(2 * width / 3, gridCells / gridStride);
    juce::MemoryBlock bytes((size_t) (width * rows));
    auto* d = static_cast<uint8_t*>(bytes.getData());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c)
        {
            float v = w.value[r * gridStride + c];
            if (ripple)
                v = 0.5f * v + 0.5f;
            v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
            d[r * width + c] = (uint8_t) std::floor(255.0f * v);
        }
    return juce::Base64::toBase64(bytes.getData(), bytes.getSize());
}
} // namespace

juce::var Processor::parameterSchemaJson()
{
    const auto& layout = engineLayout();
    auto result = neu();
    juce::Array<juce::var> params, names, categories;
    params.ensureStorageAllocated(slotCount);
    for (int i = 0; i < slotCount; ++i)
    {
        const ParamSpec& row = layout[(size_t) i];
        auto o = neu();
        setze(o, "id", juce::String::fromUTF8(row.id.c_str()));
        setze(o, "name", juce::String::fromUTF8(row.name.c_str()));
        setze(o, "group", juce::String::fromUTF8(row.group.c_str()));
        setze(o, "unit", juce::String::fromUTF8(row.unit.c_str()));
        setze(o, "min", (double) row.minimum);
        setze(o, "max", (double) row.maximum);
        setze(o, "step", (double) row.step);
        setze(o, "initial", (double) row.defaultValue);
        setze(o, "log", row.logarithmic);
        juce::Array<juce::var> choices;
        for (const auto& c : row.choices)
            choices.add(juce::String::fromUTF8(c.c_str()));
        setze(o, "choices", choices);
        params.add(o);
    }
    for (int p = 0; p < presetCount; ++p)
    {
        names.add(juce::String::fromUTF8(presetName(p).c_str()));
        categories.add(juce::String::fromUTF8(presetCategory(p).c_str()));
    }
    setze(result, "presetCategories", categories);
    setze(result, "params", params);
    juce::Array<juce::var> tools;
    for (const auto& row : toolsOfMode)
    {
        juce::Array<juce::var> t;
        for (int e : row)
            if (e >= 0)
                t.add(e);
        tools.add(t);
    }
    setze(result, "fieldTools", tools);
    setze(result, "presets", names);
    setze(result, "focus", focus.load());
    setze(result, "page", page.load());
    setze(result, "size", size.load());
    setze(result, "reduced", reduced.load());
    setze(result, "expert", expert.load());
    return result;
}

juce::var Processor::pageStateJson()
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    auto result = neu();
    setze(result, "revision", (juce::int64) requestGeneration.load());
    setze(result, "focus", focus.load());
    setze(result, "page", page.load());
    setze(result, "size", size.load());
    setze(result, "reduced", reduced.load());
    setze(result, "expert", expert.load());

    auto rt = std::make_unique<RuntimeState>();
    readPublishedRuntime(*rt);
    float w[slotCount];
    for (int i = 0; i < slotCount; ++i)
        w[i] = parameterValue(i);
    setze(result, "w", zahlen(w, slotCount));
    setze(result, "preset", program.load());
    setze(result, "bpm", std::isfinite(rt->tempo) ? rt->tempo : 0.0);
    setze(result, "beat", std::isfinite(rt->beat) ? rt->beat : 0.0);
    setze(result, "playing", rt->playing != 0);
    setze(result, "bus", rt->busScale != 0);
    setze(result, "referenceHz", (double) referenceHz());

    auto anz = neu();
    float segment[4];
    for (int i = 0; i < 4; ++i)
        segment[i] = (rt->lineOverrideMask >> i) & 1u ? rt->lineOverride[i] : w[G::crossingX1 + i];
    setze(anz, "segment", zahlen(segment, 4));

    juce::Array<juce::var> worlds;
    for (int L = 0; L < 2; ++L)
    {
        const World& W = rt->world(L);
        const float* lp = w + layerBase[L];
        const int mode = std::clamp((int) W.mode, 0, 21);
        auto o = neu();
        setze(o, "mode", (int) W.mode);
        setze(o, "seed", (juce::int64) rt->seed[L]);
        setze(o, "voices", (int) rt->voiceCount[L]);
        setze(o, "clock", std::isfinite(W.time) ? W.time : 0.0);
        setze(o, "tick", (int) W.tickCount);
        setze(o, "tool", gezeigtesWerkzeug(editorRecord.tool[L], lp[L::motionMode]));
        setze(o, "lineHandle", editorRecord.lineHandle[L]);
        setze(o, "selected", editorRecord.selected[L]);
        setze(o, "collector", editorRecord.collector[L]);
        setze(o, "active", (int) W.chainCurrent);
        setze(o, "ccx", gestureCc[L][0].load());
        setze(o, "ccy", gestureCc[L][1].load());
        juce::Array<juce::var> bindings;
        for (int i = 0; i < 64; ++i)
            bindings.add((int) rt->objectNote[L][i]);
        setze(o, "bindings", bindings);
        float scope[128];
        const auto start = (int) (((rt->clock % 128) + 128) % 128);
        for (int i = 0; i < 128; ++i)
            scope[i] = rt->scope[L][(start + i) % 128];
        setze(o, "scope", zahlen(scope, 128));
        // The source picture of the sound engine page's focused layer, for the sources
        // whose shape does not come from a sample.
        if (page.load() == 1 && L == focus.load() && lp[L::sourceType] <= 2.0f)
            setze(o, "shape", sourcePreview(L));
        if ((int) lp[L::sourceType] == 4)
        {
            const auto peaks = mediaSlots->peaks(2 * L);
            setze(o, "wave", zahlen(peaks.data(), (int) peaks.size()));
        }
        const Scale& sc = rt->layerScale[L];
        setze(o, "scaleSteps", zahlen(sc.steps, std::clamp((int) sc.count, 0, 72)));
        setze(o, "root", (int) sc.root);
        setze(o, "period", std::isfinite(sc.period) ? (double) sc.period : 12.0);
        const int n = std::clamp((int) W.count, 0, 64);
        juce::Array<juce::var> p, graph;
        for (int i = 0; i < n; ++i)
        {
            const MotionObject& m = W.objects[i];
            const float f[8] = {m.x, m.y, m.vx, m.vy, m.level, m.energy, m.flow, m.generation};
            juce::var e = zahlen(f, 8);
            e.append((int) m.tag);
            e.append(std::isfinite(m.age) ? (double) m.age : 0.0);
            e.append(m.thrown != 0);
            p.add(e);
            graph.add(paar(W.weight[i], W.pulse[i]));
        }
        setze(o, "p", p);
        const int anchors = mode == 2 ? 1 : (mode == 0 || mode == 4) ? 2 : std::clamp((int) W.anchorCount, 1, 8);
        juce::Array<juce::var> a;
        for (int i = 0; i < anchors; ++i)
            a.add(paar(W.anchors[i][0], W.anchors[i][1]));
        setze(o, "anchors", a);
        juce::Array<juce::var> edges;
        for (int i = 0; i < std::clamp((int) W.segmentCount, 0, 128); ++i)
        {
            const Segment& s = W.segments[i];
            const float f[5] = {s.x0, s.y0, s.x1, s.y1, s.value};
            edges.add(zahlen(f, 5));
        }
        setze(o, "edges", edges);
        setze(o, "graph", graph);
        setze(o, "values", zahlen(rt->voiceView[L], 29));
        setze(o, "tract", zahlen(rt->voiceView2[L], 22));
        setze(o, "applied", zahlen(rt->modValues[L], 24));
        if ((gridModes >> mode) & 1u)
        {
            int width = 0;
            setze(o, "grid", gridText(W, mode == 9, width));
            setze(o, "width", width);
            if (mode == 3 || mode == 5)
            {
                const int rows = std::max(1, 2 * width / 3);
                juce::Array<juce::var> vectors;
                for (int i = 0; i < 9; ++i)
                    for (int j = 0; j < 14; ++j)
                    {
                        const int y = i * (rows - 1) / 8, x = j * (width - 1) / 13;
                        vectors.add(paar(W.flowX[y * gridStride + x], W.flowY[y * gridStride + x]));
                    }
                setze(o, "vectors", vectors);
            }
        }
        worlds.add(o);
    }
    setze(anz, "worlds", worlds);

    juce::Array<juce::var> events;
    for (const auto& e : rt->events)
        if (e.serial != 0)
        {
            juce::Array<juce::var> z;
            z.add((juce::int64) e.serial);
            z.add((int) e.layer);
            z.add((int) e.object);
            z.add((int) e.note);
            z.add((int) e.kind);
            z.add(std::isfinite(e.velocity) ? (double) e.velocity : 0.0);
            z.add((juce::int64) e.time);
            events.add(z);
        }
    setze(anz, "events", events);
    setze(anz, "levels", zahlen(rt->peaks, 3));
    setze(anz, "hold", std::isfinite(rt->outputPeakHold) ? (double) rt->outputPeakHold : 0.0);
    juce::Array<juce::var> media;
    for (int s = 0; s < 4; ++s)
        media.add(mediaSlots->describe(s));
    setze(anz, "media", media);
    juce::Array<juce::var> folder;
    for (int L = 0; L < 2; ++L)
    {
        // The layers' folder bars, from the scanner behind them.
        const vyxbib::SampleOrdner::Stand st = browser->stand(L);
        auto f = neu();
        setze(f, "pos", (int) st.nummer);
        setze(f, "n", (int) st.anzahl);
        setze(f, "sucht", st.sucht);
        setze(f, "name", juce::String::fromUTF8(st.name.c_str()));
        setze(f, "dir", juce::String::fromUTF8(st.ordner.c_str()));
        folder.add(f);
    }
    setze(anz, "folder", folder);
    setze(anz, "sample", (juce::int64) rt->clock);
    setze(anz, "rate", prepared ? lastSampleRate : 0.0);
    juce::Array<juce::var> loop;
    loop.add((int) rt->loopBars);
    loop.add((int) rt->loopCount);
    loop.add(rt->loopRecording != 0);
    loop.add(rt->loopPlaying != 0);
    setze(anz, "loop", loop);
    juce::Array<juce::var> parents;
    parents.add(storedX.isValid());
    parents.add(storedY.isValid());
    setze(anz, "parents", parents);
    juce::Array<juce::var> lockList;
    for (int g = 0; g < 7; ++g)
        lockList.add(((locks >> g) & 1) != 0);
    setze(anz, "locks", lockList);
    setze(anz, "mix", (double) mix);
    setze(anz, "amount", (double) amount);
    setze(anz, "seed", (juce::int64) seed);
    setze(anz, "latch", engine->latched());
    setze(anz, "sampleMatch", true);
    setze(result, "anz", anz);
    return result;
}

juce::var Processor::sourcePreview(int layer)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    const int base = layerBase[std::clamp(layer, 0, 1)];
    const float typ = parameterValue(base + L::sourceType);
    const int type = std::isfinite(typ) ? (int) std::clamp(typ, -1.0f, 4.0f) : 0;
    std::array<float, 22> inputs{};
    for (int i = 0; i < 22; ++i)
        inputs[(size_t) i] = parameterValue(base + L::toneMorph + i);
    if (type == previewType && inputs == previewInputs && !previewResult.isVoid())
        return previewResult;
    previewType = type;
    previewInputs = inputs;

    // Program 0 with the layer's source in layer A, open filter, full sustain and no routes,
    // so the picture shows the source itself.
    PresetValues block = presetValues(0);
    float* a = block.data() + layerBase[0];
    std::copy(inputs.begin(), inputs.end(), a + L::toneMorph);
    a[L::sourceType] = (float) type;
    a[L::voiceCutoff] = 20000.0f;
    a[L::ampAttack] = 0.001f;
    a[L::ampSustain] = 1.0f;
    for (int r = 0; r < 16; ++r)
        a[L::route + 8 * r] = 0.0f;

    // The voice holds a long waveguide ring: on the heap, once per changed source.
    auto v = std::make_unique<Voice>();
    const Scale scale{};
    const MotionObject object{};
    const SampleData none{};
    constexpr double rate = 48000.0;
    v->start(1, 0, 60, 0, 60.0f, 1.0f, false, -1, a, rate, 1u, -200.0f, false, &none);
    v->updateControl(a, block.data(), scale, object, 0.0, 0.0, 120.0, 0.0f, 0.0f);
    juce::Array<juce::var> left, right, modes;
    left.ensureStorageAllocated(384);
    right.ensureStorageAllocated(384);
    auto endlich = [](float x) { return std::isfinite(x) ? (double) x : 0.0; };
    for (int n = 0; n < 1152; ++n)
    {
        // The engine's control step at 48 kHz: every eighth sample, before it renders.
        if (n % 8 == 0)
            v->advance(a, 8);
        float l = 0, r = 0;
        v->render(a, &none, l, r);
        if (n >= 384 && n % 2 == 0)
        {
            left.add(endlich(type == 2 ? v->state1 : l));
            right.add(endlich(type == 2 ? v->state2 : r));
        }
    }
    const int algorithm = (int) a[L::modelAlgorithm];
    if (type == 1 && algorithm >= 0 && algorithm <= 2)
        for (int i = 0; i < 8; ++i)
        {
            // The resonator's frequency over the note's: its angle from the two feedback
            // coefficients.
            const double c = v->a1[i] / (2.0 * std::sqrt(std::max(-(double) v->a2[i], 1e-30)));
            modes.add(endlich((float) (std::acos(std::clamp(c, -1.0, 1.0)) * rate / (2.0 * M_PI * v->frequency))));
        }
    auto result = neu();
    setze(result, "left", left);
    setze(result, "right", right);
    setze(result, "modes", modes);
    previewResult = result;
    return result;
}

juce::var Processor::handlePageCommand(const juce::String& command, int layer, const juce::var& value)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    layer = std::clamp(layer, 0, 1);
    const juce::var eins(1);
    auto befehl = [&](int type, int v = 0)
    {
        Command c;
        c.type = type;
        c.layer = layer;
        c.value = v;
        c.gesture.index = -1;
        pushCommand(c);
    };

    if (command == "selectObject")
        editorRecord.selected[layer] = std::clamp(ganz(value), -1, 63);
    else if (command == "lineHandle")
        editorRecord.lineHandle[layer] = std::clamp(ganz(value), 0, 1);
    else if (command == "reduced")
        reduced.store((bool) value);
    else if (command == "expert")
        expert.store((bool) value);
    else if (command == "lineBegin")
    {
        for (int i = 0; i < 4; ++i)
            lineSnapshot[layer][i] = parameterValue(G::crossingX1 + i);
        lineSnapshotPending[layer] = true;
        return eins;
    }
    else if (command == "playNote")
    {
        befehl(13);
        return eins;
    }
    else if (command == "hold")
    {
        befehl(14, (bool) value ? 1 : 0);
        return eins;
    }
    else if (command == "poles")
    {
        befehl(12);
        return eins;
    }
    else if (command == "tool")
        editorRecord.tool[layer] = std::clamp(ganz(value), 0, 13);
    else if (command == "gesture")
    {
        const auto* a = value.getArray();
        if (a == nullptr || a->size() < 7)
            return eins;
        const int tool = ganz((*a)[0]), phase = ganz((*a)[1]);
        if (phase == 0 && tool != toolTriggerLine)
            lineSnapshotPending[layer] = false;
        Command c;
        c.type = 0;
        c.layer = layer;
        c.gesture.layer = layer;
        c.gesture.tool = std::clamp(tool, 0, 13);
        c.gesture.phase = (uint32_t) std::clamp(phase, 0, 2);
        c.gesture.index = std::clamp(ganz((*a)[2]), -1, 63);
        c.gesture.x = std::clamp(komma((*a)[3]), 0.0f, 1.0f);
        c.gesture.y = std::clamp(komma((*a)[4]), 0.0f, 1.0f);
        c.gesture.vx = std::clamp(komma((*a)[5]), -3.0f, 3.0f);
        c.gesture.vy = std::clamp(komma((*a)[6]), -3.0f, 3.0f);
        pushCommand(c);
        return eins;
    }
    else if (command == "command")
    {
        const int n = ganz(value);
        if (n == 2 && lineSnapshotPending[layer])
        {
            // The world's undo and the trigger line's restore go together.
            for (int row = G::crossingX1; row <= G::crossingY2; ++row)
            {
                parameterGesture(row, true);
                setParameter(row, lineSnapshot[layer][row - G::crossingX1]);
                parameterGesture(row, false);
            }
            lineSnapshotPending[layer] = false;
        }
        if (n >= 1 && n <= 8)
            befehl(n);
        return eins;
    }
    else if (command == "bars")
    {
        befehl(9, ganz(value));
        return eins;
    }
    else if (command == "seed")
    {
        befehl(10, std::max(ganz(value), 1));
        return eins;
    }
    else if (command == "collector")
        editorRecord.collector[layer] = std::clamp(ganz(value), 0, 2);
    else if (command == "learn")
    {
        learnTarget.store(2 * layer + std::clamp(ganz(value), 0, 1));
        return eins;
    }
    else if (command == "learned")
        return lastLearned.exchange(-1);
    else if (command == "focus")
    {
        focus.store(layer);
        return eins;
    }
    else if (command == "page")
    {
        page.store(std::clamp(ganz(value), 0, 3));
        return eins;
    }
    else if (command == "factorySet")
    {
        mediaSlots->setFactoryMedia(program.load());
        startPending.store(false);
        return eins;
    }
    else if (command == "clearSample" || command == "clearVideo")
    {
        mediaSlots->set(2 * layer + (command == "clearVideo" ? 1 : 0), {});
        syncSampleBrowser(layer);
        return eins;
    }
    else if (command == "factorySample")
    {
        static const char* const namen[3] = {"factory:wood", "factory:water", "factory:teeth"};
        mediaSlots->set(2 * layer, namen[std::clamp(ganz(value), 0, 2)]);
        syncSampleBrowser(layer);
        return eins;
    }
    else if (command == "factoryVideo")
    {
        mediaSlots->set(2 * layer + 1, "factory:film");
        return eins;
    }
    else if (command == "lock")
    {
        const int g = ganz(value);
        if (g >= 0 && g <= 6)
            locks ^= 1 << g;
        return eins;
    }
    else if (command == "mutationSeed")
    {
        seed = std::max(ganz(value), 1);
        return eins;
    }
    else if (command == "amount")
    {
        amount = std::clamp(komma(value), 0.0f, 1.0f);
        return eins;
    }
    else
    {
        // Snapshots, morphs, layer exchange, sample matching and the sample folders.
        juce::var antwort;
        if (morphCommand(command, layer, value, antwort))
            return antwort;
        return false;
    }

    // The editor-record commands reach the audio thread through the record.
    publishEditorRecord();
    return eins;
}

} // namespace wuln
