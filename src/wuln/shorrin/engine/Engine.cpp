/*
 * Renders a two-layer synthesizer of 16 voice slots a layer, one sample at a time: due notes are
 * emitted, the voices stepped, rendered and summed, then each layer is filtered, levelled and sent
 * to the shared effects. setParameters cleans the incoming values, and updateMix turns them and
 * the voices' modulation into the targets renderSample glides to. Each layer's voice lists are
 * cached, so code that switches a voice off has to mark them stale. Clock, worlds, queue and loop
 * live in one RuntimeState, copied as raw bytes for defaults, restores and publishing, while the
 * voices themselves stay outside it.
 */
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Presets.h"

namespace wuln
{

// Built once, on the first call, and shared from then on. The memset clears padding as well as
// fields, so a field not set below is zero in each state copied from this image.
const RuntimeState& RuntimeState::defaultImage()
{
    static const RuntimeState* bild = []
    {
        static RuntimeState r;
        std::memset((void*) &r, 0, sizeof(RuntimeState));
        std::memcpy(&r.worldA, &World::defaultImage(), sizeof(World));
        std::memcpy(&r.worldB, &World::defaultImage(), sizeof(World));
        for (LoopGesture& g : r.loop)
            g.gesture.index = -1;
        r.loopBars = 2;
        r.loopLastPhase = -1;
        r.reservedScales[0] = r.reservedScales[1] = Scale{};
        r.layerScale[0] = r.layerScale[1] = Scale{};
        r.seed[0] = 65087;
        r.seed[1] = 92377;
        r.rng[0] = 19871;
        r.rng[1] = 28411;
        r.timingRate = 48000;
        r.tempo = 120;
        return &r;
    }();
    return *bild;
}

// The order matters: setAudioRate at the end resets the worlds from params and the seeds, so both
// are filled before it runs.
Engine::Engine()
{
    const PresetValues p = presetValues(0);
    std::copy(p.begin(), p.end(), params);
    std::memcpy((void*) &runtime, &RuntimeState::defaultImage(), sizeof(RuntimeState));
    // Entries 0 and 1 are the layers' samples, 2 and 3 their video clips. clipOf reads the rate
    // field as a duration, hence 0 for the clips.
    for (int i = 0; i < 4; ++i)
        media[i] = MediaView{nullptr, nullptr, 0, i < 2 ? 48000.0 : 0.0};
    for (int c = 0; c < 17; ++c)
    {
        channels[c] = ChannelState{};
        rpnMsb[c] = rpnLsb[c] = 127;
        bendRange[c] = 48;
    }
    for (auto& k : keys)
        for (HeldKey& h : k)
            h = HeldKey{};
    for (auto& l : lastPitch)
        std::fill(std::begin(l), std::end(l), -200.0f);
    for (auto& e : emitTimes)
        std::fill(std::begin(e), std::end(e), (int64_t) -999999999);
    std::memcpy((void*) &undo[0], &World::defaultImage(), sizeof(World));
    std::memcpy((void*) &undo[1], &World::defaultImage(), sizeof(World));
    for (BarSnapshot& b : bars)
    {
        std::memcpy((void*) &b.worldA, &World::defaultImage(), sizeof(World));
        std::memcpy((void*) &b.worldB, &World::defaultImage(), sizeof(World));
        b.beat = -1;
    }
    scratchEvents.count = 0;
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < 16; ++i)
        {
            voices[l][i].laneDecimators = &decimators[l];
            voices[l][i].laneOutputs = &outputs[l];
            voices[l][i].laneModels = &models[l];
            voices[l][i].laneSources = &sourceStates[l];
            voices[l][i].slot = i;
            // Eight neighbouring slots share one ModelLanes, which finds each voice's ring as an
            // offset from the first voice's: slot 11 is lane 3 of the second half, measured from
            // slot 8. The pointers set here hold only while the voices and lane arrays stay where
            // they are.
            ModelLanes& m = models[l].half[i >> 3];
            m.ringBase = voices[l][i & ~7].ring;
            m.ringOffset[i & 7] = (int32_t) (voices[l][i].ring - m.ringBase);
        }
    setAudioRate(48000);
}

// Starts over at a new rate: sound, controllers, clock and worlds are all reset, while params and
// seeds stay. A rate that is not finite becomes 48000, others are held to 8000..384000.
void Engine::setAudioRate(double rate)
{
    endCatchUp();
    audioRate = std::clamp(std::isfinite(rate) ? rate : 48000.0, 8000.0, 384000.0);
    // Keeps the control steps near 6000 a second: 48000 / 8, 96000 / 16 and 192000 / 32 all give
    // that. The step has to stay a power of two, because renderSample finds it by masking the
    // clock.
    controlStep = audioRate < 80000 ? 8 : audioRate < 160000 ? 16 : 32;
    // NaN equals no tempo, so the next renderSample is bound to work out beatStep for the new
    // rate.
    beatStepTempo = std::nan("");
    smoothCoefficient = (float) (1.0 - std::exp(-1.0 / (audioRate * 0.005)));
    effects.prepare(audioRate);
    for (int c = 0; c < 17; ++c)
    {
        channels[c] = ChannelState{};
        rpnMsb[c] = rpnLsb[c] = 127;
        bendRange[c] = 48;
    }
    silence();
    runtime.clock = runtime.nextTick = 0;
    runtime.tickRemainder = 0;
    runtime.beat = 0;
    stopped = seenTransport = wasPlaying = hostSamplesMove = 0;
    lastHostSample = expectedHostSample = 0;
    fadeEnd = -1;
    fadeGain = 1;
    for (int l = 0; l < 2; ++l)
    {
        resetLayerWorld(l);
        std::fill(std::begin(lastPitch[l]), std::end(lastPitch[l]), -200.0f);
        // Tracking the current source here keeps the next setParameters from taking it for a
        // change.
        trackedSource[l] = (int) layerParams(l)[L::sourceType];
        trackedAlgorithm[l] = (int) layerParams(l)[L::modelAlgorithm];
    }
    updateMix(0);
    publish();
}

// Reads the seed from runtime and the mode from params, so a caller that changes either does so
// before calling.
void Engine::resetLayerWorld(int l)
{
    const float* p = layerParams(l);
    runtime.world(l).reset((int) p[L::motionMode], runtime.seed[l], (int) p[L::motionListeners]);
}

void Engine::setParameters(const float* values)
{
    // A crossing value that differs from the one in use clears its override bit, the first slot
    // being bit 0. This has to come before takeValues, which overwrites params and with it the
    // difference.
    for (int i = G::crossingX1; i <= G::crossingY2; ++i)
        if (values[i] != params[i])
            runtime.lineOverrideMask &= ~(1u << (i - G::crossingX1));
    // The values follow from the input alone: the same input as the block before leaves them.
    if (!(valuesTaken && std::memcmp(values, lastValues, sizeof lastValues) == 0))
        takeValues(values);
    for (int l = 0; l < 2; ++l)
    {
        const float* p = layerParams(l);
        const int mode = (int) p[L::motionMode], src = (int) p[L::sourceType], alg = (int) p[L::modelAlgorithm];
        World& w = runtime.world(l);
        // The mode is compared with the one the world itself holds, so a world brought in by a
        // restore is checked against the parameters too. The algorithm counts only for source 1.
        const bool modusNeu = mode != w.mode;
        if (modusNeu || src != trackedSource[l] || (src == 1 && alg != trackedAlgorithm[l]))
        {
            // Sounding voices get a 12 ms release instead of a cut. Only a new mode also resets
            // the world, its pitches and the round robin.
            for (Voice& v : voices[l])
                if (v.active)
                {
                    v.fastRelease = 1;
                    v.fastReleaseTime = 0.012f;
                    v.ampRelease = 0.012f;
                    v.release(0.5f, true);
                }
            if (modusNeu)
            {
                resetLayerWorld(l);
                std::fill(std::begin(lastPitch[l]), std::end(lastPitch[l]), -200.0f);
                roundRobin[l] = 0;
            }
            trackedSource[l] = src;
            trackedAlgorithm[l] = alg;
        }
        // In these modes the listener count follows its parameter while the world runs, without a
        // reset.
        if (mode >= 6 && mode <= 11)
            w.count = std::clamp((int) p[L::motionListeners], 1, 16);
    }
}

// Rebuilds params from the raw input each time, so the macro offsets start from clean values and
// do not pile up from call to call. All slots are clamped before the macro loop, which reads and
// rewrites layer slots anywhere in the table.
void Engine::takeValues(const float* values)
{
    const auto& t = engineLayout();
    std::memcpy(lastValues, values, sizeof lastValues);
    valuesTaken = 1;
    for (int i = 0; i < slotCount; ++i)
    {
        const ParamSpec& s = t[(size_t) i];
        const float v = values[i];
        params[i] = std::isfinite(v) ? std::clamp(v, s.minimum, s.maximum) : s.defaultValue;
    }
    auto klemme = [&](int slot, float v) { params[slot] = std::clamp(v, t[(size_t) slot].minimum, t[(size_t) slot].maximum); };
    for (int m = G::macroEnergy; m <= G::macroShape; ++m)
    {
        // A macro at 0.5 is neutral and 0..1 becomes -1..1. At 0.75, f is 0.5: the energy macro
        // adds 0.15 to the force and multiplies the motion rate by about 1.41.
        const float f = (std::clamp(params[m], 0.0f, 1.0f) - 0.5f) * 2.0f;
        if (f == 0.0f)
            continue;
        for (int l = 0; l < 2; ++l)
        {
            const int b = layerBase[l];
            switch (m)
            {
                case G::macroEnergy:
                    klemme(b + L::motionForce, params[b + L::motionForce] + 0.3f * f);
                    klemme(b + L::motionDamping, params[b + L::motionDamping] - 0.2f * f);
                    klemme(b + L::motionDetail, params[b + L::motionDetail] + 0.25f * f);
                    klemme(b + L::motionRate, params[b + L::motionRate] * std::exp2(f));
                    break;
                case G::macroBright:
                    klemme(b + L::mixCutoff, params[b + L::mixCutoff] * std::exp2(2.0f * f));
                    klemme(b + L::voiceCutoff, params[b + L::voiceCutoff] * std::exp2(2.0f * f));
                    break;
                case G::macroSpace:
                    klemme(b + L::mixDelay, params[b + L::mixDelay] + 18.0f * f);
                    klemme(b + L::mixReverb, params[b + L::mixReverb] + 18.0f * f);
                    break;
                // Turning up shortens the envelope: at f = 1 the attack falls to a quarter, decay
                // and release to about 0.35 of their length.
                default:
                    klemme(b + L::ampAttack, params[b + L::ampAttack] * std::exp2(-2.0f * f));
                    klemme(b + L::ampDecay, params[b + L::ampDecay] * std::exp2(-1.5f * f));
                    klemme(b + L::ampRelease, params[b + L::ampRelease] * std::exp2(-1.5f * f));
                    break;
            }
        }
    }
}

// Resets the running state for a program but leaves params alone; the worlds are rebuilt from the
// parameters in force at the call.
void Engine::loadProgram(int program)
{
    endCatchUp();
    std::memcpy((void*) &runtime, &RuntimeState::defaultImage(), sizeof(RuntimeState));
    // Program 0 keeps the default image's seed, which the formula would miss by giving 64937.
    // Program 1 gets 65074 and 92616. The rng values were just reset by the copy, so adding to
    // them gives the same start on each load.
    runtime.seed[0] = program == 0 ? 65087u : (uint32_t) program * 137u + 64937u;
    runtime.seed[1] = (uint32_t) program * 239u + 92377u;
    runtime.rng[0] += (uint32_t) program * 53u;
    runtime.rng[1] += (uint32_t) program * 67u;
    for (int l = 0; l < 2; ++l)
    {
        resetLayerWorld(l);
        std::fill(std::begin(lastPitch[l]), std::end(lastPitch[l]), -200.0f);
        roundRobin[l] = 0;
        undoSaved[l] = 0;
    }
    for (BarSnapshot& b : bars)
        b.beat = -1;
    lastBar = -1;
    // The old voices fade out instead of stopping dead. This comes after the copy so that
    // stopSerial takes the new state's note counter.
    fadeAllVoices();
    stopped = seenTransport = wasPlaying = hostSamplesMove = 0;
    lastHostSample = expectedHostSample = 0;
    fadeEnd = -1;
    fadeGain = 1;
    updateMix(0);
    publish();
}

// Converts times counted in samples to another rate: going from 48000 to 96000, r is 2 and a note
// due at 100 moves to 200. The queue count is clamped because it comes from a saved state and
// bounds an array index.
void Engine::rescale(double r)
{
    auto um = [r](int64_t t) { return (int64_t) std::llround((double) t * r); };
    runtime.clock = um(runtime.clock);
    runtime.nextTick = um(runtime.nextTick);
    for (int i = 0; i < std::clamp(runtime.queueCount, 0, 160); ++i)
        runtime.queue[i].due = um(runtime.queue[i].due);
    for (int l = 0; l < 2; ++l)
    {
        World& w = runtime.world(l);
        for (MotionObject& o : w.objects)
        {
            o.lastCrossing = um(o.lastCrossing);
            o.nextEventAt = um(o.nextEventAt);
        }
        for (int64_t& e : w.lastEvent)
            e = um(e);
    }
}

void Engine::restoreRuntime(const RuntimeState& saved)
{
    endCatchUp();
    // Silencing comes before the copy because it empties the queue; done afterwards it would throw
    // away the restored notes.
    silence();
    std::memcpy((void*) &runtime, &saved, sizeof(RuntimeState));
    // Without a usable saved rate the stamps are kept as they are, which also avoids dividing by
    // zero.
    if (runtime.timingRate > 0 && runtime.timingRate != audioRate && std::isfinite(runtime.timingRate))
        rescale(audioRate / runtime.timingRate);
    runtime.timingRate = audioRate;
    for (int l = 0; l < 2; ++l)
    {
        std::fill(std::begin(lastPitch[l]), std::end(lastPitch[l]), -200.0f);
        roundRobin[l] = 0;
        // No voices come back with the state, so the saved count would be wrong.
        runtime.voiceCount[l] = 0;
    }
    runtime.loopRecording = 0;
    for (BarSnapshot& b : bars)
        b.beat = -1;
    lastBar = -1;
    stopped = seenTransport = wasPlaying = hostSamplesMove = 0;
    lastHostSample = expectedHostSample = 0;
    fadeEnd = -1;
    fadeGain = 1;
    updateMix(0);
    publish();
}

// Takes over only the layers whose bit is set in layerMask, 1 for the first and 2 for the second,
// while clock and beat run on. The note queue is emptied and both worlds' trails are reset
// whatever the mask says.
void Engine::restoreLayers(const RuntimeState& saved, int layerMask, bool withLoop)
{
    endCatchUp();
    for (int l = 0; l < 2; ++l)
    {
        if (!(layerMask & (1 << l)))
            continue;
        World& w = runtime.world(l);
        std::memcpy((void*) &w, &saved.world(l), sizeof(World));
        w.resetTrails();
        runtime.seed[l] = saved.seed[l];
        runtime.rng[l] = saved.rng[l];
        // The saved stamps were counted on another clock, so they are replaced by times far in the
        // past.
        for (MotionObject& o : w.objects)
            o.lastCrossing = o.nextEventAt = -999999999;
        for (int64_t& e : w.lastEvent)
            e = -999999999;
    }
    if (withLoop)
    {
        std::memcpy((void*) runtime.loop, saved.loop, sizeof(runtime.loop));
        runtime.loopCount = saved.loopCount;
        runtime.loopBars = saved.loopBars;
        runtime.loopPlaying = saved.loopPlaying;
        runtime.loopRecording = 0;
        // The loop begins at the present beat, since its saved start belongs to another beat
        // count.
        runtime.loopStart = runtime.beat;
        runtime.loopLastPhase = -1;
    }
    runtime.queueCount = 0;
    runtime.worldA.resetTrails();
    runtime.worldB.resetTrails();
}

// Passes on pointers without copying audio. A negative count becomes 0 frames and an unusable rate
// 48000.
SampleData Engine::sampleOf(int layer) const
{
    const MediaView& m = media[layer];
    SampleData s;
    s.left = (const float*) m.data;
    s.right = (const float*) m.data2;
    s.frames = (int32_t) std::clamp<int64_t>(m.count, 0, INT32_MAX);
    s.fileRate = m.rate > 0 && std::isfinite(m.rate) ? m.rate : 48000.0;
    return s;
}

VideoClip Engine::clipOf(int layer) const
{
    const MediaView& m = media[2 + layer];
    VideoClip c;
    c.frames = (const uint8_t*) m.data;
    c.times = (const double*) m.data2;
    c.frameCount = (int) std::clamp<int64_t>(m.count, 0, INT32_MAX);
    c.duration = m.rate;
    return c;
}

const Scale& Engine::scaleInUse() const
{
    static const Scale standard{};
    return scaleValid && scale.count > 0 ? scale : standard;
}

void Engine::refreshVoice(int layer, Voice& v, float dt)
{
    if (!v.active || v.detached)
        return;
    const World& w = runtime.world(layer);
    v.beatsPerBar = beatsPerBar;
    // The index stays inside the objects even when the world holds fewer than the voice was
    // started on; with a count of 0 it falls back to object 0. Detached voices return above and
    // keep their last settings.
    const int o = std::clamp(v.object, 0, std::clamp(w.count, 1, 64) - 1);
    v.updateControl(layerParams(layer), params, scaleInUse(), w.objects[o], runtime.beat,
                    (double) runtime.clock / audioRate, runtime.tempo, dt, a4Offset);
}

// Sorts a layer's active voices, in slot order, into the lists renderSample walks, and cuts those
// that render side by side into runs. It stays valid until a voice starts or ends, which
// voiceListsStale reports.
void Engine::gatherVoices(int l)
{
    VoiceLists& vl = voiceLists[l];
    vl.activeCount = vl.laneCount = vl.singleCount = vl.timedCount = vl.runCount = 0;
    vl.sampler = 0;
    int sorten[16];
    for (Voice& v : voices[l])
    {
        if (!v.active)
            continue;
        vl.activeSlot[vl.activeCount] = v.slot;
        vl.active[vl.activeCount++] = &v;
        if (v.timed)
            vl.timed[vl.timedCount++] = &v;
        if (v.laneSource())
        {
            sorten[vl.laneCount] = v.laneKind();
            vl.laneSlot[vl.laneCount] = v.slot;
            vl.lanes[vl.laneCount++] = &v;
        }
        else
            vl.single[vl.singleCount++] = &v;
    }
    vl.halvesOn = Voice::slotsOn(vl.active, vl.activeCount, vl.slotOn);
    for (int i = 0; i < vl.laneCount;)
    {
        // One kind per call: the longest run of voices with the first one's lane kind.
        int j = i + 1;
        // Only neighbours are joined and nothing is reordered: kinds 1, 1, 2, 1 give runs of 2, 1
        // and 1 if laneRun allows two.
        while (j < vl.laneCount && j - i < Voice::laneRun(sorten[i]) && sorten[j] == sorten[i])
            ++j;
        vl.runStart[vl.runCount] = i;
        vl.runLength[vl.runCount] = j - i;
        // One bit per slot in the run: slots 0, 1 and 3 give binary 1011.
        uint32_t bits = 0;
        for (int m = i; m < j; ++m)
            bits |= 1u << vl.laneSlot[m];
        vl.runSlots[vl.runCount] = bits;
        vl.sampler |= sorten[i] == 4;
        ++vl.runCount;
        i = j;
    }
    voiceListsStale[l] = 0;
}

int Engine::activeVoices(int layer) const
{
    int n = 0;
    for (const Voice& v : voices[layer])
        n += v.active;
    return n;
}

void Engine::renderSample(float& left, float& right)
{
    RuntimeState& r = runtime;
    if (!catchingUp && r.clock >= r.nextTick)
    {
        tick(false);
        // Ticks come 120 times a second, with the division's rest carried over so they do not
        // drift: at 44100 the gaps alternate between 367 and 368 samples.
        const uint64_t n = (uint64_t) std::llround(audioRate) + r.tickRemainder;
        r.nextTick += (int64_t) (n / 120);
        r.tickRemainder = n % 120;
    }
    for (int i = 0; i < r.queueCount;)
    {
        if (r.queue[i].due <= r.clock)
        {
            // The note is copied and taken out before it is emitted, so the queue is whole again
            // if emitting touches it. The index stays put, because the next entry has moved into
            // its place.
            const ScheduledNote n = r.queue[i];
            std::memmove(&r.queue[i], &r.queue[i + 1], sizeof(ScheduledNote) * (size_t) (r.queueCount - i - 1));
            --r.queueCount;
            emitScheduled(n);
        }
        else
            ++i;
    }
    left = right = 0;
    const int c = controlStep;
    // c is a power of two: the low bits are the remainder, for negative clocks too.
    const bool steuern = (r.clock & (c - 1)) == 0;
    float dl = 0, dr = 0, rl = 0, rr = 0;
    const bool nurKreuz = params[G::crossingMonitor] != 0.0f;
    for (int l = 0; l < 2; ++l)
    {
        const float* p = layerParams(l);
        float ml = 0, mr = 0;
        // Each voice's control step and source depend on that voice alone: the control steps
        // come first, then the sources that render side by side, then every voice's output in
        // order, so the sums are the same as voice by voice.
        if (voiceListsStale[l])
            gatherVoices(l);
        const VoiceLists& vl = voiceLists[l];
        const SampleData sd = vl.sampler ? sampleOf(l) : SampleData{};
        if (steuern)
        {
            // The filters' new tangents side by side once every voice has stepped.
            Voice* offen[16];
            int m = 0;
            for (int i = 0; i < vl.activeCount; ++i)
            {
                Voice& v = *vl.active[i];
                if (v.detached)
                    continue;
                v.advance(p, c, true);
                if (v.filterPending)
                    offen[m++] = &v;
            }
            if (m > 0)
                Voice::filterTangents(offen, m);
        }
        for (int i = 0; i < vl.timedCount; ++i)
        {
            // A voice whose gate has run out is released once; the released flag keeps later
            // samples from restarting the release.
            Voice& v = *vl.timed[i];
            if (!v.released && v.gateEnd <= r.clock)
                v.release(0.5f, true);
        }
        // The sources by slot.
        alignas(32) float ql[16] = {}, qr[16] = {}, al[16], ar[16];
        for (int k = 0; k < vl.runCount; ++k)
            Voice::sourceLanesBySlot(vl.lanes + vl.runStart[k], vl.runLength[k], vl.runSlots[k], p, ql, qr, &sd);
        for (int i = 0; i < vl.singleCount; ++i)
        {
            Voice& v = *vl.single[i];
            v.renderSource(p, &sd, ql[v.slot], qr[v.slot]);
        }
        // Then the output stages side by side from the sources by slot, and the sums in the
        // voices' order.
        if (vl.activeCount > 0 && Voice::outputLanes(vl.active, vl.activeCount, p, ql, qr, al, ar, vl.slotOn, vl.halvesOn))
            voiceListsStale[l] = 1;
        // A stale mark set just above takes effect at the next sample; these sums still use the
        // current lists. Only active slots are read, as the other entries of al and ar may be
        // unset.
        if (!nurKreuz)
            for (int i = 0; i < vl.activeCount; ++i)
            {
                const int s = vl.activeSlot[i];
                ml += al[s];
                mr += ar[s];
            }
        else
            for (int i = 0; i < vl.activeCount; ++i)
                if (vl.active[i]->crossLayer)   // the crossing monitor leaves the others out
                {
                    const int s = vl.activeSlot[i];
                    ml += al[s];
                    mr += ar[s];
                }
        ++decimators[l].clock;
        r.scope[l][r.clock & 127] = (ml + mr) * 0.5f;
        // Level and pan jump only in updateMix; this one-pole with a 5 ms time constant glides
        // towards them to avoid steps in the sound.
        smoothLeft[l] += (level[l] * gainLeft[l] - smoothLeft[l]) * smoothCoefficient;
        smoothRight[l] += (level[l] * gainRight[l] - smoothRight[l]) * smoothCoefficient;
        constexpr int filterArt[4] = {0, 2, 1, 3};
        const int art = filterArt[std::clamp((int) p[L::mixFilter], 0, 3)];
        ml = filters[l][0].process(ml, art) * smoothLeft[l];
        mr = filters[l][1].process(mr, art) * smoothRight[l];
        peak[l] = std::max({peak[l], std::fabs(ml), std::fabs(mr)});
        left += ml;
        right += mr;
        // The sends are taken after filter, level and pan, so muting a layer also stops what it
        // feeds to the effects.
        dl += delaySend[l] * ml;
        dr += delaySend[l] * mr;
        rl += reverbSend[l] * ml;
        rr += reverbSend[l] * mr;
    }
    effects.process(dl, dr, rl, rr, left, right);
    if (fadeEnd >= 0)
    {
        // The gain falls linearly over the last 4 ms before fadeEnd: at 48000, with 96 samples
        // left, it is 0.5. A negative fadeEnd means no fade is running.
        const float g = (float) std::clamp((double) (fadeEnd - r.clock) / (audioRate * 0.004), 0.0, 1.0);
        fadeGain = g;
        left *= g;
        right *= g;
        if (r.clock >= fadeEnd)
        {
            silence();
            fadeEnd = -1;
            fadeGain = 1;
        }
    }
    const float pk = std::max(std::fabs(left), std::fabs(right));
    if (softClip && pk > 0.92f && std::isfinite(pk))
    {
        // Peaks above 0.92 are bent towards 1 and do not pass it: a peak of 1.0 comes out near
        // 0.981. Both channels get the same factor, which keeps the stereo balance.
        const float s = (std::tanh((pk - 0.92f) / (1.0f - 0.92f)) * (1.0f - 0.92f) + 0.92f) / pk;
        left *= s;
        right *= s;
    }
    if (!std::isfinite(left) || !std::isfinite(right))
    {
        // A NaN or infinity would go round in the filter and delay states for good, so everything
        // is emptied and the sample replaced by zero.
        silence();
        left = right = 0;
    }
    outputPeak = std::max({outputPeak, std::fabs(left), std::fabs(right)});
    r.clock += 1;
    if (!(r.tempo == beatStepTempo))
    {
        beatStepTempo = r.tempo;
        beatStep = r.tempo / (audioRate * 60.0);
    }
    r.beat += beatStep;
}

void Engine::endBlock()
{
    if (catchingUp)
        catchUpStep();
    // Stored with the state so that restoreRuntime can tell which rate its sample counts belong
    // to.
    runtime.timingRate = audioRate;
    heldPeak[0] = std::max(heldPeak[0], peak[0]);
    heldPeak[1] = std::max(heldPeak[1], peak[1]);
    heldPeak[2] = std::max(heldPeak[2], outputPeak);
    runtime.outputPeakHold = std::max(runtime.outputPeakHold, outputPeak);
    peak[0] = peak[1] = outputPeak = 0;
    // Publishes about 50 times a second of rendered time, every 960 samples at 48000 if blocks are
    // short enough. A clock behind lastPublish means it was reset, and publishes at once.
    const int64_t schritt = (int64_t) std::llround(audioRate / 50.0);
    if (forcePublish || runtime.clock - lastPublish >= schritt || runtime.clock < lastPublish)
        publish();
}

void Engine::publish()
{
    // The peaks enter runtime before it is written, so the published image carries the highest
    // values since the last publish.
    for (int i = 0; i < 3; ++i)
    {
        runtime.peaks[i] = heldPeak[i];
        heldPeak[i] = 0;
    }
    // When both free slots are held by the page's reader the publish waits for the next step.
    published.write(runtime);
    lastPublish = runtime.clock;
    forcePublish = 0;
}

bool Engine::readPublished(RuntimeState& out)
{
    return published.read(out);
}

// Refreshes the active voices first, then works out both layers' mix targets from their parameters
// and routes. Echo feedback and room size are summed over the layers, because they share one
// effect section.
void Engine::updateMix(float dt)
{
    float feedbackOffset = 0, roomOffset = 0;
    for (int l = 0; l < 2; ++l)
    {
        const float* p = layerParams(l);
        RuntimeState& r = runtime;
        std::fill(std::begin(r.objectNote[l]), std::end(r.objectNote[l]), -1);
        int j = 0;
        Voice* neuste = nullptr;
        Voice* gezeigt = nullptr;
        for (Voice& v : voices[l])
        {
            if (!v.active)
                continue;
            if (!v.released)
                r.objectNote[l][std::clamp(v.object, 0, 63)] = v.note;
            refreshVoice(l, v, dt);
            ++j;
            if (neuste == nullptr || v.serial > neuste->serial)
                neuste = &v;
            // The view shows the newest voice on the selected object, or with nothing selected the
            // newest of the layer.
            if (selected[l] >= 0 && v.object == selected[l] && (gezeigt == nullptr || v.serial > gezeigt->serial))
                gezeigt = &v;
        }
        if (selected[l] < 0)
            gezeigt = neuste;
        if (gezeigt != nullptr)
        {
            std::copy(std::begin(gezeigt->sources), std::end(gezeigt->sources), r.voiceView[l]);
            std::copy(std::begin(gezeigt->areas), std::end(gezeigt->areas), r.voiceView2[l]);
        }
        else
        {
            std::fill(std::begin(r.voiceView[l]), std::end(r.voiceView[l]), 0.0f);
            std::fill(std::begin(r.voiceView2[l]), std::end(r.voiceView2[l]), 0.0f);
        }
        float d[24] = {};
        for (int q = 0; q < 16; ++q)
        {
            // A route is eight floats: source, target, amount, bipolar flag, exponent and two
            // limits are read here. Only targets 16 to 23 act on the whole layer.
            const float* rt = p + L::route + 8 * q;
            const int von = (int) rt[0], nach = (int) rt[1];
            if (nach < 16 || nach > 23)
                continue;
            if (j > 0 && von != 0)
            {
                int art = (int) p[L::collector + q];
                // 0 follows the layer's own collector; 1, 2 and 3 choose the average, the value of
                // largest magnitude and the newest voice.
                art = art == 0 ? std::clamp(collector[l], 0, 2) : std::clamp(art - 1, 0, 2);
                float wert = 0;
                if (art == 0)
                {
                    for (const Voice& v : voices[l])
                        if (v.active)
                            wert += v.routeState[q];
                    wert /= (float) j;
                }
                else if (art == 1)
                {
                    for (const Voice& v : voices[l])
                        if (v.active && std::fabs(v.routeState[q]) > std::fabs(wert))
                            wert = v.routeState[q];
                }
                else
                    wert = neuste->routeState[q];
                d[nach] += wert;
            }
            else if (j == 0 && (von == 27 || von == 28))
            {
                float v = params[von == 27 ? G::macroPull : G::macroBloom];
                if (rt[3] != 0.0f)
                    v = 2.0f * v - 1.0f;
                const float w = std::copysign(std::pow(std::fabs(v), rt[4]), v) * rt[2];
                d[nach] += std::clamp(w, std::min(rt[5], rt[6]), std::max(rt[5], rt[6]));
            }
        }
        for (int k = 0; k < 24; ++k)
            r.modValues[l][k] = k >= 16 ? d[k] : 0.0f;
        r.voiceCount[l] = j;
        force[l] = std::clamp(d[16] + p[L::motionForce], 0.0f, 1.0f);
        // One unit of modulation is six octaves, so 0.5 multiplies the cutoff by 8.
        const float cutoff = std::exp2(6.0f * d[17]) * p[L::mixCutoff];
        filters[l][0].setup(cutoff, p[L::mixResonance], audioRate);
        filters[l][1].setup(cutoff, p[L::mixResonance], audioRate);
        const float pan = std::clamp(d[19] + p[L::mixPan], -1.0f, 1.0f);
        // Panning only lowers the far side: the centre leaves both at 1, and 0.5 to the right
        // gives 0.707 and 1.
        gainLeft[l] = std::sqrt(1.0f - std::max(pan, 0.0f));
        gainRight[l] = std::sqrt(1.0f + std::min(pan, 0.0f));
        // Mute wins over a layer's own solo, and a solo on the other layer silences this one
        // unless it is soloed too.
        const bool stumm = p[L::mixMute] != 0.0f || (p[L::mixSolo] == 0.0f && layerParams(1 - l)[L::mixSolo] != 0.0f);
        auto linear = [](float db) { return db <= -72.0f ? 0.0f : std::pow(10.0f, db / 20.0f); };
        // One unit of modulation is 48 dB, so 0.25 adds 12 dB. At -72 dB the gain becomes exactly
        // zero.
        level[l] = stumm ? 0.0f : linear(std::clamp(48.0f * d[18] + p[L::mixGain], -72.0f, 6.0f));
        delaySend[l] = linear(std::clamp(48.0f * d[20] + p[L::mixDelay], -72.0f, 0.0f));
        reverbSend[l] = linear(std::clamp(48.0f * d[21] + p[L::mixReverb], -72.0f, 0.0f));
        r.layerScale[l] = scaleInUse();
        feedbackOffset += d[22];
        roomOffset += d[23];
    }
    effects.update(params, runtime.tempo, feedbackOffset, roomOffset);
}

// Cuts everything at once, without a fade. The voices are switched off directly here, hence the
// stale marks.
void Engine::silence()
{
    latch.store(0, std::memory_order_relaxed);
    for (auto& l : voices)
        for (Voice& v : l)
            v.active = 0;
    voiceListsStale[0] = voiceListsStale[1] = 1;
    clearKeysAndQueue();
    for (auto& f : filters)
        for (Svf& s : f)
            s.ic1 = s.ic2 = 0;
    effects.clear();
}

void Engine::clearKeysAndQueue()
{
    for (auto& k : keys)
        for (HeldKey& h : k)
            h.active = 0;
    holdUntil[0] = holdUntil[1] = 0;
    stopSerial = runtime.noteCounter;
    runtime.queueCount = 0;
    for (auto& e : emitTimes)
        std::fill(std::begin(e), std::end(e), (int64_t) -999999999);
    emitWrite[0] = emitWrite[1] = 0;
}

void Engine::fadeAllVoices()
{
    latch.store(0, std::memory_order_relaxed);
    for (auto& l : voices)
        for (Voice& v : l)
            if (v.active)
            {
                // Detached voices are skipped by refreshVoice and the control step, so they finish
                // their 8 ms release without following the new worlds or parameters.
                v.detached = 1;
                v.fastReleaseTime = 0.008f;
                v.ampRelease = 0.008f;
                v.release(0.5f, true);
            }
    clearKeysAndQueue();
}

void Engine::mediaChanged(int layer, bool video)
{
    layer = std::clamp(layer, 0, 1);
    // New video only clears the world's values and trails; no voice is stopped.
    if (video)
    {
        World& w = runtime.world(layer);
        std::fill(std::begin(w.value), std::end(w.value), 0.0f);
        w.resetTrails();
        return;
    }
    for (Voice& v : voices[layer])
        if (v.active && v.sourceKind == 4)
        {
            // Sampler voices end at once, because a release would go on reading whatever sampleOf
            // now returns for the layer.
            v.release(0.5f, true);
            v.active = 0;
            voiceListsStale[layer] = 1;
        }
}

} // namespace wuln
