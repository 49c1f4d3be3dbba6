// The audio-thread side of the processor: block start, MIDI with controller gestures and the
// leader's octave.load(std::memory_order_relaxed) shift, leader following, and the per-sample loop around the engine.
#include <cmath>
#include "Processor.h"
#include "host/ModulKatalog.h"

namespace wuln
{

// Brings one block's outside state into the engine in a fixed order: parameters with a pending
// state request, then editor choices, media, a release-all and last the queued commands. Commands
// come last so that they act on the state just restored instead of being overwritten by it.
void Processor::takeBlockInputs()
{
    // The sequence is odd while a writer such as morph or mutate is between its two increments. An
    // odd value skips parameters and request alike, and the engine plays on with those of the
    // previous block.
    const int64_t s = parameterSequence.load(std::memory_order_acquire);
    if ((s & 1) == 0)
    {
        for (int i = 0; i < slotCount; ++i)
            blockValues[(size_t) i] = values[(size_t) i] != nullptr ? values[(size_t) i]->load(std::memory_order_relaxed) : 0.0f;
        const int64_t g = requestGeneration.load(std::memory_order_acquire);
        // An unchanged sequence proves that no writer started during the copy. Otherwise
        // blockValues may mix old and new values, so nothing is handed over and the next block
        // tries again.
        if (parameterSequence.load(std::memory_order_acquire) == s)
        {
            engine->setParameters(blockValues.data());
            // The request must carry the generation seen under this sequence. If a newer one has
            // slipped in or the read fails, appliedGeneration stays behind and the request is
            // tried again in a later block.
            if (g != appliedGeneration.load(std::memory_order_relaxed) && requests.read(*audioRequest) && audioRequest->generation == g)
            {
                // A partial request replaces only the layers in its mask and, if asked, the
                // gesture loop. A full image replaces the runtime, and without an image just the
                // program is loaded.
                if (audioRequest->partial)
                    engine->restoreLayers(audioRequest->image, audioRequest->layerMask, audioRequest->withLoop);
                else if (audioRequest->hasImage)
                    engine->restoreRuntime(audioRequest->image);
                else
                    engine->loadProgram(audioRequest->program);
                appliedGeneration.store(g, std::memory_order_release);
            }
        }
    }
    editorSlots.read(audioEditor);
    for (int l = 0; l < 2; ++l)
    {
        engine->collector[l] = std::clamp(audioEditor.collector[l], 0, 2);
        engine->selected[l] = std::clamp(audioEditor.selected[l], -1, 63);
    }
    deliverMedia();
    // The exchange takes the flag and clears it in one step, so several requests between two
    // blocks end in a single command.
    if (releaseAllPending.exchange(0) != 0)
    {
        Command c;
        c.type = 4;
        c.gesture.index = -1;
        engine->command(c);
    }
    // The ring hands out its content as up to two runs. With 8 places, 5 commands starting at
    // place 6 come as places 6 to 7 and then 0 to 2, which keeps their order.
    int s1, n1, s2, n2;
    const int bereit = fifo.getNumReady();
    fifo.prepareToRead(bereit, s1, n1, s2, n2);
    for (int i = 0; i < n1; ++i)
        engine->command(commands[(size_t) (s1 + i)]);
    for (int i = 0; i < n2; ++i)
        engine->command(commands[(size_t) (s2 + i)]);
    // The places are given back only after the engine has taken the commands; earlier, the writer
    // could overwrite them while they are being read.
    fifo.finishedRead(n1 + n2);
}

// Points the engine's media views at the assets acquired for this block. The views hold bare
// pointers, so they count on the acquisition lasting until processBlock calls release after its
// last sample.
void Processor::deliverMedia()
{
    // When set, this reports all four slots as changed below, even where the asset pointer is the
    // same as before.
    const bool vergessen = forgetDelivered.exchange(false);
    // An offline render takes media where a real-time one would have had them loaded, so two
    // bounces agree; real-time blocks never wait and play a loading slot as empty. It waits
    // once for what was assigned since it last waited: a load that outlasts the wait plays as
    // empty instead of holding up every block after it.
    if (isNonRealtime())
    {
        // The count is taken before the wait, so a load that begins during it makes the numbers
        // differ and the next offline block waits again.
        const uint64_t begonnen = mediaSlots->loadsBegun();
        if (begonnen != loadsWaitedFor)
        {
            mediaSlots->waitLoaded(60000);
            loadsWaitedFor = begonnen;
        }
    }
    for (int j = 0; j < 4; ++j)
    {
        // Slots alternate between sample and video per layer, whereas the engine keeps both
        // samples first. Slot 2 is layer 1's sample and goes to view 1; slot 1 is layer 0's video
        // and goes to view 2.
        const int layer = j / 2;
        const bool video = (j & 1) != 0;
        const Asset* a = mediaSlots->acquire(j);
        if (a != deliveredAssets[j] || vergessen)
        {
            engine->mediaChanged(layer, video);
            deliveredAssets[j] = a;
        }
        // The view is rewritten in each block, not just after a change. An empty slot gets a view
        // without data, and a mono sample a null second channel.
        MediaView& v = engine->media[video ? 2 + layer : layer];
        if (a == nullptr)
            v = video ? MediaView{nullptr, nullptr, 0, 0.0} : MediaView{};
        else if (video)
            v = MediaView{a->pixels.data(), a->frameTimes.data(), (int64_t) a->frameTimes.size(), a->duration};
        else
            v = MediaView{a->channels[0].data(), a->channels[1].empty() ? nullptr : a->channels[1].data(),
                          (int64_t) a->channels[0].size(), a->sampleRate};
    }
}

// Shifts a note message by the leader's octaves and returns false if it must not reach the engine.
// noteMemory keeps, per channel and key, what happened to the note-on: 0 is nothing known, 1 is
// swallowed, and other values are the octave plus 100. A release thus finds its note even if the
// octave changed while the key was held.
bool Processor::transposeNote(uint8_t* m)
{
    const int art = m[0] & 0xF0;
    const int key = m[1] & 0x7F;
    uint8_t& speicher = noteMemory[m[0] & 0x0F][key];
    // A note-on with velocity 0 is a release in MIDI and takes the path below.
    if (art == 0x90 && (m[2] & 0x7F) > 0)
    {
        const int ziel = key + 12 * octave.load(std::memory_order_relaxed);
        // Key 120 one octave up would be 132, outside MIDI's range. The note is dropped and
        // marked, so that its release is dropped too.
        if (ziel < 0 || ziel > 127)
        {
            speicher = 1;
            return false;
        }
        speicher = (uint8_t) (octave.load(std::memory_order_relaxed) + 100);
        m[1] = (uint8_t) ziel;
        return true;
    }
    const uint8_t alt = speicher;
    // Key pressure arrives while the key is still down, so it must leave the memory for the
    // release to come.
    if (art != 0xA0)
        speicher = 0;
    if (alt == 1)
        return false;
    // Key 60 struck at octave 1 stores 101 and sounds as 72. If the octave is 0 by the time of the
    // release, 101 - 100 still gives 1 and the release goes to 72. Without a memory the current
    // octave counts.
    const int shift = alt >= 97 ? (int) alt - 100 : octave.load(std::memory_order_relaxed);
    const int ziel = key + 12 * shift;
    if (ziel < 0 || ziel > 127)
        return false;
    m[1] = (uint8_t) ziel;
    return true;
}

// Turns the learned controllers, one for x and one for y per layer, into a drag on the engine. The
// first event begins a gesture with phase 0 and later ones move it with phase 1; processBlock ends
// it with phase 2 when the controller falls silent. One controller may serve several axes.
void Processor::gestureController(int c, int v)
{
    const int64_t jetzt = engine->live().clock;
    const double rate = engine->rate();
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 2; ++k)
        {
            if (c != gestureCc[l][k].load(std::memory_order_relaxed))
                continue;
            const float wert = (float) v / 127.0f;
            float dt;
            uint32_t phase;
            // A negative time means that no gesture is running on this layer, so tool, object and
            // start position are settled here and then kept until it ends.
            if (lastCcTime[l] < 0)
            {
                const World& w = engine->live().world(l);
                const int mode = std::clamp(w.mode, 0, 21);
                int tool = audioEditor.tool[l];
                const int* angebot = toolsOfMode[mode];
                // The editor's tool counts only if the current mode offers it; otherwise the
                // mode's first tool is used.
                if (tool < 0 || (tool != angebot[0] && tool != angebot[1] && tool != angebot[2]))
                    tool = angebot[0];
                gestureTool[l] = tool;
                const int gewaehlt = audioEditor.selected[l];
                float px = 0.5f, py = 0.5f;
                int index = 0;
                if (tool == toolTriggerLine)
                {
                    // Each handle owns two bits of the mask: handle 1 has bit 2 for x and bit 3
                    // for y. A coordinate overridden at run time goes before its parameter, so the
                    // gesture starts where the line really is.
                    const int h = std::clamp(audioEditor.lineHandle[l], 0, 1);
                    const RuntimeState& r = engine->live();
                    const float* p = engine->values();
                    px = (r.lineOverrideMask & (1u << (2 * h))) ? r.lineOverride[2 * h] : p[G::crossingX1 + 2 * h];
                    py = (r.lineOverrideMask & (2u << (2 * h))) ? r.lineOverride[2 * h + 1] : p[G::crossingY1 + 2 * h];
                    index = h;
                }
                else if ((tool == toolMove && (mode == 0 || mode == 2 || mode == 4)) || tool == toolFeed)
                {
                    // The selection can be -1 or beyond what this mode has, so it is clamped to
                    // the anchors in use: the world's own count for toolFeed, one in mode 2 and
                    // two otherwise.
                    const int n = tool == toolFeed ? std::clamp(w.anchorCount, 1, 8) : mode == 2 ? 1 : 2;
                    index = std::clamp(gewaehlt, 0, n - 1);
                    px = w.anchors[index][0];
                    py = w.anchors[index][1];
                }
                else
                {
                    // An empty world is treated as having one object, which keeps the index at 0
                    // instead of giving clamp an upper bound below its lower one.
                    index = std::clamp(gewaehlt, 0, std::clamp(w.count, 1, 64) - 1);
                    px = w.objects[index].x;
                    py = w.objects[index].y;
                }
                gestureObject[l] = index;
                // The start position matters for the axis whose controller has not moved: it stays
                // where the object is instead of jumping.
                gesturePos[l][0] = std::isfinite(px) ? px : 0.5f;
                gesturePos[l][1] = std::isfinite(py) ? py : 0.5f;
                gestureVel[l][0] = gestureVel[l][1] = 0;
                // A first event has no predecessor to measure from, so a fixed 25 ms stands in for
                // the time passed.
                dt = 0.025f;
                phase = 0;
            }
            else
            {
                // The lower limit of 8 ms avoids a division by zero when both controllers arrive
                // on the same sample.
                dt = std::max((float) ((double) (jetzt - lastCcTime[l]) / rate), 0.008f);
                phase = 1;
            }
            // The speed needs the old position, so it comes before the assignment. One controller
            // step after 8 ms gives 1/127/0.008, about 0.98 per second; a first jump from 0.5 to 1
            // gives 20 and is cut to 2.4.
            gestureVel[l][k] = std::clamp((wert - gesturePos[l][k]) / dt, -2.4f, 2.4f);
            gesturePos[l][k] = wert;
            Command cmd;
            cmd.type = 0;
            cmd.layer = l;
            cmd.gesture = Gesture{l, gestureTool[l], phase, gestureObject[l], gesturePos[l][0], gesturePos[l][1],
                                  gestureVel[l][0], gestureVel[l][1]};
            engine->command(cmd);
            lastCcTime[l] = jetzt;
        }
}

void Processor::midiEvent(const uint8_t* data, int size)
{
    if (size != 3)
    {
        engine->midiIn(data, size);
        return;
    }
    // The message is copied because transposeNote rewrites the key, and the host's data is const
    // here.
    uint8_t m[3] = {data[0], data[1], data[2]};
    const int art = m[0] & 0xF0;
    if (art == 0xB0)
    {
        const int c = m[1] & 0x7F, v = m[2] & 0x7F;
        int ziel = learnTarget.load();
        // Left out are bank select (0 and 32), the pedals and switches from 64 to 69, and the
        // channel mode messages from 120 up.
        const bool lernbar = (c >= 1 && c <= 31) || (c >= 33 && c <= 63) || (c >= 70 && c <= 119);
        // The exchange succeeds only if the target is still the one read above, so a learn
        // cancelled or moved by another thread in between assigns nothing.
        if (ziel >= 0 && ziel <= 3 && lernbar && learnTarget.compare_exchange_strong(ziel, -1))
        {
            gestureCc[ziel / 2][ziel % 2].store(c);
            // Target and controller are packed into one number: target 2 with controller 74 gives
            // 586.
            lastLearned.store(ziel * 256 + c);
        }
        gestureController(c, v);
        engine->midiIn(m, 3);
        return;
    }
    if (art == 0x90 || art == 0x80 || art == 0xA0)
    {
        if (transposeNote(m))
            engine->midiIn(m, 3);
        return;
    }
    engine->midiIn(m, 3);
}

// Sets the scale of one section, turning cents into semitones: a period of 1200 becomes 12. A
// section with an unusable step count or period leaves the default scale at 440 Hz.
void Processor::applySection(const vyxvst::BusAbschnitt& s)
{
    Scale sc;
    float neuA4 = 440.0f;
    if (s.stufenZahl >= 1 && s.stufenZahl <= 72 && std::isfinite(s.periodeCent) && s.periodeCent > 0)
    {
        sc.count = s.stufenZahl;
        sc.root = std::clamp(s.grundton, 0, 11);
        sc.period = s.periodeCent / 100.0f;
        for (int i = 0; i < 72; ++i)
            sc.steps[i] = i < sc.count && std::isfinite(s.stufenCent[i]) ? s.stufenCent[i] / 100.0f : 0.0f;
        // The reference pitch belongs to the whole slot, not to the section, so slotCopy must
        // already hold the slot that the section came from.
        const float hz = slotCopy->a4Hz;
        neuA4 = std::isfinite(hz) && hz > 100.0f ? hz : 440.0f;
    }
    engine->setScale(sc, neuA4);
    a4.store(neuA4, std::memory_order_relaxed);
}

// Brings slotCopy up to date and returns false if no consistent copy was to be had; readLeader
// then decides by the last heartbeat whether to hold the scale.
bool Processor::slotLesen(const vyxvst::BusPlatz* platz)
{
    // A leader writes its slot's image under the sequence, so an unchanged sequence leaves the
    // copy as it is (a block's copy of the whole slot otherwise); only the heartbeat moves
    // outside it.
    if (platz == copiedSlot && vyxvst::sequenzLesen(platz) == copiedSequence)
    {
        slotCopy->herzschlagMs = vyxvst::herzschlagLesen(platz);
        return true;
    }
    copiedSlot = nullptr;   // a torn copy is read again
    uint32_t sequenz = 0;
    if (!vyxvst::busLesen(platz, slotCopy.get(), &sequenz))
        return false;
    copiedSlot = platz;
    copiedSequence = sequenz;
    return true;
}

// Applies the section in force at the block's start and lists the later ones of this block in
// changes, returning their number. An unreadable slot keeps the current scale while its leader
// still counts as alive; without a living leader the standard tuning returns.
int Processor::readLeader(const Transport& t, int n)
{
    const int kanal = std::clamp((int) engine->values()[G::tuningBus], 0, 3);
    vyxvst::BusKopf* bus = leiterBus != nullptr ? leiterBus : vyxvst::leiterBusEchtzeit();
    auto standard = [this]
    {
        engine->setScale(Scale{}, 440.0f);
        a4.store(440.0f, std::memory_order_relaxed);
        octave.store(0, std::memory_order_relaxed);
        return 0;
    };
    if (bus != nullptr && slotLesen(vyxvst::busPlatz(bus, kanal)))
    {
        const vyxvst::BusPlatz& p = *slotCopy;
        // Noted before the check for life, so that a later failed read on the same channel can
        // still be judged by them.
        lastHeartbeat = p.herzschlagMs;
        lastChannel = kanal;
        if (!vyxvst::herzschlagLebt(p.herzschlagMs, vyxvst::jetztMs()) || p.abschnittZahl < 0)
            return standard();
        octave.store(vyxvst::oktaveLesen(bus, kanal), std::memory_order_relaxed);
        const int zahl = std::clamp(p.abschnittZahl, 0, 64);
        double d = 0;
        uint64_t wort;
        // The base section's start is read here as a bit pattern, not as a time. Only a word with
        // the expected top bits and a mode from 1 to 3 yields a delay d; otherwise d stays 0.
        std::memcpy(&wort, &p.basis.beginn, 8);
        const int modus = (int) ((wort >> 48) & 15);
        if ((wort >> 56) == 0x4B && ((wort >> 52) & 15) == 1 && modus >= 1 && modus <= 3)
        {
            auto v = [wort](int e) { return (int) ((wort >> (8 * e)) & 0xFF); };
            if (modus == 1)
            {
                // Mode 1 picks the byte of this instance's level, in quarters of a beat: a byte of
                // 6 delays by 1.5 beats.
                const int ebene = kettenEbene >= 0 && kettenEbene <= 5 ? kettenEbene : (int) vyxvst::ebeneVon("shorrin");
                d = v(ebene) * 0.25;
            }
            else if (kettenAnzahl > 1)
            {
                // Modes 2 and 3 spread the delay along the chain, 3 in reverse. With a byte of 8
                // and five members, position 1 gets round(8 * 1 / 4) * 0.25 = 0.5 beats in mode 2
                // and 1.5 in mode 3.
                int pos = std::clamp(kettenPosition, 0, kettenAnzahl - 1);
                if (modus == 3)
                    pos = kettenAnzahl - 1 - pos;
                d = std::round((double) v(0) * pos / (kettenAnzahl - 1)) * 0.25;
            }
        }
        // The first section is never delayed.
        auto start = [&](int i) { return p.abschnitte[i].beginn + (i > 0 && d > 0 ? d : 0.0); };
        int u = 0;
        // Counts the sections already begun, which relies on their being sorted by start. The
        // small tolerance lets one that starts exactly at the block's position count in spite of
        // rounding.
        while (u < zahl && start(u) <= t.ppq + 1e-9)
            ++u;
        applySection(u > 0 ? p.abschnitte[u - 1] : p.basis);
        int anzahl = 0;
        if (t.playing && t.tempo > 0 && n > 0)
        {
            // Samples per beat: 24000 at 48 kHz and 120 bpm.
            const double proSchlag = engine->rate() * 60.0 / t.tempo;
            for (int i = u; i < zahl && anzahl < 64; ++i)
            {
                const double offset = (start(i) - t.ppq) * proSchlag;
                // Written as a negation so that a NaN offset ends the loop too.
                if (!(offset < n))
                    break;
                // Rounding can reach the block's length: with 512 samples an offset of 511.7
                // becomes 512, and the clamp brings it back to 511.
                changes[(size_t) anzahl++] = {(int) std::clamp(std::llround(offset), 0ll, (long long) n - 1), i};
            }
        }
        return anzahl;
    }
    if (kanal == lastChannel && vyxvst::herzschlagLebt(lastHeartbeat, vyxvst::jetztMs()))
    {
        octave.store(bus != nullptr ? vyxvst::oktaveLesen(bus, kanal) : 0, std::memory_order_relaxed);
        return 0;
    }
    return standard();
}

// Renders a block sample by sample, so that scale changes, MIDI and gesture ends fall on their
// exact sample.
void Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals keineDenormalen;
    bypassedLastBlock = false;
    engine->mpe = 0;
    takeBlockInputs();
    const int n = buffer.getNumSamples();
    Transport t;
    // Without a position from the host, the engine's own beat carries on.
    t.ppq = engine->live().beat;
    if (auto* kopf = getPlayHead())
        if (auto pos = kopf->getPosition())
        {
            t.valid = 1;
            t.playing = pos->getIsPlaying() ? 1 : 0;
            if (auto bpm = pos->getBpm())
                t.tempo = *bpm;
            if (auto ppq = pos->getPpqPosition())
                t.ppq = *ppq;
            if (auto s = pos->getTimeInSamples())
            {
                t.hostSample = *s;
                t.hasHostSample = 1;
            }
            // A bar is measured in quarter notes: 6/8 gives 3.
            if (auto sig = pos->getTimeSignature())
                t.beatsPerBar = std::max(0.5, 4.0 * sig->numerator / std::max(1, sig->denominator));
        }
    if (!std::isfinite(t.tempo))
        t.tempo = 120;
    if (!std::isfinite(t.ppq))
        t.ppq = engine->live().beat;
    // Must follow the repair of tempo and position above, as the section search and the sample
    // offsets are worked out from both.
    const int wechsel = readLeader(t, n);
    changeCount = wechsel;
    engine->setTransport(t, n);
    auto it = midi.cbegin();
    const auto ende = midi.cend();
    int w = 0;
    float* links = buffer.getNumChannels() > 0 ? buffer.getWritePointer(0) : nullptr;
    float* rechts = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        // Scale changes go before the MIDI of the same sample, so a note struck on a section's
        // first sample already meets the new scale. If several fall on one sample, the last one
        // stays.
        while (w < wechsel && changes[(size_t) w].first == i)
            applySection(slotCopy->abschnitte[changes[(size_t) w++].second]);
        for (; it != ende && (*it).samplePosition <= i; ++it)
        {
            const auto e = *it;
            midiEvent(e.data, e.numBytes);
        }
        for (int l = 0; l < 2; ++l)
            if (lastCcTime[l] >= 0 && (double) (engine->live().clock - lastCcTime[l]) > 0.065 * engine->rate())
            {
                Command c;
                c.type = 0;
                c.layer = l;
                c.gesture = Gesture{l, gestureTool[l], 2, gestureObject[l], gesturePos[l][0], gesturePos[l][1],
                                    gestureVel[l][0], gestureVel[l][1]};
                engine->command(c);
                lastCcTime[l] = -1;
            }
        float l = 0, r = 0;
        engine->renderSample(l, r);
        if (links)
            links[i] = l;
        if (rechts)
            rechts[i] = r;
    }
    for (int c = 2; c < buffer.getNumChannels(); ++c)
        buffer.clear(c, 0, n);
    midi.clear();
    engine->endBlock();
    // Not before the last sample: the engine's media views point into the assets acquired by
    // deliverMedia.
    mediaSlots->release();
}

// Keeps the engine running during bypass, without MIDI and with its output discarded, so that
// clock, parameters and transport stay current. The release command is sent only on the first
// bypassed block.
void Processor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (!bypassedLastBlock)
    {
        Command c;
        c.type = 4;
        c.gesture.index = -1;
        engine->command(c);
        bypassedLastBlock = true;
    }
    midi.clear();
    processBlock(buffer, midi);
    buffer.clear();
    // Set again because processBlock clears it.
    bypassedLastBlock = true;
}

} // namespace wuln
