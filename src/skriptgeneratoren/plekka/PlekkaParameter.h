#pragma once
// plekka's 17 parameters, its eight built-in progressions and its 24 factory programs.
#include <cstdint>
#include "modul/ParamZeile.h"

namespace vyxplekka
{

constexpr int paramZahl = 17;
constexpr int presetZahl = 24;
constexpr int schrittZahl = 16;

enum Param : int
{
    pModus = 0, pVoicing, pRate, pSchritte, pSwing, pDauer, pPosition, pStraff, pSnap, pHuman,
    pKlang, pDrive, pProgression, pCapo, pZiel, pVelocity, pMute
};

// One pattern step: gesture (0..14), strength (1..127), gate in % of the step (15..180).
struct Schritt
{
    uint8_t art = 0;
    uint8_t staerke = 100;
    uint8_t gate = 120;
};

struct Programm
{
    const char* name;
    const char* kategorie;
    float werte[paramZahl];
    uint8_t muster[schrittZahl][3];
};

// Row i of the parameter table (i clamped to 0..16).
const vyxquib::ParamZeile& paramZeile(int i);
// True for the parameters that take whole numbers.
bool istGanz(int i);
// Program row i (clamped to 0..23).
const Programm& programm(int i);
// A step with the clamps of the page's "step" command.
Schritt schrittBegrenzt(int art, int staerke, int gate);

// One chord of a built-in progression: semitones above C and chord type.
struct ProgressionsAkkord
{
    int halbtoene;
    int typ;
};
constexpr int progressionZahl = 8;
// Bar b (0..3) of progression row r (0..7).
ProgressionsAkkord progressionsAkkord(int r, int b);
// Page label of progression row r.
const char* progressionsName(int r);
// Page label of gesture art (0..14).
const char* anschlagsName(int art);

} // namespace vyxplekka
