#pragma once
// hunvey: tempo canons. Up to four voices read the same short line, each at its own tempo
// from a ratio set, all meeting on one note (the convergence point) in a cycle of a few
// bars: before it they run towards each other, after it they drift apart.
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

// The cycle under the current parameters: voice count, cycle length S and convergence
// share, base step d0 and gate share in beats, per voice ratio r, speed B (steps per beat)
// and curvature A (steps per beat squared).
struct ZyklusGeometrie
{
    int nv = 3;
    double S = 16.0, conv = 0.5, d0 = 1.0, gate = 0.8;
    double r[4] = {}, B[4] = {}, A[4] = {};
};

class HunveyMotor : public GlebraGrund
{
public:
    static constexpr int paramZahl = 22;
    static constexpr bool nimmtMidi = false;
    static constexpr int rest = 99;
    enum Param { pVoices, pSet, pSpread, pConv, pLength, pRate, pCurve, pSide, pSteps, pOff, pVreg, pReg,
                 pMode1, pMode2, pMode3, pMode4, pDens, pGate, pVel, pVtilt, pAcc, pSeed };

    HunveyMotor();

    // The 22 parameter rows.
    static const vyxquib::ParamInfo* zeilen();
    // Choice labels (null-terminated) of the voices, ratio set, rate, window and direction rows.
    static const char* const* auswahl(int index);
    // The ratio sets for the page ("sets":[{"n":name, "r":[four ratios]}, ...]).
    static std::string seitenZusatz();
    // The 72 factory presets, built on first use.
    static const std::vector<ListenPreset>& presets();
    // Ratio of voice i in set s, relative to the set's first voice.
    static double verhaeltnis(int s, int i);

    // Sets one parameter: clamped, whole ones rounded; non-finite values ignored.
    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    bool istGanzzahlig(int index) const;
    // Forgets the anchor, the bend set-up and the voices' last line indexes.
    void zuruecksetzen();
    // Replaces the line with the preset row's line.
    void presetAnwenden(int index);
    // No MIDI is used; the kernel lets it pass.
    void midiEin(int64_t, int, int, int) {}
    // Status for the page.
    std::string anzeigeJson() const;
    // "line" with 16 integers.
    void seitenBefehl(const std::string& name, const std::string& wert);
    // "hunvey1;" and the 16 line values.
    std::string zustandText() const;
    // Takes a text of zustandText's form whole; false and nothing changed otherwise.
    bool zustandLaden(const std::string& text);

    // The cycle geometry of the current parameters and bar length.
    ZyklusGeometrie zyklus() const { return zyklus(viertelProTakt); }
    ZyklusGeometrie zyklus(double vpt) const;
    // Time in beats from the convergence point at which step j falls (B² + 4Aj > 0).
    static double tauVon(double B, double A, double j);

    int linie(int i) const { return linieDaten.wert(i); }
    uint32_t linienVersion() const { return linieDaten.version(); }
    // Line index of voice i's last note, -1 after a reset.
    int letzterIndex(int i) const { return stimmIndex[i].load(std::memory_order_relaxed); }
    uint32_t notenZahl(int i) const { return stimmNoten[i].load(std::memory_order_relaxed); }
    int letzterSchritt(int i) const { return stimmSchritt[i].load(std::memory_order_relaxed); }

protected:
    void fensterErzeugen(int64_t a, int64_t b) override;
    void imSpiel(double beat) override;
    void angehalten() override { position.store(-1.0f, std::memory_order_relaxed); }

private:
    // Plays step j of voice i in cycle c when every rule lets it; false once the block's
    // budget is spent.
    bool schrittVersuchen(const ZyklusGeometrie& g, int64_t c, int i, int64_t j);

    std::atomic<float> werte[paramZahl];
    SchrittLinie linieDaten;
    std::atomic<float> position{-1.0f};
    std::atomic<int32_t> stimmIndex[4];
    std::atomic<uint32_t> stimmNoten[4];
    std::atomic<int32_t> stimmSchritt[4];
};

} // namespace vyxmuster
