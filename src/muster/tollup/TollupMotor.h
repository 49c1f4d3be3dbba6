#pragma once
// tollup: a motif of up to 16 steps played cycle after cycle, cut into blocks; every so
// many cycles the theme returns unchanged and the cycles between are variants made by a
// few seeded block operations (reorder, repeat, split). Tones through the leader's scale
// or drums on the notes 36..40 of channel 1.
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

// The variation parameters, rounded and clamped.
struct VariantenParam
{
    int steps = 8, block = 2, dist = 50, ret = 4, wr = 50, wp = 30, ws = 20, seed = 1;
};

// One cycle's cells: the motif step and the block each came from.
struct Variante
{
    int zahl = 0;
    bool thema = true;
    int8_t quelle[16] = {}, block[16] = {};
};

class TollupMotor : public GlebraGrund
{
public:
    static constexpr int paramZahl = 16;
    static constexpr bool nimmtMidi = true;
    static constexpr int rest = SchrittLinie::rest;
    enum Param { pKind, pSteps, pBlock, pRate, pDist, pRet, pReorder, pRepeat, pSplit, pDens, pGate, pVel, pAcc,
                 pReg, pSrc, pSeed };

    TollupMotor();

    // The 16 parameter rows.
    static const vyxquib::ParamInfo* zeilen();
    // Choice labels (null-terminated) of the kind, rate and source rows; null for the others.
    static const char* const* auswahl(int index);
    // The 70 factory presets, built on first use.
    static const std::vector<ListenPreset>& presets();
    // The cells of cycle c.
    static Variante baueVariante(const VariantenParam& p, int64_t c);

    // Sets one parameter: clamped, whole ones rounded; non-finite values ignored.
    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    bool istGanzzahlig(int index) const;
    VariantenParam variantenParam() const;
    // Replaces the line with the preset row's line.
    void presetAnwenden(int index);
    // Remembers a played note-on for the source "Host".
    void midiEin(int64_t position, int status, int daten1, int daten2);
    // Status for the page, with the number of seeds undo can go back to.
    std::string anzeigeJson(int undoZahl = 0) const;
    // "line" with 16 integers.
    void seitenBefehl(const std::string& name, const std::string& wert);
    // "tollup1;" and the 16 line values.
    std::string zustandText() const { return linieDaten.text("tollup1;"); }
    // Takes a text of zustandText's form whole; false and nothing changed otherwise.
    bool zustandLaden(const std::string& text) { return linieDaten.laden(text, "tollup1;"); }

    int linie(int i) const { return linieDaten.wert(i); }
    uint32_t linienVersion() const { return linieDaten.version(); }
    // The 16 motif values of cycle z.
    void motivFuerZyklus(int64_t z, int* motiv);

protected:
    void fensterErzeugen(int64_t a, int64_t b) override;
    void imSpiel(double beat) override;
    void neuVerankert() override { cacheZyklus = keinZyklus; }
    void angehalten() override { position.store(-1.0f, std::memory_order_relaxed); }
    int budgetRand() const override { return 42; }
    bool bendBereichNoetig() const override { return param(pKind) <= 0.5f; }

private:
    static constexpr int64_t keinZyklus = INT64_MIN;
    double schrittLaenge() const;
    void schrittSpielen(int64_t i);

    std::atomic<float> werte[paramZahl];
    SchrittLinie linieDaten;

    struct Gespielt
    {
        int64_t position;
        int32_t note;
    };
    Gespielt ring[256] = {};
    int64_t ringZahl = 0;

    int64_t cacheZyklus = keinZyklus;
    int cacheMotiv[16] = {};

    std::atomic<float> position{-1.0f};
    std::atomic<int64_t> anzeigeZyklus{0};
    std::atomic<int32_t> anzeigeZahl{8};
    std::atomic<bool> anzeigeThema{true};
    std::atomic<int32_t> anzeigeQuelle[16], anzeigeBlock[16];
};

} // namespace vyxmuster
