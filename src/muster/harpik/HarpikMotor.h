#pragma once
// harpik: a struck string read by up to four pickups on a rhythmic grid; each reading
// becomes a scale degree, so the melody swings with the string and thins out as it
// fades. Struck every so many bars, by incoming notes and from the page.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "HarpikSaite.h"
#include "gemeinsam/GlebraGrund.h"
#include "gemeinsam/ListenPresets.h"
#include "host/Instrument.h"

namespace vyxmuster
{

// One strike of the string.
struct HarpikSchlag
{
    int64_t tick = 0, kennung = 0;
    double position = 0.0, staerke = 0.0;   // fraction of the ring, 0..1
    int note = -1;                          // the striking MIDI note; -1 from the page
    bool gefunden = false, manuell = false;
};

// The string as it is at one tick.
struct HarpikBild
{
    int64_t tick = INT64_MIN;
    int64_t schlagTick = INT64_MIN;   // the strike it descends from; INT64_MIN none
    double e = 0.0, staerke = 0.0;    // energy ratio, strike strength
    double lesung[4] = {};
    float u[saitenPlatz] = {};
    int n = 16;
    bool stumm = true;
};

class HarpikMotor : public GlebraGrund
{
public:
    static constexpr int paramZahl = 27;
    static constexpr bool nimmtMidi = true;
    static constexpr int schlagPlatz = 32;
    enum Param { pEvery, pPos, pStr, pShape, pWidth, pTension, pDamp, pSmooth, pPick, pVoices, pSpread, pCells,
                 pRate, pRange, pRest, pReg, pSnap, pThin, pFloor, pRepeat, pGate, pVel, pAcc, pVary, pSeed,
                 pVreg, pIn };

    // A pickup's reading at one tick.
    struct Abnehmer
    {
        double wert = 0.0;   // range * reading + rest
        int stufe = 0;
        bool spielt = false;
    };

    HarpikMotor();

    // The 27 parameter rows.
    static const vyxquib::ParamInfo* zeilen();
    // Choice labels (null-terminated) of the shape, voices, rate, repeat and note rows; null for the others.
    static const char* const* auswahl(int index);
    // The 63 factory presets, built on first use.
    static const std::vector<ListenPreset>& presets();

    // Sets one parameter: clamped, whole ones rounded.
    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    bool istGanzzahlig(int index) const;
    // A preset choice has no effect beyond the values the host sets.
    void presetAnwenden(int) {}
    // Queues a played note-on as a strike, while Note Harpik is on.
    void midiEin(int64_t position, int status, int daten1, int daten2);
    // Status for the page.
    std::string anzeigeJson() const;
    // "harpik" with "position[,strength]" in percent strikes the string.
    void seitenBefehl(const std::string& name, const std::string& wert);
    // harpik keeps no state of its own.
    std::string zustandText() const { return {}; }
    bool zustandLaden(const std::string&) { return false; }
    // Forgets the anchor, the bend set-up, the stored strikes and the played notes.
    void zuruecksetzen();
    // The block's events; see GlebraGrund.
    int renderEreignisse(vyxvst::KernEreignis* aus, int max, int64_t blockStart, int anzahl);

    // The latest strike at tick t.
    HarpikSchlag letzterSchlag(int64_t t) const;
    // The string at tick t (computed, or from the ring).
    const HarpikBild& bild(int64_t t);
    // Pickup v's reading in a picture of tick t.
    Abnehmer abnehmer(const HarpikBild& b, int64_t t, int v) const;
    // Tick length in beats and automatic strike period in ticks for the bar length.
    double tickLaenge() const;
    int64_t periode(double viertelProTakt) const;
    int gespeicherteSchlaege() const { return schlagZahl; }

protected:
    void fensterErzeugen(int64_t a, int64_t b) override;
    void imSpiel(double beat) override;
    void neuVerankert() override;
    void angehalten() override;

private:
    void simSchritt(int64_t t);
    void speichern(int64_t tick, double position, double staerke, int note);
    void tickSpielen(int64_t k, int64_t an);

    std::atomic<float> werte[paramZahl];

    struct Gespielt
    {
        int64_t position;
        int note, staerke;
    };
    Gespielt eingang[32] = {};
    int eingangZahl = 0;
    std::atomic<int> anfragePos{-1}, anfrageStaerke{100};

    HarpikSchlag schlaege[schlagPlatz];
    int schlagZahl = 0;

    // The string the simulation holds.
    double u[saitenPlatz] = {}, o[saitenPlatz] = {};
    int saitenN = 16;
    double lambda = 0.0, h0 = 0.0;
    bool saiteGueltig = false;
    int64_t saiteSchlag = 0;

    HarpikBild ring[32];
    int64_t simTick = 0;
    bool ringGueltig = false;

    double tick = 0.5;        // this block's tick length in beats
    int64_t zyklus = 16;      // this block's strike period in ticks
    int64_t blockAnfang = 0;

    // Page copies.
    std::atomic<float> uAnzeige[saitenPlatz];
    std::atomic<float> dAnzeige[4];
    std::atomic<float> eAnzeige{0.0f};
    std::atomic<int> nAnzeige{16}, nvAnzeige{1};
    std::atomic<int64_t> tkAnzeige{-1};
    std::atomic<double> phase{-1.0};
};

} // namespace vyxmuster
