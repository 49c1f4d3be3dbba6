/*
 * Carries a voice from note start to output samples. start resets its state and keeps the last
 * output of a note still sounding; updateControl collects the modulation sources, routes them to
 * destinations and sets the targets of a ramp; advance moves along that ramp, and deriveParameters
 * turns the point reached into gains and coefficients. The source is then rendered by kind, and
 * renderOutput for one voice or outputLanes for many applies envelope, filter, loudness, pan and
 * fade. Voices with lane storage attached also write their values there, in half slot >> 3 and
 * lane slot & 7.
 */
#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "EngineLayout.h"
#include "LaneMath.h"
#include "modul/Naeherung.h"

namespace wuln
{
namespace
{
constexpr float zweiPi = 6.283185307179586f;

// Splits the cycle count c plus the phase offset into a whole cycle n and a position p within it.
// Forms 3 and up take their random values from a hash of n and the LFO index instead of a running
// generator, so the same cycle gives the same value whenever it is evaluated. The default form
// eases from H(n) to H(n + 1): at p = 0.5 the weight is 0.25 * 2 = 0.5, and it reaches 1 where the
// next cycle starts from that very value.
float lfoWert(int i, int form, double c, float phase)
{
    const double t = phase + c;
    const double n = std::floor(t);
    const float p = (float) (t - n);
    // The step through int64_t keeps negative cycle numbers defined: converting a negative double
    // straight to uint32_t is undefined, while narrowing the integer wraps.
    auto H = [i](double k) { return hashUnit((uint32_t) (int64_t) k ^ (0x7200131u + (uint32_t) i)); };
    switch (form)
    {
        case 0: return 0.5f + 0.5f * std::sin(zweiPi * p);
        case 1: return 1.0f - std::fabs(2.0f * p - 1.0f);
        case 2: return p < 0.5f ? 1.0f : 0.0f;
        case 3: return H(n);
        default:
        {
            const float a = H(n);
            return a + p * p * (3.0f - 2.0f * p) * (H(n + 1) - a);
        }
    }
}

} // namespace

Voice::Voice()
{
    std::memset(ring, 0, sizeof(ring));
}

void Voice::start(uint64_t serial_, int object_, int note_, int channel_, float pitch, float velocity_, bool timed_,
                  int64_t gateEnd_, const float* p, double outputRate_, unsigned seed_, float previousPitch,
                  bool legato, const SampleData* sample)
{
    // A voice with output lanes leaves its last output there.
    if (laneOutputs != nullptr)
    {
        const OutputLanes& o = laneOutputs->half[slot >> 3];
        heldL = o.lastL[slot & 7];
        heldR = o.lastR[slot & 7];
    }
    else
    {
        heldL = lastL;
        heldR = lastR;
    }
    // The fade over a note still sounding lasts 2 ms, 96 samples at 48000 Hz, and at least 8.
    // fadeLeft has to be set before active becomes 1, because the old value tells whether there is
    // anything to fade from.
    fadeLength = std::max(8, (int) (0.002 * outputRate_));
    fadeLeft = active ? fadeLength : 0;
    active = 1;
    released = 0;
    keyHeld = 1;
    pendingRelease = 0;
    detached = 0;
    fastRelease = 0;
    releaseVelocity = 0.5f;
    slide = 0.5f;
    pressure = bendNorm = modWheel = bendOffset = startBend = 0.0f;

    serial = serial_;
    object = object_;
    note = note_;
    channel = channel_;
    velocity = velocity_;
    timed = timed_ ? 1 : 0;
    gateEnd = gateEnd_;
    outputRate = outputRate_;
    outputPeriod = 1.0 / outputRate;
    tractStep = 44000.0 / outputRate;
    sourceKind = (int) p[L::sourceType];
    modelAlgorithm = (int) p[L::modelAlgorithm];
    basePitch = targetPitch = pitch;
    lastQuantised = -200.0f;
    age = 0;
    samplesRendered = 0;

    // Mode 0 starts on the new pitch, mode 1 glides in legato playing alone, and other modes glide
    // whenever there is a previous pitch. Values of -150 or below stand for no previous pitch.
    const int porta = (int) p[L::tunePortamento];
    if (porta == 0 || (porta == 1 && !legato) || previousPitch <= -150.0f)
        currentPitch = pitch;
    else
        currentPitch = previousPitch;

    // Setting the lowest bit keeps the generator from starting at zero; as a result seeds 6 and 7
    // give the same note.
    seed = seed_ | 1u;
    rng = seed;
    for (float& r : noteRandom)
        r = uniform(rng);
    for (double& s : lfoStart)
        s = uniform(rng);

    carrierPhase = ensemblePhase1 = ensemblePhase2 = 0;
    modPhase = feedback = foldPrev = foldPrevIntegral = 0;
    foldPrimed = 0;
    std::fill(std::begin(sources), std::end(sources), 0.0f);
    std::fill(std::begin(routeState), std::end(routeState), 0.0f);
    for (float* a : {modTotal, modFrom, modTo, modStepped, modNow})
        std::fill(a, a + destinationCount, 0.0f);
    lfo[0] = lfo[1] = 0;
    env[0] = env[1] = ampEnv = Envelope{};
    step = 0;
    svf[0] = svf[1] = Svf{};
    for (int c = 0; c < 2; ++c)
    {
        decShortA[c] = DecimatorShort{};
        decShortB[c] = DecimatorShort{};
        decLong[c] = DecimatorLong{};
    }
    tractDecimator = DecimatorLong{};
    if (laneDecimators != nullptr)
        laneDecimators->clear(slot);
    if (laneOutputs != nullptr)
    {
        OutputLanes& o = laneOutputs->half[slot >> 3];
        const int j = slot & 7;
        for (int c = 0; c < 2; ++c)
        {
            o.ic1[c][j] = svf[c].ic1;
            o.ic2[c][j] = svf[c].ic2;
            o.gNow[c][j] = svf[c].gNow;
        }
        o.loudnessSmoothing[j] = (float) std::min(500.0 / outputRate, 1.0);
        // Used as a lane mask by outputLanes, so it has to be all ones or all zeros. The
        // oscillator (0) and the sampler (4) pass the filter.
        o.filtered[j] = sourceKind == 0 || sourceKind == 4 ? -1 : 0;
    }
    std::memset(align, 0, sizeof(align));
    alignPos = 0;
    writeIndex = written = 0;
    loopState = exciteNoise = 0;
    std::fill(std::begin(y1), std::end(y1), 0.0f);
    std::fill(std::begin(y2), std::end(y2), 0.0f);
    phase1 = phase2 = 0;
    state1 = state2 = dcIn = dcOut = 0;
    std::fill(std::begin(fwd), std::end(fwd), 0.0f);
    std::fill(std::begin(bwd), std::end(bwd), 0.0f);
    tractClock = glottisPhase = 0;
    std::fill(std::begin(tractRing), std::end(tractRing), 0.0f);
    tractCount = 0;
    lastTract = 0;
    firstUpdate = 1;
    steady = 0;
    // NaN equals nothing: the first parameters work everything out.
    seenCutoff = seenResonance = frequencyPitchSeen = decaySeen[0] = decaySeen[1] = std::nanf("");
    std::fill(std::begin(seenSource), std::end(seenSource), std::nanf(""));
    // The sampler places its start on the first rendered sample, where the region is known.
    position = 0;
    writeSourceLanes(true);
    (void) sample;
    modelStateToLanes();
}

// Notes the release velocity and the lifted key in every case, but an unforced release leaves the
// envelopes of a sampler note with gateEnd -2 running. The released flag lets the envelopes enter
// their release once, so a repeated call cannot restart it.
void Voice::release(float relVel, bool forced)
{
    releaseVelocity = relVel;
    keyHeld = 0;
    if (!forced && sourceKind == 4 && gateEnd == -2)
        return;
    if (!released)
    {
        released = 1;
        ampEnv.release();
        env[0].release();
        env[1].release();
    }
}

void Voice::updateControl(const float* p, const float* g, const Scale& scale, const MotionObject& o, double beat,
                          double seconds, double tempo, float dt, float a4Offset)
{
    if (!active)
        return;
    // A detached voice goes on with its last copy, so whatever o holds from then on no longer
    // reaches its sources.
    if (!detached)
        objectCopy = o;
    const MotionObject& c = objectCopy;
    // The index is the number a route stores as its source, and 0 means no source. The routing
    // loop below also tests 18, 19 and 22 by number, so the entries cannot be renumbered on their
    // own.
    sources[0] = 0.0f;
    sources[1] = c.x;
    sources[2] = c.y;
    sources[3] = std::clamp(1.5f * std::sqrt(c.vx * c.vx + c.vy * c.vy) + 0.2f * std::fabs(c.change), 0.0f, 1.0f);
    sources[4] = std::clamp(c.energy, 0.0f, 1.0f);
    sources[5] = std::clamp(0.12f * c.age, 0.0f, 1.0f);
    sources[6] = 0.5f + 0.5f * std::clamp(c.vx, -1.0f, 1.0f);
    sources[7] = 0.5f + 0.5f * std::clamp(c.vy, -1.0f, 1.0f);
    sources[8] = std::clamp(c.level, 0.0f, 1.0f);
    sources[9] = 0.5f + 0.5f * std::clamp(5.0f * c.change, -1.0f, 1.0f);
    sources[10] = std::clamp(c.flow, 0.0f, 1.0f);
    sources[11] = std::clamp(c.generation, 0.0f, 1.0f);
    sources[12] = velocity;
    sources[13] = releaseVelocity;
    sources[14] = pressure;
    sources[15] = slide;
    sources[16] = 0.5f + 0.5f * bendNorm;
    sources[17] = modWheel;

    for (int i = 0; i < 2; ++i)
    {
        const float* l = p + L::lfo + 6 * i;
        const int sync = (int) l[2];
        double B = 0;
        switch (sync)
        {
            case 1: B = 0.25; break;
            case 2: B = 0.5; break;
            case 3: B = 1; break;
            case 4: B = 2; break;
            case 5: B = beatsPerBar; break;
            case 6: B = 2 * beatsPerBar; break;
            default: B = 0; break;
        }
        // With l[4] at 0 the cycle count comes from the shared beat or time, so voices with equal
        // settings run in phase. Otherwise it counts from the note's own age plus its random
        // start: at tempo 120, B = 1 and age 0.75 s that is 120 * 0.75 / 60 = 1.5 cycles. Being
        // computed anew from the time at each update, the count gathers no rounding drift.
        double zyklen;
        if ((int) l[4] == 0)
            zyklen = B > 0 ? beat / B : l[1] * seconds;
        else
            zyklen = (B > 0 ? tempo * age / 60.0 / B : l[1] * age) + lfoStart[i];
        float v = lfoWert(i, (int) l[0], zyklen, l[3]);
        if (l[5] != 0.0f)
            v = 2.0f * v - 1.0f;
        lfo[i] = v;
    }
    sources[18] = lfo[0];
    sources[19] = lfo[1];

    for (int i = 0; i < 2; ++i)
    {
        const float* e = p + L::env + 6 * i;
        env[i].advance(dt, e[0], e[1], e[2], e[3], e[4], (int) e[5]);
    }
    sources[20] = env[0].level;
    sources[21] = env[1].level;

    {
        // A step holds its value, the share of its length that sounds, its probability and its
        // length in units. With lengths 1, 2, 1 and a unit of 0.25 beats, beat 1.5 is unit 6:
        // cycle 1, remainder 2. The walk takes off the first length and stops at k = 1 with r = 1;
        // a gate share of 0.75 sounds while r is below 2 * 0.75 = 1.5.
        const int N = std::clamp((int) p[L::stepCount], 1, 32);
        double laenge = 0;
        for (int k = 0; k < N; ++k)
            laenge += p[L::step + 4 * k + 3];
        constexpr double einheiten[6] = {0.125, 0.25, 0.5, 1, 2, 1.0 / 3.0};
        const double unit = einheiten[std::clamp((int) p[L::stepDiv], 0, 5)];
        step = 0;
        if (laenge > 0)
        {
            const double a = std::max(beat, 0.0) / unit;
            const int64_t zyklus = (int64_t) std::fmod(std::floor(a / laenge), 1000000000.0);
            double r = std::fmod(a, laenge);
            int k = 0;
            // Stopping at N - 1 keeps k inside the pattern even if rounding leaves r at or above
            // the last length.
            while (k + 1 < N && r >= p[L::step + 4 * k + 3])
            {
                r -= p[L::step + 4 * k + 3];
                ++k;
            }
            const float* s = p + L::step + 4 * k;
            if (r < s[3] * s[1])
            {
                // Hashing the step and cycle numbers gives one chance value for the whole step, so
                // successive updates within it agree on whether it sounds.
                const float h = hashUnit((uint32_t) (k + 37 * zyklus + 4291));
                step = s[2] >= h ? s[0] : 0.0f;
            }
        }
    }
    sources[22] = step;
    for (int i = 0; i < 4; ++i)
        sources[23 + i] = noteRandom[i];
    sources[27] = g[G::macroPull];
    sources[28] = g[G::macroBloom];

    std::fill(std::begin(modTotal), std::end(modTotal), 0.0f);
    std::fill(std::begin(modTo), std::end(modTo), 0.0f);
    std::fill(std::begin(modStepped), std::end(modStepped), 0.0f);
    // Each route's stages run in a fixed order: polarity, curve, amount, bounds, smoothing. A
    // source of 0.75 made bipolar is 0.5, with exponent 2 it is 0.25, and with amount 0.8 it is
    // 0.2 before the bounds. Routes to the same destination add up.
    for (int r = 0; r < 16; ++r)
    {
        const float* q = p + L::route + 8 * r;
        const int von = std::clamp((int) q[0], 0, sourceCount - 1);
        const int nach = std::clamp((int) q[1], 0, destinationCount - 1);
        if (von == 0 || nach == 0)
            continue;
        float v = sources[von];
        const bool lfoQuelle = von == 18 || von == 19;
        // An LFO with its own bipolar switch on already spans -1 to 1; stretching it again would
        // take it to -3.
        const bool lfoBipolar = lfoQuelle && p[L::lfo + 6 * (von - 18) + 5] != 0.0f;
        if (q[3] != 0.0f && !lfoBipolar)
            v = 2.0f * v - 1.0f;
        // The power is taken of the magnitude and the sign put back, since a negative base with a
        // fractional exponent gives NaN.
        if (q[4] != 1.0f)
            v = std::copysign(std::pow(std::fabs(v), q[4]), v);
        // The bounds may be entered in either order; std::clamp itself requires the lower one
        // first.
        v = std::clamp(v * q[2], std::min(q[5], q[6]), std::max(q[5], q[6]));
        // The first pass takes the value directly so that a note does not start by sliding up from
        // 0. A smoothing time of 0 also lands here, which keeps it out of the division below.
        if (samplesRendered == 0 || dt >= q[7])
            routeState[r] = v;
        else
            routeState[r] += (v - routeState[r]) * (1.0f - std::exp(-dt / q[7]));
        modTotal[nach] += routeState[r];
        // The step pattern and the sample-and-hold LFO go to modStepped, which deriveParameters
        // adds whole, so their jumps stay jumps. The rest goes to modTo and is ramped over the
        // tick. modTotal holds both, for the pitch worked out next.
        const bool gestuft = von == 22 || (lfoQuelle && (int) p[L::lfo + 6 * (von - 18)] == 3);
        (gestuft ? modStepped : modTo)[nach] += routeState[r];
    }

    // Destination 1 spans 24 semitones and destination 2 spans 12, so 0.5 on the first raises the
    // pitch by an octave before it is snapped. Without a scale lastQuantised returns to -200, far
    // from playable pitches, so hysteresis does not cling to an old note once a scale is set.
    const float q = scale.quantise(basePitch + 24.0f * modTotal[1] + 12.0f * modTotal[2], lastQuantised);
    lastQuantised = scale.count > 0 ? q : -200.0f;
    targetPitch = q + a4Offset;

    const float glide = p[L::tuneGlide];
    if ((int) p[L::tunePortamento] == 0 || glide < 0.001f)
        currentPitch = targetPitch;
    else if (dt > 0)
        currentPitch += (targetPitch - currentPitch) * (1.0f - std::exp(-5.0f * dt / glide));

    // Bend is added after quantising, so it moves freely between scale steps.
    pitchTo = currentPitch + p[L::tuneBend] * bendNorm + bendOffset;
    // A new note starts its ramp at the targets. Later updates start from the point actually
    // reached, so one that comes before the ramp's end causes no jump. With a scale only the
    // offset from the old base is carried over: base 60, current 60.3 and a new pitch of 62 start
    // at 62.3, so the scale step is immediate while the bend stays continuous. This needs the old
    // pitchBase, which is overwritten just below.
    if (firstUpdate)
    {
        pitchFrom = pitchTo;
        std::copy(std::begin(modTo), std::end(modTo), std::begin(modFrom));
    }
    else
    {
        std::copy(std::begin(modNow), std::end(modNow), std::begin(modFrom));
        pitchFrom = scale.count > 0 ? currentPitch + (pitchNow - pitchBase) : pitchNow;
    }
    pitchBase = currentPitch;
    tickPos = 0;
    // The ramp is planned for a 120 Hz update, 400 samples at 48000 Hz.
    tickSamples = std::max(64, (int) (outputRate / 120.0));
    firstUpdate = 0;

    ampAttack = p[L::ampAttack];
    ampDecay = p[L::ampDecay];
    ampSustain = p[L::ampSustain];
    // Release velocity 0.5 is neutral. At full sensitivity a velocity of 1 halves the release time
    // and 0 doubles it.
    ampRelease = p[L::ampRelease] * std::exp2(2.0f * (0.5f - releaseVelocity) * p[L::ampReleaseVelocity]);
    if (sourceKind == 4 && timed && p[L::sampleGrain] > 0.5f)
    {
        ampAttack = std::clamp(ampAttack, 0.003f, 0.008f);
        ampRelease = std::clamp(ampRelease, 0.003f, 0.008f);
    }
    // Placed last so that it overrides both the preset's release and the grain limits.
    if (detached || fastRelease)
        ampRelease = fastReleaseTime;

    deriveParameters(p, 0.0f);
    // When nothing moves, advance returns at once until the next update; x = 0 has already
    // produced the final values.
    steady = pitchFrom == pitchTo && std::equal(std::begin(modFrom), std::end(modFrom), std::begin(modTo));
}

// Evaluates the ramp at x and refreshes what depends on it. From x = 1 on the targets are copied,
// since interpolation could miss them by a rounding error, and the voice is marked steady. With
// tangentLater the filter's new coefficient is left open and filterPending set, so filterTangents
// has to run before the voice's output is rendered.
void Voice::deriveParameters(const float* p, float x, bool tangentLater)
{
    if (x >= 1.0f)
    {
        std::copy(std::begin(modTo), std::end(modTo), std::begin(modNow));
        pitchNow = pitchTo;
        steady = 1;
    }
    else
    {
        for (int d = 0; d < destinationCount; ++d)
            modNow[d] = modFrom[d] + (modTo[d] - modFrom[d]) * x;
        pitchNow = pitchFrom + (pitchTo - pitchFrom) * x;
    }
    auto mod = [this](int d) { return modStepped[d] + modNow[d]; };
    // The frequency and the model's decay follow from their inputs alone: while those stay, the
    // ones worked out last still hold.
    if (!(pitchNow == frequencyPitchSeen))
    {
        frequencyPitchSeen = pitchNow;
        // Pitch 69 is 440 Hz and 81 is 880 Hz; the ceiling at 48000 Hz is 20160 Hz, below half the
        // rate.
        frequency = std::clamp(440.0f * std::exp2((pitchNow - 69.0f) / 12.0f), 5.0f, (float) (0.42 * outputRate));
    }
    const float pan = std::clamp(mod(3) + p[L::voicePan], -1.0f, 1.0f);
    // Equal-power panning: the squared gains add up to 1, with 0.707 on each side at the centre.
    gainL = std::sqrt((1.0f - pan) * 0.5f);
    gainR = std::sqrt((1.0f + pan) * 0.5f);
    // Velocity 0 still sounds, at 0.14 of full velocity. Destination 15 scales the result from
    // silence at -1 to double at 1.
    loudness = (0.86f * velocity + 0.14f) * std::clamp(mod(15) + 1.0f, 0.0f, 2.0f) * 0.48f;
    auto einheit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    morph = einheit(mod(5) + p[L::toneMorph]);
    fold = einheit(mod(6) + p[L::toneFold]);
    fmIndex = einheit(mod(7) + p[L::toneIndex]);
    damping = einheit(mod(9) + p[L::modelDamp]);
    strike = einheit(mod(10) + p[L::modelStrike]);
    pick = einheit(mod(10) + p[L::modelPick]);
    tongue = einheit(mod(11) + p[L::mouthTongue]);
    constriction = einheit(mod(12) + p[L::mouthConstriction]);
    sampleStart = einheit(mod(13) + p[L::sampleStart]);
    sampleEnd = einheit(p[L::sampleEnd]);
    // The filter's, the string's, the modes' and the tube's coefficients follow from their
    // inputs alone: while those stay, the ones worked out last still hold. Only the oscillator
    // and the sampler pass the filter, only the model reads its decay and only the sampler its
    // rate: a note keeps its source, so the others never read what they leave.
    const bool gefiltert = sourceKind == 0 || sourceKind == 4;
    // Full modulation is six octaves, so 0.5 turns a cutoff of 1000 into 8000. An unfiltered
    // source hands back the last value, which skips the setup.
    const float cutoff = gefiltert ? std::exp2(6.0f * mod(4)) * p[L::voiceCutoff] : seenCutoff;
    if (gefiltert && !(cutoff == seenCutoff && p[L::voiceResonance] == seenResonance))
    {
        seenCutoff = cutoff;
        seenResonance = p[L::voiceResonance];
        if (tangentLater)
        {
            filterArgument = svf[0].setupBesideTangent(cutoff, p[L::voiceResonance], outputRate);
            filterPending = 1;
        }
        else
        {
            svf[0].setup(cutoff, p[L::voiceResonance], outputRate);
            filterPending = 0;
        }
        // Both channels share one set of coefficients and differ in their states alone.
        svf[1].gTarget = svf[0].gTarget;
        svf[1].smoothing = svf[0].smoothing;
        svf[1].k = svf[0].k;
    }
    if (laneOutputs != nullptr)
    {
        OutputLanes& o = laneOutputs->half[slot >> 3];
        const int j = slot & 7;
        o.gTarget[j] = svf[0].gTarget;
        o.smoothing[j] = svf[0].smoothing;
        o.k[j] = svf[0].k;
        o.loudness[j] = loudness;
        o.gainL[j] = gainL;
        o.gainR[j] = gainR;
    }
    writeSourceLanes(false);
    if (sourceKind == 1 && !(mod(8) == decaySeen[0] && p[L::modelDecay] == decaySeen[1]))
    {
        decaySeen[0] = mod(8);
        decaySeen[1] = p[L::modelDecay];
        decay = std::clamp(std::exp2(4.0f * decaySeen[0]) * decaySeen[1], 0.025f, 12.0f);
    }
    if (sourceKind == 4)
        playbackRate = std::exp2(3.0f * mod(14)) * p[L::sampleRate];

    const double sr = outputRate;
    const float f = frequency;
    if (sourceKind == 1 && laneModels != nullptr)
    {
        ModelLanes& m = laneModels->half[slot >> 3];
        m.pick[slot & 7] = pick;
        m.strike[slot & 7] = strike;
    }
    if (sourceKind == 1 && modelAlgorithm >= 3)
    {
        const float schluessel[3] = {f, damping, decay};
        // This return and the two like it leave the whole function, so work needed on every call
        // belongs above them.
        if (std::equal(schluessel, schluessel + 3, seenSource))
            return;
        std::copy(schluessel, schluessel + 3, seenSource);
        // The string runs at a multiple of low output rates: 22050 runs fourfold, 44100 twice over
        // at 88200, and 96000 as it is.
        const int k = sr < 30000 ? 4 : sr < 60000 ? 2 : 1;
        const double I = k * sr;
        // The exponent adapts the coefficient to the internal rate, so a given damping sounds
        // alike across rates; at 96000 it is 0.5.
        loopFilter = (float) std::pow(0.73 * damping + 0.08, 48000.0 / I);
        const double w = 2.0 * M_PI * f / I;
        // The loop must last one period in all, so the phase delay of its one-pole filter is taken
        // off. At 440 Hz and 96000 the period is 218.18 samples, and without the correction a
        // damped string would sound flat.
        delayLength = (float) std::clamp(I / f - std::atan2(loopFilter * std::sin(w), 1.0 - loopFilter * std::cos(w)) / std::max(w, 1e-6),
                                         2.0, 32764.0);
        // exp(-6.91) is about 0.001, or -60 dB, reached after f * decay passes. At 100 Hz and 2 s
        // that is 200 passes with a gain of about 0.966 each.
        loopGain = std::exp(-6.91f / (f * decay));
        modelValuesToLanes();
    }
    else if (sourceKind == 1)
    {
        const float schluessel[5] = {f, damping, decay, strike, p[L::modelMaterial]};
        if (std::equal(schluessel, schluessel + 5, seenSource))
            return;
        std::copy(schluessel, schluessel + 5, seenSource);
        static constexpr float verhaeltnisse[3][8] = {{1.0f, 2.76f, 5.4f, 8.93f, 13.35f, 18.64f, 24.8f, 31.9f},
                                                      {1.0f, 2.01f, 2.4f, 3.05f, 4.19f, 5.43f, 6.79f, 8.21f},
                                                      {1.0f, 1.59f, 2.14f, 2.3f, 2.65f, 2.92f, 3.5f, 3.61f}};
        const int alg = std::clamp(modelAlgorithm, 0, 2);
        const double N = std::min(0.44 * sr, 20500.0);
        const double S = std::max(N - 18500.0, 1.0);
        const float material = p[L::modelMaterial];
        for (int i = 0; i < 8; ++i)
        {
            // Material moves each partial from near the harmonic i + 1 to its tabled ratio. For
            // 2.76 at i = 1 it gives 2 + 0.76 * 0.45 = 2.342 at material 0 and 2.76 at 1.
            const float fi = ((verhaeltnisse[alg][i] - (float) (i + 1)) * (0.55f * material + 0.45f) + (float) (i + 1)) * f;
            // The first mode falls by 60 dB in decay seconds and higher ones faster: undamped, the
            // eighth falls 1.7 times as fast.
            const float R = (float) std::exp(-6.91 * ((0.75 * damping + 0.1) * i + 1.0) / (sr * decay));
            const float w = (float) (2.0 * M_PI * fi / sr);
            a1[i] = 2.0f * R * std::cos(w);
            a2[i] = -R * R;
            // Modes fade out towards the top of the range instead of aliasing. At 48000 Hz N is
            // 20500 and S 2000, so a mode is full up to 18500 Hz and silent from 20500.
            const float fade = (float) std::clamp((N - fi) / S, 0.0, 1.0);
            // The first sine is the mode's shape at the strike point: struck at the middle, 0.5,
            // the even-numbered partials all but vanish.
            b[i] = fade > 0 ? std::sin((0.85f * strike + 0.1f) * (float) (i + 1) * 3.14159f) * std::sin(w) * fade / (1.0f + 0.6f * (float) i)
                            : 0.0f;
        }
        modelValuesToLanes();
    }
    else if (sourceKind == 3)
    {
        const float schluessel[3] = {tongue, constriction, p[L::mouthLips]};
        if (std::equal(schluessel, schluessel + 3, seenSource))
            return;
        std::copy(schluessel, schluessel + 3, seenSource);
        const float lips = p[L::mouthLips];
        for (int i = 0; i < 22; ++i)
        {
            const float u = (float) i / 21.0f;
            const float t = (u - (0.5f * tongue + 0.25f)) / 0.16f;
            // The tongue cuts a bell-shaped narrowing into the tube, centred between 0.25 and 0.75
            // of its length. The floor of 0.055 keeps every area positive, so the reflections
            // below never divide by zero and stay between -1 and 1.
            areas[i] = std::max(0.45f * std::sin(7.0f * u - 0.7f) + 0.7f - std::exp(-t * t) * (1.05f * constriction + 0.2f)
                                    + u * u * lips,
                                0.055f);
        }
        for (int i = 0; i < 21; ++i)
            reflection[i] = (areas[i] - areas[i + 1]) / (areas[i] + areas[i + 1]);
    }
}

void Voice::advance(const float* p, int samples, bool tangentLater)
{
    if (!active || steady)
        return;
    // 100 samples into a 400-sample tick x is 0.25. If the next update is late, x stays at 1, and
    // that call marks the voice steady.
    tickPos += samples;
    deriveParameters(p, std::min((float) tickPos / (float) tickSamples, 1.0f), tangentLater);
}

// The tangents in double lanes from the kit's branch-free sine, in place of a library call for
// each voice; over the arguments setup's clamp leaves, the double's result rounded to float is
// std::tan's of the same float argument or a unit in its last place from it (about 1% of them).
VYX_KLONE void Voice::filterTangents(Voice* const* v, int n)
{
    using Doppel8 = double __attribute__((vector_size(64)));
    for (int i = 0; i < n; i += 8)
    {
        const int m = std::min(n - i, 8);
        Doppel8 a = {};
        // The lane routine takes its angle as a multiple of pi, so the argument in radians is
        // divided by pi. Lanes beyond m stay 0 and are not read back.
        for (int j = 0; j < m; ++j)
            a[j] = (double) v[i + j]->filterArgument * M_1_PI;
        const Doppel8 t = vyxquib::Naeherung::tanPiBahnen(a);
        for (int j = 0; j < m; ++j)
        {
            Voice& x = *v[i + j];
            const float g = (float) t[j];
            // Completes what deriveParameters left pending; outputLanes reads the lane's copy, so
            // that one has to be set as well.
            x.svf[0].gTarget = x.svf[1].gTarget = g;
            if (x.laneOutputs != nullptr)
                x.laneOutputs->half[x.slot >> 3].gTarget[x.slot & 7] = g;
            x.filterPending = 0;
        }
    }
}

// Delays channel c by up to 31 samples through a ring of 32. Writing first makes a delay of 0
// return x itself. The unsigned subtraction wraps cleanly: position 2 less 5 lands on entry 29.
float Voice::alignDelay(int c, float x, int samples)
{
    // alignPos advances once per output sample in render.
    align[c][alignPos & 31] = x;
    return align[c][(alignPos - (uint32_t) samples) & 31];
}

void Voice::render(const float* p, const SampleData* sample, float& left, float& right)
{
    if (!active)
        return;
    float l = 0, r = 0;
    renderSource(p, sample, l, r);
    renderOutput(p, l, r, left, right);
}

void Voice::renderSource(const float* p, const SampleData* sample, float& l, float& r)
{
    l = r = 0;
    if (laneSource())
    {
        Voice* self = this;
        sourceLanes(&self, 1, p, &l, &r, sample);
        return;
    }
}

void Voice::sourceLanesBySlot(Voice* const* v, int n, uint32_t slotBits, const float* p, float* l, float* r,
                              const SampleData* sample)
{
    // The oscillator hands its lanes over by slot itself; a run of other voices whose slots
    // follow each other writes its sources in place, the others scatter theirs.
    if (v[0]->sourceKind == 0)
    {
        oscillatorLanes(v, n, slotBits, p, l, r);
        return;
    }
    const int s = __builtin_ctz(slotBits);
    // Slots 4, 5, 6 give bits 0x70; shifted by 4 that is 7, or (1 << 3) - 1, so the run has no
    // gap. Writing in place relies on the voices coming in rising slot order and on slotBits not
    // being 0.
    if (slotBits >> s == (1u << n) - 1)
    {
        sourceLanes(v, n, p, l + s, r + s, sample);
        return;
    }
    float ql[16], qr[16];
    sourceLanes(v, n, p, ql, qr, sample);
    for (int j = 0; j < n; ++j)
    {
        l[v[j]->slot] = ql[j];
        r[v[j]->slot] = qr[j];
    }
}

void Voice::sourceLanes(Voice* const* v, int n, const float* p, float* l, float* r, const SampleData* sample)
{
    // One lane kind per call (the engine groups them); the physical model and the recoil pair
    // are mono.
    if (v[0]->sourceKind == 0)
        oscillatorLanes(v, n, 0, p, l, r);
    else if (v[0]->sourceKind == 4)
        samplerLanes(v, n, p, sample, l, r);
    else if (v[0]->sourceKind == 3)
        tractLanes(v, n, p, l, r);
    else
    {
        if (v[0]->sourceKind == 1)
            modelLanes(v, n, p, l);
        else
            recoilLanes(v, n, p, l);
        for (int i = 0; i < n; ++i)
            r[i] = l[i];
    }
}

void Voice::renderOutput(const float* p, float l, float r, float& left, float& right)
{
    if (!active)
    {
        // outputLevel takes this step for an active voice, so the position moves on once per call
        // either way.
        ++alignPos;
        return;
    }
    const float amp = outputLevel();
    if (sourceKind == 0 || sourceKind == 4)
    {
        const int typ = (int) p[L::voiceFilter];
        l = svf[0].process(l, typ);
        r = svf[1].process(r, typ);
    }
    // The first sample takes the loudness directly so the note's attack is not softened; later
    // changes are smoothed by about 1% per sample at 48000 Hz, a time constant near 2 ms.
    if (samplesRendered == 0)
        loudnessNow = loudness;
    else
        loudnessNow += (loudness - loudnessNow) * (float) std::min(500.0 / outputRate, 1.0);
    finishOutput(amp * loudnessNow * gainL * l, amp * loudnessNow * gainR * r, left, right);
}

float Voice::outputLevel()
{
    ++alignPos;
    // Held at its sustain the envelope gives its sustain and nothing reads its time, which the
    // release starts again from 0: that step here, the others in advance.
    if (ampEnv.stage == 3)
        return ampEnv.level = ampSustain;
    return ampEnv.advance((float) outputPeriod, 0.0f, ampAttack, ampDecay, ampSustain, ampRelease, 0);
}

// Fills on with 16 lane masks, one per slot, and returns bit 0 for slots 0 to 7 and bit 1 for 8 to
// 15: a lone voice in slot 9 returns 2.
int Voice::slotsOn(Voice* const* v, int n, int32_t* on)
{
    uint32_t belegt[2];
    lanes::haelften(v, n, belegt);
    int halves = 0;
    for (int h = 0; h < 2; ++h)
    {
        const Mask8 m = lanes::bahnenAus(belegt[h]);
        std::memcpy(on + 8 * h, &m, sizeof m);
        halves |= (belegt[h] != 0) << h;
    }
    return halves;
}

// renderOutput's arithmetic in its order, eight slots at a time: the envelope, whose stages
// branch, steps voice by voice, the filters, the loudness and the gains as lanes from the
// state the slots keep, then the fade of voices started over one still sounding. A slot whose
// source takes no filter keeps its filter's state, and a slot without a voice rendering now
// keeps all of its own. finishOutput's counters and end are stepped in the first pass over the
// voices, as nothing after it reads them, so the caller's sums need no pass over the voices.
VYX_KLONE bool Voice::outputLanes(Voice* const* v, int n, const float* p, const float* l, const float* r,
                                  float* outL, float* outR, const int32_t* an, int halves)
{
    // The first voice's storage serves them all, so the voices of one call must share a layer.
    LayerOutputs& lanes = *v[0]->laneOutputs;
    alignas(32) float amp[16] = {};
    uint32_t blenden = 0;   // bit i: voice i fades from the note it sounded before
    bool geendet = false;
    for (int i = 0; i < n; ++i)
    {
        Voice& x = *v[i];
        const int s = x.slot;
        amp[s] = x.outputLevel();
        // The first sample takes the loudness as it is: the step below then adds nothing.
        if (x.samplesRendered == 0)
            lanes.half[s >> 3].loudnessNow[s & 7] = x.loudness;
        ++x.samplesRendered;
        x.age += x.outputPeriod;
        blenden |= (uint32_t) (x.fadeLeft > 0) << i;
        // The voice is marked inactive here, yet its last sample still goes out, because the masks
        // in an were made before the call. The return value tells the caller that some voice
        // ended.
        if (x.ampEnv.stage == 5)
        {
            x.active = 0;
            geendet = true;
        }
    }
    const int typ = (int) p[L::voiceFilter];
    for (int h = 0; h < 2; ++h)
    {
        if (!(halves & (1 << h)))
            continue;
        OutputLanes& o = lanes.half[h];
        Lanes8 x[2], a;
        Mask8 jetztAn;
        std::memcpy(&jetztAn, an + 8 * h, sizeof(Mask8));
        const Mask8 filtern = o.filtered & jetztAn;
        std::memcpy(&x[0], l + 8 * h, sizeof(Lanes8));
        std::memcpy(&x[1], r + 8 * h, sizeof(Lanes8));
        std::memcpy(&a, amp + 8 * h, sizeof(Lanes8));
        // With no slot rendering now through the filter, the filter's states all stay and no
        // output read takes its value.
        uint64_t w[4];
        std::memcpy(w, &filtern, sizeof w);
        const bool filterLaeuft = (w[0] | w[1] | w[2] | w[3]) != 0;
        for (int c = 0; c < 2 && filterLaeuft; ++c)
        {
            const Lanes8 ic1 = o.ic1[c], ic2 = o.ic2[c], gNow = o.gNow[c], k = o.k;
            // A filter with a negative gNow or empty state takes its target coefficient at once;
            // one already carrying signal glides there.
            const Mask8 neu = (gNow < 0.0f) | ((ic1 == 0.0f) & (ic2 == 0.0f));
            const Lanes8 g = neu ? o.gTarget : gNow + (o.gTarget - gNow) * o.smoothing;
            const Lanes8 band = (g * (x[c] - ic2) + ic1) / (1.0f + g * (g + k));
            const Lanes8 low = ic2 + g * band;
            const Lanes8 high = x[c] - k * band - low;
            o.gNow[c] = filtern ? g : gNow;
            o.ic1[c] = filtern ? 2.0f * band - ic1 : ic1;
            o.ic2[c] = filtern ? 2.0f * low - ic2 : ic2;
            // Types other than 0, 1 and 2 add low and high, which gives a notch.
            const Lanes8 y = typ == 0 ? low : typ == 1 ? band : typ == 2 ? high : low + high;
            x[c] = o.filtered ? y : x[c];
        }
        const Lanes8 jetzt = o.loudnessNow + (o.loudness - o.loudnessNow) * o.loudnessSmoothing;
        o.loudnessNow = jetztAn ? jetzt : o.loudnessNow;
        const Lanes8 L_ = a * jetzt * o.gainL * x[0], R_ = a * jetzt * o.gainR * x[1];
        std::memcpy(outL + 8 * h, &L_, sizeof(Lanes8));
        std::memcpy(outR + 8 * h, &R_, sizeof(Lanes8));
        // During a fade these would be the values before mixing, so storing them waits until the
        // end. start must find what was really sent out, or the next takeover would click.
        if (blenden == 0)
        {
            o.lastL = jetztAn ? L_ : o.lastL;
            o.lastR = jetztAn ? R_ : o.lastR;
        }
    }
    if (blenden == 0)
        return geendet;
    // Clearing the lowest set bit visits just the fading voices. With a length of 96 the weight of
    // the held value runs from 1 down to 1/96, so the first sample repeats the old note's last
    // output exactly.
    for (uint32_t f = blenden; f != 0; f &= f - 1)
    {
        Voice& y = *v[__builtin_ctz(f)];
        const int s = y.slot;
        const float t = (float) y.fadeLeft / (float) y.fadeLength;
        outL[s] += (y.heldL - outL[s]) * t;
        outR[s] += (y.heldR - outR[s]) * t;
        --y.fadeLeft;
    }
    for (int h = 0; h < 2; ++h)
        if (halves & (1 << h))
        {
            OutputLanes& o = lanes.half[h];
            Mask8 jetztAn;
            Lanes8 L_, R_;
            std::memcpy(&jetztAn, an + 8 * h, sizeof(Mask8));
            std::memcpy(&L_, outL + 8 * h, sizeof(Lanes8));
            std::memcpy(&R_, outR + 8 * h, sizeof(Lanes8));
            o.lastL = jetztAn ? L_ : o.lastL;
            o.lastR = jetztAn ? R_ : o.lastR;
        }
    return geendet;
}

} // namespace wuln
