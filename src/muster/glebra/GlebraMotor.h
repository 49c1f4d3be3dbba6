#pragma once
// glebra: a short figure played three times so that its last note lands on a bar line,
// once every so many bars or on demand, over a quieter ground line on a fixed grid.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "gemeinsam/GlebraGrund.h"
#include "gemeinsam/ListenPresets.h"
#include "gemeinsam/SchrittLinie.h"
#include "host/Instrument.h"

namespace vyxmuster
{

// One figure occurrence: three phrases of length p with two gaps g in [start, ende].
struct Geste
{
    double start = 0.0, ende = 0.0, p = 0.0, g = 0.0;
    int64_t kennung = 0;
    bool aktiv = false;
};

class GlebraMotor : public GlebraGrund
{
public:
    static constexpr int paramZahl = 18;
    static constexpr bool nimmtMidi = true;
    static constexpr int rest = 99;
    enum Param { pGlebra, pEvery, pPhrase, pGap, pSteps, pDens, pVel, pBuild, pRise, pReg, pHold, pChord,
                 pGate, pAcc, pSeed, pGround, pRate, pSrc };

    GlebraMotor();

    // The 18 parameter rows.
    static const vyxquib::ParamInfo* zeilen();
    // Choice labels (null-terminated) of the phrase, chord, rate and source rows; null for the others.
    static const char* const* auswahl(int index);
    // The 64 factory presets, built on first use.
    static const std::vector<ListenPreset>& presets();

    // Sets one parameter: clamped, whole ones rounded, span and cycle snapped.
    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    bool istGanzzahlig(int index) const;
    // Replaces the line with the preset row's line.
    void presetAnwenden(int index);
    // Records a played note-on for the figure source "played notes".
    void midiEin(int64_t position, int status, int daten1, int daten2);
    // Status for the page.
    std::string anzeigeJson() const;
    // "line" (16 integers) and "glebra" (an arrival on demand).
    void seitenBefehl(const std::string& name, const std::string& wert);
    // "glebra1;" and the 16 line values.
    std::string zustandText() const;
    // Takes a text of zustandText's form whole; false and nothing changed otherwise.
    bool zustandLaden(const std::string& text);

    int linie(int i) const { return linieDaten.wert(i); }
    uint32_t linienVersion() const { return linieDaten.version(); }
    // Three phrases and two gaps filling [start, ende] under the current parameters.
    Geste bauGeste(double start, double ende, int64_t kennung) const;

protected:
    void fensterErzeugen(int64_t a, int64_t b) override;
    void blockBeginn() override;
    void imSpiel(double beat) override;
    void neuVerankert() override { cacheGueltig = false; }
    void angehalten() override;

private:
    int figurSchritte(const Geste& g, int8_t* schritte);
    void gesteSpielen(const Geste& g, double von, double bis);
    void grundSpielen(double von, double bis);

    std::atomic<float> werte[paramZahl];
    SchrittLinie linieDaten;
    std::atomic<bool> anfrage{false};
    bool anfrageJetzt = false;

    Geste manuell;                       // the on-demand figure (audio thread)
    std::atomic<bool> manAktiv{false};   // its copy for the page
    std::atomic<double> manStart{0.0}, manEnde{0.0};
    int64_t anfragen = 0;

    bool cacheGueltig = false;
    int64_t cacheKennung = -1;
    double cacheStart = 0.0;
    int cacheZahl = 0;
    int8_t cacheSchritte[16] = {};

    struct Gespielt
    {
        int64_t position;
        int32_t note;
    };
    Gespielt gespielt[64] = {};
    int64_t gespieltZahl = 0;
};

} // namespace vyxmuster
