#pragma once
// The cell-table instrument: eight voices of up to 32 sine partials whose levels and
// frequency ratios are read from two tables (A and B) of up to 512 frames by a playhead.
// Tables come from the factory sounds, from page edits sent through a command channel of
// parameters, from a sample analysis, or from the state text.
#include <cstdint>
#include <memory>
#include <string>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{

constexpr int scrivaneParamZahl = 40;
constexpr int scrivanePresetWerte = 27;   // parameters 0..26, the last being werk
constexpr int scrivaneWerke = 75;
constexpr int scrivaneStimmen = 8;
constexpr int zellZahl = 32;
constexpr int rahmenMax = 512;
constexpr int spaltenZahl = 128;           // column id t * 64 + art * 32 + p
constexpr int abzugGroesse = 65600;        // floats of one published table copy
constexpr int anzeigeMin = 80;             // display slots before the column packets

class ScrivaneInstrument : public Instrument, public PresetZugang
{
public:
    // Reference pitch from the leader; outside 300..600 Hz (or not finite) counts as 440.
    virtual void setzeKammerton(double hz) = 0;
    // Mod-wheel amount 0..1, added to the blend.
    virtual void setzeModulation(double x) = 0;
    // Silences every voice at the next block (any thread).
    virtual void panik() = 0;
    // Copies the latest published table (abzugGroesse floats) with its frame count and length.
    virtual void tabelleKopieren(float* ziel, int* rahmen, float* rahmenMs) = 0;
    // The edited table as text; "" while it is an unchanged factory sound.
    virtual void zustandText(std::string& aus) = 0;
    // Restores a text of zustandText; a text it cannot use changes nothing.
    virtual void zustandLaden(const std::string& text) = 0;
    // Installs an analysed table (frame-major, 32 values a frame) into A and B.
    virtual void setzeAnalyse(const float* pegel, const float* verhaeltnis, int rahmen, double rahmenMs) = 0;
    // Sequence number of the last executed table command.
    virtual int quittung() = 0;
    // Waits until a factory sound requested from the audio thread has been built (tests, state saving).
    virtual void werkAbwarten() = 0;
};

// A new engine with factory sound 0 published and its voices prepared.
std::unique_ptr<ScrivaneInstrument> scrivaneErzeugen();

} // namespace vyxquib
