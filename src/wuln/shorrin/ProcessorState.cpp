// The processor's saved state: one value tree "VYXShorrin" with parameters, media paths, the
// engine's runtime bytes (checked field by field before use) and the editor settings.
#include <cmath>
#include <cstring>
#include <sstream>
#include "Processor.h"
#include "engine/Presets.h"

namespace wuln
{
namespace
{

const juce::Identifier tWurzel("VYXShorrin"), tParameter("Parameters"), tMedien("Media"), tSlot("Slot"),
    tLaufzeit("Runtime"), tEditor("Editor"), tSystem("System");

template <typename T>
bool zwischen(T v, T lo, T hi)
{
    return v >= lo && v <= hi;
}

bool endlich(const float* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

bool weltPlausibel(const World& w)
{
    if (!zwischen(w.mode, 0, 21) || !zwischen(w.count, 1, 64) || !zwischen(w.segmentCount, 0, 128) ||
        !zwischen(w.segmentNext, 0, 127) || !zwischen(w.chainCurrent, 0, 63) || !zwischen(w.chainPrevious, 0, 63) ||
        !zwischen(w.held, -1, 63) || !zwischen(w.heldTool, -1, 13) || !zwischen(w.anchorCount, 1, 8) ||
        (w.columns != 96 && w.columns != 48) || !std::isfinite(w.time) || !std::isfinite(w.nextRelease) ||
        w.tickCount < 0)
        return false;
    for (const MotionObject& o : w.objects)
        if (!endlich(&o.x, 14) || !zwischen(o.link, -1, 127) || !zwischen(o.tag, 0, 7) || !zwischen(o.side, -1, 1) ||
            o.thrown > 1)
            return false;
    for (const Segment& s : w.segments)
        if (!endlich(&s.x0, 5) || !zwischen(s.owner, -1, 63))
            return false;
    return endlich(&w.anchors[0][0], 16) && endlich(w.weight, 64) && endlich(w.pulse, 64) && endlich(w.aux, 64) &&
           endlich(w.value, gridCells) && endlich(w.shadow, gridCells) && endlich(w.flowX, gridCells) &&
           endlich(w.flowY, gridCells) && endlich(w.lineSeen, 4) && std::isfinite(w.chainClock) &&
           std::isfinite(w.zoom) && std::isfinite(w.centerX) && std::isfinite(w.centerY) && w.trailsPending <= 1;
}

// Folder and current file of a browser slot; the state text has them even while a scan
// runs, when the status has no selection yet.
std::pair<std::string, std::string> browserSlot(const vyxbib::SampleOrdner& o, int fach)
{
    std::istringstream text(o.zustand());
    std::string zeile;
    for (int k = 0; k <= fach; ++k)
        if (!std::getline(text, zeile))
            return {};
    const size_t tab = zeile.find('\t');
    if (tab == std::string::npos)
        return {};
    return {zeile.substr(0, tab), zeile.substr(tab + 1)};
}

// Walks the bytes of a binary value tree as JUCE writes it without building anything:
// every name ends in its zero byte, every count and length fits in what is left, and the
// tree ends with the data. JUCE's own reader stops quietly at a cut and returns what it has.
class BaumPruefer
{
public:
    BaumPruefer(const void* d, size_t n) : daten(static_cast<const uint8_t*>(d)), ende(n) {}

    bool ganzerBaum() { return baum(0) && pos == ende; }

private:
    // Far deeper than any state tree (root, snapshot, its root, media, slot).
    static constexpr int tiefeGrenze = 32;

    // A name: not empty, ended by its zero byte.
    bool text()
    {
        const void* null = pos < ende ? std::memchr(daten + pos, 0, ende - pos) : nullptr;
        if (null == nullptr)
            return false;
        const size_t laenge = (size_t) (static_cast<const uint8_t*>(null) - (daten + pos));
        pos += laenge + 1;
        return laenge > 0;
    }

    bool kompakteZahl(int64_t& wert)
    {
        if (pos >= ende)
            return false;
        const uint8_t kopf = daten[pos++];
        const int bytes = kopf & 0x7f;
        if (bytes > 4 || ende - pos < (size_t) bytes)
            return false;
        uint32_t z = 0;
        for (int i = 0; i < bytes; ++i)
            z |= (uint32_t) daten[pos++] << (8 * i);
        wert = (kopf & 0x80) != 0 ? -(int64_t) (int32_t) z : (int64_t) (int32_t) z;
        return true;
    }

    bool wert(int tiefe)
    {
        int64_t laenge = 0;
        if (!kompakteZahl(laenge) || laenge < 0 || (uint64_t) laenge > ende - pos)
            return false;
        if (laenge == 0)
            return true;
        const size_t schluss = pos + (size_t) laenge;
        // The kind markers of JUCE's var stream; the length counts the marker.
        enum Art : uint8_t { ganz = 1, wahr, falsch, gleitend, text_, ganz64, feld, binaer };
        const uint8_t art = daten[pos++];
        switch (art)
        {
            case ganz: pos = schluss; return laenge == 5;
            case wahr:
            case falsch: return laenge == 1;
            case gleitend:
            case ganz64: pos = schluss; return laenge == 9;
            case feld:
            {
                int64_t zahl = 0;
                if (tiefe >= tiefeGrenze || !kompakteZahl(zahl) || zahl < 0)
                    return false;
                for (int64_t i = 0; i < zahl; ++i)
                    if (pos >= schluss || !wert(tiefe + 1))
                        return false;
                return pos == schluss;
            }
            default: pos = schluss; return true;   // text, binary and kinds a reader skips
        }
    }

    bool baum(int tiefe)
    {
        int64_t zahl = 0;
        if (tiefe >= tiefeGrenze || !text() || !kompakteZahl(zahl) || zahl < 0)
            return false;
        for (int64_t i = 0; i < zahl; ++i)
            if (!text() || !wert(tiefe))
                return false;
        if (!kompakteZahl(zahl) || zahl < 0)
            return false;
        for (int64_t i = 0; i < zahl; ++i)
            if (!baum(tiefe + 1))
                return false;
        return true;
    }

    const uint8_t* daten;
    size_t ende;
    size_t pos = 0;
};

} // namespace

juce::ValueTree Processor::readCompleteTree(const void* data, size_t bytes)
{
    if (data == nullptr || !BaumPruefer(data, bytes).ganzerBaum())
        return {};
    return juce::ValueTree::readFromData(data, bytes);
}

void Processor::restoreSampleFolders(const juce::String dir[2], const juce::String cur[2])
{
    for (int s = 0; s < 2; ++s)
    {
        const auto [ordner, aktuell] = browserSlot(*browser, s);
        // Only absolute folders: a relative one would be read from wherever the host runs.
        const std::string d = dir[s].startsWith("/") ? dir[s].toStdString() : std::string(), c = cur[s].toStdString();
        if (!d.empty() && (ordner != d || aktuell != c))
            browser->ordnerSetzen(s, d, c, false);
        else if (d.empty() && !ordner.empty())
            browser->leeren(s);
    }
}

bool Processor::isPlausibleRuntime(const RuntimeState& r)
{
    if (r.clock < 0 || r.nextTick < 0 || r.nextTick > r.clock + 8192 || r.tickRemainder >= 120 || !std::isfinite(r.beat) ||
        !std::isfinite(r.tempo) || !zwischen(r.tempo, 5.0, 999.0))
        return false;
    if (!zwischen(r.queueCount, 0, 160) || !zwischen(r.loopCount, 0, 1024) || !zwischen(r.loopBars, 1, 8) ||
        r.eventWrite < 0 || r.loopPlaying > 1 || r.loopRecording > 1 || !std::isfinite(r.loopStart) ||
        !std::isfinite(r.loopLastPhase) || r.lineOverrideMask > 15 || !endlich(r.lineOverride, 4) ||
        !(std::isfinite(r.timingRate) && r.timingRate >= 0 && r.timingRate <= 384000) || !endlich(r.peaks, 3) ||
        !std::isfinite(r.outputPeakHold))
        return false;
    if (!weltPlausibel(r.worldA) || !weltPlausibel(r.worldB))
        return false;
    for (int i = 0; i < r.queueCount; ++i)
    {
        const ScheduledNote& n = r.queue[i];
        if (!zwischen(n.layer, 0, 1) || !zwischen(n.object, 0, 63) || !std::isfinite(n.position) || !std::isfinite(n.velocity) ||
            n.crossLayer > 1)
            return false;
    }
    for (int i = 0; i < r.loopCount; ++i)
    {
        const LoopGesture& g = r.loop[i];
        if (!zwischen(g.gesture.layer, 0, 1) || !zwischen(g.gesture.tool, 0, 13) || g.gesture.phase > 2 ||
            !zwischen(g.gesture.index, -1, 63) || !endlich(&g.gesture.x, 4) || !std::isfinite(g.phase))
            return false;
    }
    return true;
}

void Processor::writeRuntimeBlock(juce::ValueTree& child, const RuntimeState& r)
{
    child.setProperty("format", 1, nullptr);
    child.setProperty("gesturePositionsAtTickEnd", true, nullptr);
    child.setProperty("sha256", juce::SHA256(&r, sizeof(RuntimeState)).toHexString(), nullptr);
    child.setProperty("data", juce::var(&r, sizeof(RuntimeState)), nullptr);
}

bool Processor::readRuntimeBlock(const juce::ValueTree& child, RuntimeState& r)
{
    if (!child.isValid() || (int) child.getProperty("format", 0) != 1)
        return false;
    const juce::var& d = child.getProperty("data");
    const juce::MemoryBlock* block = d.getBinaryData();
    if (block == nullptr || block->getSize() != sizeof(RuntimeState))
        return false;
    const juce::String digest = child.getProperty("sha256").toString();
    if (digest != juce::SHA256(block->getData(), block->getSize()).toHexString())
        return false;
    auto kopie = std::make_unique<RuntimeState>();
    std::memcpy((void*) kopie.get(), block->getData(), sizeof(RuntimeState));
    kopie->reservedScales[0] = kopie->reservedScales[1] = Scale{};
    kopie->layerScale[0] = kopie->layerScale[1] = Scale{};
    kopie->busScale = 0;
    if (!isPlausibleRuntime(*kopie))
        return false;
    if (!(bool) child.getProperty("gesturePositionsAtTickEnd", false))
        for (World* w : {&kopie->worldA, &kopie->worldB})
            if (w->mode < 6 || w->mode == 15)
                for (MotionObject& o : w->objects)
                {
                    o.prevX = o.x;
                    o.prevY = o.y;
                }
    std::memcpy((void*) &r, kopie.get(), sizeof(RuntimeState));
    return true;
}

PresetValues Processor::parameterValuesFrom(const juce::ValueTree& tree, int program)
{
    PresetValues v = presetValues(program);
    const juce::ValueTree p = tree.getChildWithName(tParameter);
    if (!p.isValid())
        return v;
    const auto& t = engineLayout();
    for (int i = 0; i < slotCount; ++i)
    {
        const ParamSpec& s = t[(size_t) i];
        if (s.id.empty())
            continue;
        const juce::Identifier id(s.id);
        if (!p.hasProperty(id))
            continue;
        const juce::var& x = p.getProperty(id);
        if (!(x.isDouble() || x.isInt() || x.isInt64() || x.isBool()))
            continue;
        double w = (double) x;
        if (!std::isfinite(w))
            continue;
        w = std::clamp(w, (double) s.minimum, (double) s.maximum);
        if (s.step > 0)
            w = s.minimum + std::round((w - s.minimum) / s.step) * s.step;
        v[(size_t) i] = (float) w;
    }
    return v;
}

juce::ValueTree Processor::writeState(bool portable, bool full)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    juce::ValueTree wurzel(tWurzel);
    wurzel.setProperty("version", 1, nullptr);
    wurzel.setProperty("program", program.load(), nullptr);
    juce::ValueTree p(tParameter);
    const auto& t = engineLayout();
    for (int i = 0; i < slotCount; ++i)
        if (parameters[(size_t) i] != nullptr && (full || i != G::tuningBus))
            p.setProperty(juce::Identifier(t[(size_t) i].id), (double) parameterValue(i), nullptr);
    wurzel.appendChild(p, nullptr);

    wurzel.appendChild(mediaSlots->toValueTree(portable), nullptr);

    auto r = std::make_unique<RuntimeState>();
    readPublishedRuntime(*r);
    const int64_t g = requestGeneration.load();
    if (g != 0 && g != appliedGeneration.load())
    {
        auto q = std::make_unique<RuntimeRequest>();
        if (requests.read(*q))
        {
            if (q->partial)
            {
                if (q->layerMask & 1)
                    std::memcpy((void*) &r->worldA, &q->image.worldA, sizeof(World));
                if (q->layerMask & 2)
                    std::memcpy((void*) &r->worldB, &q->image.worldB, sizeof(World));
                if (q->withLoop)
                    std::memcpy((void*) r->loop, q->image.loop, offsetof(RuntimeState, reservedScales) - offsetof(RuntimeState, loop));
            }
            else if (q->hasImage)
                std::memcpy((void*) r.get(), &q->image, sizeof(RuntimeState));
            else
            {
                std::memcpy((void*) r.get(), &RuntimeState::defaultImage(), sizeof(RuntimeState));
                r->seed[0] = q->program == 0 ? 65087u : (uint32_t) q->program * 137u + 64937u;
                r->seed[1] = (uint32_t) q->program * 239u + 92377u;
                for (int l = 0; l < 2; ++l)
                    r->world(l).reset((int) parameterValue(layerBase[l] + L::motionMode), r->seed[l],
                                      (int) parameterValue(layerBase[l] + L::motionListeners));
            }
        }
    }
    if (!full)
    {
        r->queueCount = 0;
        r->clock = r->nextTick = 0;
        r->tickRemainder = r->noteCounter = 0;
        r->beat = 0;
        r->eventsTotal = 0;
        r->eventWrite = 0;
        for (World* w : {&r->worldA, &r->worldB})
        {
            for (int64_t& e : w->lastEvent)
                e = -999999999;
            for (MotionObject& o : w->objects)
                o.lastCrossing = o.nextEventAt = -999999;
        }
    }
    r->layerScale[0] = r->layerScale[1] = Scale{};
    r->busScale = 0;
    juce::ValueTree rt(tLaufzeit);
    writeRuntimeBlock(rt, *r);
    wurzel.appendChild(rt, nullptr);

    juce::ValueTree e(tEditor);
    e.setProperty("size", size.load(), nullptr);
    e.setProperty("focus", focus.load(), nullptr);
    e.setProperty("page", page.load(), nullptr);
    e.setProperty("reduced", reduced.load(), nullptr);
    e.setProperty("expert", expert.load(), nullptr);
    e.setProperty("locks", locks, nullptr);
    e.setProperty("seed", (juce::int64) seed, nullptr);
    e.setProperty("amount", (double) amount, nullptr);
    e.setProperty("mix", (double) mix, nullptr);
    e.setProperty("parent", parent, nullptr);
    for (int s = 0; s < 2; ++s)
    {
        juce::ValueTree sys(tSystem);
        sys.setProperty("s", s, nullptr);
        sys.setProperty("collector", editorRecord.collector[s], nullptr);
        sys.setProperty("tool", editorRecord.tool[s], nullptr);
        sys.setProperty("selected", editorRecord.selected[s], nullptr);
        sys.setProperty("lineHandle", editorRecord.lineHandle[s], nullptr);
        sys.setProperty("ccx", gestureCc[s][0].load(), nullptr);
        sys.setProperty("ccy", gestureCc[s][1].load(), nullptr);
        const auto [ordner, aktuell] = browserSlot(*browser, s);
        if (!ordner.empty())
        {
            sys.setProperty("dir", juce::String::fromUTF8(ordner.c_str()), nullptr);
            if (!aktuell.empty())
                sys.setProperty("cur", juce::String::fromUTF8(aktuell.c_str()), nullptr);
        }
        e.appendChild(sys, nullptr);
    }
    wurzel.appendChild(e, nullptr);
    return wurzel;
}

bool Processor::readState(const juce::ValueTree& tree, bool fromHost)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    if (!tree.hasType(tWurzel) || !tree.getProperty("version").isInt() || (int) tree.getProperty("version") != 1)
        return false;
    const int prog = std::clamp((int) tree.getProperty("program", 0), 0, presetCount - 1);
    PresetValues v = parameterValuesFrom(tree, prog);
    if (!fromHost)
        v[G::tuningBus] = parameterValue(G::tuningBus);
    auto r = std::make_unique<RuntimeRequest>();
    r->program = prog;
    r->hasImage = readRuntimeBlock(tree.getChildWithName(tLaufzeit), r->image);
    if (!fromHost && r->hasImage)
    {
        r->image.queueCount = 0;
        r->image.clock = r->image.nextTick = 0;
        r->image.tickRemainder = 0;
        r->image.beat = 0;
    }
    parameterSequence.fetch_add(1);
    applyParameterValues(v.data());
    program.store(prog);
    const juce::ValueTree m = tree.getChildWithName(tMedien);
    if (m.isValid())
        mediaSlots->fromValueTree(m);
    else
        mediaSlots->setFactoryMedia(prog);
    const juce::ValueTree e = tree.getChildWithName(tEditor);
    juce::String dir[2], cur[2];
    if (e.isValid())
    {
        size.store(std::clamp((int) e.getProperty("size", 100), 75, 150));
        focus.store(std::clamp((int) e.getProperty("focus", 0), 0, 1));
        page.store(std::clamp((int) e.getProperty("page", 0), 0, 3));
        reduced.store((bool) e.getProperty("reduced", false));
        expert.store((bool) e.getProperty("expert", false));
        locks = (int) e.getProperty("locks", 0) & 127;
        seed = (juce::int64) e.getProperty("seed", 0) | 1;
        const double a = e.getProperty("amount", 0), mx = e.getProperty("mix", 0);
        amount = std::isfinite(a) ? (float) std::clamp(a, 0.0, 1.0) : 0.0f;
        mix = std::isfinite(mx) ? (float) std::clamp(mx, 0.0, 1.0) : 0.0f;
        parent = std::clamp((int) e.getProperty("parent", 0), 0, 1);
        for (const auto& c : e)
        {
            const juce::var& sv = c.getProperty("s");
            if (!sv.isInt() || (int) sv < 0 || (int) sv > 1)
                continue;
            const int s = (int) sv;
            editorRecord.collector[s] = std::clamp((int) c.getProperty("collector", 0), 0, 2);
            editorRecord.selected[s] = std::clamp((int) c.getProperty("selected", -1), -1, 63);
            editorRecord.tool[s] = std::clamp((int) c.getProperty("tool", 0), 0, 13);
            editorRecord.lineHandle[s] = std::clamp((int) c.getProperty("lineHandle", 0), 0, 1);
            gestureCc[s][0].store(std::clamp((int) c.getProperty("ccx", 16 + 2 * s), 0, 127));
            gestureCc[s][1].store(std::clamp((int) c.getProperty("ccy", 17 + 2 * s), 0, 127));
            dir[s] = c.getProperty("dir").toString();
            cur[s] = c.getProperty("cur").toString();
        }
    }
    restoreSampleFolders(dir, cur);
    publishEditorRecord();
    postRuntimeRequest(*r);
    parameterSequence.fetch_add(1);
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay(ChangeDetails().withProgramChanged(true));
    return true;
}

void Processor::getStateInformation(juce::MemoryBlock& dest)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    juce::ValueTree t = writeState(false, true);
    // A chunk a load would refuse is never written. Embedded media go first, the snapshots'
    // before the instrument's own; the snapshots themselves (a few hundred kB without media)
    // go only when the instrument's own media alone come close to the cap.
    auto groesse = [](const juce::ValueTree& v)
    {
        juce::MemoryOutputStream s(256);
        v.writeToStream(s);
        return s.getMemoryBlock();
    };
    auto ohneCaches = [](juce::ValueTree medien)
    {
        for (auto slot : medien)
            slot.removeProperty("cache", nullptr);
    };
    juce::ValueTree voll = t.createCopy();
    for (const auto& [name, baum] : {std::pair<const char*, const juce::ValueTree*>{"X", &storedX}, {"Y", &storedY}})
        if (baum->isValid())
        {
            juce::ValueTree k(name);
            k.appendChild(baum->createCopy(), nullptr);
            voll.appendChild(k, nullptr);
        }
    dest = groesse(voll);
    if ((int64_t) dest.getSize() <= stateSizeCap)
        return;
    for (auto k : {voll.getChildWithName("X"), voll.getChildWithName("Y")})
        ohneCaches(k.getChild(0).getChildWithName(tMedien));
    dest = groesse(voll);
    if ((int64_t) dest.getSize() > stateSizeCap)
    {
        dest = groesse(t);
        if ((int64_t) dest.getSize() > stateSizeCap)
        {
            ohneCaches(voll.getChildWithName(tMedien));
            dest = groesse(voll);
        }
    }
    juce::Logger::writeToLog("shorrin: state saved without some embedded media, which would pass the chunk size cap");
}

void Processor::setStateInformation(const void* data, int bytes)
{
    if (data == nullptr || bytes < 1 || (int64_t) bytes > stateSizeCap)
    {
        std::lock_guard<std::recursive_mutex> l(stateLock);
        stateMessage = "state chunk refused: size " + juce::String(bytes);
        return;
    }
    const juce::ValueTree t = readCompleteTree(data, (size_t) bytes);
    std::lock_guard<std::recursive_mutex> l(stateLock);
    startPending.store(false);
    if (!t.isValid())
    {
        stateMessage = "state chunk refused: not one whole value tree";
        return;
    }
    if (!readState(t, true))
    {
        stateMessage = "state chunk refused: not a shorrin state of version 1";
        return;
    }
    stateMessage.clear();
    const juce::ValueTree x = t.getChildWithName("X"), y = t.getChildWithName("Y");
    storedX = x.isValid() && x.getNumChildren() > 0 ? x.getChild(0).createCopy() : juce::ValueTree();
    storedY = y.isValid() && y.getNumChildren() > 0 ? y.getChild(0).createCopy() : juce::ValueTree();
    stripLegacyTuning(storedX);
    stripLegacyTuning(storedY);
    for (auto& c : snapshotAssets)
        c = {};
}

void Processor::stripLegacyTuning(juce::ValueTree& tree)
{
    if (!tree.isValid())
        return;
    juce::ValueTree p = tree.getChildWithName(tParameter);
    for (const char* id : {"tuning.link", "tuning.follow", "a.tune.root", "b.tune.root", "a.tune.scale", "b.tune.scale",
                           "a.tune.mode", "b.tune.mode", "a.tune.hold", "b.tune.hold"})
        p.removeProperty(id, nullptr);
    juce::ValueTree e = tree.getChildWithName(tEditor);
    for (auto c : e)
    {
        c.removeProperty("notes", nullptr);
        c.removeProperty("period", nullptr);
    }
    juce::ValueTree rt = tree.getChildWithName(tLaufzeit);
    auto r = std::make_unique<RuntimeState>();
    if (readRuntimeBlock(rt, *r))
        writeRuntimeBlock(rt, *r);
}

juce::String Processor::lastStateMessage() const
{
    auto* self = const_cast<Processor*>(this);
    std::lock_guard<std::recursive_mutex> l(self->stateLock);
    return stateMessage;
}

} // namespace wuln
