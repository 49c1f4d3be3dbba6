/*
 * Builds the factory presets as complete sets of parameter values, along with their names,
 * categories and media. The first six are written by hand as changes to a shared setup; the other
 * hundred are computed from a table row of two recipes, a motion mode and three numbers, shaped by
 * the category the row's position gives it. Values are written in layers, from engine defaults to
 * category and recipe, and a later write replaces an earlier one, so the order of the calls
 * matters. Nothing is kept between calls.
 */
#include "Presets.h"

#include <algorithm>
#include <cmath>

namespace wuln
{
namespace
{

// The seed of one computed preset: the recipes of layers A and B, the motion mode of layer A, from
// which B's is derived, and three numbers from 0 to 1. In layer A x becomes the recipe's u and y
// its v, while z sets the depth of room, echo and sends.
struct Saat
{
    const char* name;
    int rezeptA, rezeptB, algorithmusA;
    float x, y, z;
};

// What the ten presets of a category share. The envelope times are base values that each layer
// scales by its own v; gainB is the starting gain of layer B, where layer A starts from -8.
struct Kategorie
{
    const char* name;
    float attack, decay, sustain, release, gainB;
};

// Three names of the "Keys" category are neutral stand-ins (designed) for names that named
// instrument brands; they keep their positions.
constexpr Saat saaten[100] = {
    {"Undertow Sub", 0, 1, 0, 0.12f, 0.25f, 0.02f}, // 6
    {"Rubber Mooring", 1, 9, 15, 0.37f, 0.38f, 0.1f}, // 7
    {"Brass Keel", 2, 0, 4, 0.63f, 0.46f, 0.13f}, // 8
    {"Dockside Pulse", 3, 1, 14, 0.49f, 0.14f, 0.04f}, // 9
    {"Wire Bass", 9, 0, 13, 0.46f, 0.3f, 0.08f}, // 10
    {"Night Ferry", 5, 0, 2, 0.28f, 0.65f, 0.16f}, // 11
    {"Salt Circuit", 4, 1, 12, 0.71f, 0.2f, 0.06f}, // 12
    {"Timber Hull", 15, 9, 17, 0.33f, 0.43f, 0.11f}, // 13
    {"Low Pressure", 10, 0, 8, 0.18f, 0.79f, 0.22f}, // 14
    {"Black Buoy", 11, 5, 16, 0.58f, 0.35f, 0.09f}, // 15
    {"Beacon Wire", 2, 1, 4, 0.73f, 0.27f, 0.33f}, // 16
    {"Kite String", 9, 3, 5, 0.64f, 0.18f, 0.24f}, // 17
    {"Neon Channel", 5, 2, 13, 0.81f, 0.42f, 0.31f}, // 18
    {"Reed Lantern", 13, 1, 9, 0.49f, 0.45f, 0.28f}, // 19
    {"Silver Trace", 4, 0, 1, 0.76f, 0.32f, 0.41f}, // 20
    {"Horizon Line", 1, 10, 2, 0.38f, 0.67f, 0.47f}, // 21
    {"Signal Flare", 3, 4, 14, 0.87f, 0.22f, 0.19f}, // 22
    {"Glass Needle", 6, 0, 19, 0.7f, 0.37f, 0.37f}, // 23
    {"Vapour Trail", 2, 14, 8, 0.54f, 0.72f, 0.55f}, // 24
    {"Bent Aerial", 11, 5, 15, 0.6f, 0.51f, 0.3f}, // 25
    {"Felt Tines", 4, 6, 15, 0.32f, 0.54f, 0.26f}, // 26
    {"Porcelain Keys", 6, 1, 9, 0.68f, 0.61f, 0.33f}, // 27
    {"Deck Piano", 9, 15, 0, 0.41f, 0.34f, 0.22f}, // 28
    {"Rain Tine Keys", 1, 4, 21, 0.46f, 0.77f, 0.52f}, // 29
    {"Signal Organ", 3, 0, 13, 0.57f, 0.92f, 0.34f}, // 30
    {"Amber Reed Keys", 5, 1, 4, 0.53f, 0.46f, 0.21f}, // 31
    {"Soft Celeste", 7, 0, 19, 0.39f, 0.68f, 0.45f}, // 32
    {"Harbour Pluck Keys", 11, 3, 12, 0.75f, 0.18f, 0.12f}, // 33
    {"Sea Glass Piano", 4, 9, 7, 0.67f, 0.42f, 0.36f}, // 34
    {"Reed Cabinet", 13, 0, 8, 0.35f, 0.85f, 0.29f}, // 35
    {"Distant Shoal", 2, 10, 2, 0.28f, 0.82f, 0.76f}, // 36
    {"Estuary Choir", 12, 1, 8, 0.45f, 0.73f, 0.7f}, // 37
    {"Frosted Window", 4, 16, 19, 0.56f, 0.68f, 0.82f}, // 38
    {"Blue Hour", 1, 0, 10, 0.23f, 0.94f, 0.6f}, // 39
    {"Folded Sails", 3, 10, 5, 0.63f, 0.72f, 0.65f}, // 40
    {"Glass Horizon", 7, 2, 7, 0.61f, 0.88f, 0.79f}, // 41
    {"Night Orchard", 10, 12, 18, 0.37f, 0.79f, 0.62f}, // 42
    {"Deep Reservoir", 5, 1, 0, 0.18f, 0.96f, 0.72f}, // 43
    {"Aerial Bloom", 14, 4, 17, 0.73f, 0.63f, 0.81f}, // 44
    {"Warm Front", 2, 13, 3, 0.49f, 0.58f, 0.54f}, // 45
    {"Driftwood Koto", 9, 15, 17, 0.53f, 0.52f, 0.39f}, // 46
    {"Copper Harp", 11, 1, 15, 0.64f, 0.71f, 0.45f}, // 47
    {"Paper Strings", 9, 14, 6, 0.27f, 0.28f, 0.19f}, // 48
    {"Glass Plectrum", 4, 9, 19, 0.8f, 0.34f, 0.48f}, // 49
    {"Jetty Nylon", 9, 0, 0, 0.35f, 0.61f, 0.24f}, // 50
    {"Salt Dulcimer", 6, 11, 16, 0.7f, 0.55f, 0.37f}, // 51
    {"Wicker Pick", 15, 9, 20, 0.46f, 0.19f, 0.21f}, // 52
    {"Harbour Zither", 11, 7, 14, 0.74f, 0.67f, 0.51f}, // 53
    {"Mute Current", 1, 9, 4, 0.24f, 0.12f, 0.13f}, // 54
    {"Rain Mandolin", 9, 4, 21, 0.59f, 0.41f, 0.43f}, // 55
    {"Porcelain Cup", 7, 6, 9, 0.69f, 0.38f, 0.42f}, // 56
    {"Harbour Bell", 7, 0, 0, 0.38f, 0.92f, 0.65f}, // 57
    {"Quartz Chimes", 6, 4, 19, 0.88f, 0.76f, 0.64f}, // 58
    {"Mallet Glass", 4, 7, 15, 0.71f, 0.46f, 0.45f}, // 59
    {"Tin Roof", 8, 17, 21, 0.72f, 0.31f, 0.27f}, // 60
    {"Bronze Plate", 6, 11, 4, 0.49f, 0.8f, 0.57f}, // 61
    {"Low Gong", 7, 5, 12, 0.2f, 0.97f, 0.75f}, // 62
    {"Ice Drops", 0, 7, 7, 0.78f, 0.35f, 0.69f}, // 63
    {"Buoy Chime", 7, 9, 14, 0.53f, 0.6f, 0.49f}, // 64
    {"Ceramic Bowl", 6, 8, 18, 0.44f, 0.69f, 0.52f}, // 65
    {"Open Vowel", 12, 0, 8, 0.64f, 0.53f, 0.37f}, // 66
    {"Whisper Reed", 14, 13, 10, 0.52f, 0.46f, 0.4f}, // 67
    {"Hollow Choir", 12, 10, 20, 0.29f, 0.78f, 0.64f}, // 68
    {"Nasal Wire", 13, 4, 13, 0.81f, 0.31f, 0.29f}, // 69
    {"Low Humming", 12, 1, 0, 0.18f, 0.82f, 0.47f}, // 70
    {"Breath Column", 14, 0, 5, 0.57f, 0.69f, 0.58f}, // 71
    {"Formant Relay", 13, 3, 12, 0.72f, 0.4f, 0.36f}, // 72
    {"Dawn Chorus", 12, 14, 18, 0.6f, 0.88f, 0.7f}, // 73
    {"Salt Flute", 13, 1, 2, 0.46f, 0.56f, 0.5f}, // 74
    {"Sung Glass", 12, 7, 19, 0.75f, 0.64f, 0.61f}, // 75
    {"Water Stitches", 16, 1, 9, 0.54f, 0.31f, 0.55f}, // 76
    {"Wood Shavings", 15, 6, 20, 0.46f, 0.23f, 0.24f}, // 77
    {"Film Perforations", 17, 4, 11, 0.78f, 0.16f, 0.34f}, // 78
    {"Reverse Spray", 16, 14, 21, 0.69f, 0.73f, 0.68f}, // 79
    {"Shell Dust", 15, 7, 19, 0.57f, 0.47f, 0.45f}, // 80
    {"Tape Scraps", 17, 5, 16, 0.34f, 0.62f, 0.36f}, // 81
    {"Riverbed", 16, 10, 0, 0.21f, 0.84f, 0.63f}, // 82
    {"Pine Splinters", 15, 9, 17, 0.73f, 0.18f, 0.27f}, // 83
    {"Silver Halide", 17, 6, 11, 0.84f, 0.4f, 0.52f}, // 84
    {"Rain on Glass", 16, 4, 3, 0.62f, 0.58f, 0.67f}, // 85
    {"Beacon Eighths", 3, 0, 14, 0.53f, 0.33f, 0.39f}, // 86
    {"Tern Steps", 9, 4, 16, 0.64f, 0.29f, 0.34f}, // 87
    {"Triplet Wake", 4, 1, 9, 0.71f, 0.48f, 0.47f}, // 88
    {"Five Lights", 1, 7, 12, 0.46f, 0.55f, 0.43f}, // 89
    {"Dry Relay", 5, 15, 13, 0.77f, 0.21f, 0.17f}, // 90
    {"Tidal Gate", 2, 12, 6, 0.48f, 0.77f, 0.52f}, // 91
    {"Seven Pilings", 6, 9, 15, 0.66f, 0.38f, 0.31f}, // 92
    {"Foam Shuffle", 13, 16, 21, 0.61f, 0.65f, 0.59f}, // 93
    {"Shortwave Clock", 3, 5, 11, 0.82f, 0.27f, 0.25f}, // 94
    {"Late Reflection", 4, 10, 4, 0.39f, 0.83f, 0.64f}, // 95
    {"Fog Signal", 13, 10, 8, 0.25f, 0.88f, 0.81f}, // 96
    {"Shoreline Static", 17, 14, 11, 0.7f, 0.66f, 0.63f}, // 97
    {"Cavern Water", 16, 7, 9, 0.41f, 0.91f, 0.89f}, // 98
    {"Hull Resonance", 10, 5, 15, 0.2f, 0.79f, 0.71f}, // 99
    {"Wind Through Wire", 14, 11, 5, 0.59f, 0.75f, 0.76f}, // 100
    {"Polar Halo", 4, 0, 19, 0.54f, 0.95f, 0.85f}, // 101
    {"Root Network", 9, 16, 20, 0.36f, 0.62f, 0.66f}, // 102
    {"Radio Buoy", 5, 13, 14, 0.67f, 0.51f, 0.6f}, // 103
    {"Drifting Embers", 6, 2, 17, 0.48f, 0.81f, 0.73f}, // 104
    {"Last Light", 1, 12, 18, 0.32f, 0.98f, 0.83f}, // 105
};

// A seed's row divided by ten selects the entry, and kategorie() tests the same numbers directly,
// such as 8 for the step patterns. Moving an entry therefore changes the sound of its presets as
// well as their label.
constexpr Kategorie kategorien[10] = {
    {"Bass", 0.004f, 0.23f, 0.77f, 0.12f, -16.0f}, // 0
    {"Leads", 0.018f, 0.35f, 0.78f, 0.28f, -18.0f}, // 1
    {"Keys", 0.006f, 0.67f, 0.48f, 0.49f, -14.0f}, // 2
    {"Pads", 0.64f, 1.4f, 0.86f, 1.8f, -13.0f}, // 3
    {"Plucks", 0.002f, 0.31f, 0.18f, 0.38f, -15.0f}, // 4
    {"Bells & Mallets", 0.002f, 1.5f, 0.27f, 1.2f, -16.0f}, // 5
    {"Voices & Reeds", 0.082f, 0.48f, 0.82f, 0.59f, -17.0f}, // 6
    {"Grains", 0.008f, 0.49f, 0.72f, 0.62f, -17.0f}, // 7
    {"Pulses", 0.005f, 0.28f, 0.83f, 0.25f, -17.0f}, // 8
    {"Atmospheres", 0.39f, 1.3f, 0.81f, 1.65f, -12.0f}, // 9
};

// In the order of the cases in original(); the first has no case there and is the shared setup
// unchanged.
constexpr const char* originale[6] = {"First Crossing", "Understory", "Shallow Water",
                                      "Tilt Table", "Slow Weather", "Film Teeth"};

// The numbers are written as floats into a route's first field, so they have to agree with the
// engine's numbering of sources. The gaps are sources no preset here uses.
enum Quelle { qOff = 0, qX = 1, qY = 2, qSpeed = 3, qField = 8, qFlow = 10, qPressure = 14,
              qSlide = 15, qModWheel = 17, qLfo1 = 18, qEnv1 = 20, qStep = 22, qMacro1 = 27,
              qMacro2 = 28 };
// Likewise the numbers of the route targets, for a route's second field.
enum Ziel { zPan = 3, zCutoff = 4, zMorph = 5, zFold = 6, zDecay = 8, zDamping = 9, zStrike = 10,
            zTongue = 11, zConstriction = 12, zStart = 13, zRate = 14, zLevel = 15, zForce = 16,
            zLayerCutoff = 17, zDelay = 20, zReverb = 21 };

// Lies far outside the depths used here and is passed through unchanged, so the exact comparison
// in route() is reliable.
constexpr float bleibt = -1000.0f;

// Writes one layer's values by adding the layer's base to each layer-relative slot. It holds only
// a reference, so the values must outlive it, and it checks no range: a wrong slot lands in
// another parameter.
struct Schreiber
{
    PresetValues& v;
    int basis = 0;

    void setze(int rel, float wert) { v[(size_t) (basis + rel)] = wert; }
    float lies(int rel) const { return v[(size_t) (basis + rel)]; }
    // Writes the named fields of route r (1-based); `bleibt` or -1 keep a field.
    void route(int r, int from, int to, float depth = bleibt, int bipolar = -1)
    {
        // Each route takes eight slots, of which the first four are written here: route 1 starts
        // at L::route, route 10 at L::route + 72.
        const int s = L::route + 8 * (r - 1);
        if (from >= 0)
            setze(s, (float) from);
        if (to >= 0)
            setze(s + 1, (float) to);
        if (depth != bleibt)
            setze(s + 2, depth);
        if (bipolar >= 0)
            setze(s + 3, (float) bipolar);
    }
};

// The common ground of the six originals. It must run before original(), whose route calls often
// change only some fields and rely on the rest from here.
void gemeinsam(PresetValues& v)
{
    Schreiber a{v, layerBase[0]}, b{v, layerBase[1]};
    // The depth comes to about 0.525; the one for layer B's decay below to about 0.694.
    a.route(1, qSpeed, zCutoff, std::log2(8.888889f) / 6.0f, 0);
    a.route(2, qX, zPan, 0.6f, 1);
    a.route(3, qMacro1, zForce, 0.35f, 0);
    a.route(4, qPressure, zCutoff, 0.3f, 0);
    a.route(5, qModWheel, zFold, 0.3f, 0);
    b.route(1, qMacro2, zDecay, std::log2(6.857143f) * 0.25f, 0);
    b.route(2, qMacro2, zReverb, 0.25f, 0);
    b.setze(L::voiceCutoff, 8500);
}

// Writes only what sets preset i apart from the shared setup. A source of -1 in a route keeps the
// shared one: route 4 of layer A stays on pressure in cases 1, 3 and 4 and merely gets another
// target. Global values go directly into v, since they have no layer base.
void original(PresetValues& v, int i)
{
    Schreiber a{v, layerBase[0]}, b{v, layerBase[1]};
    switch (i)
    {
        case 1:
            a.setze(L::motionMode, 20); a.setze(L::sourceType, 1); a.setze(L::motionInput, 2);
            b.setze(L::motionMode, 21); b.setze(L::sourceType, 4); b.setze(L::motionInput, 1);
            b.setze(L::sampleGrain, 1); b.setze(L::emitGate, 0.085f);
            a.route(1, qFlow, zDecay, 0.55f);
            a.route(4, -1, zDamping, -0.3f);
            a.route(5, -1, zStrike, 0.35f);
            a.route(6, qMacro2, zDecay, 0.58f, 0);
            // Still driven by the second macro, as in the shared setup; only target and depth
            // change.
            b.route(1, -1, zCutoff, 0.38f);
            v[G::crossingDirection] = 2;
            break;
        case 2:
            a.setze(L::motionMode, 9); a.setze(L::sourceType, 4); a.setze(L::motionInput, 2);
            a.setze(L::sampleGrain, 1); a.setze(L::emitGate, 0.065f); a.setze(L::ampAttack, 0.004f);
            a.setze(L::ampRelease, 0.006f);
            b.setze(L::motionMode, 14); b.setze(L::sourceType, 3); b.setze(L::motionInput, 1);
            b.setze(L::ampAttack, 0.045f); b.setze(L::emitGate, 0.29f);
            a.route(5, -1, zRate, 0.25f);
            a.route(6, qMacro1, zRate, 0.23f, 0);
            b.route(1, -1, zConstriction, -0.43f);
            b.route(3, qSlide, zTongue, 0.6f, 1);
            break;
        case 3:
            a.setze(L::motionMode, 15); a.setze(L::sourceType, 1); a.setze(L::modelAlgorithm, 0);
            a.setze(L::motionInput, 2); a.setze(L::tuneOctaves, 2); a.setze(L::voiceCutoff, 9000);
            b.setze(L::motionMode, 13); b.setze(L::sourceType, 2); b.setze(L::motionInput, 1);
            b.setze(L::recoilSelf1, 0.17f); b.setze(L::recoilCross12, 0.13f); b.setze(L::tuneRegister, 2);
            a.route(1, -1, zDamping, -0.32f);
            a.route(4, -1, zDamping, -0.3f);
            a.route(5, -1, zStrike, 0.35f);
            b.route(1, -1, zDelay, 0.5f);
            // The shared setup writes only routes 1 and 2 of layer B, so a route 3 has to name all
            // of its fields.
            b.route(3, qMacro1, zForce, 0.64f, 0);
            v[G::crossingDirection] = 2;
            break;
        case 4:
            a.setze(L::motionMode, 8); a.setze(L::sourceType, 3); a.setze(L::ampAttack, 0.18f);
            a.setze(L::ampRelease, 0.8f);
            b.setze(L::motionMode, 18); b.setze(L::sourceType, 0); b.setze(L::motionInput, 1);
            b.setze(L::ampAttack, 0.28f); b.setze(L::emitGate, 0.65f);
            a.route(1, qSlide, zTongue, 0.65f, 1);
            // Keeps the shared depth of 0.6 but switches the route from bipolar to unipolar.
            a.route(2, qField, zConstriction, bleibt, 0);
            a.route(4, -1, zConstriction);
            a.route(5, -1, zTongue, 0.34f);
            a.route(6, qMacro1, zTongue, -0.44f, 0);
            b.route(1, -1, zMorph, 0.38f);
            b.route(3, qX, zPan, 0.85f, 1);
            v[G::keyboardMode] = 1;
            break;
        case 5:
            a.setze(L::motionMode, 11); a.setze(L::sourceType, 4); a.setze(L::motionInput, 2);
            a.setze(L::sampleGrain, 1); a.setze(L::emitGate, 0.078f); a.setze(L::motionReadout, 0);
            b.setze(L::motionMode, 16); b.setze(L::sourceType, 2); b.setze(L::motionInput, 1);
            b.setze(L::motionReturn, 0.75f);
            // Here the target stays: the field now drives the cutoff in place of the speed.
            a.route(1, qField, -1, 0.35f);
            a.route(3, -1, zRate, 0.28f);
            a.route(5, -1, zStart, 0.22f);
            b.route(1, -1, zDelay, 0.48f);
            b.route(3, qMacro1, zForce, 0.5f, 0);
            v[G::crossingGrid] = 2;
            break;
        default:
            break;
    }
}

// Sets up a layer's sound source from recipe g, 0 to 17, with u and v moving the values within the
// recipe's range. The category c changes only the ensemble amount and the grain switch. It has to
// run before the rest of kategorie(), which reads the source type back.
void rezept(Schreiber& s, int g, float u, float v, int c)
{
    const bool flaechig = c == 3 || c == 9;
    // Recipes 0 to 4 give source 0, 5 gives 2, 6 to 11 give 1, 12 to 14 give 3 and the rest 4. The
    // branches below must keep the same borders, or a layer gets the values of a source it does
    // not use.
    const float typ = g <= 4 ? 0.0f : g == 5 ? 2.0f : g <= 11 ? 1.0f : g <= 14 ? 3.0f : 4.0f;
    s.setze(L::sourceType, typ);
    s.setze(L::mixCutoff, 4800.0f + 14100.0f * u);
    // Exponential, so equal steps of u are equal musical intervals: u = 0 gives 340, 0.5 about
    // 1590 and 1 about 7430.
    s.setze(L::voiceCutoff, 340.0f * std::exp2(4.45f * u));
    s.setze(L::voiceResonance, 0.06f + 0.26f * u);
    if (g <= 4)
    {
        constexpr float basis[5] = {0.025f, 0.31f, 0.66f, 0.97f, 0.14f};
        // The clamp matters at the ends of the table: recipe 0 with u = 0 would give -0.035,
        // recipe 3 with u = 1 would give 1.03.
        s.setze(L::toneMorph, std::clamp(basis[g] + 0.12f * (u - 0.5f), 0.0f, 1.0f));
        s.setze(L::toneSymmetry, 0.18f + 0.62f * u);
        if (g == 4)
        {
            s.setze(L::toneIndex, 0.16f + 0.6f * u);
            // Stepped instead of gliding with u, so the ratio takes only these three values.
            s.setze(L::toneRatio, u < 0.45f ? 1.0f : u < 0.7f ? 2.0f : 3.5f);
        }
        else
        {
            s.setze(L::toneIndex, 0.1f * u);
            s.setze(L::toneRatio, 2.0f);
        }
        s.setze(L::toneEnsemble, flaechig ? 0.68f + 0.27f * v : 0.18f * u);
        s.setze(L::toneFold, g == 0 ? 0.06f * u : 0.38f * u);
    }
    else if (g == 5)
    {
        s.setze(L::recoilSelf1, 0.1f + 0.59f * u);
        // Changes sign with v: -0.42 at v = 0, zero near 0.65 and 0.23 at 1.
        s.setze(L::recoilSelf2, 0.65f * v - 0.42f);
        s.setze(L::recoilCross12, 0.12f + 0.54f * u);
        s.setze(L::recoilCross21, -0.19f - 0.46f * v);
        s.setze(L::recoilRatio, u < 0.4f ? 0.5f : u < 0.65f ? 1.5f : 2.0f);
        s.setze(L::recoilDamp, 0.74f - 0.57f * u);
        s.setze(L::recoilDrive, 0.13f + 0.51f * u);
        // Replaces the value written for all recipes above; this source starts much darker, from
        // 290 at u = 0 to about 8080 at u = 1.
        s.setze(L::mixCutoff, 290.0f * std::exp2(4.8f * u));
    }
    else if (g <= 11)
    {
        // Recipes 6 to 11 become the algorithms 0 to 5.
        s.setze(L::modelAlgorithm, (float) (g - 6));
        // The square keeps the lower half of v short: 0.5 gives 1.15, 1 gives 4.15.
        s.setze(L::modelDecay, 0.15f + 4.0f * v * v);
        s.setze(L::modelPick, 0.11f + 0.61f * v);
        s.setze(L::modelMaterial, 0.16f + 0.78f * u);
        s.setze(L::modelStrike, 0.16f + 0.55f * u);
        s.setze(L::modelDamp, 0.78f - 0.64f * u);
        s.setze(L::modelExciter, g == 8 && u > 0.5f ? 1.0f : 0.0f);
    }
    else if (g <= 14)
    {
        s.setze(L::mouthExciter, g == 12 ? 0.0f : g == 13 ? 2.0f : 1.0f);
        s.setze(L::mouthConstriction, 0.3f + 0.49f * v);
        s.setze(L::mouthTongue, 0.13f + 0.73f * u);
        s.setze(L::mouthLips, 0.2f + 0.73f * u);
        s.setze(L::mouthBreath, g == 14 ? 0.48f : 0.04f + 0.12f * v);
    }
    else
    {
        s.setze(L::sampleMode, 2);
        s.setze(L::sampleStart, g == 15 ? 0.015f * u : 0.09f * u);
        s.setze(L::sampleCrossfade, 0.006f + 0.034f * v);
        // At least 0.43, while the start above is at most 0.09, so the end stays behind the start
        // for every u and v from 0 to 1.
        s.setze(L::sampleEnd, 0.43f + 0.55f * v);
        // Recipe 16 turns round for a high v, recipe 17 for a low u: "Reverse Spray" with v = 0.73
        // plays layer A backwards, "Film Perforations" with u = 0.78 does not.
        s.setze(L::sampleReverse, (g == 16 && v > 0.68f) || (g == 17 && u < 0.45f) ? 1.0f : 0.0f);
        s.setze(L::sampleSpray, 0.018f + 0.075f * u);
        s.setze(L::sampleGrain, c == 7 || c == 9 ? 1.0f : 0.0f);
    }
}

// Fills in computed preset m (0 to 9) of category c from its seed: first the global values, then
// both layers through the same loop, each with its own u, v, recipe and motion mode. Expects v to
// hold the defaults already, since several slots, route 9 among them, are written only for some
// categories.
void kategorie(PresetValues& v, int c, int m, const Saat& s)
{
    const Kategorie& k = kategorien[c];
    const bool grains = c == 7;
    v[G::keyboardMode] = 1;
    v[G::crossingLink] = grains || c == 9 ? 1.0f : 0.0f;
    v[G::crossingDirection] = 2;
    v[G::crossingGrid] = grains ? 2.0f : 0.0f;
    v[G::reverbRoom] = 0.3f + 0.62f * s.z;
    v[G::reverbDecay] = 0.57f + 5.5f * s.z;
    v[G::delayFeedback] = 0.16f + 0.41f * s.z;
    // The conditions are tested in order: in category 8 preset 2 gets 6; otherwise every third
    // preset gets 4 and the others 1.
    v[G::delaySync] = (c == 8 && m == 2) ? 6.0f : (m == 0 || m == 3 || m == 6 || m == 9) ? 4.0f : 1.0f;

    for (int layer = 0; layer < 2; ++layer)
    {
        Schreiber w{v, layerBase[layer]};
        // Layer B runs against layer A, so a bright A gets a dark B: x = 0.88 gives B a u of
        // 0.252, which puts the voice cutoffs at about 5130 and 740.
        const float u = layer == 0 ? s.x : 0.18f + 0.6f * (1.0f - s.x);
        const float vv = layer == 0 ? s.y : 0.24f + 0.67f * s.y;
        const int g = layer == 0 ? s.rezeptA : s.rezeptB;
        // Seven modes further on, wrapped to stay within 0 to 21: 20 becomes 5. The two layers
        // thus never share a mode.
        const int alg = layer == 0 ? s.algorithmusA : (s.algorithmusA + 7) % 22;
        rezept(w, g, u, vv, c);
        w.setze(L::motionMode, (float) alg);
        w.setze(L::motionRate, (0.39f + 2.3f * u) * (c == 3 ? 0.55f : 1.0f));
        w.setze(L::motionForce, 0.25f + 0.51f * u);
        w.setze(L::motionInput, grains && layer == 0 ? 2.0f : 0.0f);
        w.setze(L::emitGate, grains ? 0.041f + 0.1f * vv : 0.12f + 0.43f * vv);
        w.setze(L::emitLimit, grains ? 8.0f : 5.0f);
        // The same v lengthens attack, decay and release: with the attack base of 0.64 in category
        // 3, v = 0.82 gives about 1.23.
        w.setze(L::ampAttack, (0.45f + 1.8f * vv) * k.attack);
        w.setze(L::ampDecay, (0.52f + 1.5f * vv) * k.decay);
        w.setze(L::ampSustain, std::clamp(k.sustain + 0.14f * (vv - 0.5f), 0.0f, 1.0f));
        w.setze(L::ampRelease, (0.45f + 1.75f * vv) * k.release);
        // Read back from what rezept() has just written. The types are small whole numbers, which
        // a float holds exactly, so they can be compared with ==.
        const float typ = w.lies(L::sourceType);
        // Sources 3 and 1 are raised by 5 and 3: layer B of category 3 starts at -13 and ends at
        // -8 with source 3.
        float gain = layer == 0 ? -8.0f : k.gainB;
        if (typ == 3.0f)
            gain += 5.0f;
        else if (typ == 1.0f)
            gain += 3.0f;
        w.setze(L::mixGain, gain);
        w.setze(L::mixPan, layer == 0 ? -0.1f * s.z : 0.16f + 0.23f * s.z);
        // Replaces the send levels that presetValues() has set, as does the next line: z = 0.02
        // gives about -42.3 for the delay, z = 0.89 about -12.7.
        w.setze(L::mixDelay, 34.0f * s.z - 43.0f);
        w.setze(L::mixReverb, 39.0f * s.z - 42.0f);
        if (c <= 1)
        {
            w.setze(L::tuneMono, 1);
            w.setze(L::tunePortamento, 1);
            w.setze(L::tuneGlide, 0.012f + 0.23f * vv);
        }
        // The layer's main target, which the routes for motion, macro, pressure and the modulators
        // below all share, with a as their common depth. For damping a is negative, so more of the
        // source means less damping. A new recipe range needs its target here.
        int ziel = zCutoff;
        float a = 0.37f;
        if (g == 5)
            ziel = zLayerCutoff;
        else if (g >= 6 && g <= 11)
            ziel = zDamping, a = -0.44f;
        else if (g >= 12 && g <= 14)
            ziel = zTongue;
        // The motion mode decides which source drives the target: modes 0 to 5 use speed, 6 to 16
        // the field, 17 to 21 the flow.
        w.route(1, alg < 6 ? qSpeed : alg <= 16 ? qField : qFlow, ziel, a, 0);
        w.route(2, qX, zPan, 0.31f + 0.29f * s.z, 1);
        w.route(3, qMacro1, ziel, 1.35f * a, 0);
        w.route(4, qPressure, ziel, 0.85f * a, 0);
        w.route(5, qSlide, typ == 3.0f ? zConstriction : typ == 1.0f ? zStrike : zPan, 0.42f, 1);
        w.route(6, qMacro2, zReverb, c == 0 ? 0.62f : 0.42f, 0);
        w.route(7, qModWheel, typ == 0.0f ? zFold : typ == 1.0f ? zDecay : zLayerCutoff, 0.36f, 0);
        // Written as route 10 because 8 and 9 are left to the category's own modulator below. The
        // target follows the recipe, with the same borders as in rezept().
        w.route(10, qY, g <= 4 ? zMorph : g == 5 ? zLayerCutoff : g <= 11 ? zStrike : g <= 14 ? zConstriction : zCutoff,
                0.48f, 1);
        if (c == 8)
        {
            // Ten patterns, one per preset of the category: the number of steps, and a mask whose
            // bit j makes step j strong. Preset 3 has 5 steps and 0x0015, so steps 0, 2 and 4 are
            // strong.
            constexpr int zahlen[10] = {8, 6, 6, 5, 8, 12, 7, 8, 4, 16};
            constexpr unsigned masken[10] = {0x0055, 0x0029, 0x0019, 0x0015, 0x0093,
                                             0x0949, 0x0049, 0x00B1, 0x0009, 0x8949};
            w.setze(L::stepCount, (float) zahlen[m]);
            w.setze(L::stepDiv, m == 0 || m == 3 ? 2.0f : m == 2 ? 5.0f : 1.0f);
            for (int j = 0; j < zahlen[m]; ++j)
            {
                // Four slots per step, of which the third keeps its default.
                const int st = L::step + 4 * j;
                // Weak steps are higher in layer B, so it fills in a little where layer A drops
                // back.
                w.setze(st, (masken[m] >> j) & 1u ? 0.94f : layer == 0 ? 0.18f : 0.34f);
                w.setze(st + 1, 0.49f + 0.4f * vv);
                // Preset 7 alternates long and short values that add up to 2, so each pair of
                // steps averages 1 as in the even patterns.
                w.setze(st + 3, m == 7 ? (j % 2 == 0 ? 1.23f : 0.77f) : 1.0f);
            }
            w.route(8, qStep, zLevel, 0.84f, 1);
            w.route(9, qStep, ziel, 0.79f * a, 0);
        }
        else if (c == 3 || c == 6 || c == 9)
        {
            // Runs against v: 0.511 at v = 0, down to 0.061 at v = 1.
            w.setze(L::lfo + 1, 0.061f + 0.45f * (1.0f - vv));
            // Differs between the layers, so that their otherwise similar modulation does not run
            // alike.
            w.setze(L::lfo + 3, layer == 0 ? 0.0f : 0.37f);
            w.route(8, qLfo1, ziel, 0.44f * a, 0);
        }
        else
        {
            // The remaining categories move the target with an envelope instead, whose two
            // v-dependent values grow along with the amplitude envelope's times.
            w.setze(L::env + 1, 0.002f + 0.018f * vv);
            w.setze(L::env + 2, 0.09f + 0.64f * vv);
            w.setze(L::env + 3, 0.11f);
            w.route(8, qEnv1, ziel, 0.63f * a, 0);
        }
    }
}

} // namespace

// Returns an empty string for an index out of range. The seeds follow the six originals, so index
// 6 is the first seed and presetCount must not exceed 106.
std::string presetName(int index)
{
    if (index < 0 || index >= presetCount)
        return {};
    return index < 6 ? originale[index] : saaten[index - 6].name;
}

std::string presetCategory(int index)
{
    if (index < 0 || index >= presetCount)
        return {};
    // Ten seeds to a category: index 15 still gives entry 0, index 16 entry 1.
    return index < 6 ? "Originals" : kategorien[(index - 6) / 10].name;
}

// Names the sample material a layer is to load. Every index gets an answer, also one out of range
// and layers whose source is not the sample player, for which wood is the fallback.
std::string presetMedia(int index, bool layerB)
{
    if (index < 0 || index >= presetCount)
        return "factory:wood";
    if (index < 6)
    {
        if (layerB)
            return "factory:wood";
        return index == 2 ? "factory:water" : index == 5 ? "factory:teeth" : "factory:wood";
    }
    const Saat& s = saaten[index - 6];
    const int g = layerB ? s.rezeptB : s.rezeptA;
    // Only recipes 16 and 17 have material of their own; this choice belongs together with the
    // sample settings in rezept().
    return g == 16 ? "factory:water" : g == 17 ? "factory:teeth" : "factory:wood";
}

// Returns the full set of values for a preset. Unlike the name and category functions, which
// return an empty string, it answers an index out of range with preset 0, so the caller always
// gets a playable set.
PresetValues presetValues(int index)
{
    if (index < 0 || index >= presetCount)
        index = 0;
    PresetValues v{};
    const auto& t = engineLayout();
    // Every slot starts from its default, since the steps below write only some of them and would
    // otherwise leave zeros.
    for (int i = 0; i < slotCount; ++i)
        v[(size_t) i] = t[(size_t) i].defaultValue;
    // These send levels last only for the originals; kategorie() overwrites all four for the
    // computed presets.
    v[(size_t) (layerBase[0] + L::mixDelay)] = -42;
    v[(size_t) (layerBase[0] + L::mixReverb)] = -42;
    v[(size_t) (layerBase[1] + L::mixDelay)] = -42;
    v[(size_t) (layerBase[1] + L::mixReverb)] = -24;
    if (index >= 6)
        kategorie(v, (index - 6) / 10, (index - 6) % 10, saaten[index - 6]);
    else
    {
        gemeinsam(v);
        original(v, index);
    }
    return v;
}

} // namespace wuln
