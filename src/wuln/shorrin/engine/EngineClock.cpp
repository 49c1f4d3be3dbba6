// The engine's time-based logic: transport intake, the 120 Hz tick that turns motion events
// into notes, the note queue, page commands and gestures, the gesture loop, bar snapshots and
// the catch-up after a jump of the host position.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Engine.h"

namespace wuln
{

// Keeps the engine's beat in line with the host by comparing this block's position with what the
// last block led it to expect. A jump goes to relocate, and small drift is taken over directly.
void Engine::setTransport(const Transport& t, int samples)
{
    blockSize = std::max(1, samples);
    // NaN fails both comparisons, so it ends at 120 like a tempo out of range. Later divisions by
    // the tempo rely on this.
    runtime.tempo = t.tempo > 5 && t.tempo < 999 ? t.tempo : 120.0;
    beatsPerBar = std::isfinite(t.beatsPerBar) ? std::max(0.5, t.beatsPerBar) : 4.0;
    runtime.playing = t.playing ? 1 : 0;
    if (t.valid)
    {
        const bool host = params[G::clockMode] != 0.0f;
        // Acts on the change from playing to stopped, or on a first transport that is already
        // stopped under the host clock. Repeated stopped blocks leave notes alone.
        if (!t.playing && (wasPlaying || (!seenTransport && host)))
        {
            stopNotes();
            stopped = 1;
        }
        if (t.playing && !wasPlaying)
            stopped = 0;
        if (t.hasHostSample && t.hostSample != lastHostSample)
            hostSamplesMove = 1;
        // A host that keeps reporting sample 0 tells nothing about jumps. Its position counts once
        // it has moved or is not zero; until then the beat is compared.
        const bool proben = t.hasHostSample && (hostSamplesMove || t.hostSample != 0);
        const double ppq = std::isfinite(t.ppq) ? t.ppq : runtime.beat;
        if (host && t.playing)
        {
            bool sprung = false;
            // The tolerance is 2 samples, or 0.08 beat when only the beat can be compared, which
            // is 40 ms at 120 BPM.
            if (seenTransport)
                sprung = proben ? std::llabs(t.hostSample - expectedHostSample) > 2 : std::fabs(ppq - runtime.beat) > 0.08;
            if (sprung)
                relocate(ppq);
            else if (!wasPlaying || std::fabs(ppq - runtime.beat) > 0.001)
                runtime.beat = ppq;
        }
        if (t.hasHostSample)
        {
            lastHostSample = t.hostSample;
            // While playing, the next block should begin right after this one; while stopped, the
            // position should stay put.
            expectedHostSample = t.playing ? t.hostSample + samples : t.hostSample;
        }
        seenTransport = 1;
        wasPlaying = t.playing ? 1 : 0;
    }
    runtime.busScale = scaleValid;
}

void Engine::setScale(const Scale& s, float a4New)
{
    // Works on a cleaned copy, so the comparison below sees the values that would really be
    // stored.
    Scale neu = s;
    neu.count = std::clamp(neu.count, 0, 72);
    // The double remainder also folds negative roots into 0 to 11: -1 becomes 11.
    neu.root = ((neu.root % 12) + 12) % 12;
    if (!std::isfinite(neu.period) || neu.period <= 0)
        neu.period = 12;
    for (float& x : neu.steps)
        if (!std::isfinite(x))
            x = 0;
    if (!std::isfinite(a4New) || a4New <= 0)
        a4New = 440;
    // An unchanged scale and pitch end here, which spares the voices a refresh.
    if (neu.same(scale) && a4New == a4)
        return;
    scale = neu;
    a4 = a4New;
    scaleValid = runtime.busScale = scale.count > 0 ? 1 : 0;
    // The offset is in semitones: an A of 442 Hz gives about 0.079.
    a4Offset = 12.0f * std::log2(a4 / 440.0f);
    runtime.layerScale[0] = runtime.layerScale[1] = scaleInUse();
    // Voices are refreshed with a time step of zero, so the new tuning is applied without letting
    // time pass.
    for (int l = 0; l < 2; ++l)
        for (Voice& v : voices[l])
            refreshVoice(l, v, 0.0f);
}

// Writes into a ring of 48 entries, overwriting the oldest. The write index wraps at 48000, a
// multiple of 48, so the slot order continues unbroken from 47 to 0.
void Engine::logEvent(int layer, int object, int note, int kind, float velocity, int64_t time)
{
    RuntimeState& r = runtime;
    r.eventsTotal += 1;
    EventLogEntry& e = r.events[((r.eventWrite % 48) + 48) % 48];
    e = EventLogEntry{r.eventsTotal, layer, object, note, kind, velocity, 0, time};
    r.eventWrite = (r.eventWrite + 1) % 48000;
}

// Advances both worlds by 1/120 s and turns their events into queued notes. During catch-up the
// loop's gestures and the motion still run, but bar snapshots and notes are left out.
void Engine::tick(bool catchUp)
{
    RuntimeState& r = runtime;
    const bool host = params[G::clockMode] != 0.0f;
    if (!catchUp)
    {
        // The small addend lets a beat that rounding left just under a bar line count as the new
        // bar. Clamping comes before the conversion to int, which could otherwise overflow.
        const double barF = std::floor(r.beat / beatsPerBar + 1e-9);
        const int bar = (int) std::clamp(barF, -1e9, 1e9);
        if (host && r.playing && bar != lastBar)
        {
            lastBar = bar;
            // Three slots are reused by bar number, and bar -1 maps to slot 2. The saved beat is
            // that of this tick, which can lie slightly after the bar line; relocate uses both
            // values.
            BarSnapshot& b = bars[((bar % 3) + 3) % 3];
            std::memcpy((void*) &b.worldA, &r.worldA, sizeof(World));
            std::memcpy((void*) &b.worldB, &r.worldB, sizeof(World));
            b.rngA = r.rng[0];
            b.rngB = r.rng[1];
            b.beat = r.beat;
            b.barStart = bar * beatsPerBar;
            b.loopLastPhase = r.loopLastPhase;
            b.tickRemainder = r.tickRemainder;
            b.clock = r.clock;
        }
    }
    // Samples until the next tick, with the division's remainder carried along. At 44100 Hz a
    // remainder of 0 gives 367 and one of 60 gives 368, which averages 367.5.
    const int g = (int) std::max<uint64_t>(1, (r.tickRemainder + (uint64_t) std::llround(audioRate)) / 120);
    if (r.loopPlaying && r.loopCount != 0)
    {
        const double laenge = std::clamp(r.loopBars, 1, 8) * beatsPerBar;
        const double phase = std::fmod(std::max(0.0, r.beat - r.loopStart), laenge);
        const double p = r.loopLastPhase;
        const int n = std::clamp(r.loopCount, 0, 1024);
        for (int i = 0; i < n; ++i)
        {
            const double f = r.loop[i].phase;
            // A gesture is due if it lies after the last phase and up to the present one. After a
            // wrap in an 8 beat loop from 7.9 to 0.1, those above 7.9 and those up to 0.1 are due.
            // The start value of -1 lets phase 0 fire too.
            const bool faellig = phase >= p ? (p < f && f <= phase) : (f > p || f <= phase);
            if (faellig)
                applyGesture(r.loop[i].gesture, false);
        }
        r.loopLastPhase = phase;
    }
    // The line overrides go into a copy, so the parameters themselves stay as the processor set
    // them.
    float global[32];
    std::copy(params, params + 32, global);
    for (int i = 0; i < 4; ++i)
        if (r.lineOverrideMask & (1u << i))
            global[G::crossingX1 + i] = std::clamp(r.lineOverride[i], 0.0f, 1.0f);

    for (int l = 0; l < 2; ++l)
    {
        const float* p = layerParams(l);
        World& w = r.world(l);
        // A frozen layer skips its tick unless a single step was asked for. The mark makes the
        // next tick that does run clear the trails first.
        if (stepOnce[l] == 0 && p[L::motionFreeze] > 0.5f)
        {
            w.trailsPending = 1;
            continue;
        }
        if (w.trailsPending)
        {
            w.resetTrails();
            w.trailsPending = 0;
        }
        stepOnce[l] = 0;
        MotionEvents& ev = scratchEvents;
        // Both layers share this event buffer, so it has to be emptied before each world fills it.
        ev.count = 0;
        const VideoClip clip = clipOf(l);
        w.tick(p, global, 1.0 / 120.0, audioRate, r.clock, force[l], &clip, ev);
        // The world has already moved on at this point; only its events are dropped during
        // catch-up and while the fade after command 4 runs.
        if (catchUp || fadeEnd >= 0)
            continue;
        // After a stop, motion may sound again only within the hold time that a gesture or single
        // step grants, or while a key pressed since the stop is held.
        if (stopped && !(r.clock < holdUntil[l]))
        {
            bool neueTaste = false;
            for (const HeldKey& k : keys[l])
                neueTaste = neueTaste || (k.active && k.serial > stopSerial);
            if (!neueTaste)
                continue;
        }
        const int eingabe = (int) p[L::motionInput];
        const int andere = 1 - l;
        const float* q = layerParams(andere);
        // The link value names the sending layer, 1 or 2, and both the sender's and the receiver's
        // switches must be on.
        const bool kreuzErlaubt = (int) params[G::crossingLink] == l + 1 && p[L::motionSend] != 0.0f && q[L::motionReceive] != 0.0f;
        for (int i = 0; i < ev.count; ++i)
        {
            const MotionEvent& e = ev.events[i];
            if (e.kind == 0)
            {
                if (eingabe != 0)
                    scheduleEvent(l, e.object, e, false, g);
            }
            else
            {
                if (w.mode == 0 && eingabe == 0)
                {
                    // In this case an event counts only if its object was thrown or a held,
                    // untimed voice belongs to it. Otherwise it is neither logged nor sent across.
                    bool spielt = w.objects[std::clamp(e.object, 0, 63)].thrown != 0;
                    for (const Voice& v : voices[l])
                        spielt = spielt || (v.active && !v.released && !v.timed && v.object == e.object);
                    if (!spielt)
                        continue;
                }
                logEvent(l, e.object, -1, 0, e.velocity, r.clock + (int64_t) ((g - 1) * e.phase));
                if (w.mode == 0 && eingabe != 0)
                    scheduleEvent(l, e.object, e, false, g);
            }
            // The modes listed here send events of every kind to the other layer; the remaining
            // modes send kind 1 alone.
            const bool netz = w.mode == 12 || w.mode == 13 || w.mode == 14 || w.mode == 16 || w.mode > 20;
            if ((e.kind == 1 || netz) && kreuzErlaubt)
                scheduleEvent(andere, e.object, e, true, g);
        }
    }
    updateMix(1.0f / 120.0f);
}

void Engine::scheduleEvent(int layer, int object, const MotionEvent& e, bool crossLayer, int g)
{
    RuntimeState& r = runtime;
    // A full queue drops the new event and keeps those already waiting.
    if (r.queueCount >= 160)
        return;
    // The phase places the note inside the tick: with 400 samples per tick and phase 0.5 it is due
    // 199 samples from now.
    int64_t due = r.clock + std::max<int64_t>(0, (int64_t) ((g - 1) * e.phase));
    const int raster = (int) params[G::crossingGrid];
    if (raster != 0 && crossLayer)
    {
        constexpr double laengen[7] = {0, 0.125, 0.25, 0.5, 1, 1.0 / 3.0, 0.75};
        const double grid = laengen[std::clamp(raster, 1, 6)];
        // Works out the beat at the due time and moves it up to the next grid line. At 120 BPM and
        // 48 kHz, beat 1.1 on a 0.25 grid moves to 1.25, or 3600 samples later. The 1e-9 keeps a
        // note already on a line from slipping to the next.
        const double b = r.beat + (double) (due - r.clock) * r.tempo / (audioRate * 60.0);
        const double naechste = std::ceil(b / grid - 1e-9) * grid;
        due += (int64_t) std::llround((naechste - b) * 60.0 * audioRate / r.tempo);
    }
    ScheduledNote& n = r.queue[r.queueCount++];
    n = ScheduledNote{};
    n.due = due;
    n.layer = layer;
    n.object = object;
    n.position = e.position;
    n.velocity = e.velocity;
    n.crossLayer = crossLayer ? 1 : 0;
}

void Engine::emitScheduled(const ScheduledNote& n)
{
    RuntimeState& r = runtime;
    const int l = std::clamp(n.layer, 0, 1);
    const float* p = layerParams(l);
    // The limit cannot exceed the 32 start times kept per layer, so counting those from the last
    // second is enough. A refused note returns before it takes a slot.
    const int grenze = std::clamp((int) p[L::emitLimit], 1, 32);
    const int64_t sekunde = (int64_t) audioRate;
    int zahl = 0;
    for (int64_t t : emitTimes[l])
        zahl += r.clock - t < sekunde;
    if (zahl >= grenze)
        return;
    emitTimes[l][emitWrite[l] % 32] = r.clock;
    emitWrite[l] = (emitWrite[l] + 1) % 32000;
    const Scale& s = scaleInUse();
    // Position 0 to 1 spreads over all degrees of the chosen octaves, with 12 steps standing in
    // for an empty scale. Seven degrees over two octaves give 14, so 0.5 picks degree 7, and 1.0
    // is held at 13.
    const int schritte = (s.count > 0 ? s.count : 12) * std::max(1, (int) p[L::tuneOctaves]);
    const int i = std::min((int) ((float) schritte * std::clamp(n.position, 0.0f, 1.0f)), schritte - 1);
    // Register 4 adds nothing; each register above or below shifts by one scale period, which need
    // not be 12.
    const float pitch = s.degreePitch(i) + (p[L::tuneRegister] - 4.0f) * s.period + (float) s.root + 60.0f;
    const int note = (int) std::lround(pitch);
    // Depth scales the distance from 0.65: a velocity of 0.85 at depth 0.5 becomes 0.75, and depth
    // 0 makes all notes equal.
    const float velocity = 0.65f + (n.velocity - 0.65f) * p[L::velocityDepth];
    const int anzahl = std::clamp(r.world(l).count, 1, 64);
    // An event from the other layer may carry an object number this world lacks, so it is folded
    // into range: 10 among 8 objects becomes 2.
    const int objekt = ((n.object % anzahl) + anzahl) % anzahl;
    startNote(l, note, 0, pitch, velocity, true, objekt, n.crossLayer != 0);
    logEvent(l, objekt, note, n.crossLayer ? 2 : 1, velocity, r.clock);
}

void Engine::stopNotes()
{
    // Keys pressed up to now no longer count as new in tick, so holding them does not restart the
    // motion notes. Only timed voices are released below; held notes sound on.
    stopSerial = runtime.noteCounter;
    holdUntil[0] = holdUntil[1] = 0;
    runtime.queueCount = 0;
    runtime.worldA.resetTrails();
    runtime.worldB.resetTrails();
    for (auto& l : voices)
        for (Voice& v : l)
            if (v.active && v.timed)
                v.release(0.5f, true);
}

// Live gestures come with record set; loop playback passes false, so replayed gestures grant no
// hold time, replace no undo state and are not recorded again.
void Engine::applyGesture(const Gesture& g, bool record)
{
    RuntimeState& r = runtime;
    const int l = std::clamp(g.layer, 0, 1);
    if (record && g.tool != toolTriggerLine && fadeEnd < 0)
        holdUntil[l] = r.clock + (int64_t) (2.0 * audioRate);
    // The world is saved at phase 0 alone, so undo goes back to before the whole gesture and not
    // just its last movement.
    if (g.phase == 0 && record)
    {
        std::memcpy((void*) &undo[l], &r.world(l), sizeof(World));
        undoSaved[l] = 1;
    }
    if (g.tool == toolTriggerLine)
    {
        const int k = std::clamp(g.index, 0, 1);
        r.lineOverride[2 * k] = std::clamp(std::isfinite(g.x) ? g.x : 0.5f, 0.0f, 1.0f);
        r.lineOverride[2 * k + 1] = std::clamp(std::isfinite(g.y) ? g.y : 0.5f, 0.0f, 1.0f);
        // Each line owns two neighbouring bits, one per coordinate: index 1 sets bits 2 and 3,
        // which tick reads for values 2 and 3.
        r.lineOverrideMask |= 3u << (2 * k);
    }
    else
        r.world(l).applyGesture(g);
    if (record && r.loopRecording && r.loopCount < 1024)
    {
        const double laenge = std::clamp(r.loopBars, 1, 8) * beatsPerBar;
        // The phase is stored folded into the loop length, in beats, as tick compares it. Beyond
        // 1024 gestures nothing more is recorded.
        r.loop[r.loopCount++] = LoopGesture{g, std::fmod(std::max(0.0, r.beat - r.loopStart), laenge)};
    }
}

void Engine::playLatchedChord()
{
    const Scale& s = scaleInUse();
    int noten[3] = {62, 65, 69};
    // With five or more degrees the chord takes degrees 0, 2 and 4 of the scale, rounded to whole
    // notes. An empty scale keeps the preset notes.
    if (s.count >= 5)
        for (int i = 0; i < 3; ++i)
            noten[i] = std::clamp((int) std::lround((float) s.root + 60.0f + s.degreePitch(2 * i)), 36, 84);
    else if (s.count >= 1)
    {
        // Short scales get fixed steps of 3 and 7 semitones above the root: root 0 gives 60, 63
        // and 67.
        const int n = std::clamp(s.root + 60, 36, 76);
        noten[0] = n;
        noten[1] = n + 3;
        noten[2] = n + 7;
    }
    for (int i = 0; i < 3; ++i)
    {
        // Each note has its own channel and is let go at once. The caller has switched the latch
        // on beforehand.
        routeKey(2 + i, noten[i], 0.72f, 0.0f);
        noteOff(2 + i, noten[i], 0.5f);
    }
}

void Engine::command(const Command& cmd)
{
    forcePublish = 1;
    if (cmd.type < 0 || cmd.type > 14)
        return;
    RuntimeState& r = runtime;
    const int L_ = std::clamp(cmd.layer, 0, 1);
    auto sichern = [&]
    {
        std::memcpy((void*) &undo[L_], &r.world(L_), sizeof(World));
        undoSaved[L_] = 1;
    };
    auto neuBauen = [&]
    {
        // Any catch-up ends first, since its remaining ticks would otherwise move the rebuilt
        // world. Saving must come before the reset for undo to have the old state.
        endCatchUp();
        sichern();
        resetLayerWorld(L_);
        r.queueCount = 0;
        r.worldA.resetTrails();
        r.worldB.resetTrails();
    };
    switch (cmd.type)
    {
        case 0: applyGesture(cmd.gesture, true); break;
        case 1: neuBauen(); break;
        case 2:
            // The saved world is copied back and kept, so a repeated undo returns to the same
            // state until something else is saved.
            if (undoSaved[L_])
            {
                endCatchUp();
                std::memcpy((void*) &r.world(L_), &undo[L_], sizeof(World));
                r.queueCount = 0;
                r.worldA.resetTrails();
                r.worldB.resetTrails();
            }
            break;
        case 3:
            if (fadeEnd < 0)
                holdUntil[L_] = r.clock + (int64_t) (audioRate / 120.0) + 1;
            stepOnce[L_] = 1;
            break;
        case 4:
            // Unlike stopNotes, this also clears the latch and releases untimed voices. The fade
            // lasts 4 ms, 192 samples at 48 kHz, but at least 8 samples.
            latch.store(0, std::memory_order_relaxed);
            stopSerial = r.noteCounter;
            holdUntil[0] = holdUntil[1] = 0;
            r.queueCount = 0;
            r.worldA.resetTrails();
            r.worldB.resetTrails();
            for (auto& l : voices)
                for (Voice& v : l)
                    if (v.active)
                        v.release(0.5f, true);
            stopped = 1;
            fadeEnd = r.clock + std::max<int64_t>(8, (int64_t) (audioRate * 0.004));
            break;
        case 5:
            // One command toggles: the first press clears the loop and records from the present
            // beat, the second ends recording and starts playback.
            if (r.loopRecording)
            {
                r.loopRecording = 0;
                r.loopPlaying = 1;
            }
            else
            {
                r.loopCount = 0;
                r.loopRecording = 1;
                r.loopPlaying = 0;
                r.loopStart = r.beat;
                r.loopLastPhase = -1;
            }
            break;
        case 6:
            r.loopRecording = 0;
            r.loopPlaying = !r.loopPlaying;
            r.loopStart = r.beat;
            r.loopLastPhase = -1;
            break;
        case 7:
            // Recording toggles over a playing loop, adding to the gestures already there. The
            // start moves only if the loop is empty, so existing phases stay valid.
            r.loopPlaying = 1;
            r.loopRecording = !r.loopRecording;
            if (r.loopCount == 0)
                r.loopStart = r.beat;
            break;
        case 8:
            for (LoopGesture& g : r.loop)
                g = LoopGesture{};
            for (LoopGesture& g : r.loop)
                g.gesture.index = -1;
            r.loopCount = 0;
            r.loopBars = 2;
            r.loopPlaying = r.loopRecording = 0;
            r.loopStart = 0;
            r.loopLastPhase = -1;
            break;
        // Lengths snap to 1, 2, 4 or 8 bars: 3 becomes 4 and 5 becomes 8.
        case 9: r.loopBars = cmd.value < 2 ? 1 : cmd.value == 2 ? 2 : cmd.value <= 4 ? 4 : 8; break;
        case 10:
            r.seed[L_] = cmd.value < 2 ? 1u : (uint32_t) cmd.value;
            r.rng[L_] = r.seed[L_] ^ 0x43EF2u;
            neuBauen();
            break;
        case 11: collector[L_] = std::clamp(cmd.value, 0, 2); break;
        case 12:
        {
            sichern();
            World& w = r.world(L_);
            std::swap(w.anchors[0][0], w.anchors[1][0]);
            std::swap(w.anchors[0][1], w.anchors[1][1]);
            w.resetTrails();
            break;
        }
        case 13:
            if (fadeEnd < 0)
            {
                const Scale& s = scaleInUse();
                const int note = std::clamp((int) std::lround((layerParams(L_)[L::tuneRegister] - 4.0f) * s.period + (float) s.root + 60.0f), 0, 127);
                // Starts the note directly, past the queue and the limit in emitScheduled.
                startNote(L_, note, 0, (float) note, 0.8f, true, 0, true);
            }
            break;
        default:
            latch.store(cmd.value != 0 ? 1 : 0, std::memory_order_relaxed);
            if (!latched())
            {
                for (auto& l : voices)
                    for (Voice& v : l)
                        if (v.active && v.pendingRelease && !pedalDown(v.channel))
                        {
                            v.pendingRelease = 0;
                            v.release(v.releaseVelocity != 0.0f ? v.releaseVelocity : 0.5f, false);
                        }
            }
            else
            {
                bool eine = false;
                for (auto& l : voices)
                    for (Voice& v : l)
                        if (v.active && !v.released && !v.timed)
                        {
                            // Notes already held are marked as if waiting for release, so
                            // switching the latch off later ends them. The chord plays only if
                            // there were none.
                            v.pendingRelease = 1;
                            eine = true;
                        }
                if (!eine && fadeEnd < 0)
                {
                    stopped = 0;
                    playLatchedChord();
                }
            }
            break;
    }
}

// Moves the motion to a new beat, either by replaying from a bar snapshot or, if none fits, by
// rebuilding both worlds from their seeds.
void Engine::relocate(double x)
{
    stopNotes();
    RuntimeState& r = runtime;
    const int64_t jetzt = r.clock;
    int beste = -1;
    for (int i = 0; i < 3; ++i)
    {
        const BarSnapshot& b = bars[i];
        // A usable snapshot belongs to a bar starting no later than the target and lies less than
        // a second before it, 2 beats at 120 BPM. Among several the latest wins; an unused slot
        // has beat -1.
        if (b.beat >= 0 && b.barStart <= x + 1e-5 && (x - b.beat) * 60.0 / r.tempo < 1.0 && (beste < 0 || b.beat > bars[beste].beat))
            beste = i;
    }
    if (beste < 0)
    {
        for (int l = 0; l < 2; ++l)
        {
            resetLayerWorld(l);
            r.world(l).time = std::max(x, 0.0) * 60.0 / r.tempo;
            // The final OR keeps the generator state from being zero.
            r.rng[l] = (r.seed[l] ^ 0xA31E259Bu) | 1u;
            r.world(l).resetTrails();
        }
        r.beat = x;
        catchingUp = 0;
        r.loopLastPhase = -1;
        r.tickRemainder = 0;
        r.nextTick = r.clock = jetzt;
        r.queueCount = 0;
        return;
    }
    const BarSnapshot& b = bars[beste];
    std::memcpy((void*) &r.worldA, &b.worldA, sizeof(World));
    std::memcpy((void*) &r.worldB, &b.worldB, sizeof(World));
    r.rng[0] = b.rngA;
    r.rng[1] = b.rngB;
    r.worldA.resetTrails();
    r.worldB.resetTrails();
    r.beat = x;
    r.loopLastPhase = b.loopLastPhase;
    catchingUp = 1;
    ticksDone = 0;
    // The target is on the snapshot's clock: one beat on at 120 BPM and 48 kHz means 24000
    // samples, or 60 ticks. The allowance of 120 covers the one second limit above.
    target = b.clock + (int64_t) std::llround((x - b.beat) * 60.0 * audioRate / r.tempo);
    catchUpClock = b.clock;
    catchUpRemainder = b.tickRemainder;
    catchUpBeat = b.beat;
    lastNow = jetzt;
    allowance = 120;
    r.nextTick = jetzt;
    r.queueCount = 0;
    // The snapshot's beat may lie just after the target, in which case there is nothing to replay
    // and the catch-up finishes here.
    if (catchUpClock >= target)
        catchUpStep();
}

void Engine::catchUpStep()
{
    RuntimeState& r = runtime;
    // Playback goes on while the worlds catch up, so the target moves by the samples passed since
    // the last call, and the allowance grows by 120 ticks per second.
    target += r.clock - lastNow;
    allowance += (double) (r.clock - lastNow) * 120.0 / audioRate;
    lastNow = r.clock;
    // Limits the work per call by block size: 512 samples allow 51 ticks, 64 allow 6, and none
    // more than 120.
    int n = std::clamp(blockSize / 10, 6, 120);
    while (n > 0 && ticksDone < (int) allowance && catchUpClock < target)
    {
        const int64_t clock = r.clock;
        const uint64_t rest = r.tickRemainder;
        const double beat = r.beat;
        // tick reads clock, remainder and beat from the runtime, so the catch-up values are lent
        // to it and the live ones put back straight after.
        r.clock = catchUpClock;
        r.tickRemainder = catchUpRemainder;
        r.beat = catchUpBeat;
        tick(true);
        r.clock = clock;
        r.tickRemainder = rest;
        r.beat = beat;
        const uint64_t m = (uint64_t) std::llround(audioRate) + catchUpRemainder;
        catchUpClock += (int64_t) (m / 120);
        catchUpRemainder = m % 120;
        catchUpBeat += (double) (m / 120) * r.tempo / (audioRate * 60.0);
        ++ticksDone;
        --n;
    }
    if (n == 0 && catchUpClock < target)
        return;
    if (ticksDone >= (int) allowance && catchUpClock < target)
        return;
    // The last tick may overshoot the target. If it did by 150 samples, the next regular tick
    // waits 150 samples, which keeps the tick spacing intact.
    const int64_t d = catchUpClock - target;
    r.nextTick = d >= 1 ? r.clock + d : r.clock;
    r.tickRemainder = catchUpRemainder;
    // Event times in the worlds still follow the snapshot's clock. With target 24000 and the live
    // clock at 100000, an event at 23900 moves to 99900, so its distance to the present stays the
    // same.
    const int64_t verschiebung = r.clock - target;
    for (int l = 0; l < 2; ++l)
    {
        World& w = r.world(l);
        for (MotionObject& o : w.objects)
        {
            o.lastCrossing += verschiebung;
            o.nextEventAt += verschiebung;
        }
        for (int64_t& e : w.lastEvent)
            e += verschiebung;
    }
    catchingUp = 0;
    r.queueCount = 0;
    r.worldA.resetTrails();
    r.worldB.resetTrails();
}

void Engine::endCatchUp()
{
    // Breaks a catch-up off where it stands: the worlds keep the state reached so far and regular
    // ticks resume at the present clock.
    if (catchingUp)
    {
        catchingUp = 0;
        runtime.nextTick = runtime.clock;
    }
}

} // namespace wuln
