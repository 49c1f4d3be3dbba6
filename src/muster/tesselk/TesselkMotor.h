#pragma once
// tesselk: rhythmic tiling canons. Two to eight voices share a cycle of pulses, each
// playing the tiling's inner rhythm stretched and shifted so that together they cover
// every pulse once; each voice holds one tone of the leader's chord, so the chord is
// spread over the cycle as an interlocking figure. A filler may take uncovered pulses.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "TesselkParkett.h"
#include "gemeinsam/ListenPresets.h"
#include "gemeinsam/StandWechsel.h"
#include "host/Instrument.h"
#include "host/Kern.h"

namespace vyxmuster
{

// Which pulses of the cycle each voice plays.
struct Gitter
{
    int n = 8, nv = 2;
    bool an[8][72] = {};
};

class TesselkMotor
{
public:
    static constexpr int paramZahl = 43;
    static constexpr int platz = 640;
    enum Param { pTiling, pRate, pRot, pMirror, pTwist, pWeave, pLength, pSwing, pBuild, pFill, pFillreg, pSeed,
                 pHuman, pRoles, pOut, pOct, pVel, pAccent, pWalk, pPull1, pLift1 = pPull1 + 8, pReg1 = pLift1 + 8 };

    TesselkMotor();

    // The 43 parameter rows.
    static const vyxquib::ParamInfo* zeilen();
    // Choice labels (null-terminated) of the tiling, rate, mirror, build, filler register,
    // roles and output rows; null for the others.
    static const char* const* auswahl(int index);
    // The tilings for the page ("tilings":[{name, art, n, nv, A, k, b}, ...]).
    static std::string seitenZusatz();
    // The 76 factory presets, built on first use.
    static const std::vector<ListenPreset>& presets();
    // The shared random draw of every choice for the inputs a, b and seed s.
    static uint64_t zufall(int64_t a, int64_t b, int64_t s);

    // The host's sample rate; 48000 when not above 1000.
    void setzeRate(double rate);
    // Rounds, clamps and stores; non-finite values and unknown indices are ignored.
    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    // Play state and position; tempo 120 unless above 1, bar length 4 unless above 0.1.
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt);
    // The leader's scale; an empty list leaves the scale as it is.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    // The leader's chord; none gives 60, 64, 67.
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    // Whether the chord notes name scale steps.
    void setzeStufenAkkord(bool stufen);
    // The scale and chord handed over next belong at sample versatz of the coming block; the
    // block plays the ones in force until then. 0: at once.
    void leiterVersatz(int versatz)
    {
        if (versatz > 0)
            wechsel.vorher(versatz, standLesen());
    }
    // Forgets the reference, the bend set-up and the sounding notes (without note-offs).
    void zuruecksetzen();
    // The block's events, at most max, note-offs first when room runs short.
    int renderEreignisse(vyxvst::KernEreignis* aus, int max, int64_t blockStart, int anzahl);
    // Writes the preset row's values through setzeParam.
    void presetAnwenden(int index);
    // Status for the page.
    std::string anzeigeJson() const;
    // "tesselk1;" and the 43 values as hexadecimal float patterns.
    std::string zustandText() const;
    // Takes the fields a text of zustandText's form holds; false for another head.
    bool zustandLaden(const std::string& text);

    // The grid of the current parameters.
    Gitter gitter() const;
    // Chord tone index and extra octave of voice i under the current roles.
    void rolle(int i, int& ton, int& oktave) const;
    // Step index of chord tone t.
    int akkordStufe(int t) const { return akkordStufen[std::clamp(t, 0, 7)]; }
    int akkordZahl() const { return akkordAnzahl; }
    uint32_t aktivMaske() const { return maske.load(std::memory_order_relaxed); }
    int kartenVersion() const { return version.load(std::memory_order_relaxed); }
    int treffer(int slot) const { return treffZahl[slot].load(std::memory_order_relaxed); }

private:
    struct Ereignis
    {
        int64_t zeit;
        int32_t art, schluessel, folge;
        int32_t status, daten1, daten2;
    };
    struct Platz
    {
        bool klingt = false;
        int note = 0, kanal = 0;
        int64_t aus = 0;
    };

    int p(int index) const { return (int) param(index); }
    void anhaengen(int64_t zeit, int art, int schluessel, int status, int d1, int d2);
    void loesen(int slot, int64_t zeit);
    void akkordRechnen();
    int64_t tonhoehe(int64_t stufe) const;
    // Plays step index stufe in slot w at pulse K (sample o, tick nTick).
    void spielen(const Gitter& g, int w, int64_t stufe, int64_t k, int r, int64_t o, int64_t nTick, int64_t takte,
                 int maxLift);

    std::atomic<float> werte[paramZahl];

    double rate = 48000.0, tempo = 120.0, hostPpq = 0.0, viertelProTakt = 4.0;
    bool laeuft = false;

    int stufenZahl = 12;
    int64_t stufen[72] = {};
    int64_t periode = 1200000, stimmung = 0;
    int grundton = 60;

    int akkordNoten[8] = {60, 64, 67};
    int akkordAnzahl = 3, akkordOktave = 0;
    bool stufenModus = false;
    int akkordStufen[8] = {};

    // The scale and chord above, kept while a change waits for its sample in the block.
    struct LeiterStand
    {
        int stufenZahl;
        int64_t stufen[72], periode, stimmung;
        int grundton;
        int akkordNoten[8], akkordAnzahl, akkordOktave;
        bool stufenModus;
        int akkordStufen[8];
    };
    LeiterStand standLesen() const;
    void standSetzen(const LeiterStand& s);
    StandWechsel<LeiterStand> wechsel;   // audio thread

    bool warAktiv = false, hatGespielt = false, bendGesendet = false;
    double refPpq = 0.0, refTempo = 120.0;
    int64_t refProbe = 0;
    int64_t blockAnfang = 0, blockEnde = 0;
    int modus = 0;

    Platz plaetze[9];
    Ereignis liste[platz];
    int zahl = 0;

    std::atomic<int32_t> position{-1};
    std::atomic<uint32_t> maske{0};
    std::atomic<int32_t> treffZahl[9];
    std::atomic<int32_t> version{1};
};

} // namespace vyxmuster
