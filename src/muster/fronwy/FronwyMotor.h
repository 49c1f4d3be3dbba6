#pragma once
// fronwy: one self-similar number series played in five levels at once (each at half
// the speed of the one before), folded into a range, quantised to the scale, weighted
// by a movable focus and thinned by a stateless hash of the seed. Every note is a
// function of the parameters, the scale, five cut masks and the host position.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "gemeinsam/ListenPresets.h"
#include "gemeinsam/SechzehntelSkala.h"
#include "gemeinsam/PulsAusgabe.h"
#include "host/Instrument.h"
#include "host/Kern.h"

namespace vyxmuster
{

// Level-0 step length in quarter notes by `rate`, and cycle length in series positions by `cycle`.
inline constexpr double fronwySchritt[6] = {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8};
inline constexpr int64_t fronwyZyklus[7] = {0, 16, 32, 64, 128, 256, 512};

// The parameters as one render call or status reply uses them: whole numbers rounded
// half away from zero, focus, spread and travel as they stand.
struct FronwyWerte
{
    int rate, series, cell, start, cycle, vary;
    int lvl[5], on[5], oct[5];
    int range, fold, root, gate, tilt, accent, swing, rests, seed, vel, jitter;
    int tbars, tshape, out;
    double focus, spread, travel;
    uint32_t cut[5];
    double viertelProTakt;
};

// What one step of one level does.
struct Entscheidung
{
    bool spielt = false;
    int32_t stufe = 0;       // pitch in scale steps
    int32_t staerke = 0;     // velocity
    int32_t gate = 0;        // per mille of the step
    int32_t gewicht = 0;     // 0..1000
    double zeit = 0.0, laenge = 0.0;   // quarter notes
};

class FronwyMotor
{
public:
    static constexpr int paramZahl = 38;
    static constexpr int presetZahl = 72;
    enum Param { pRate, pSeries, pCell, pStart, pCycle, pVary, pFocus, pSpread, pLvl0, pOn0 = 13, pOct0 = 18,
                 pRange = 23, pFold, pRoot, pGate, pTilt, pAccent, pSwing, pRests, pSeed, pVel, pJitter,
                 pTravel, pTbars, pTshape, pOut };

    FronwyMotor();

    // The 38 parameter rows.
    static const vyxquib::ParamInfo* zeilen();
    // Choice labels (null-terminated) of the choice rows; null for the others.
    static const char* const* auswahl(int index);
    // The 72 factory presets, values clamped to their rows; built on first use.
    static const std::vector<ListenPreset>& presets();
    // True for the stepped parameters.
    static bool istGanzzahlig(int index);

    // Stores a value clamped to its row; bad indices and non-finite values are ignored.
    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    // The host's sample rate; 48000 when not above 8000.
    void setzeRate(double rate) { aus.setzeRate(rate); }
    // Play state and position; bpm 120 unless above 1, bar length 4 unless above 0.
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) { aus.transport(laeuft, bpm, ppq, viertelProTakt); }
    // Host loop bounds in quarter notes; active only when the end lies after the start.
    void setzeSchleife(bool aktiv, double anfang, double ende) { aus.setzeSchleife(aktiv, anfang, ende); }
    // The leader's scale; without usable steps the major scale on the root's pitch class.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    // The major scale on 60 + (grundton mod 12).
    void setzeGrundskala(int grundton);
    // The scales handed over next belong at sample versatz of the coming block; 0: at once.
    void leiterVersatz(int versatz) { wechsel.versatzSetzen(versatz); }
    // The next playing block ends every sounding note first.
    void neustartAnfordern() { neustart.exchange(1, std::memory_order_acq_rel); }
    // The same from the all-notes-off path.
    void neustartSetzen() { neustart.store(1, std::memory_order_relaxed); }
    // The block's events sorted, offsets inside the block; at most max.
    int renderEreignisse(vyxvst::KernEreignis* ziel, int max, int64_t blockStart, int n);
    // True while the output is one channel per note with pitch bends.
    bool sendetMpe() const { return param(pOut) < 0.5f; }

    // Sets every finite value of the row, clears the cuts and restarts; bad rows ignored.
    void presetAnwenden(int index);
    // Status for the page (the playing window of every level).
    std::string anzeigeJson() const;
    // "cut" ("level,step") toggles a series position of a level; "cut_clear" clears all.
    void seitenBefehl(const std::string& name, const std::string& wert);
    // "fronwy1;" and the five cut masks in hex.
    std::string zustandText() const;
    // Takes a text of zustandText's form whole; false and nothing changed otherwise.
    bool zustandLaden(const std::string& text);

    // The parameters now; the bar length from the transport or its display copy.
    FronwyWerte schnappschuss(bool anzeige) const;
    // The step decision for level e and step j.
    static Entscheidung entscheide(const FronwyWerte& w, int e, int64_t j);
    // The five level weights at t quarter notes, 0..1000.
    static void ebenenGewichte(const FronwyWerte& w, double t, int* gewicht, double* fokus = nullptr);
    // The seeded step hash.
    static uint32_t stufenHash(uint32_t seed, uint32_t ebene, int64_t u, uint32_t salz);
    // MIDI note and 14-bit bend of pitch step s on level e.
    void quantisiere(const FronwyWerte& w, int32_t s, int e, int* note, int* bend) const;
    uint32_t schnitt(int e) const { return schnitte[e].load(std::memory_order_relaxed); }
    int skalaStufen() const { return skala.stufenAnzeige(); }

private:
    std::atomic<float> werte[paramZahl];
    std::atomic<uint32_t> schnitte[5];
    std::atomic<uint8_t> neustart{0};

    SechzehntelSkala skala;   // audio thread
    SkalaWechsel wechsel;     // audio thread


    std::atomic<int64_t> letzterSchritt[5];
    std::atomic<uint32_t> treffer[5];

    PulsAusgabe aus;
};

} // namespace vyxmuster
