/*
 * Turns the host's transport, loop and scale into timed note events for a module that only
 * generates notes for a window of samples. The setters store what the coming block needs, and
 * renderEreignisse then ties the beat grid to the host position, cuts the block at a loop wrap and
 * at scale changes, and has fensterErzeugen fill each piece. Notes sent from there go to a pending
 * list and into the table of held notes, so their ends can follow in later blocks. The list is
 * sorted and handed out last, which lets the steps before it append events out of time order.
 */
#include "GlebraGrund.h"

#include <algorithm>
#include <cmath>
#include "BendBereich.h"
#include "modul/JsonText.h"

namespace vyxmuster
{

void GlebraGrund::transport(bool laeuft, double bpm, double ppq, double vpt)
{
    spielt = laeuft;
    if (std::isfinite(ppq))
        hostBeat = ppq;
    // Refusing values up to 1 keeps the division by tempo in renderEreignisse away from zero; the
    // last good tempo stays in force.
    if (bpm > 1.0 && std::isfinite(bpm))
    {
        tempo = bpm;
        tempoKopie.store(bpm, std::memory_order_relaxed);
    }
    if (vpt >= 1.0 && std::isfinite(vpt))
    {
        viertelProTakt = vpt;
        taktKopie.store((float) vpt, std::memory_order_relaxed);
    }
}

void GlebraGrund::setzeSchleife(bool aktiv, double anfang, double ende)
{
    // One non-finite bound switches the loop off and zeroes both, so the wrap arithmetic in the
    // render never meets NaN or infinity.
    const bool endlich = std::isfinite(anfang) && std::isfinite(ende);
    schleifeAktiv = aktiv && endlich;
    schleifeAnfang = endlich ? anfang : 0.0;
    schleifeEnde = endlich ? ende : 0.0;
}

void GlebraGrund::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    if (!wechsel.skalaMerken(grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz))
        skala.setzen(grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz);
}

void GlebraGrund::setzeGrundskala(bool folgen, int grundton)
{
    if (!wechsel.grundMerken(folgen, grundton))
        skala.grundskala(folgen, grundton);
}

void GlebraGrund::wechselAnwenden(const SkalaWechsel::Eintrag& w)
{
    if (w.eigene)
        skala.grundskala(w.folgen, w.grundton);
    else
        skala.setzen(w.grundton, w.ohneStufen ? nullptr : w.cent, w.zahl, w.periode, w.a4);
}

void GlebraGrund::fensterMitWechseln(int64_t a, int64_t b, int64_t s0)
{
    wechsel.teilen(a, b, s0, [&](int64_t von, int64_t bis) {
        // The window start must be set before the module generates, because noteSenden and
        // trommelSenden use fensterA as the earliest sample for ending a slot's previous note.
        fensterA = von;
        fensterB = bis;
        fensterErzeugen(von, bis);
        faelligeLoesen(bis, s0);
    }, [&](const SkalaWechsel::Eintrag& w) { wechselAnwenden(w); });
}

void GlebraGrund::zuruecksetzen()
{
    // Held notes stay in their slots because their note-offs need a render's list. Clearing
    // bendGesendet makes the next non-empty render announce the bend range again if the module
    // needs it.
    verankert = false;
    bendGesendet = false;
    spielteVorher = false;
    neuVerankert();
}

void GlebraGrund::skalaJson(std::string& s) const
{
    using namespace vyxquib;
    // The text opens with a comma, so s must already hold a member of the object.
    s += ",\"sc\":[";
    const auto& sk = skala.aktiv();
    for (int i = 0; i < std::clamp(sk.zahl, 0, 128); ++i)
    {
        if (i) s += ',';
        json::fest(s, sk.cent[i], 2);
    }
    s += "],\"per\":";
    json::fest(s, sk.periode, 2);
    s += ",\"bpm\":";
    json::fest(s, bpmAnzeige(), 2);
}

bool GlebraGrund::haeltNoten() const
{
    for (const auto& g : gehalten)
        if (g.klingt)
            return true;
    return false;
}

void GlebraGrund::alleLoesen(int64_t zeit)
{
    for (int k = 0; k < plaetze; ++k)
        if (gehalten[k].klingt)
        {
            liste.anhaengen(zeit, artNoteAus, 0x80 | kanalVon(k), gehalten[k].note, 0);
            gehalten[k].klingt = false;
        }
}

void GlebraGrund::faelligeLoesen(int64_t grenze, int64_t von)
{
    // The comparison is strict: in a block [1000, 1512) a note due at 1512 stays held and goes out
    // on the first sample of the next block. One already overdue at 990 is moved up to von, here
    // 1000.
    for (int k = 0; k < plaetze; ++k)
        if (gehalten[k].klingt && gehalten[k].aus < grenze)
        {
            liste.anhaengen(std::max(gehalten[k].aus, von), artNoteAus, 0x80 | kanalVon(k), gehalten[k].note, 0);
            gehalten[k].klingt = false;
        }
}

void GlebraGrund::noteSenden(int kanal, int stufe, int oktave, int staerke, int64_t an, int64_t aus, bool ankunft)
{
    if (!ankunft && budget < 4)
        return;
    noteSenden(kanal, skala.ton(stufe, oktave), staerke, an, aus, ankunft);
}

void GlebraGrund::noteSenden(int kanal, Tonhoehe t, int staerke, int64_t an, int64_t aus, bool ankunft)
{
    if (!ankunft && budget < 4)
        return;
    kanal &= 15;
    if (aus <= an)
        aus = an + 1;
    auto& g = gehalten[kanal];
    if (g.klingt)
    {
        // The old note ends at its own off time or at the new onset, whichever is earlier, but not
        // before the window. With a window from 1000 and an onset at 1100, a note due at 1200 ends
        // at 1100 and one due at 900 ends at 1000.
        liste.anhaengen(std::max(fensterA, std::min(g.aus, an)), artNoteAus, 0x80 | kanal, g.note, 0);
        g.klingt = false;
    }
    bendAnhaengen(liste, an, kanal, t.bend);
    liste.anhaengen(an, artNoteAn, 0x90 | kanal, t.note, std::clamp(staerke, 1, 127));
    g = {true, t.note, aus};
    // Arrivals skip the budget test, so this can fall below zero; ordinary notes are then dropped
    // for the rest of the block.
    budget -= 4;
}

void GlebraGrund::trommelSenden(int trommel, int note, int staerke, int64_t an, int64_t aus)
{
    if (budget < 4)
        return;
    // Each drum has its own slot although all sound on channel index 0, so a hit ends only the
    // previous hit of the same drum. Out-of-range numbers are clamped: 7 lands in slot 20.
    auto& g = gehalten[16 + std::clamp(trommel, 0, 4)];
    if (aus <= an)
        aus = an + 1;
    if (g.klingt)
    {
        liste.anhaengen(std::max(fensterA, std::min(g.aus, an)), artNoteAus, 0x80, g.note, 0);
        g.klingt = false;
    }
    liste.anhaengen(an, artNoteAn, 0x90, note, std::clamp(staerke, 1, 127));
    g = {true, note, aus};
    budget -= 2;
}

void GlebraGrund::verankern(int64_t s0)
{
    // From here on beats and samples convert by distance from this pair. At 24000 samples per
    // beat, an anchor of beat 4 at sample 1000 puts beat 4.5 at sample 13000.
    ankerBeat = hostBeat;
    ankerProbe = s0;
    verankert = true;
    ankerTempo = tempo;
    neuVerankert();
}

int GlebraGrund::renderEreignisse(vyxvst::KernEreignis* aus, int max, int64_t s0, int n)
{
    liste.leeren();
    const auto anwenden = [&](const SkalaWechsel::Eintrag& w) { wechselAnwenden(w); };
    if (n < 1 || max < 1)
    {
        // An empty render still settles the waiting scale changes.
        wechsel.abschliessen(anwenden);
        return 0;
    }
    const int64_t s1 = s0 + n;
    if (viertelProTakt < 1.0)
        viertelProTakt = 4.0;
    if (!bendGesendet && bendBereichNoetig())
    {
        // Must come before the budget is worked out, which subtracts the events already in the
        // list.
        bendBereichAnhaengen(liste, s0, 1, 12);
        bendGesendet = true;
    }
    // With max 512, an empty list and the default reserve of 32, 480 places remain, enough for 120
    // pitched notes at 4 each.
    budget = std::min(max, WarteListe::platz) - liste.anzahl() - budgetRand();
    probenProBeat = abtastRate * 60.0 / tempo;
    blockBeginn();

    if (spielt)
    {
        if (eigeneUhr())
        {
            // The anchor simply follows the host here, without neuVerankert, so a host jump
            // neither ends notes nor clears the module's caches.
            ankerBeat = hostBeat;
            ankerProbe = s0;
            ankerTempo = tempo;
            verankert = true;
        }
        else if (!verankert)
        {
            if (haeltNoten())
                alleLoesen(s0);
            verankern(s0);
        }
        else
        {
            const double erwartet = beatVon(s0);
            const bool tempoNeu = tempo != ankerTempo;
            // At a steady tempo the grid may differ from the host by two samples, about 0.00008
            // beat at 24000 samples per beat. After a tempo change beatVon already counts the
            // distance from the old anchor at the new tempo, so 0.01 beat is allowed.
            const double toleranz = tempoNeu ? 0.01 : 2.0 / probenProBeat;
            if (std::fabs(erwartet - hostBeat) > toleranz)
            {
                // A larger gap counts as a jump of the host position: the held notes belong to the
                // old place and end before the grid moves.
                alleLoesen(s0);
                verankern(s0);
            }
            else if (tempoNeu)
            {
                // Held notes keep sounding through a pure tempo change. The flag is up only during
                // this call, so an override of neuVerankert can tell it from a jump.
                nurTempoVerankert = true;
                verankern(s0);
                nurTempoVerankert = false;
            }
        }
        spielteVorher = true;
        aktuellerBeat = beatVon(s0);
        imSpiel(aktuellerBeat);

        int64_t wende = s1;
        bool gewendet = false;
        if (!eigeneUhr() && schleifeAktiv && schleifeEnde > schleifeAnfang + 1e-9 && aktuellerBeat < schleifeEnde
            && schleifeEnde < beatVon(s1))
        {
            // With a loop from 0 to 4, a block of 512 samples starting 240 samples before beat 4
            // is cut at s0 + 240; the remaining 272 samples are generated from beat 0.
            wende = std::clamp(probeVon(schleifeEnde), s0, s1);
            gewendet = true;
        }
        fensterMitWechseln(s0, wende, s0);
        faelligeLoesen(wende, s0);
        if (gewendet)
        {
            // Ends even notes whose off time lies past the wrap. This and the new anchor must
            // precede the second window, whose beats count from the loop start.
            alleLoesen(wende);
            ankerBeat = schleifeAnfang;
            ankerProbe = wende;
            neuVerankert();
            fensterMitWechseln(wende, s1, s0);
            faelligeLoesen(s1, s0);
        }
    }
    else
    {
        wechsel.abschliessen(anwenden);
        if (spielteVorher || haeltNoten())
            alleLoesen(s0);
        spielteVorher = false;
        // Dropping the anchor makes the next playing block take the host position afresh instead
        // of comparing it with the old grid.
        verankert = false;
        angehalten();
        aktuellerBeat = -1.0;
    }
    wechsel.abschliessen(anwenden);
    anzeigeBeat.store(aktuellerBeat, std::memory_order_relaxed);

    liste.sortierenNachInhalt();
    return liste.ausgeben(aus, max, s0, n);
}

} // namespace vyxmuster
