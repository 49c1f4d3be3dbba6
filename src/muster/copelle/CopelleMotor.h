#pragma once
// copelle: a memory of up to 512 played or built-in notes with a factor oracle over
// their scale steps. The player walks the memory in order and now and then jumps along
// the oracle's suffix links to a place reached by the same context; everything random
// comes from a stateless hash of seed, bar and step. Incoming notes are learned and,
// with thru, also played mapped to the scale.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "gemeinsam/ListenPresets.h"
#include "gemeinsam/SkalaWechsel.h"
#include "gemeinsam/WarteListe.h"
#include "host/Instrument.h"
#include "host/Kern.h"

namespace vyxmuster
{

struct GedaechtnisNote
{
    int16_t stufe = 0;      // scale step relative to the root
    uint16_t abstand = 24;  // ticks (1/96 quarter) from the previous onset; 0 = chord
    uint16_t dauer = 20;    // ticks, at least 1
    uint8_t velocity = 96;
};

// The parameters as a render call or the status uses them: rounded and clamped.
struct CopelleWerte
{
    int phrase, memory, learn, jump, run, ctx, bias, speed, grid, gate, vel, dyn;
    int oct, range, fold, root, rests, seed, human, start, thru, out;
};

// What the page and the state text read of the memory, published under a sequence count.
struct Bandabbild
{
    int32_t n = 0;
    int16_t stufe[514] = {}, link[514] = {}, wiederhol[514] = {};
    uint16_t abstand[514] = {}, dauer[514] = {};
    uint8_t velocity[514] = {};
    int32_t uebergaenge = 0;
};

class CopelleMotor
{
public:
    static constexpr int paramZahl = 22;
    static constexpr int presetZahl = 72;
    static constexpr int maxNoten = 512;
    static constexpr int maxUebergaenge = 1200;
    static constexpr int stimmenZahl = 15;
    enum Param { pPhrase, pMemory, pLearn, pJump, pRun, pCtx, pBias, pSpeed, pGrid, pGate, pVel, pDyn,
                 pOct, pRange, pFold, pRoot, pRests, pSeed, pHuman, pStart, pThru, pOut };
    static constexpr int kapazitaet[6] = {16, 32, 64, 128, 256, 512};
    static constexpr int quantum[5] = {2, 12, 24, 32, 48};
    static constexpr int tempoZaehler[5] = {2, 3, 1, 2, 1};
    static constexpr int tempoNenner[5] = {1, 2, 1, 3, 2};

    CopelleMotor();

    static const vyxquib::ParamInfo* zeilen();
    // The 72 factory presets, values clamped to their rows; built on first use.
    static const std::vector<ListenPreset>& presets();
    static bool istGanzzahlig(int index);
    // Choice labels (null-terminated) of the choice rows (phrase names, memory sizes, learn,
    // speed, grid, fold, thru, out); null for the others.
    static const char* const* auswahl(int index);
    // Name and notes of built-in phrase i (clamped to 0..31), parsed once per process.
    static const char* phraseName(int i);
    static const std::vector<GedaechtnisNote>& phraseNoten(int i);
    // Turns a phrase text into its looping note list.
    static std::vector<GedaechtnisNote> phraseLesen(const char* text);
    // The seeded hash of the player, salted per decision.
    static uint32_t zufallsHash(uint32_t seed, uint32_t takt, uint32_t schritt, uint32_t salz);

    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    CopelleWerte schnappschuss() const;
    // The host's sample rate; 48000 when not a plausible audio rate.
    void setzeRate(double rate);
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt);
    void setzeSchleife(bool aktiv, double anfang, double ende);
    // The leader's scale; at the sample leiterVersatz gave, when it gave one.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    // The major scale on 60 + (grundton mod 12); at the sample leiterVersatz gave, when it gave one.
    void setzeGrundskala(int grundton);
    // The scales handed over next belong at sample versatz of the coming block; 0: at once.
    void leiterVersatz(int versatz) { wechsel.versatzSetzen(versatz); }
    void neustartAnfordern() { neustart.exchange(1, std::memory_order_acq_rel); }
    void neustartSetzen() { neustart.store(1, std::memory_order_relaxed); }
    void midiEin(int64_t zeit, int status, int daten1, int daten2);
    int renderEreignisse(vyxvst::KernEreignis* ziel, int max, int64_t blockStart, int n);
    bool sendetMpe() const { return param(pOut) < 0.5f; }

    // Sets the row's values; keeps Freeze (true returned) or asks for the phrase anew.
    bool presetAnwenden(int index);
    std::string anzeigeJson();
    // The page's "clear": the memory empties at the next block.
    void loescheGedaechtnis() { loeschWunsch.store(1, std::memory_order_release); }
    std::string zustandText();
    bool zustandLaden(const std::string& text);

    // MIDI note and 14-bit bend of scale step s shifted by oktave periods.
    void stufeZuNote(int s, int oktave, bool single, int& note, int& bend) const;
    // The same from a message-thread copy of the published memory; false without one.
    bool bandLesen(Bandabbild& ziel) const;

    // Memory and oracle, for the tests (audio thread only).
    int laenge() const { return L; }
    const GedaechtnisNote& note(int p) const { return noten[p]; }
    int suffixLink(int s) const { return link[s]; }
    int wiederholung(int s) const { return wiederhol[s]; }
    int uebergangZahl() const { return uebergangsZahl; }
    int position() const { return anzeigePos.load(std::memory_order_relaxed); }
    uint32_t notenZaehler() const { return zaehler.load(std::memory_order_relaxed); }
    int sprungZahl() const { return nj.load(std::memory_order_relaxed); }
    bool orakelAnfuegen(int16_t stufe);
    int gemeinsamesEnde(int x, int y) const;
    void lerneNote(int stufe, int velocity, int64_t zeit);
    void dauerSetzen(int64_t absIndex, int64_t zeit);
    void kuerzeGedaechtnis(int k);
    void ladeGedaechtnis(const GedaechtnisNote* liste, int zahl);
    void phraseLaden(int i);
    // A learning pass outside a render call uses this tempo and grid.
    void vorbereitenFuerLernen() { w = schnappschuss(); spq = rate * 60.0 / bpm; }

private:
    struct Stimme
    {
        bool aktiv = false;
        int64_t aus = 0, an = 0;
        uint8_t note = 0, kanal = 0;
        int32_t eingang = -1;
    };
    struct Eingang
    {
        int64_t zeit;
        int32_t status, daten1, daten2;
    };

    void orakelLeeren();
    void gedaechtnisLeeren();
    void bandVeroeffentlichen();
    void grundskalaSetzen(int grundtonNote);
    void skalaSetzen(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    void wechselAnwenden(const SkalaWechsel::Eintrag& e);
    int64_t ticksZuProben(double ticks) const;
    void generatorStarten(int64_t s);
    void abarbeiten(int64_t ende, bool erzeugen);
    void eingangVerarbeiten(const Eingang& e);
    void spieleSchritt();
    void naechsterSchritt();
    int sprungZiel(int b);
    int stimmeHolen(int64_t t, int note);
    void stimmeBeenden(int v, int64_t t);
    void faelligeNotenAus(int64_t t);
    void alleNotenAus(int64_t t);
    bool platzFuerNote() const;
    uint32_t hash(uint32_t salz) const { return zufallsHash((uint32_t) w.seed, (uint32_t) takt, (uint32_t) schritt, salz); }

    std::atomic<float> werte[paramZahl];
    CopelleWerte w{};

    // Memory: positions 1..L; position 0 stays unset.
    GedaechtnisNote noten[maxNoten + 1];
    int64_t einsatz[maxNoten + 1] = {};
    int L = 0;
    int64_t basis = 0;
    bool ersteNote = false;
    int64_t tastenIndex[128];
    int64_t letzterEinsatz = 0;
    bool hatLetzten = false;
    int32_t aenderung = 0;
    std::atomic<uint8_t> loeschWunsch{0};

    // Factor oracle over the steps of positions 1..L (state count = L).
    struct Uebergang
    {
        int16_t symbol;
        int32_t ziel, naechster;
    };
    int16_t symbol[maxNoten + 1] = {};
    int32_t link[maxNoten + 1] = {};
    int16_t wiederhol[maxNoten + 1] = {};
    int32_t ersterUebergang[maxNoten + 1] = {};
    int32_t rueckKopf[maxNoten + 1] = {}, rueckNaechst[maxNoten + 1] = {};
    Uebergang uebergaenge[maxUebergaenge] = {};
    int uebergangsZahl = 0, zustaende = 0;

    // Published image: odd sequence count while written.
    Bandabbild bild;
    std::atomic<int32_t> bildSequenz{0}, bildGeneration{0};
    int32_t veroeffentlicht = -1;

    // A restored memory waiting for the player: 0 idle, 1 being filled, 2 ready, 3 taken.
    std::atomic<int32_t> uebergabe{0};
    GedaechtnisNote uebergabeNoten[maxNoten];
    int uebergabeZahl = 0;

    // Status cache (message thread).
    std::string bandTeil;
    int32_t bandTeilGeneration = -1;

    // Scale in 1/16 cent above the root.
    int64_t skala[128] = {};
    SkalaWechsel wechsel;   // audio thread
    int32_t stufen = 7;
    int64_t periode = 19200, versatz = 0;
    int32_t grundton = 60;
    std::atomic<int32_t> anzeigeStufen{7};

    // Transport.
    double rate = 48000.0, bpm = 120.0, ppq = 0.0, viertelProTakt = 4.0, spq = 24000.0;
    bool spielt = false, schleifeAktiv = false;
    double schleifeAnfang = 0.0, schleifeEnde = 0.0;
    std::atomic<double> ppqAnzeige{0.0};
    std::atomic<bool> spieltAnzeige{false};
    double erwarteterPpq = 0.0;
    int32_t letzteLaenge = 0;
    bool warSpielend = false, einmalGerendert = false;

    std::atomic<uint8_t> neustart{0}, phraseNeu{0};
    int32_t mpeAusstehend = 1;

    // Generator.
    bool laeuft = false;
    int p = 1;
    int64_t nominal = 0, tatsaechlich = 0;
    int32_t lauf = 0, letzterAbstand = 0;
    int64_t schritt = 0, takt = 0;
    int32_t geladenePhrase = -1;
    double segmentPpq = 0.0;
    int64_t segmentStart = 0, blockA = 0, blockE = 0;
    int schritteImBlock = 0;

    Stimme stimmen[stimmenZahl];
    int naechsteStimme = 0;
    int8_t tasteStimme[128];

    Eingang eingaenge[256];
    int leseIndex = 0, eingangZahl = 0;

    WarteListe liste;
    int maxAktuell = 0;

    std::atomic<uint32_t> spruenge[24];
    std::atomic<int32_t> nj{0}, anzeigePos{0};
    std::atomic<uint32_t> zaehler{0};
    uint32_t besuch[maxNoten + 1] = {};
    uint32_t besuchGeneration = 0;
};

} // namespace vyxmuster
