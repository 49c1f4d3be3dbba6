// The note side of the engine: voice allocation, key release with mono legato, pedals and
// latch, and the MIDI messages the host sends.
#include <algorithm>
#include <cmath>
#include "Engine.h"

namespace wuln
{

// Combines bends as a fraction of the layer's bend range. Channel 1 counts as a master bend of two
// semitones: fully up with a range of 48 it adds 2 / 48, about 0.042. A voice on another channel
// adds its own bend in full, so 0.5 there gives about 0.542 in total. Channel 1 is not added a
// second time for its own voices.
float Engine::bendValue(int layer, int channel) const
{
    // The floor keeps the division below defined if the parameter is 0.
    const float range = std::max(0.01f, layerParams(layer)[L::tuneBend]);
    const int ch = std::clamp(channel, 0, 16);
    return std::clamp(2.0f * channels[1].bend / range + (ch != 1 ? channels[ch].bend : 0.0f), -1.0f, 1.0f);
}

// The pedal on channel 1 holds notes of the other channels too, so a voice is free only when both
// its own channel and channel 1 are up.
bool Engine::pedalDown(int channel) const
{
    return channels[std::clamp(channel, 0, 16)].sustain || channels[1].sustain;
}

// Starts one voice in a layer: picks the voice, then the object it is tied to, then the gate, and
// records the key if one is held. timed marks notes that end by the clock; they have no held key
// and take no channel controllers. A negative object asks for automatic choice.
void Engine::startNote(int layer, int note, int channel, float pitch, float velocity, bool timed, int object, bool crossLayer)
{
    layer = std::clamp(layer, 0, 1);
    channel = std::clamp(channel, 0, 16);
    const float* p = layerParams(layer);
    World& w = runtime.world(layer);
    // At least 1, because it is used as a divisor below.
    const int anzahl = std::clamp(w.count, 1, 64);
    Voice* v = nullptr;
    bool legato = false;
    // In mono mode a played key takes over the voice that is already held instead of opening
    // another. Timed notes neither take over nor get taken over.
    if (!timed && p[L::tuneMono] != 0.0f)
        for (Voice& k : voices[layer])
            if (k.active && !k.released && !k.timed)
            {
                v = &k;
                legato = true;
                break;
            }
    if (v == nullptr)
    {
        for (Voice& k : voices[layer])
            if (!k.active)
            {
                v = &k;
                break;
            }
        if (v == nullptr)
        {
            // No voice is free, so the one with the lowest score is taken. Released voices score
            // their envelope level, so the quietest goes first; timed ones score 1.99 to 2 and
            // held ones 3.99 to 4. Age lowers the score by at most 0.01, which prefers older
            // voices within a class without mixing timed and held ones.
            float bester = 1e30f;
            for (Voice& k : voices[layer])
            {
                const float alter = (float) std::min(k.age, 1000.0) * 1e-5f;
                const float wert = k.released ? k.ampEnv.level : k.timed ? 2.0f - alter : 4.0f - alter;
                if (wert < bester)
                {
                    bester = wert;
                    v = &k;
                }
            }
        }
    }
    if (object < 0)
    {
        if (legato)
            object = v->object;
        else
        {
            // The double modulo gives a valid start even for a negative counter or after the
            // object count has shrunk.
            const int r = ((roundRobin[layer] % anzahl) + anzahl) % anzahl;
            object = r;
            // Walks on from the round-robin position to the first object that no other held voice
            // uses. With 4 objects, start 2, and objects 2 and 3 taken, it lands on 0 and the next
            // search starts at 1. If all are taken, the start position is shared.
            for (int n = 0; n < anzahl; ++n)
            {
                const int kand = (r + n) % anzahl;
                bool belegt = false;
                for (const Voice& k : voices[layer])
                    if (&k != v && k.active && !k.released && !k.timed && k.object == kand)
                        belegt = true;
                if (!belegt)
                {
                    object = kand;
                    break;
                }
            }
            roundRobin[layer] = (object + 1) % anzahl;
        }
    }
    // Needed for objects passed in by the caller and for a legato voice whose object may now lie
    // beyond the count.
    object = std::clamp(object, 0, anzahl - 1);

    RuntimeState& r = runtime;
    int64_t gate = -1;
    // The gate length is in seconds, so this becomes an absolute end on the sample clock. Played
    // notes carry a negative marker instead: -1 normally, -2 for the Sampler in One shot mode.
    if (timed)
        gate = r.clock + (int64_t) (p[L::emitGate] * audioRate);
    else
    {
        if ((int) p[L::sourceType] == 4 && (int) p[L::sampleMode] == 0)
            gate = -2;
        HeldKey* frei = nullptr;
        for (HeldKey& k : keys[layer])
            if (!k.active)
            {
                frei = &k;
                break;
            }
        // With the key list full, the entry with the lowest serial, the oldest key, is
        // overwritten.
        if (frei == nullptr)
        {
            frei = &keys[layer][0];
            for (HeldKey& k : keys[layer])
                if (k.serial < frei->serial)
                    frei = &k;
        }
        *frei = HeldKey{note, channel, velocity, r.noteCounter + 1, 1};
    }
    // Read before start and before lastPitch is updated: legato continues from the pitch sounding
    // now, any other note from the last pitch on its object.
    const float vorher = legato ? v->currentPitch : lastPitch[layer][object];
    xorshift(r.rng[layer]);
    r.noteCounter += 1;
    const SampleData sd = sampleOf(layer);
    v->start(r.noteCounter, object, note, channel, pitch, velocity, timed, gate, p, audioRate, r.rng[layer], vorher,
             legato, &sd);
    voiceListsStale[layer] = 1;
    v->crossLayer = crossLayer ? 1 : 0;
    if (!timed)
    {
        v->pressure = channels[channel].pressure;
        v->slide = channels[channel].slide;
        // In MPE mode noteOn has already added the bend to the pitch, so the normalised bend is 0,
        // and startBend is kept so that later bends count only as the difference.
        v->bendNorm = mpe ? 0.0f : bendValue(layer, channel);
        v->startBend = channels[channel].bend;
        v->modWheel = std::max(channels[channel].modWheel, channels[1].modWheel);
    }
    w.excite(object, velocity);
    refreshVoice(layer, *v, 0.0f);
    lastPitch[layer][object] = v->targetPitch;
    if (!timed)
        lastPlayedPitch = v->targetPitch;
}

// Handles both layers, since the key may have sounded in either. If the same note is held more
// than once on the channel, the oldest key and the oldest voice go first.
void Engine::noteOff(int channel, int note, float releaseVelocity)
{
    channel = std::clamp(channel, 0, 16);
    for (int l = 0; l < 2; ++l)
    {
        HeldKey* taste = nullptr;
        for (HeldKey& k : keys[l])
            if (k.active && k.note == note && k.channel == channel && (taste == nullptr || k.serial < taste->serial))
                taste = &k;
        // Cleared before the mono search below; otherwise the key just lifted could be chosen as
        // the one to return to.
        if (taste != nullptr)
            taste->active = 0;
        Voice* v = nullptr;
        for (Voice& k : voices[l])
            if (k.active && k.keyHeld && !k.timed && k.note == note && k.channel == channel &&
                (v == nullptr || k.serial < v->serial))
                v = &k;
        // In mono mode the lifted key may not be the sounding one. Hold 60, then 64: lifting 60
        // only removes its key entry and the voice stays on 64.
        if (v == nullptr)
            continue;
        const float* p = layerParams(l);
        if (p[L::tuneMono] != 0.0f)
        {
            // The newest key still down takes over the voice without a new start, so lifting 64
            // returns to a held 60.
            HeldKey* rest = nullptr;
            for (HeldKey& k : keys[l])
                if (k.active && (rest == nullptr || k.serial > rest->serial))
                    rest = &k;
            if (rest != nullptr)
            {
                const int ch = std::clamp(rest->channel, 0, 16);
                v->note = rest->note;
                v->channel = ch;
                v->lastQuantised = -200.0f;
                v->velocity = rest->velocity;
                v->bendOffset = 0;
                // The new key may be on another channel, so the bend is split again as for a new
                // note: into the base pitch with MPE, into the normalised bend without it.
                if (mpe)
                {
                    v->basePitch = (float) bendRange[ch] * channels[ch].bend + (float) rest->note;
                    v->startBend = channels[ch].bend;
                    v->bendNorm = 0;
                }
                else
                {
                    v->basePitch = (float) rest->note;
                    v->bendNorm = bendValue(l, ch);
                }
                v->pressure = channels[ch].pressure;
                v->slide = channels[ch].slide;
                refreshVoice(l, *v, 0.0f);
                continue;
            }
        }
        // Latch or pedal delays the release. Clearing keyHeld stops a later note-off from matching
        // this voice again, and the velocity is stored for releasePending.
        if (latched() || pedalDown(channel))
        {
            v->pendingRelease = 1;
            v->keyHeld = 0;
            v->releaseVelocity = releaseVelocity;
        }
        else
            v->release(releaseVelocity, false);
    }
}

// Lets go of voices whose key is already up. Each voice is tested against its own pedal state, so
// channel 1's pedal can still hold it; callers must update the pedal before calling.
void Engine::releasePending(int channel, bool allChannels)
{
    for (auto& l : voices)
        for (Voice& v : l)
            if (v.active && v.pendingRelease && (allChannels || v.channel == channel) && !pedalDown(v.channel))
            {
                v.pendingRelease = 0;
                v.release(v.releaseVelocity, false);
            }
}

// Keyboard modes are 0 single, 1 both layers, 2 split. The split note belongs to the upper side:
// with 60, note 59 plays layer A and note 60 layer B.
void Engine::routeKey(int ch, int note, float velocity, float offset)
{
    const int modus = (int) params[G::keyboardMode];
    const bool fokusB = params[G::keyboardFocus] != 0.0f;
    const int split = (int) params[G::keyboardSplit];
    const bool spielt[2] = {modus == 1 || (modus == 0 && !fokusB) || (modus == 2 && note < split),
                            modus == 1 || (modus == 0 && fokusB) || (modus == 2 && note >= split)};
    for (int l = 0; l < 2; ++l)
        if (spielt[l] && (int) layerParams(l)[L::motionInput] != 1)
            startNote(l, note, ch, (float) note + offset, velocity, false, -1, false);
}

void Engine::noteOn(int ch, int note, int velocity)
{
    // With latch on, the first key after all keys are up drops the latched voices, so a new chord
    // replaces the old one. While any key is down, further notes add to it. Voices held by a pedal
    // stay.
    if (latched())
    {
        bool gehalten = false;
        for (auto& k : keys)
            for (HeldKey& h : k)
                gehalten = gehalten || h.active;
        if (!gehalten)
            for (auto& l : voices)
                for (Voice& v : l)
                    if (v.active && v.pendingRelease && !pedalDown(v.channel))
                    {
                        v.pendingRelease = 0;
                        v.release(0.5f, false);
                    }
    }
    // A repeated key without a note-off between first ends its earlier key entry. This comes after
    // the latch test, which must still see that key as held.
    noteOff(ch, note, 0.5f);
    if ((wasPlaying || !seenTransport) && fadeEnd < 0)
        stopped = 0;
    // In semitones: a range of 48 with a bend of 0.25 raises the start pitch by 12.
    const float offset = mpe ? (float) bendRange[ch] * channels[ch].bend : 0.0f;
    routeKey(ch, note, (float) velocity / 127.0f, offset);
}

// Handles one complete channel message. Missing data bytes count as 0, and messages without a
// status byte, as well as system messages from 0xF0 up, are ignored.
void Engine::midiIn(const uint8_t* bytes, int length)
{
    if (bytes == nullptr || length < 1)
        return;
    const int s = bytes[0];
    if (s < 0x80 || s >= 0xF0)
        return;
    const int art = s & 0xF0;
    // Channels are counted from 1 here, so index 1 is the master channel in the tests below.
    const int ch = (s & 15) + 1;
    const int d1 = length > 1 ? bytes[1] & 127 : 0;
    const int d2 = length > 2 ? bytes[2] & 127 : 0;
    ChannelState& k = channels[ch];
    // Brings sounding voices up to date after a controller change. Channel 1 reaches the untimed
    // voices of all channels, any other channel only its own. The channel state must be stored
    // before the call, since the values are read from it.
    auto stimmenNachfuehren = [&](int welche)
    {
        for (int l = 0; l < 2; ++l)
            for (Voice& v : voices[l])
            {
                if (!v.active || v.timed || (ch != 1 && v.channel != ch))
                    continue;
                const int vc = std::clamp(v.channel, 0, 16);
                switch (welche)
                {
                    // Pressure for a single key: only voices playing that note take the value.
                    case 0: if (v.note == d1) v.pressure = (float) d2 / 127.0f; break;
                    case 1: v.pressure = k.pressure; break;
                    case 2: v.slide = k.slide; break;
                    case 3: v.modWheel = std::max(channels[vc].modWheel, channels[1].modWheel); break;
                    default:
                        if (!mpe)
                            v.bendNorm = bendValue(l, vc);
                        else
                            v.bendOffset = (channels[vc].bend - v.startBend) * (float) bendRange[vc];
                        break;
                }
                refreshVoice(l, v, 0.0f);
            }
    };
    switch (art)
    {
        case 0x90:
            forcePublish = 1;
            if (d2 > 0)
                noteOn(ch, d1, d2);
            else
                noteOff(ch, d1, 0.5f);
            break;
        case 0x80:
            forcePublish = 1;
            noteOff(ch, d1, (float) d2 / 127.0f);
            break;
        case 0xB0:
            switch (d1)
            {
                case 120:
                {
                    Command c;
                    c.type = 4;
                    command(c);
                    break;
                }
                // Key entries are cleared first, and voices are then released directly, without
                // asking the pedal or latch. Timed notes keep running.
                case 123:
                    for (int l = 0; l < 2; ++l)
                    {
                        for (HeldKey& h : keys[l])
                            if (ch == 1 || h.channel == ch)
                                h.active = 0;
                        for (Voice& v : voices[l])
                            if (v.active && !v.timed && (ch == 1 || v.channel == ch))
                                v.release(0.5f, true);
                    }
                    k.sustain = 0;
                    break;
                case 121:
                    k = ChannelState{};
                    // The reset above also lifts the pedal, so the voices it was holding must be
                    // let go here.
                    releasePending(ch, ch == 1);
                    break;
                case 64:
                    k.sustain = d2 >= 64;
                    if (!k.sustain)
                        releasePending(ch, ch == 1);
                    break;
                case 101: rpnMsb[ch] = d2; break;
                case 100: rpnLsb[ch] = d2; break;
                case 6:
                    // Data entry counts only while registered parameter 0, the pitch bend range,
                    // is selected on this channel. A value of 0 is ignored, so the range stays at
                    // its previous setting.
                    if (rpnMsb[ch] == 0 && rpnLsb[ch] == 0 && d2 > 0)
                        bendRange[ch] = d2;
                    break;
                case 74:
                    k.slide = (float) d2 / 127.0f;
                    stimmenNachfuehren(2);
                    break;
                case 1:
                    k.modWheel = (float) d2 / 127.0f;
                    stimmenNachfuehren(3);
                    break;
                default: break;
            }
            break;
        case 0xE0:
            // Joins two 7-bit halves around the centre 64, 0: the pair 96, 0 gives 32 * 128 / 8192
            // = 0.5. The top value 127, 127 reaches just under 1.
            k.bend = std::clamp((float) ((d2 - 64) * 128 + d1) / 8192.0f, -1.0f, 1.0f);
            stimmenNachfuehren(4);
            break;
        case 0xD0:
            k.pressure = (float) d1 / 127.0f;
            stimmenNachfuehren(1);
            break;
        case 0xA0:
            stimmenNachfuehren(0);
            break;
        default:
            break;
    }
}

} // namespace wuln
