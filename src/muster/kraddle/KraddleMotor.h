#pragma once
// kraddle: the metric skeleton of a bar in three voices. The pulses of a metre are ranked
// by indispensability over its prime stratification; each voice sounds the strongest
// pulses its level allows, in a role of the harmony (root, third, fifth, chord, scale).
// The ranking can morph towards a second metre, turn against itself, be sculpted per
// pulse and shaken by seeded noise. No note memory beyond the sounding voices.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "gemeinsam/ListenPresets.h"
#include "gemeinsam/StandWechsel.h"
#include "host/Kern.h"
#include "modul/ParamZeile.h"

namespace vyxmuster
{

// One metre of the stratification table: its name, prime factors and pulse count.
struct KraddleMetrum
{
    const char* name;
    int faktoren[5];
    int zahl;      // factor count
    int pulse;     // their product
};

// The 24 metres.
const KraddleMetrum& kraddleMetrum(int index);
// Indispensability rank of pulse i of metre m (pulse 0 has pulses - 1).
int kraddleRang(int metrum, int i);

// The parameters rounded half away from zero, with the sculpt.
struct KraddleWerte
{
    int meter, meterB, morph, rate, shift, against, edge, seed, level;
    int rolle[3], trim[3], oktave[3];
    int pass, swing, gate, lenRank, vel, velRank, riseMode, riseBars, riseDepth;
    int skulptur[32];
};

// The order of one cycle for one voice.
struct PulsOrdnung
{
    int n = 0;
    int32_t gewicht[32] = {};   // 0..65536, without noise
    int64_t zitter[32] = {};    // with noise
    int32_t rang[32] = {};      // 0 sounds first
};

class KraddleMotor
{
public:
    static constexpr int paramZahl = 27;
    static constexpr int presetZahl = 85;
    enum Param { pMeter, pMeterB, pMorph, pRate, pShift, pAgainst, pEdge, pSeed, pLevel, pLowRole, pLowTrim,
                 pLowOct, pMidRole, pMidTrim, pMidOct, pTopRole, pTopTrim, pTopOct, pPass, pSwing, pGate,
                 pLenRank, pVel, pVelRank, pRiseMode, pRiseBars, pRiseDepth };

    KraddleMotor();

    // The 27 rows with their kind and choice labels.
    static const vyxquib::ParamZeile* zeilen();
    // The same rows as the host takes them (skew 1).
    static const vyxquib::ParamInfo* infoZeilen();
    // Choice labels (null-terminated) of the metre, rate, role and rise rows; null for the others.
    static const char* const* auswahl(int index);
    // The 85 factory presets, built on first use.
    static const std::vector<ListenPreset>& presets();
    // True for the stepped parameters.
    static bool istGanzzahlig(int index);

    // Stores a value clamped to its row, whole ones rounded; bad input ignored.
    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    // The host's sample rate; 48000 when not above 1000.
    void setzeRate(double rate);
    // Play state and position; bpm clamped to 20..400, bar length to 1..16.
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt);
    // The leader's scale; ignored without steps.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    // Major on 60 without chord.
    void standardSkala();
    // The leader's chord notes and octave.
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    // Chord notes given as scale steps.
    void setzeStufenAkkord(bool stufen) { stufenAkkord = stufen ? 1 : 0; }
    // The scale and chord handed over next belong at sample versatz of the coming block; the
    // block plays the ones in force until then. 0: at once.
    void leiterVersatz(int versatz)
    {
        if (versatz > 0)
            wechsel.vorher(versatz, standLesen());
    }
    // Voices silent without note-offs; the bend range goes out again.
    void spielZuruecksetzen();
    // All 32 sculpt values 0.
    void skulpturLeeren();
    // The block's events sorted, offsets inside the block; at most max.
    int renderEreignisse(vyxvst::KernEreignis* ziel, int max, int64_t blockStart, int n);

    // Status for the page.
    std::string anzeigeJson() const;
    // "sculpt" (32 integers) and "sculpt_reset".
    void seitenBefehl(const std::string& name, const std::string& wert);
    // "kraddle1;" and the 32 sculpt values.
    std::string zustandText() const;
    // Takes a text of zustandText's form whole; false and nothing changed otherwise.
    bool zustandLaden(const std::string& text);

    KraddleWerte werteLesen() const;
    // The order of cycle cyc for voice j.
    static PulsOrdnung pulsOrdnung(const KraddleWerte& w, int64_t cyc, int j);
    // Level of voice j at tick, 0..100.
    static double stimmPegel(const KraddleWerte& w, int j, int64_t tick, int64_t ticksProTakt);
    // Scale index to MIDI note and 14-bit bend.
    void stufeZuNote(int s, int* note, int* bend) const;
    // The scale index nearest a chord note.
    int naechsteStufe(int note) const;
    int skulptur(int i) const { return skulpturWerte[i].load(std::memory_order_relaxed); }
    // The pitch set: ascending scale indices.
    int tonvorrat(int* aus) const;

private:
    void tonvorratBauen();
    void stimmenAus(int versatz);

    std::atomic<float> werte[paramZahl];
    std::atomic<int32_t> skulpturWerte[32];

    int stufen = 7;
    float cent[72] = {};
    double periode = 1200.0, stimmung = 0.0;
    int grundton = 60;
    int akkord[8] = {}, akkordZahl = 0, akkordOktave = 0, stufenAkkord = 0;
    int vorrat[8] = {0, 2, 4}, vorratZahl = 3;

    // The scale and chord above, kept while a change waits for its sample in the block.
    struct LeiterStand
    {
        int stufen;
        float cent[72];
        double periode, stimmung;
        int grundton;
        int akkord[8], akkordZahl, akkordOktave, stufenAkkord;
        int vorrat[8], vorratZahl;
    };
    LeiterStand standLesen() const;
    void standSetzen(const LeiterStand& s);
    StandWechsel<LeiterStand> wechsel;   // audio thread

    double rate = 48000.0, bpm = 120.0, ppq = 0.0;
    std::atomic<double> viertelProTakt{4.0};
    bool spielt = false, warSpielend = false, erwartetGueltig = false, mpeGesendet = false;
    double erwarteterPpq = 0.0;

    struct Stimme
    {
        bool klingt = false;
        int note = 0;
        int64_t endeTick = 0;
    };
    Stimme stimmen[3];

    std::atomic<int64_t> aktuellerTick{-1};
    std::atomic<int32_t> laeuft{0};
    std::atomic<int32_t> letzterPuls[3];
    std::atomic<uint32_t> treffer[3];

    struct Ereignis
    {
        int32_t versatz, art, stimme, status, daten1, daten2;
    };
    Ereignis ereignisse[160] = {};
    int ereignisZahl = 0;
    void anhaengen(int versatz, int art, int stimme, int status, int d1, int d2);
};

} // namespace vyxmuster
