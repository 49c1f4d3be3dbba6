#pragma once
// Chord shapes of a six-string guitar in standard tuning: the chord types plekka knows,
// the fingering a guitarist would use for each voicing, and the chord a set of held keys
// or a scale suggests. Pure functions over fixed arrays: safe on the audio thread.
#include <cstdint>

namespace vyxplekka
{

constexpr int saitenZahl = 6;
// Open-string MIDI notes, low E to high E.
constexpr int offeneSaite[saitenZahl] = {40, 45, 50, 55, 59, 64};

enum AkkordTyp : int
{
    dur = 0, moll, sept, maj7, moll7, non, sus4, add9, quinte, m7b5, vermindert, uebermaessig, sus2,
    typZahl
};

enum Voicing : int { offen = 0, barre, power, funk, drop };

struct Akkordgriff
{
    int32_t bund[saitenZahl] = {0, 2, 2, 0, 3, 3};   // -1: string not played
    char name[16] = "Em7";
};

// Note name of pitch class pc (taken modulo 12).
const char* notenName(int pc);
// Name suffix of a chord type ("" for major).
const char* typSuffix(int typ);

// The shape of (root, type) in a voicing; the name uses namensTon when it is >= 0.
Akkordgriff griffBauen(int grundton, int typ, int voicing, int namensTon);

// Triad type a scale mask suggests on its own root.
int dreiklangAusSkala(uint16_t maske, int voicing);

// 12-bit mask of a scale's steps (bit k: k semitones above the root); major for a period
// 25 cents or more away from an octave.
uint16_t skalaMaske(const float* cent, int zahl, float periode);

// What a single held key becomes when a leader's scale is known.
struct EinzelSkala
{
    uint16_t maske = 0xAB5;
    int grundton = 0;
};

// The chord of a set of held keys (velocity per key, 0 = not held). hinweis: root pitch
// class to use, -1 for the lowest key's; skala: the leader's scale, null without leader.
Akkordgriff akkordAusTasten(const uint8_t tasten[128], int voicing, int hinweis, int capo, const EinzelSkala* skala);

// Type of the interval set of held keys (bit k: k semitones above the root); n = number
// of held keys. -1 for a single key with a leader (its type comes from the scale).
int typAusIntervallen(uint16_t intervalle, int n, bool leiter);

} // namespace vyxplekka
