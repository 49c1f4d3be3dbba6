/*
 * Holds the fixed descriptions of the vesk parameters and the list of preset categories, and hands
 * both out read-only. The name lists come first, rows from the included table fill a raw array,
 * and the first call of veskParam copies them into entries that live until the program ends. A
 * row's place is its parameter index, so inserting one renumbers those behind it.
 */
#include "VeskInstrument.h"

namespace vyxquib
{
namespace
{
const char* const wAusAn[] = {"Off", "On", nullptr};
// 27 names stand before the closing null, the same number as the elements of VeskKlang's q.
const char* const wQuellen[] = {"Off", "Light", "LFO 1", "LFO 2", "Random 1", "Random 2", "Stick X", "Stick Y",
                                "Steps", "Buzz 1 Mod", "Buzz 2 Mod", "Env", "Press", "Wheel", "Tone 1", "Tone 2",
                                "Swarm 1 Env", "Swarm 2 Env", "Swarm 3 Env", "Swarm 4 Env", "Buzz 1 Env",
                                "Buzz 2 Env", "Tone 2 Env", "Pulser", "Step Gate", "Ext Env", "Ext Gate", nullptr};
// Unlike the sources, this list has no Off: position 0 is already Tone 1 Pitch. Its 22 names match
// the length of VeskKlang's d.
const char* const wZiele[] = {"Tone 1 Pitch", "Tone 2 Pitch", "Tone 1 Shape", "Tone 2 Shape", "Filter L", "Filter R",
                              "Reso", "FX P1", "FX P2", "FX P3", "Buzz 1 Pitch", "Buzz 2 Pitch", "Buzz Rate",
                              "Swarm Sag", "Drive", "Level", "Open Swarm 1", "Open Swarm 2", "Open Swarm 3",
                              "Open Swarm 4", "Open Buzz 1", "Open Buzz 2", nullptr};
const char* const wNotenwerte[] = {"4/1", "2/1", "1/1", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", nullptr};
// Positions 0 to 11 repeat wNotenwerte in the same order, so 5 is 1/4 in both; the clocks that are
// not note values start at 12 with Pulser.
const char* const wSchrittRate[] = {"4/1", "2/1", "1/1", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T",
                                    "1/32", "Pulser", "LFO 1", "LFO 2", "Buzz 1 Mod", "Buzz 2 Mod", "Ext Gate", nullptr};
// Positions run from 0 for Bypass to 51 for Backloop; a name inserted in between shifts those
// behind it.
const char* const wProgramme[] = {"Bypass", "Halo", "Vault", "Echo", "Rewind", "Swirl", "Throb", "Phase", "Jet", "Bell",
                                  "Octave", "Crush", "Strings", "Glimmer", "Ascend", "Nebula", "Slide", "Mirror",
                                  "Chime", "Afterglow", "Shiver", "Wobble", "Flutter", "Waver", "Choir", "Mouth",
                                  "Window", "Cleft", "Whirl", "Sweep", "Hollow", "Undertow", "Doubler", "Intervals",
                                  "Cavern", "Grime", "Tunnel", "Alloy", "Clang", "Scatter", "Murmur", "Thump",
                                  "Squelch", "Grit", "Stagger", "Dust", "Sparks", "Incline", "Vowel", "Backlong",
                                  "Backshort", "Backloop", nullptr};
const char* const wSchwarmWelle[] = {"Saw", "Square", "Triangle", "Sine", nullptr};
const char* const wBuzzWelle[] = {"Pulse", "Saw", "Triangle", "Sine", nullptr};
const char* const wTonWelle[] = {"Tri", "Saw", "Pulse", "Saw Morph", "Sine Morph", "Sine", nullptr};
const char* const wLangsamSchnell[] = {"Slow", "Fast", nullptr};
const char* const wTiefHoch[] = {"Lo", "Hi", nullptr};
const char* const wLinExp[] = {"Lin", "Exp", nullptr};
const char* const wTastenModus[] = {"Single", "Twin", "Split", nullptr};
const char* const wFilterModus[] = {"LP", "BP", nullptr};
const char* const wZufallTakt[] = {"Steps", "LFO 1", "LFO 2", "Buzz 1 Mod", "Buzz 2 Mod", "Pulser", "Ext Gate", nullptr};
// The label differs from its position here: 3 stands at 0 and 5 at 2.
const char* const wStufen[] = {"3", "4", "5", nullptr};
const char* const wLauf[] = {"Off", "On", "Transport", nullptr};
const char* const wSchrittZiel[] = {"Off", "Swarm 1", "Swarm 2", "Swarm 3", "Swarm 4", "Buzz 1", "Buzz 2", "All Swarms", nullptr};
const char* const wTastenArt[] = {"Keys", "Arp", "Seq", nullptr};
const char* const wTakt[] = {"Live", "Internal", nullptr};
const char* const wRichtung[] = {"Up", "Down", "Ping Pong", "Random", nullptr};
const char* const wVariation[] = {"Off", "x1", "x2", "x3", nullptr};
const char* const wSeqLauf[] = {"Stop", "Free", "Key", nullptr};
const char* const wDruckArt[] = {"Pressure", "ASR", "AD", "Loop", "Random", nullptr};
const char* const wTastenSkalen[] = {"Semitones", "Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian",
                                     "Locrian", "Blues Major", "Blues Minor", "Penta Major", "Penta Minor", "Folk",
                                     "Japanese", "Gamelan", "Gypsy", "Arabian", "Flamenco", "Whole Tone", nullptr};
// The position equals the semitones above C, so G stands at 7.
const char* const wGrundtoene[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", nullptr};

struct Roh
{
    const char* id;
    const char* label;
    float min, max, standard, skew;
    const char* unit;
    int32_t art;
    const char* const* werte;
    const char* hilfe;
};

// The size is fixed by veskParamZahl: a surplus row fails to compile, while a missing one leaves a
// zeroed last entry with a null id, which the preset parser would compare as text.
const Roh roh[veskParamZahl] = {
#include "VeskParameterTabelle.inc"
};

struct Tabelle
{
    VeskParam z[veskParamZahl];
    Tabelle()
    {
        for (int i = 0; i < veskParamZahl; ++i)
        {
            const Roh& r = roh[i];
            VeskParam& p = z[i];
            // Copied member by member, so the two structs need not agree in order or naming: werte
            // becomes auswahl.
            p.id = r.id; p.label = r.label; p.min = r.min; p.max = r.max; p.standard = r.standard;
            p.skew = r.skew; p.unit = r.unit; p.art = r.art; p.auswahl = r.werte; p.hilfe = r.hilfe;
        }
    }
};

const Tabelle& tabelle()
{
    // Built on the first call, with simultaneous first callers waiting for it. The preset table
    // can therefore read parameters while it is being built, whatever the initialisation order
    // between source files.
    static const Tabelle t;
    return t;
}

const char* const kategorien[] = {"Drones", "Pads", "Keys", "Leads", "Tones", "Bass", "Bells", "Textures", "Pulse",
                                  "Machines", "Cinema", "FX Banks", "Input", "Arp & Seq", nullptr};
} // namespace

// The index is not checked and must lie in 0 to veskParamZahl - 1.
const VeskParam& veskParam(int i) { return tabelle().z[i]; }
const char* const* veskKategorien() { return kategorien; }

} // namespace vyxquib
