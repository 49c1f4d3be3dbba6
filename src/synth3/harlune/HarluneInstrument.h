#pragma once
// The additive synth: eight voices of 64 sine partials on the harmonic series, shaped by a
// table of 960 values (spectra, per-partial envelopes, a formant curve over pitch) and 40
// ordinary parameters. It can also measure its table from a recorded tone.
#include <memory>
#include <string>
#include "host/Instrument.h"
#include "modul/ParamZeile.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{

constexpr int harluneSichtbar = 40;     // rows the host shows
constexpr int harluneTabelle = 960;     // hidden table rows behind them
constexpr int harluneParamZahl = harluneSichtbar + harluneTabelle;
constexpr int harlunePresetWerte = 38;  // a preset's visible rows: hrange .. bend
constexpr int harluneStimmen = 8;
constexpr int harlunePartials = 64;

// Analysis states reported by resynStand.
constexpr int resynNie = 0, resynLaeuft = 2, resynFertig = 100, resynFehler = -1;

// A preset row with the table values behind the visible ones.
struct PresetInfoZusatz : PresetInfo
{
    const float* zusatzWerte;   // the 960 table values, table order
    int32_t zusatzAnzahl;
};

class HarluneInstrument : public Instrument, public PresetZugang
{
public:
    // Preset row with its table; a copy of the calling thread, null outside the list.
    const PresetInfoZusatz* presetInfo(int row) override = 0;
    // Row of the first table value (tb0).
    virtual int ersterInternerParam() = 0;
    // Pitch wheel, -2 .. 2 (halved and clamped to one bend range either way).
    virtual void setzeTonhoehenrad(double x) = 0;
    // Reference pitch offered by the leader; outside 300..600 Hz counts as 440.
    virtual void setzeKammerton(double hz) = 0;
    // Frees every voice at the next block (any thread).
    virtual void panik() = 0;
    // Voices holding a key.
    virtual int gehalten() = 0;
    // Reference pitch the last block played at.
    virtual double kammertonWirksam() = 0;
    // Output level after the last block.
    virtual float pegel() = 0;
    // Analysis state: 0 never, 2 running, 100 done, -1 failed.
    virtual int resynStand() = 0;
    // The analysis' one-line status text.
    virtual std::string resynText() = 0;
};

std::unique_ptr<HarluneInstrument> harluneErzeugen();

} // namespace vyxquib
