#pragma once
// The render tail of the pulse sequencers: the host transport and loop as they arrive, the
// bend range announced once when MPE output starts, the split of a block at a loop wrap,
// notes held across blocks and cut at a jump, and the ordered note output within the host's
// event budget. The module decides its pulses; this plays them. Fixed size, audio thread
// only, except the display copies.
#include <atomic>
#include <cmath>
#include <cstdint>
#include "SkalaWechsel.h"
#include "WarteListe.h"

namespace vyxmuster
{

class PulsAusgabe
{
public:
    // One note the module decided on: absolute sample times, its sort key, pitch and channel.
    struct Kandidat
    {
        int64_t an, aus;
        int32_t ebene;   // equal onsets go out in this order
        int32_t note, bend, staerke, kanal;
    };
    static constexpr int kandidatPlatz = 512;

    // The host's sample rate; 48000 when not above 8000.
    void setzeRate(double rate);
    // Play state and position; bpm 120 unless above 1, bar length 4 unless in (0, 1000).
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt);
    // Host loop bounds in quarter notes; active only when the start lies before the end.
    void setzeSchleife(bool aktiv, double anfang, double ende);

    double viertelProTakt() const { return takt; }
    // Display copies of position, bar length and play state, for any thread.
    double ppqAnzeige() const { return ppqAnz.load(std::memory_order_relaxed); }
    double taktAnzeige() const { return taktAnz.load(std::memory_order_relaxed); }
    bool spieltAnzeige() const { return spieltAnz.load(std::memory_order_relaxed); }

    // Samples from a position to one qn quarter notes later, rounded up.
    static int64_t aufSamples(double qn, double spq) { return (int64_t) std::ceil(qn * spq - 1e-6); }

    // Renders one block of n samples at blockStart. sammle(pos, seg, zeit, spq) adds through
    // dazu() the pulses of each stretch of seg samples from position pos (zeit: the absolute
    // sample of pos) between loop wraps. neu ends every held note first. The scale changes
    // waiting in wechsel go to anwenden on their samples, a stretch split there. Returns the
    // events written to ziel (at most max).
    template <class Sammler, class Anwenden>
    int render(vyxvst::KernEreignis* ziel, int max, int64_t blockStart, int n, bool mpe, bool neu, Sammler&& sammle,
               SkalaWechsel& wechsel, Anwenden&& anwenden)
    {
        liste.leeren();
        kandidatZahl = 0;
        if (max < 1 || n < 1)
        {
            wechsel.abschliessen(anwenden);
            return 0;
        }
        const int budget = bereichAnsagen(max, blockStart, mpe);
        const double spq = rate * 60.0 / bpm;
        if (!spielt)
        {
            offeneKuerzen(blockStart);
            warSpielend = false;
        }
        else
        {
            const double toleranz = std::max(3.0, 2.0 + 0.02 * letzteLaenge);
            if (neu || !warSpielend || std::fabs(ppq - erwarteterPpq) * spq > toleranz)
                offeneKuerzen(blockStart);
            double pos = ppq;
            int rest = n;
            int64_t versatz = 0;
            for (int runde = 0; rest >= 1 && runde < 6; ++runde)
            {
                const int seg = segment(pos, rest, spq);
                const int64_t zeit = blockStart + versatz;
                wechsel.teilen(zeit, zeit + seg, blockStart, [&](int64_t von, int64_t bis) {
                    sammle(pos + (double) (von - zeit) / spq, (int) (bis - von), von, spq);
                }, anwenden);
                if (seg < rest)
                {
                    wende(blockStart + versatz + seg);
                    pos = schleifeAnfang;
                    versatz += seg;
                    rest -= seg;
                }
                else
                {
                    erwarteterPpq = pos + rest / spq;
                    rest = 0;
                }
            }
            letzteLaenge = n;
            warSpielend = true;
        }
        wechsel.abschliessen(anwenden);
        return ausgeben(ziel, max, blockStart, n, mpe, budget);
    }

    // True when the block takes no more notes.
    bool voll() const { return kandidatZahl >= kandidatPlatz; }
    // Adds a note to the block; ignored when the block is full.
    void dazu(const Kandidat& k)
    {
        if (!voll())
            kandidaten[kandidatZahl++] = k;
    }

    // A pitch struck again on its channel ends the earlier note there first.
    bool gleicheNoteBeendet = false;

private:
    int bereichAnsagen(int max, int64_t blockStart, bool mpe);
    int segment(double pos, int rest, double spq) const;
    void wende(int64_t schnitt);
    void offeneKuerzen(int64_t bis);
    int ausgeben(vyxvst::KernEreignis* ziel, int max, int64_t blockStart, int n, bool mpe, int budget);

    double rate = 48000.0, bpm = 120.0, ppq = 0.0, takt = 4.0;
    bool spielt = false, schleifeAktiv = false;
    double schleifeAnfang = 0.0, schleifeEnde = 0.0;
    std::atomic<double> ppqAnz{0.0}, taktAnz{4.0};
    std::atomic<bool> spieltAnz{false};

    int32_t mpeAusstehend = 1;
    double erwarteterPpq = 0.0;
    int32_t letzteLaenge = 0;
    bool warSpielend = false;

    struct OffeneNote
    {
        int64_t aus;
        uint8_t kanal, note;
    };
    OffeneNote offen[128] = {};
    int offenZahl = 0;
    Kandidat kandidaten[kandidatPlatz] = {};
    int kandidatZahl = 0;
    WarteListe liste;
};

} // namespace vyxmuster
