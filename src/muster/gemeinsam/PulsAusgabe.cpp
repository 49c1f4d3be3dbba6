/*
 * Holds the steps that render runs for each block of a pulse sequencer. The bend range is
 * announced first, then the block is cut into stretches at loop wraps while the module collects
 * candidate notes, and ausgeben finally turns candidates and held notes into events. Notes that
 * outlast the block wait in offen with their absolute end sample, so jumps and wraps only shorten
 * that time and leave the note-off to ausgeben.
 */
#include "PulsAusgabe.h"

#include <algorithm>
#include "BendBereich.h"

namespace vyxmuster
{
namespace
{
// Rates, tempi and positions beyond any host's are capped so the pulse search stays short
// and every conversion to whole numbers stays in range.
constexpr double hoechsteRate = 4.0e6, hoechstesTempo = 999.0, weitesterPpq = 1.0e10;
} // namespace

void PulsAusgabe::setzeRate(double r) { rate = r > 8000.0 && std::isfinite(r) ? std::min(r, hoechsteRate) : 48000.0; }

void PulsAusgabe::transport(bool laeuft, double b, double p, double vpt)
{
    spielt = laeuft;
    bpm = b > 1.0 && std::isfinite(b) ? std::min(b, hoechstesTempo) : 120.0;
    ppq = std::isfinite(p) ? std::clamp(p, -weitesterPpq, weitesterPpq) : 0.0;
    // A bar beyond a thousand quarter notes is taken as one of four.
    takt = vpt > 0.0 && vpt < 1000.0 ? vpt : 4.0;
    ppqAnz.store(ppq, std::memory_order_relaxed);
    taktAnz.store(takt, std::memory_order_relaxed);
    spieltAnz.store(laeuft, std::memory_order_relaxed);
}

void PulsAusgabe::setzeSchleife(bool aktiv, double anfang, double ende)
{
    const bool endlich = std::isfinite(anfang) && std::isfinite(ende);
    schleifeAnfang = endlich ? std::clamp(anfang, -weitesterPpq, weitesterPpq) : 0.0;
    schleifeEnde = endlich ? std::clamp(ende, -weitesterPpq, weitesterPpq) : 0.0;
    schleifeAktiv = aktiv && endlich && anfang < ende;
}

int PulsAusgabe::bereichAnsagen(int max, int64_t blockStart, bool mpe)
{
    if (!mpe)
    {
        // Switching MPE off arms the announcement again, so it is repeated when MPE returns.
        mpeAusstehend = 1;
        return 0;
    }
    // With fewer than 64 places the announcement stays pending for a later block.
    if (!mpeAusstehend || max < 64)
        return 0;
    mpeAusstehend = 0;
    bendBereichJeKanal(liste, blockStart, 1, 15);
    // Becomes the starting count of used places: with max 64, 19 are left for notes.
    return 45;
}

// The samples up to the loop's end when the loop wraps inside the rest of the block.
int PulsAusgabe::segment(double pos, int rest, double spq) const
{
    // The slack of 1e-9 treats a position practically at the loop end as past it, and the lower
    // clamp of 1 makes sure each round advances. With 0.01 quarter notes left at 24000 samples
    // each, the stretch is 240 samples.
    if (schleifeAktiv && schleifeAnfang - 1e-9 <= pos && pos < schleifeEnde - 1e-9 && (schleifeEnde - pos) * spq < rest)
        return (int) std::clamp<int64_t>(aufSamples(schleifeEnde - pos, spq), 1, rest);
    return rest;
}

// At a loop wrap every note, held or new, ends where the loop ends.
void PulsAusgabe::wende(int64_t schnitt)
{
    offeneKuerzen(schnitt);
    for (int k = 0; k < kandidatZahl; ++k)
        if (kandidaten[k].aus > schnitt)
            kandidaten[k].aus = std::max(schnitt, kandidaten[k].an + 1);
}

void PulsAusgabe::offeneKuerzen(int64_t bis)
{
    // Only shortens. With bis at the block start, the held notes that would last longer end on the
    // block's first sample.
    for (int i = 0; i < offenZahl; ++i)
        if (offen[i].aus > bis)
            offen[i].aus = bis;
}

int PulsAusgabe::ausgeben(vyxvst::KernEreignis* ziel, int max, int64_t blockStart, int n, bool mpe, int budget)
{
    // Insertion sort keeps equal keys in their order.
    for (int i = 1; i < kandidatZahl; ++i)
    {
        const Kandidat k = kandidaten[i];
        int j = i - 1;
        while (j >= 0 && (kandidaten[j].an > k.an || (kandidaten[j].an == k.an && kandidaten[j].ebene > k.ebene)))
        {
            kandidaten[j + 1] = kandidaten[j];
            --j;
        }
        kandidaten[j + 1] = k;
    }

    if (gleicheNoteBeendet)
        for (int i = 0; i < kandidatZahl; ++i)
        {
            auto& k = kandidaten[i];
            for (int m = i + 1; m < kandidatZahl; ++m)
            {
                const auto& s = kandidaten[m];
                if (s.kanal == k.kanal && s.note == k.note && s.an < k.aus)
                {
                    // Candidates are sorted by onset, so the first match is the nearest restrike:
                    // a note from 100 to 400 struck again at 250 ends at 250. With equal onsets it
                    // keeps one sample.
                    k.aus = std::max(k.an + 1, s.an);
                    break;
                }
            }
            for (int o = 0; o < offenZahl; ++o)
                if (offen[o].kanal == k.kanal && offen[o].note == k.note && offen[o].aus > k.an)
                    offen[o].aus = std::max(blockStart, k.an);
        }

    const int64_t blockEnde = blockStart + n;
    int bleiben = 0;
    for (int i = 0; i < offenZahl; ++i)
    {
        // Notes that stay held are moved down within the same array, which works because bleiben
        // never passes i.
        const auto& o = offen[i];
        if (o.aus < blockEnde)
        {
            liste.anhaengen(std::max(o.aus, blockStart), artNoteAus, 0x80 | o.kanal, o.note, 64);
            ++budget;
        }
        else
            offen[bleiben++] = o;
    }
    offenZahl = bleiben;

    for (int i = 0; i < kandidatZahl; ++i)
    {
        const auto& k = kandidaten[i];
        const bool endetHier = k.aus < blockEnde;
        const int bedarf = (mpe ? 2 : 1) + (endetHier ? 1 : 0);
        // A note goes in whole or not at all, so a note-on is not sent without room for its
        // note-off or a slot to hold it. Skipping instead of stopping lets a later note with a
        // smaller need still fit.
        if (budget + bedarf > max || liste.anzahl() + bedarf > WarteListe::platz || (!endetHier && offenZahl >= 128))
            continue;
        if (mpe)
            bendAnhaengen(liste, k.an, k.kanal, k.bend);
        liste.anhaengen(k.an, artNoteAn, 0x90 | k.kanal, k.note, k.staerke);
        if (endetHier)
            liste.anhaengen(k.aus, artNoteAus, 0x80 | k.kanal, k.note, 64);
        else
            offen[offenZahl++] = {k.aus, (uint8_t) k.kanal, (uint8_t) k.note};
        budget += bedarf;
    }

    // Note-offs were appended together with their note-ons, ahead of later onsets, so time order
    // has to be restored before output.
    liste.sortierenNachArt();
    return liste.ausgeben(ziel, max, blockStart, n);
}

} // namespace vyxmuster
