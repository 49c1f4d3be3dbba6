// Snapshots and what derives new states from them: the X/Y morph, the random mix and the
// patch randomiser under the lock groups, undo and audition, the copy or swap of one
// layer's settings into the other, sample matching and the sample folders' commands.
#include <cmath>
#include <cstddef>
#include <cstring>
#include "Processor.h"
#include "SampleMatcher.h"

namespace wuln
{
namespace
{

// A xorshift state as a uniform value in [0, 1).
float einheit(uint32_t e)
{
    // Keeps the top 24 bits, which a float holds exactly. The largest result is 1 - 2^-24, so
    // rounding cannot reach 1.
    return (float) (e >> 8) * (1.0f / 16777216.0f);
}

// The gesture loop of a runtime: from `loop` to the end of `loopLastPhase`.
constexpr size_t loopAnfang = offsetof(RuntimeState, loop);
// morph copies this range as raw bytes, so the fields of the loop must stay together in
// RuntimeState, with loopLastPhase at their end.
constexpr size_t loopBytes = offsetof(RuntimeState, loopLastPhase) + sizeof(double) - loopAnfang;
// Stops the build if a change to RuntimeState alters the range, since the copy in morph would then
// move other bytes.
static_assert(loopBytes == 40992);

// The media child of a state tree for a slot, looked up by its "i".
juce::ValueTree medienKind(const juce::ValueTree& tree, int slot)
{
    // The type check keeps a child without an "i", which would convert to 0, from passing for slot
    // 0. If none fits, the result is an invalid tree.
    for (const auto& c : tree.getChildWithName("Media"))
        if ((c.getProperty("i").isInt() || c.getProperty("i").isInt64()) && (int) c.getProperty("i") == slot)
            return c;
    return {};
}

} // namespace

// Maps a parameter to its lock group from 0 to 6, or -1 outside the table. The number serves as a
// bit in locks and as an index into morph's choice. It rests on the order of the slots, so a
// parameter added at another place can change groups.
int Processor::lockGroupOf(int index)
{
    if (index < 0 || index >= slotCount)
        return -1;
    if (index >= macroBase)
        return 6; // the four macros shape the whole sound, like pull and bloom
    if (index < layerBase[0])
        return index == G::tuningBus ? 2 : index >= G::delayTime ? 5 : 6;
    // Folds both layers onto the same relative slots, which requires them to lie directly behind
    // each other and to be equally long.
    const int r = (index - layerBase[0]) % layerSlots;
    if (r == L::sourceType || (r >= L::ampAttack && r < L::sampleRoot))
        return 1;
    if (r >= L::tuneRegister && r < L::emitGate)
        return 2;
    if (r >= L::sampleRoot && r < L::mixFilter)
        return 4;
    if (r >= L::mixFilter && r < L::lfo)
        return 5;
    if (r >= L::lfo && r < L::listener)
        return 3;
    // What no range above claims belongs to the motion group.
    return 0;
}

// There is one step of undo: a new call replaces the state kept before.
void Processor::rememberUndo()
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    undoTree = writeState(false, true);
}

// Moves the sound to x between the snapshots X at 0 and Y at 1. Continuous values blend, while
// what cannot blend comes whole from one snapshot: the nearer one, or one drawn per group when
// randomised. Without both snapshots nothing happens.
void Processor::morph(float x, bool randomised)
{
    // Recursive, because morphCommand already holds this lock when it calls here.
    std::lock_guard<std::recursive_mutex> l(stateLock);
    if (!storedX.isValid() || !storedY.isValid() || !std::isfinite(x))
        return;
    const juce::ValueTree* snap[2] = {&storedX, &storedY};
    const PresetValues vx = parameterValuesFrom(storedX, 0), vy = parameterValuesFrom(storedY, 0);
    x = std::clamp(x, 0.0f, 1.0f);
    // Between 0.45 and 0.55 the previous parent stays, so small movements around the middle do not
    // flip media and worlds back and forth.
    const int p = x >= 0.55f ? 1 : x <= 0.45f ? 0 : parent;
    const bool parentChanged = p != parent;
    parent = p;
    int choice[7];
    // The lowest bit is set because a xorshift state of zero would stay zero.
    uint32_t e = (uint32_t) seed | 1u;
    for (int k = 0; k < 7; ++k)
    {
        if (randomised)
            e = xorshift(e);
        // Each group draws Y with probability x. As the draw is below 1, x = 1 gives Y for
        // certain, and x = 0 gives X.
        choice[k] = randomised ? (x > einheit(e) ? 1 : 0) : p;
    }
    const auto gesperrt = [this](int g) { return g >= 0 && ((locks >> g) & 1) != 0; };

    const auto& t = engineLayout();
    PresetValues v{};
    // Starting from the current values means that locked and skipped parameters are written back
    // unchanged.
    for (int j = 0; j < slotCount; ++j)
        v[(size_t) j] = parameterValue(j);
    for (int j = 0; j < slotCount; ++j)
    {
        const int g = lockGroupOf(j);
        if (parameters[(size_t) j] == nullptr || j == G::tuningBus || gesperrt(g))
            continue;
        const float a = vx[(size_t) j], b = vy[(size_t) j];
        // The ends take the snapshot's values directly, so they return exactly, without rounding
        // through logarithm and exponential.
        if (x == 0.0f || x == 1.0f)
        {
            v[(size_t) j] = x == 0.0f ? a : b;
            continue;
        }
        bool schaltet = t[(size_t) j].step > 0;
        if (j >= layerBase[0] && j < macroBase)
        {
            const int basis = j < layerBase[1] ? layerBase[0] : layerBase[1], r = j - basis;
            const auto anders = [&](int rel) { return vx[(size_t) (basis + rel)] != vy[(size_t) (basis + rel)]; };
            // Continuous values also switch when the mode they belong to differs between the
            // snapshots: motion values with the motion mode, source and sample values with the
            // source type.
            schaltet = schaltet || (g == 0 && anders(L::motionMode)) || ((g == 1 || g == 4) && anders(L::sourceType));
            if (r >= L::route && r < L::collector)
            {
                // Routes take eight slots each. Relative slot route + 11 belongs to the block
                // starting at route + 8; if one of that block's first two slots differs, the whole
                // route switches.
                const int route = L::route + 8 * ((r - L::route) / 8);
                schaltet = schaltet || anders(route) || anders(route + 1);
            }
        }
        if (schaltet)
            v[(size_t) j] = choice[g] == 0 ? a : b;
        else if (t[(size_t) j].logarithmic && a > 0 && b > 0)
            v[(size_t) j] = (float) std::exp(std::log((double) a) + (std::log((double) b) - std::log((double) a)) * x);
        else
            v[(size_t) j] = a + (b - a) * x;
    }
    // Makes the sequence odd, so takeBlockInputs takes neither parameters nor the runtime request
    // until the second increment below. Both then arrive in the same block. A return between the
    // two would leave the audio thread on its old values.
    parameterSequence.fetch_add(1);

    // Plain movement within one parent's half changes parameters only; media, worlds and
    // collectors are left alone.
    if (parentChanged || x == 0.0f || x == 1.0f || randomised)
    {
        // Media: the video follows the motion group, the sample its own group.
        for (int layer = 0; layer < 2; ++layer)
            for (int i = 0; i < 2; ++i)
            {
                const int g = i == 1 ? 0 : 4, slot = 2 * layer + i;
                if (gesperrt(g))
                    continue;
                const int von = choice[g];
                // Assets kept at capture are put back directly; only without one is the file set
                // again from the path, hash and cache in the tree.
                if (snapshotAssets[(size_t) von][(size_t) slot] != nullptr)
                    mediaSlots->setAsset(slot, snapshotAssets[(size_t) von][(size_t) slot]);
                else if (const juce::ValueTree c = medienKind(*snap[von], slot); c.isValid())
                {
                    juce::MemoryBlock cache;
                    if (const juce::MemoryBlock* b = c.getProperty("cache").getBinaryData())
                        cache = *b;
                    mediaSlots->set(slot, c.getProperty("path").toString(), c.getProperty("hash").toString(), std::move(cache));
                }
            }
        syncSampleBrowser(0);
        syncSampleBrowser(1);

        // Worlds from the motion group's snapshot, the gesture loop from the global group's.
        auto r = std::make_unique<RuntimeRequest>();
        r->partial = true;
        // Bits 0 and 1 stand for the two layers, so 3 restores both worlds.
        r->layerMask = gesperrt(0) ? 0 : 3;
        r->withLoop = !gesperrt(6);
        r->program = program.load();
        if (readRuntimeBlock(snap[choice[0]]->getChildWithName("Runtime"), r->image))
        {
            // The image comes from the motion group's snapshot. If the global group chose the
            // other one, only the loop's bytes are laid over it; if that block is unreadable, the
            // image keeps its own loop.
            if (r->withLoop && choice[6] != choice[0])
            {
                auto andere = std::make_unique<RuntimeState>();
                if (readRuntimeBlock(snap[choice[6]]->getChildWithName("Runtime"), *andere))
                    std::memcpy(reinterpret_cast<char*>(&r->image) + loopAnfang, reinterpret_cast<const char*>(andere.get()) + loopAnfang,
                                loopBytes);
            }
            if (r->layerMask != 0 || r->withLoop)
                postRuntimeRequest(*r);
        }

        if (!gesperrt(3))
        {
            const juce::ValueTree editor = snap[choice[3]]->getChildWithName("Editor");
            for (int layer = 0; layer < 2; ++layer)
                editorRecord.collector[layer] = std::clamp((int) editor.getChild(layer).getProperty("collector", 0), 0, 2);
            publishEditorRecord();
        }
    }

    // Must happen while the sequence is still odd; the increment after it releases values and
    // request together.
    applyParameterValues(v.data());
    parameterSequence.fetch_add(1);
    mix = x;
}

// Copies one layer's settings to the other, or swaps them, by editing a copy of the state tree and
// reading it back as a whole. Group -1 takes everything; the locks are not consulted.
void Processor::exchangeLayers(int from, int to, int group, bool swap)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    from = std::clamp(from, 0, 1);
    to = std::clamp(to, 0, 1);
    if (from == to)
        return;
    const juce::ValueTree jetzt = writeState(false, true);
    undoTree = jetzt;
    // A ValueTree refers to shared data, so without a real copy the edits below would also change
    // undoTree.
    juce::ValueTree m = jetzt.createCopy();

    PresetValues v = parameterValuesFrom(m, program.load());
    const int a0 = layerBase[from], b0 = layerBase[to];
    for (int r = 0; r < layerSlots; ++r)
    {
        const int g = lockGroupOf(a0 + r);
        // Group 1 takes the sample group 4 along, as the source and its sample belong together;
        // the media and editor parts below follow the same rule.
        if (group != -1 && g != group && !(group == 1 && g == 4))
            continue;
        const float alt = v[(size_t) (b0 + r)];
        v[(size_t) (b0 + r)] = v[(size_t) (a0 + r)];
        if (swap)
            v[(size_t) (a0 + r)] = alt;
    }
    juce::ValueTree werte = m.getChildWithName("Parameters");
    const auto& t = engineLayout();
    for (int i = layerBase[0]; i < slotCount; ++i)
        if (parameters[(size_t) i] != nullptr)
            werte.setProperty(juce::Identifier(t[(size_t) i].id), (double) v[(size_t) i], nullptr);

    if (group == -1 || group == 0)
    {
        juce::ValueTree rt = m.getChildWithName("Runtime");
        auto r = std::make_unique<RuntimeState>();
        if (readRuntimeBlock(rt, *r))
        {
            auto welt = std::make_unique<World>();
            // The target's world is saved first, because the next line overwrites it and a swap
            // still needs it.
            std::memcpy((void*) welt.get(), &r->world(to), sizeof(World));
            std::memcpy((void*) &r->world(to), &r->world(from), sizeof(World));
            const uint32_t seedAlt = r->seed[to];
            r->seed[to] = r->seed[from];
            if (swap)
            {
                std::memcpy((void*) &r->world(from), welt.get(), sizeof(World));
                r->seed[from] = seedAlt;
            }
            r->queueCount = 0;
            writeRuntimeBlock(rt, *r);
        }
    }

    // Media go by path and fingerprint; without their cache they load again.
    for (int i = 0; i < 2; ++i)
    {
        // Index 0 is the sample, which goes with the source groups; index 1 is the video, which
        // goes with motion. If either layer lacks its media child, the pair stays as it is.
        const bool tauschen = i == 0 ? (group == -1 || group == 1 || group == 4) : (group == -1 || group == 0);
        juce::ValueTree quelle = medienKind(m, 2 * from + i), ziel = medienKind(m, 2 * to + i);
        if (!tauschen || !quelle.isValid() || !ziel.isValid())
            continue;
        const juce::var pfad = ziel.getProperty("path"), fingerabdruck = ziel.getProperty("hash");
        ziel.setProperty("path", quelle.getProperty("path"), nullptr);
        ziel.setProperty("hash", quelle.getProperty("hash"), nullptr);
        ziel.removeProperty("cache", nullptr);
        if (swap)
        {
            quelle.setProperty("path", pfad, nullptr);
            quelle.setProperty("hash", fingerabdruck, nullptr);
            quelle.removeProperty("cache", nullptr);
        }
    }

    juce::ValueTree editor = m.getChildWithName("Editor");
    juce::ValueTree ev = editor.getChild(from), ez = editor.getChild(to);
    if (ev.isValid() && ez.isValid())
    {
        // Carries over absence as well: a property that the source lacks is removed from the
        // target, instead of leaving the target's old value behind.
        const auto uebertragen = [&](const char* name)
        {
            const juce::Identifier id(name);
            const juce::var alt = ez.getProperty(id);
            const bool hatteZiel = ez.hasProperty(id);
            if (ev.hasProperty(id))
                ez.setProperty(id, ev.getProperty(id), nullptr);
            else
                ez.removeProperty(id, nullptr);
            if (!swap)
                return;
            if (hatteZiel)
                ev.setProperty(id, alt, nullptr);
            else
                ev.removeProperty(id, nullptr);
        };
        if (group == -1 || group == 1 || group == 4)
            for (const char* n : {"dir", "cur"})
                uebertragen(n);
        if (group == -1 || group == 0)
            for (const char* n : {"tool", "ccx", "ccy"})
                uebertragen(n);
        if (group == -1 || group == 3)
            uebertragen("collector");
    }
    readState(m, true);
}

// Loads the snapshot and leaves the state just replaced in its place, so calling it twice returns
// to the start. Undo thereby also redoes, and audition toggles between two states. The current
// state must be written before readState replaces it.
void Processor::swapWithCurrent(juce::ValueTree& snapshot)
{
    if (!snapshot.isValid())
        return;
    juce::ValueTree jetzt = writeState(false, true);
    readState(snapshot, true);
    snapshot = jetzt;
}

void Processor::mutate()
{
    rememberUndo();
    // Only the first of several mutations sets the audition state, so the comparison is with the
    // sound before the whole series until "keep" drops it.
    if (!auditionTree.isValid())
        auditionTree = undoTree.createCopy();
    const auto& t = engineLayout();
    PresetValues v{};
    for (int i = 0; i < slotCount; ++i)
        v[(size_t) i] = parameterValue(i);
    uint32_t s = (uint32_t) seed | 1u;
    for (int i = 0; i < slotCount; ++i)
    {
        if (parameters[(size_t) i] == nullptr || i == G::tuningBus || ((locks >> lockGroupOf(i)) & 1) != 0)
            continue;
        const ParamSpec& z = t[(size_t) i];
        // Parameters with choices change only now and then: at an amount of 0.5 the chance is 0.22
        // * 0.5, or 11 percent.
        if (!z.choices.empty())
        {
            s = xorshift(s);
            if (einheit(s) > 0.22f * amount)
                continue;
        }
        s = xorshift(s);
        // A step in either direction, at most amount times the parameter's range.
        const float p = (2.0f * einheit(s) - 1.0f) * amount;
        float& w = v[(size_t) i];
        // Logarithmic parameters move by a factor: from 20 to 20000 a p of 0.1 multiplies by
        // 1000^0.1, about 2. Linear ones move by a share of their range.
        if (z.logarithmic && w > 0 && z.minimum > 0)
            w = (float) (w * std::pow((double) z.maximum / z.minimum, (double) p));
        else
            w += (z.maximum - z.minimum) * p;
        w = w > z.maximum ? z.maximum : std::max(w, z.minimum);
    }
    // Storing the advanced state gives the next mutation different numbers.
    seed = xorshift(s);
    // The same odd bracket as in morph keeps the audio thread from taking a half-written set.
    parameterSequence.fetch_add(1);
    applyParameterValues(v.data());
    parameterSequence.fetch_add(1);
}

void Processor::syncSampleBrowser(int layer)
{
    if (layer < 0 || layer > 1 || !browser->hatOrdner(layer))
        return;
    browser->markieren(layer, userMediaPath(2 * layer).toStdString());
}

// Looks for a sample that suits the role, the layer's scale and the tempo, then sets its root note
// and loads it. It returns the file name, or an empty string with nothing changed if there is no
// index, no candidate or no pick.
juce::String Processor::matchSample(int layer, int role)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    layer = std::clamp(layer, 0, 1);
    role = std::clamp(role, 0, (int) nolm::artZahl - 1);
    SampleMatcher& matcher = SampleMatcher::instance();
    const std::shared_ptr<const nolm::Index> index = matcher.index();
    if (index == nullptr)
        return {};

    auto r = std::make_unique<RuntimeState>();
    readPublishedRuntime(*r);
    const Scale& ls = r->layerScale[layer];
    const int stufen = std::clamp((int) ls.count, 0, 72);
    nolm::Skala skala;
    // The scale narrows the search only while one from the bus is in force and has steps;
    // otherwise a null pointer is passed.
    const bool mitSkala = r->busScale != 0 && stufen > 0;
    if (mitSkala)
    {
        skala.grundton = ls.root;
        // The runtime holds semitones and the index takes cents, so this undoes the division in
        // applySection: 12 becomes 1200.
        skala.periodeCent = (double) ls.period * 100.0;
        for (int i = 0; i < stufen; ++i)
            skala.stufenCent.push_back((double) ls.steps[i] * 100.0);
    }
    const double tempo = std::isfinite(r->tempo) && r->tempo > 0 ? r->tempo : 120.0;
    const nolm::AuswahlOptionen optionen{0.5, 1.0, 4.0, 1, 0};
    std::vector<nolm::Treffer> kandidaten = index->auswahl(role, mitSkala ? &skala : nullptr, tempo, optionen);
    if (kandidaten.empty())
        return {};
    const std::optional<MatchPick> wahl = matcher.pick(kandidaten, *index);
    if (!wahl.has_value() || wahl->path.empty())
        return {};
    setParameter(layerBase[layer] + L::sampleRoot, (float) matchRootNote(role, wahl->cents));
    const juce::String pfad = juce::String::fromUTF8(wahl->path.c_str());
    mediaSlots->set(2 * layer, pfad);
    syncSampleBrowser(layer);
    return pfad.fromLastOccurrenceOf("/", false, false);
}

// Runs one command by name under the state lock. It returns false with an empty reply for an
// unknown name; otherwise the reply is 1, or the file name for matchSample. "mix" itself stores no
// undo, so "mixBegin" must come before a drag for one undo to cover all of it.
bool Processor::morphCommand(const juce::String& command, int layer, const juce::var& value, juce::var& reply)
{
    std::lock_guard<std::recursive_mutex> l(stateLock);
    layer = std::clamp(layer, 0, 1);
    reply = 1;
    if (command == "matchSample")
        reply = matchSample(layer, std::clamp((int) value, 0, 10));
    else if (command == "ordner")
    {
        // A scan only of a folder the host handed over; the refusal shows in the path status.
        const std::string text = value.toString().toStdString();
        if (pagePaths.befehlPruefen("shorrin", "ordner", text))
            browser->befehl(text);
        startPending.store(false);
    }
    else if (command == "capture")
    {
        const int k = std::clamp((int) value, 0, 1);
        (k == 0 ? storedX : storedY) = writeState(false, true);
        // Keeping the loaded assets with the snapshot lets morph switch media without going back
        // to the files.
        snapshotAssets[(size_t) k] = mediaSlots->assets();
    }
    else if (command == "mixBegin")
        rememberUndo();
    else if (command == "mix")
        morph((float) (double) value, false);
    else if (command == "randomMix")
    {
        rememberUndo();
        uint32_t s = (uint32_t) seed | 1u;
        // The first number becomes the mix position and the second the new seed, from which morph
        // draws its choice per group. The seed must therefore be stored before the call.
        const uint32_t s1 = xorshift(s), s2 = xorshift(s);
        seed = s2;
        morph(einheit(s1), true);
    }
    else if (command == "mutate")
        mutate();
    else if (command == "audition")
        swapWithCurrent(auditionTree);
    else if (command == "keep")
        auditionTree = juce::ValueTree();
    else if (command == "undo")
        swapWithCurrent(undoTree);
    else if (command == "copy" || command == "swap")
        exchangeLayers(layer, 1 - layer, std::clamp((int) value, -1, 3), command == "swap");
    else
    {
        reply = juce::var();
        return false;
    }
    return true;
}

} // namespace wuln
