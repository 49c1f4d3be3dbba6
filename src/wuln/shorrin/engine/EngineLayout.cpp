/*
 * Builds the one table that describes the engine's value slots and resolves string ids to
 * positions in it. A small row writer holds the table, an id prefix, a base index and a current
 * group, and the global and layer routines call it row by row. bauen runs the global rows first,
 * then the same layer routine twice with a different prefix and base, then the last four macros.
 * Table and id lookup are both created on first use and kept. The positions written here must
 * agree by hand with the enums in EngineLayout.h.
 */
#include "EngineLayout.h"

#include <unordered_map>

namespace wuln
{
namespace
{

// Splits a choice list at each bar without trimming, so "Off|On" gives two entries. Empty text
// still gives one empty entry, which keeps the choice count at one or more.
std::vector<std::string> teile(const char* text)
{
    std::vector<std::string> aus;
    std::string s;
    // The loop has no end condition because the terminator must first pass through the body: it
    // closes the last piece and only then breaks.
    for (const char* p = text; ; ++p)
    {
        if (*p == '|' || *p == 0)
        {
            aus.push_back(s);
            s.clear();
            if (*p == 0)
                break;
        }
        else
            s += *p;
    }
    return aus;
}

// Writes rows into a table it does not own or resize. praefix, basis and gruppe are running state:
// they apply to the rows that follow until they are changed, so the order of assignments and calls
// matters.
struct Bauer
{
    std::vector<ParamSpec>& t;
    std::string praefix;
    int basis = 0;
    std::string gruppe;

    // Resets the row before filling it, so a slot written twice keeps nothing from the first call.
    // The index is not checked: basis + rel must stay below the table size. The returned reference
    // stays valid because the table is sized once, before the first row is written.
    ParamSpec& zeile(int rel, const std::string& id, const char* name)
    {
        ParamSpec& p = t[(size_t) (basis + rel)];
        p = ParamSpec{};
        p.id = praefix + id;
        p.name = name;
        p.group = gruppe;
        return p;
    }
    // Common path for numeric rows. A step of 0 is left from the reset and marks the row as
    // continuous; ganz and wahl set it to 1.
    void zahl(int rel, const std::string& id, const char* name, float lo, float hi, float def,
              const char* unit = "", bool log = false)
    {
        ParamSpec& p = zeile(rel, id, name);
        p.minimum = lo;
        p.maximum = hi;
        p.defaultValue = def;
        p.unit = unit;
        p.logarithmic = log;
    }
    // Whole-number row: zahl fills it first, then the step is set, since zahl resets the row and
    // would wipe an earlier step.
    void ganz(int rel, const std::string& id, const char* name, float lo, float hi, float def,
              const char* unit = "")
    {
        zahl(rel, id, name, lo, hi, def, unit);
        t[(size_t) (basis + rel)].step = 1.0f;
    }
    // Logarithmic row. The lower bound must be above zero, since a logarithmic scale has no
    // position for 0; rows whose range starts at 0 use zahl instead.
    void logz(int rel, const std::string& id, const char* name, float lo, float hi, float def,
              const char* unit)
    {
        zahl(rel, id, name, lo, hi, def, unit, true);
    }
    // Stores a choice as its index in the list, so the maximum follows from the item count:
    // "Single|Layer|Split" gives 0 to 2. Other code compares these indices as plain numbers, so
    // inserting or reordering items changes what existing values select.
    void wahl(int rel, const std::string& id, const char* name, const char* items, int def)
    {
        ParamSpec& p = zeile(rel, id, name);
        p.choices = teile(items);
        p.minimum = 0.0f;
        p.maximum = (float) p.choices.size() - 1.0f;
        p.defaultValue = (float) def;
        p.step = 1.0f;
    }
};

constexpr const char* aus = "Off|On";

// Runs while prefix and base are still empty and 0, so the numbers here are final slots and the
// ids carry no layer letter. Slots 12 and 13 get no row and keep an empty id.
void global(Bauer& b)
{
    b.gruppe = "Keyboard";
    b.wahl(0, "keyboard.mode", "Mode", "Single|Layer|Split", 0);
    b.wahl(1, "keyboard.focus", "MIDI target", "Layer A|Layer B", 0);
    b.ganz(2, "keyboard.split", "Split point", 0, 127, 60, "MIDI");
    b.gruppe = "Layer triggers";
    // Default 1 picks the second item, "A to B".
    b.wahl(3, "crossing.link", "Routing", "Off|A to B|B to A", 1);
    b.zahl(4, "crossing.x1", "Start X", 0, 1, 0.36f);
    b.zahl(5, "crossing.y1", "Start Y", 0, 1, 0.84f);
    b.zahl(6, "crossing.x2", "End X", 0, 1, 0.72f);
    b.zahl(7, "crossing.y2", "End Y", 0, 1, 0.17f);
    b.wahl(8, "crossing.direction", "Trigger direction", "Forward|Reverse|Both directions", 0);
    b.wahl(9, "crossing.grid", "Quantize", "Off|1/32|1/16|1/8|1/4|1/8T|1/8D", 0);
    b.gruppe = "Macros";
    b.zahl(10, "macro.pull", "Macro 1", 0, 1, 0);
    b.zahl(11, "macro.bloom", "Macro 2", 0, 1, 0);
    b.gruppe = "Tuning";
    b.wahl(14, "tuning.bus", "VYX bus", "A|B|C|D", 0);
    b.gruppe = "Motion";
    b.wahl(15, "clock.mode", "Clock", "Free|Host", 1);
    b.wahl(16, "quality.eco", "Eco", aus, 0);
    b.gruppe = "Delay";
    b.logz(17, "fx.delay.time", "Time", 0.01f, 2, 0.36f, "s");
    b.wahl(18, "fx.delay.sync", "Division", "Free|1/8|1/4|1/2|1/8D|1/4D|1/8T|1/4T", 1);
    b.zahl(19, "fx.delay.feedback", "Feedback", 0, 1, 0.32f);
    b.logz(20, "fx.delay.hp", "High pass", 20, 6000, 100, "Hz");
    b.logz(21, "fx.delay.lp", "Low pass", 200, 20000, 6200, "Hz");
    b.wahl(22, "fx.delay.pingpong", "Ping-pong", aus, 1);
    b.zahl(23, "fx.delay.return", "Delay return", -72, 6, -10, "dB");
    b.zahl(24, "fx.delay.toReverb", "Delay to reverb", 0, 1, 0.18f);
    b.gruppe = "Reverb";
    b.zahl(25, "fx.reverb.predelay", "Pre-delay", 0, 0.25f, 0.018f, "s");
    b.zahl(26, "fx.reverb.room", "Room size", 0, 1, 0.56f);
    b.zahl(27, "fx.reverb.damping", "Damping", 0, 1, 0.42f);
    b.logz(28, "fx.reverb.decay", "Decay", 0.15f, 12, 2.4f, "s");
    b.zahl(29, "fx.reverb.return", "Reverb return", -72, 6, -8, "dB");
    b.gruppe = "Output";
    b.zahl(30, "master.gain", "Master", -72, 6, -5, "dB");
    // Goes back to an earlier group name so that slot 31 is listed with slots 3 to 9 although its
    // number lies far from them.
    b.gruppe = "Layer triggers";
    b.wahl(31, "crossing.monitor", "Monitor", "Full mix|Cross-layer notes only", 0);
}

// Source names for the sixteen routes of a layer. The position in the list is the stored value, so
// new names belong at the end; "Off" has to stay first because the rows default to 0.
constexpr const char* routeQuellen =
    "Off|X position|Y position|Speed|Energy|Age|X direction|Y direction|Field value|Field change|Flow|"
    "Generation|Velocity|Release velocity|Pressure|Slide|Pitch bend|Mod wheel|LFO 1|LFO 2|Mod Env 1|"
    "Mod Env 2|Step Modulator|Note random 1|Note random 2|Note random 3|Note random 4|Macro 1|Macro 2";
// Destination names, bound by the same rule: the index is the value, and index 0 is the inactive
// default.
constexpr const char* routeZiele =
    "Off|Pitch|Frequency|Voice pan|Filter cutoff|Wave morph|Wavefold|FM index|Model decay|Damping|"
    "Strike|Tongue position|Constriction|Sample start|Playback rate|Voice level|Motion force|"
    "Layer cutoff|Layer gain|Layer pan|Delay send|Reverb send|Delay feedback|Room size";

// Writes one layer's block, relative to b.basis, and is called once per layer with the same
// numbers. Slot 79 therefore lands at 32 + 79 = 111 for layer A and at 448 + 79 = 527 for layer B.
// The layers differ only in id prefix and in the few defaults chosen through a. Relative slots 18,
// 19, 22 and 23 stay unused.
void schicht(Bauer& b, int layer)
{
    const bool a = layer == 0;
    b.gruppe = "Motion";
    // Layer A starts on "Gravity" (0) and layer B on "Spring Network" (15).
    b.wahl(0, "motion.mode", "Algorithm",
           "Gravity|Chaos|Flock|Swarm|Magnetic Poles|Vector Field|Cellular Automaton|Fractals|Fluid|"
           "Ripple|Noise Field|Video Scan|Neural|Circuit|Pulse|Spring Network|Markov Chain|Branch|"
           "Forest|Crystal|Mycelium|Erosion",
           a ? 0 : 15);
    b.gruppe = "Synthesis";
    // Engine::startNote tests for index 4, "Sampler", so the order of this list is part of the
    // note logic.
    b.wahl(1, "source.type", "Sound engine",
           "Oscillator|Physical Model|Feedback Oscillator|Vocal Tract|Sampler", a ? 0 : 1);
    b.gruppe = "Motion";
    // Index 1, "Motion", is the value with which Engine::routeKey keeps played keys away from the
    // layer.
    b.wahl(2, "motion.input", "Note source", "MIDI|Motion|MIDI + Motion", 0);
    b.wahl(3, "motion.receive", "Receive triggers", aus, 1);
    b.wahl(4, "motion.send", "Send triggers", aus, 1);
    b.wahl(5, "motion.freeze", "Freeze", aus, 0);
    b.logz(6, "motion.rate", "Motion rate", 0.05f, 6, 1, "\xC3\x97");
    b.zahl(7, "motion.force", "Force", 0, 1, 0.35f);
    b.zahl(8, "motion.damping", "Friction", 0, 1, 0.26f);
    b.zahl(9, "motion.detail", "Structure", 0, 1, 0.5f);
    b.zahl(10, "motion.threshold", "Threshold", 0, 1, 0.32f);
    b.zahl(11, "motion.rearm", "Retrigger interval", 30, 600, 30, "ms");
    b.wahl(12, "motion.readout", "Scan mode", "Average|Peak|Centroid", 0);
    b.zahl(13, "motion.window", "Scan height", 0, 1, 0.85f);
    // The upper bound of 16 matches the sixteen scan point blocks written near the end of this
    // routine.
    b.ganz(14, "motion.listeners", "Scan points", 1, 16, 3);
    b.ganz(15, "motion.rule", "Automaton rule", 0, 255, 90);
    b.ganz(16, "motion.symmetry", "Crystal symmetry", 2, 12, 6);
    b.zahl(17, "motion.return", "Return probability", 0, 1, 0.75f);
    b.gruppe = "Tuning";
    b.ganz(20, "tune.register", "Trigger octave", 0, 8, 3, "oct");
    b.ganz(21, "tune.octaves", "Trigger range", 1, 5, 1, "oct");
    b.wahl(24, "tune.portamento", "Portamento", "Off|Legato|Always", 0);
    // Linear rather than logarithmic because a glide time of 0 is a legal value.
    b.zahl(25, "tune.glide", "Glide time", 0, 2, 0.12f, "s");
    b.wahl(26, "tune.mono", "Mono legato", aus, 0);
    b.ganz(27, "tune.bend", "MPE bend range", 1, 96, 48, "st");
    b.gruppe = "Note triggers";
    b.logz(28, "emit.gate", "Gate length", 0.01f, 4, 0.16f, "s");
    b.ganz(29, "emit.limit", "Max notes per second", 1, 32, 32);
    b.gruppe = "Amp";
    b.logz(30, "amp.attack", "Attack", 0.001f, 5, a ? 0.018f : 0.003f, "s");
    b.logz(31, "amp.decay", "Decay", 0.004f, 5, 0.16f, "s");
    b.zahl(32, "amp.sustain", "Sustain", 0, 1, 0.73f);
    b.logz(33, "amp.release", "Release", 0.006f, 8, a ? 0.24f : 0.55f, "s");
    b.zahl(34, "amp.releaseVelocity", "Release velocity", 0, 1, 0.3f);
    b.zahl(35, "voice.pan", "Voice pan", -1, 1, 0);
    b.gruppe = "Voice filter";
    b.logz(36, "voice.cutoff", "Cutoff", 35, 20000, 450, "Hz");
    b.zahl(37, "voice.resonance", "Resonance", 0, 1, 0.13f);
    b.wahl(38, "voice.filter", "Filter type", "LP|BP|HP", 0);
    b.gruppe = "Oscillator";
    b.zahl(39, "source.tone.morph", "Wave morph", 0, 1, 0.29f);
    b.zahl(40, "source.tone.symmetry", "Symmetry", 0, 1, 0.5f);
    b.logz(41, "source.tone.ratio", "FM ratio", 0.125f, 12, 2, "\xC3\x97");
    b.zahl(42, "source.tone.index", "FM index", 0, 1, 0.05f);
    b.zahl(43, "source.tone.fold", "Wavefold", 0, 1, 0.06f);
    b.zahl(44, "source.tone.feedback", "Phase feedback", 0, 1, 0.03f);
    b.zahl(45, "source.tone.ensemble", "Ensemble", 0, 1, 0.15f);
    b.gruppe = "Physical Model";
    b.wahl(46, "source.model.algorithm", "Algorithm",
           "Bar|Bell|Drumhead|Plucked String|Bowed String|String Bridge", 3);
    b.wahl(47, "source.model.exciter", "Exciter", "Impulse|Noise|Friction", 0);
    b.zahl(48, "source.model.material", "Material", 0, 1, 0.48f);
    b.logz(49, "source.model.decay", "Decay", 0.05f, 8, 0.35f, "s");
    b.zahl(50, "source.model.strike", "Strike", 0, 1, 0.58f);
    b.zahl(51, "source.model.damp", "Damping", 0, 1, 0.35f);
    b.zahl(52, "source.model.pick", "Pick position", 0, 1, 0.28f);
    b.gruppe = "Feedback Oscillator";
    b.zahl(53, "source.recoil.self1", "Osc 1 feedback", -0.97f, 0.97f, 0.21f);
    b.zahl(54, "source.recoil.self2", "Osc 2 feedback", -0.97f, 0.97f, 0.17f);
    b.zahl(55, "source.recoil.cross12", "Osc 1 to 2", -0.97f, 0.97f, 0.18f);
    b.zahl(56, "source.recoil.cross21", "Osc 2 to 1", -0.97f, 0.97f, -0.26f);
    b.logz(57, "source.recoil.ratio", "Osc 2 ratio", 0.125f, 8, 1.5f, "\xC3\x97");
    b.zahl(58, "source.recoil.phase", "Phase offset", 0, 1, 0.18f);
    b.zahl(59, "source.recoil.damp", "Loop damping", 0, 1, 0.4f);
    b.zahl(60, "source.recoil.drive", "Drive", 0, 1, 0.3f);
    b.gruppe = "Vocal Tract";
    b.wahl(61, "source.mouth.exciter", "Exciter", "Glottis|Noise|Pulse", 0);
    b.zahl(62, "source.mouth.tongue", "Tongue position", 0, 1, 0.53f);
    b.zahl(63, "source.mouth.constriction", "Constriction", 0, 1, 0.45f);
    b.zahl(64, "source.mouth.lips", "Lip opening", 0, 1, 0.53f);
    b.zahl(65, "source.mouth.breath", "Breath", 0, 1, 0.12f);
    b.zahl(66, "source.mouth.voiced", "Voicing", 0, 1, 0.9f);
    b.gruppe = "Sampler";
    b.ganz(67, "source.sample.root", "Root note", 0, 127, 60, "MIDI");
    b.zahl(68, "source.sample.start", "Start", 0, 1, 0);
    b.zahl(69, "source.sample.end", "End", 0, 1, 1);
    b.wahl(70, "source.sample.reverse", "Reverse", aus, 0);
    // Index 0, "One shot", is tested together with the Sampler engine in Engine::startNote.
    b.wahl(71, "source.sample.mode", "Playback", "One shot|Gate|Loop", 1);
    b.logz(72, "source.sample.rate", "Playback rate", 0.125f, 8, 1, "\xC3\x97");
    b.logz(73, "source.sample.crossfade", "Crossfade", 0.001f, 0.15f, 0.005f, "s");
    b.wahl(74, "source.sample.grain", "Grain triggers", aus, 0);
    b.zahl(75, "source.sample.spray", "Random start", 0, 0.1f, 0.04f, "s");
    b.gruppe = "Layer mixer";
    // The order differs from voice.filter above: index 1 means HP here but BP there, so the two
    // values cannot share one mapping.
    b.wahl(76, "mix.filter", "Filter", "LP|HP|BP|Notch", 0);
    b.logz(77, "mix.cutoff", "Cutoff", 35, 20000, 16500, "Hz");
    b.zahl(78, "mix.resonance", "Resonance", 0, 1, 0.08f);
    b.zahl(79, "mix.gain", "Gain", -72, 6, a ? -8.0f : -9.0f, "dB");
    b.zahl(80, "mix.pan", "Balance", -1, 1, a ? 0.0f : 0.19f);
    b.zahl(81, "mix.delay", "Delay send", -72, 0, -26, "dB");
    b.zahl(82, "mix.reverb", "Reverb send", -72, 0, a ? -22.0f : -18.0f, "dB");
    b.wahl(83, "mix.mute", "Mute", aus, 0);
    b.wahl(84, "mix.solo", "Solo", aus, 0);

    for (int n = 1; n <= 2; ++n)
    {
        const std::string l = "lfo" + std::to_string(n) + ".";
        // Six slots per LFO: 85 to 90 for the first and 91 to 96 for the second, directly followed
        // by the envelopes.
        const int r = 85 + 6 * (n - 1);
        b.gruppe = "LFO " + std::to_string(n);
        b.wahl(r, l + "shape", "Shape", "Sine|Triangle|Pulse|Sample and hold|Smooth random", 0);
        // The default rate is 0.37 Hz for LFO 1 and 1.07 Hz for LFO 2, so the two do not start in
        // step.
        b.logz(r + 1, l + "rate", "Rate", 0.01f, 32, 0.37f + 0.7f * (float) (n - 1), "Hz");
        b.wahl(r + 2, l + "sync", "Sync", "Free|1/16|1/8|1/4|1/2|1 bar|2 bars", 0);
        b.zahl(r + 3, l + "phase", "Phase", 0, 1, 0);
        b.wahl(r + 4, l + "reset", "Reset", "Global|Note", 0);
        b.wahl(r + 5, l + "bipolar", "Bipolar", aus, 1);
        const std::string e = "env" + std::to_string(n) + ".";
        // Envelopes take 97 to 102 and 103 to 108, which ends right before step.count at 109.
        const int q = 97 + 6 * (n - 1);
        b.gruppe = "Mod Env " + std::to_string(n);
        b.zahl(q, e + "delay", "Delay", 0, 3, 0, "s");
        b.logz(q + 1, e + "attack", "Attack", 0.001f, 5, 0.09f, "s");
        b.logz(q + 2, e + "decay", "Decay", 0.005f, 5, 0.35f, "s");
        b.zahl(q + 3, e + "sustain", "Sustain", 0, 1, 0.5f);
        b.logz(q + 4, e + "release", "Release", 0.005f, 8, 0.45f, "s");
        b.ganz(q + 5, e + "repeat", "Repeat (17 = hold)", 0, 17, 0);
    }
    b.gruppe = "Step Modulator";
    b.ganz(109, "step.count", "Steps", 1, 32, 8);
    // There is no "Free" entry, unlike the LFO sync list, so index 0 is already a real division
    // and the default 1 is 1/16.
    b.wahl(110, "step.div", "Division", "1/32|1/16|1/8|1/4|1/2|1/8T", 1);
    for (int k = 1; k <= 32; ++k)
    {
        const std::string s = "step." + std::to_string(k) + ".";
        // Four slots per step: step 1 starts at 111, step 3 at 119, and step 32 ends at 238, just
        // before the routes.
        const int r = 111 + 4 * (k - 1);
        b.gruppe = "Step " + std::to_string(k);
        // The modulo spreads the defaults over 0 to 1 in tenths without a table: k = 1 gives 3 %
        // 11 = 0.3, k = 2 gives 0.8, and k = 3 gives 13 % 11 = 0.2.
        b.zahl(r, s + "value", "Value", 0, 1, (float) ((5 * k - 2) % 11) / 10.0f);
        b.zahl(r + 1, s + "gate", "Gate", 0, 1, 0.82f);
        b.zahl(r + 2, s + "prob", "Probability", 0, 1, 1);
        b.zahl(r + 3, s + "length", "Length", 0.25f, 4, 1, "\xC3\x97");
    }
    for (int n = 1; n <= 16; ++n)
    {
        const std::string s = "route." + std::to_string(n) + ".";
        // Eight slots per route: route 1 uses 239 to 246 and route 16 ends at 366.
        const int r = 239 + 8 * (n - 1);
        b.gruppe = "Route " + std::to_string(n);
        b.wahl(r, s + "from", "Source", routeQuellen, 0);
        b.wahl(r + 1, s + "to", "Destination", routeZiele, 0);
        b.zahl(r + 2, s + "depth", "Depth", -1, 1, 0);
        b.wahl(r + 3, s + "bipolar", "Bipolar", aus, 0);
        b.zahl(r + 4, s + "curve", "Curve", 0.2f, 5, 1);
        b.zahl(r + 5, s + "floor", "Lower limit", -1, 1, -1);
        b.zahl(r + 6, s + "ceil", "Upper limit", -1, 1, 1);
        b.zahl(r + 7, s + "smooth", "Smoothing", 0, 2, 0, "s");
        // The route blocks are full with eight values, so this ninth one lives in its own run, 367
        // to 382. With n starting at 1, 366 + n equals L::collector + (n - 1).
        b.wahl(366 + n, s + "collector", "Combine voices", "Layer default|Average|Peak|Last voice", 0);
    }
    for (int k = 1; k <= 16; ++k)
    {
        const std::string s = "motion.listener." + std::to_string(k) + ".";
        const int r = 383 + 2 * (k - 1);
        b.gruppe = "Scan point " + std::to_string(k);
        // "Layer default" takes index 0 and shifts the rest by one against motion.readout: Average
        // is 1 here and 0 there.
        b.wahl(r, s + "readout", "Scan mode", "Layer default|Average|Peak|Centroid", 0);
        b.zahl(r + 1, s + "window", "Scan height override", 0, 1, 0);
    }
    b.gruppe = "Note triggers";
    // Last slot of the block; 415 is layerSlots - 1, so layer A ends at 447 and layer B at 863,
    // right before the final macros.
    b.zahl(415, "emit.velocityDepth", "Velocity depth", 0, 1, 0.74f);
}

// Creates all slots up front, so positions that no row claims exist as default entries with an
// empty id and can still be indexed.
std::vector<ParamSpec> bauen()
{
    std::vector<ParamSpec> t((size_t) slotCount);
    Bauer b{t, {}, 0, {}};
    global(b);
    for (int layer = 0; layer < 2; ++layer)
    {
        b.praefix = layer == 0 ? "a." : "b.";
        b.basis = layerBase[layer];
        schicht(b, layer);
    }
    // Prefix and base must be cleared again here: with layer B's base still set, slot 864 would
    // become 1312, past the end of the table.
    b.praefix.clear();
    b.basis = 0;
    b.gruppe = "Macros";
    b.zahl(864, "macro.energy", "Energy", 0, 1, 0.5f);
    b.zahl(865, "macro.bright", "Brightness", 0, 1, 0.5f);
    b.zahl(866, "macro.space", "Space", 0, 1, 0.5f);
    b.zahl(867, "macro.shape", "Shape", 0, 1, 0.5f);
    return t;
}

} // namespace

const std::vector<ParamSpec>& engineLayout()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned reference stays valid until program exit.
    static const std::vector<ParamSpec> tabelle = bauen();
    return tabelle;
}

// Takes the full id including the layer letter: "a.motion.mode" gives 32 and "b.motion.mode" gives
// 448. The hash map is filled on the first call, which also builds the table if nothing has asked
// for it yet.
int slotOfId(const std::string& id)
{
    static const std::unordered_map<std::string, int> nachId = []
    {
        std::unordered_map<std::string, int> m;
        const auto& t = engineLayout();
        for (int i = 0; i < slotCount; ++i)
            if (!t[(size_t) i].id.empty())
                m.emplace(t[(size_t) i].id, i);
        return m;
    }();
    const auto it = nachId.find(id);
    return it == nachId.end() ? -1 : it->second;
}

} // namespace wuln
