#pragma once
// snarrow: a melody from a chaotic map and a shift register, renewed every span, with
// the last steps frozen into a loop on Lock; steps on the host's beat grid or on a free
// clock in Hz.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "SnarrowFolge.h"
#include "gemeinsam/GlebraGrund.h"
#include "gemeinsam/ListenPresets.h"
#include "host/Instrument.h"

namespace vyxmuster
{

class SnarrowMotor : public GlebraGrund
{
public:
    static constexpr int paramZahl = 20;
    static constexpr bool nimmtMidi = false;
    static constexpr int schleifePlatz = 32;
    enum Param { pRate, pSync, pFree, pBeat, pChaos, pSeed, pTaps, pSteps, pOff, pOcts, pReg, pSpan, pRenew,
                 pThr, pLock, pLoop, pDens, pGate, pVel, pAcc };

    // Everything a step needs, derived from the parameters and the bar length.
    struct Abgeleitet
    {
        SnarrowEinstellung folge;
        bool synchron = true;
        double proBeat = 4.0;   // steps per beat on the grid
        double frei = 4.0;      // steps per second on the free clock
        int versatz = 0, register_ = 0, schleife = 8;
        double gate = 0.8, akzent = 0.6, staerke = 90.0;
    };

    SnarrowMotor();

    // The 20 parameter rows.
    static const vyxquib::ParamInfo* zeilen();
    // Choice labels (null-terminated) of the rate, clock, beat and lock rows; null for the others.
    static const char* const* auswahl(int index);
    // The page's bifurcation table, computed from the map ("bif":[[r, values...], ...]).
    static std::string seitenZusatz();
    // The 69 factory presets, built on first use.
    static const std::vector<ListenPreset>& presets();

    // Sets one parameter: clamped, whole ones rounded.
    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    bool istGanzzahlig(int index) const;
    Abgeleitet ableiten(double viertelProTakt) const;
    // Writes the row's values into the parameters and clears the frozen loop.
    void presetAnwenden(int index);
    void midiEin(int64_t, int, int, int) {}
    // Status for the page.
    std::string anzeigeJson() const;
    // "unlock" clears the frozen loop.
    void seitenBefehl(const std::string& name, const std::string& wert);
    // "snarrow1;", the frozen length and start, the frozen step codes.
    std::string zustandText() const;
    // Takes a text of zustandText's form whole; false and nothing changed otherwise.
    bool zustandLaden(const std::string& text);
    // Forgets the anchor, the bend set-up and the free clock's start.
    void zuruecksetzen();
    // The block's events; see GlebraGrund.
    int renderEreignisse(vyxvst::KernEreignis* aus, int max, int64_t blockStart, int anzahl);

    bool eingefroren() const { return gefroren.load(std::memory_order_acquire); }
    int schleifenLaenge() const { return laenge.load(std::memory_order_acquire); }
    int64_t schleifenStart() const { return start.load(std::memory_order_relaxed); }
    int code(int i) const { return codes[i].load(std::memory_order_relaxed); }
    // A step packed as bit 0 rest, bit 1 accent, bits 2..4 octave, bits 5.. degree + 64.
    static int packen(const SnarrowSchritt& s);

protected:
    void fensterErzeugen(int64_t a, int64_t b) override;
    void imSpiel(double beat) override;
    void angehalten() override { freiGestartet = false; }
    bool eigeneUhr() const override { return !jetzt.synchron; }

private:
    int64_t schrittProbe(int64_t i) const;
    void ringSchreiben(int wert);
    void loesen();

    std::atomic<float> werte[paramZahl];
    std::atomic<int32_t> codes[schleifePlatz];
    std::atomic<int> laenge{0};
    std::atomic<int64_t> start{0};
    std::atomic<bool> gefroren{false};

    // Page copies of the last played step.
    std::atomic<float> xAnzeige{0.5f};
    std::atomic<int> regAnzeige{0}, zaehler{0}, indexAnzeige{-1};
    std::atomic<int> ring[32];
    std::atomic<int64_t> ringZahl{0};

    Abgeleitet jetzt;         // this block's settings (audio thread)
    SnarrowFolge folge;
    int64_t blockAnfang = 0;
    bool freiGestartet = false;
    int64_t freiStart = 0;
};

} // namespace vyxmuster
