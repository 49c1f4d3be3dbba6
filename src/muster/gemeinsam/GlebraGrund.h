#pragma once
// The core the beat-grid pattern engines share: the scale pair, the bend-range set-up,
// the pending list, one held note per channel, the note budget, the anchoring of the
// beat grid to the host position with loop wraps, and the render frame around a
// module's own generation of a sample window.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include "SkalaWechsel.h"
#include "StufenSkala.h"
#include "WarteListe.h"
#include "host/Kern.h"

namespace vyxmuster
{

class GlebraGrund
{
public:
    GlebraGrund() = default;
    virtual ~GlebraGrund() = default;

    // The host's sample rate; 48000 when not above 1000.
    void setzeRate(double rate) { abtastRate = rate > 1000.0 ? rate : 48000.0; }
    // Play state and position; tempo kept unless above 1, bar length unless at least 1.
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt);
    // Host loop flag and bounds in beats.
    void setzeSchleife(bool aktiv, double anfang, double ende);
    // The leader's scale; at the sample leiterVersatz gave, when it gave one.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    // The major scale when no leader gives one; at the sample leiterVersatz gave, when it gave one.
    void setzeGrundskala(bool folgen, int grundton);
    // The scales handed over next belong at sample versatz of the coming render (a leader's
    // section change); 0: at once.
    void leiterVersatz(int versatz) { wechsel.versatzSetzen(versatz); }
    // Forgets the anchor and the bend set-up; held notes end in the next render.
    void zuruecksetzen();
    // The block's events, sorted, with offsets inside the block; at most min(max, 2048).
    int renderEreignisse(vyxvst::KernEreignis* aus, int max, int64_t blockStart, int anzahl);

    // Beat the grid is at (-1 while stopped), for the page.
    double aktuellerBeatAnzeige() const { return anzeigeBeat.load(std::memory_order_relaxed); }
    // Quarter notes per bar, for the page.
    float taktAnzeige() const { return taktKopie.load(std::memory_order_relaxed); }
    // Tempo, for the page.
    double bpmAnzeige() const { return tempoKopie.load(std::memory_order_relaxed); }
    const StufenSkala& skalaLesen() const { return skala; }
    // Appends ,"sc":[step cents],"per":period,"bpm":tempo to a status object.
    void skalaJson(std::string& s) const;

protected:
    // Generates the notes whose samples lie in [a, b).
    virtual void fensterErzeugen(int64_t a, int64_t b) = 0;
    // Start of a render call, before the transport branch.
    virtual void blockBeginn() {}
    // A playing block after anchoring, with the grid's current beat.
    virtual void imSpiel(double /*beat*/) {}
    // The grid was anchored anew (caches tied to it are stale).
    virtual void neuVerankert() {}
    // A stopped block.
    virtual void angehalten() {}
    // True while the module counts steps on a clock of its own: the grid is then taken
    // from the host every block without ending notes, and host loops do not wrap it.
    virtual bool eigeneUhr() const { return false; }
    // Places kept back from the budget for the note-offs of a block.
    virtual int budgetRand() const { return 32; }
    // False while the module plays notes that need no bend-range set-up.
    virtual bool bendBereichNoetig() const { return true; }

    // Sample of a beat and beat of a sample on the current grid.
    int64_t probeVon(double beat) const { return ankerProbe + std::llround((beat - ankerBeat) * probenProBeat); }
    double beatVon(int64_t probe) const { return (double) (probe - ankerProbe) / probenProBeat + ankerBeat; }

    // Emits a note: ends the channel's held note, then bend and note-on. A note that is
    // not an arrival is dropped when the budget is below four events.
    void noteSenden(int kanal, int stufe, int oktave, int staerke, int64_t an, int64_t aus, bool ankunft);
    // The same for a pitch already turned into note and bend.
    void noteSenden(int kanal, Tonhoehe ton, int staerke, int64_t an, int64_t aus, bool ankunft);
    // A drum hit on channel index 0, held in slot 16 + trommel (0..4): ends the slot's
    // note, then the note-on without a bend; two places of the budget.
    void trommelSenden(int trommel, int note, int staerke, int64_t an, int64_t aus);
    // Ends held notes whose off time is before grenze, at max(off, von).
    void faelligeLoesen(int64_t grenze, int64_t von);
    // Ends every held note at zeit.
    void alleLoesen(int64_t zeit);
    bool haeltNoten() const;

    StufenSkala skala;
    WarteListe liste;
    double abtastRate = 48000.0;
    bool spielt = false, spielteVorher = false, schleifeAktiv = false, verankert = false, bendGesendet = false;
    double tempo = 120.0, hostBeat = 0.0, viertelProTakt = 4.0;
    double schleifeAnfang = 0.0, schleifeEnde = 0.0;
    double ankerBeat = 0.0, probenProBeat = 24000.0, ankerTempo = 120.0;
    int64_t ankerProbe = 0;
    int64_t fensterA = 0, fensterB = 0;   // current block window [a, b)
    double aktuellerBeat = -1.0;
    int budget = 0;
    bool nurTempoVerankert = false;   // during neuVerankert: only a tempo change moved the grid

private:
    void verankern(int64_t s0);
    // Generates [a, b) of the render from s0, taking each waiting scale change on its sample.
    void fensterMitWechseln(int64_t a, int64_t b, int64_t s0);
    void wechselAnwenden(const SkalaWechsel::Eintrag& w);

    SkalaWechsel wechsel;

    struct Gehalten
    {
        bool klingt = false;
        int note = 0;
        int64_t aus = 0;
    };
    // Slots 0..15 hold the note of the channel of that index, 16..20 the drums on channel 0.
    static constexpr int plaetze = 21;
    static int kanalVon(int platz) { return platz < 16 ? platz : 0; }
    Gehalten gehalten[plaetze];
    std::atomic<double> anzeigeBeat{-1.0}, tempoKopie{120.0};
    std::atomic<float> taktKopie{4.0f};
};

} // namespace vyxmuster
