// Harmony sources: the per-block hand-over of the edited lists to the audio side, the
// active section list, and the harmony of generated entries.
#include "TessickProcessor.h"

#include <algorithm>
#include <cmath>

#include "Akkorde.h"
#include "DiamantHarmonie.h"
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{

// Carries edited harmony data to the audio side and turns it into sections and chords. Each block,
// the hand-over copies changed lists under a try-lock, advances the MOS state and forms a key by
// which publishing detects a changed harmony. The list builder then derives the active sections
// from the staged copy, either unchanged or replaced by a generator's entries. Later, each entry
// that counts as generated gets its scale and chord computed on demand. The diamond takes
// precedence over MOS, and MOS over the Tonnetz, in both list and harmony.
void TessickProcessor::harmonieNachfuehren(double ppq, double bpm, double taktLaenge, bool spielt, int blockSamples)
{
    const int32_t gen = abschnittGeneration.load(std::memory_order_acquire);
    // If the lock is busy, the staged generation stays old and the next block tries again. The
    // generation is read before the lock, so one raised in between still differs afterwards and
    // causes another copy.
    if (gen != gestufteGeneration && zustandsSperre.versuchen())
    {
        gestuftZahl = static_cast<int>(std::min<size_t>(abschnittListe.size(), abschnittMax));
        std::copy_n(abschnittListe.begin(), gestuftZahl, gestuft.begin());
        gestufteZellenZahl = std::clamp(rautenZahl, 0, diamantZellenMax);
        std::copy(std::begin(rautenZellen), std::end(rautenZellen), std::begin(gestufteZellen));
        tonnetzPlanFestlegen(tonnetzPlan, gestufterPlan); // fixed buffer: no allocation here
        zustandsSperre.freigeben();
        gestufteGeneration = gen;
        listeGeaendert = true;
    }
    diamant = r.diamant;
    // The parameters do not supply the cells used here; the staged ones are laid over them before
    // normalising, so the key covers both.
    diamant.zellenZahl = gestufteZellenZahl;
    std::copy(std::begin(gestufteZellen), std::end(gestufteZellen), std::begin(diamant.zellen));
    diamantNormieren(diamant);
    harmonieSchluessel = diamantSchluessel(diamant);

    if (r.mos)
    {
        const double dt = blockSamples / std::max(rate, 1.0);
        bool taktImBlock = false;
        if (spielt && taktLaenge > 0.0)
        {
            // Block end in quarter notes: 480 samples at 48000 Hz and 120 bpm add 0.02. From ppq
            // 7.99 the block ends at 8.01 and, with bars of 4, crosses a bar line.
            const double ende = ppq + blockSamples * bpm / (std::max(rate, 1.0) * 60.0);
            taktImBlock = std::fmod(ppq, taktLaenge) < 1e-6
                          || std::floor(ende / taktLaenge + 1e-9) > std::floor(ppq / taktLaenge + 1e-9);
        }
        // The first block sets the MOS state directly, as there is nothing to glide from; later
        // blocks move it by the elapsed time.
        if (!mosAktiv)
        {
            mosAktivieren(mos, r.mosParameter);
            mosAktiv = true;
            mosNachrichtSchluessel = 0;
        }
        else
            mosGleiten(mos, r.mosParameter, dt, taktImBlock, !spielt);
        mosVeroeffentlicht = mos.skala;
        const int32_t k = mosSchluessel(mos);
        // The set low bit keeps the XOR value nonzero, so MOS alters the key even when its own key
        // is 0.
        if (!diamant.on)
            harmonieSchluessel ^= k | 1;
        // The message key is stored only after the copy, so a busy lock leads to another attempt.
        if (k != mosNachrichtSchluessel && zustandsSperre.versuchen())
        {
            mosNachricht = mos.skala;
            zustandsSperre.freigeben();
            mosNachrichtSchluessel = k;
        }
    }
    else
        mosAktiv = false;
    mosAktivStand.store(mosAktiv, std::memory_order_release);
    harmonieSchluesselStand.store(harmonieSchluessel, std::memory_order_relaxed);
}

// Starts from the staged sections with their generator fields reset, then lets at most one
// generator replace them. It reads staged data only and needs no lock.
void TessickProcessor::abschnittListeBauen()
{
    aktivZahl = gestuftZahl;
    for (int i = 0; i < gestuftZahl; ++i)
    {
        Abschnitt a = gestuft[static_cast<size_t>(i)];
        a.quelle = i;
        a.tonnetzAkkord = 0;
        a.tonnetzMoll = 0;
        a.tonnetzOverride = 0;
        a.zellenReihe = -1;
        a.zellenSpalte = 0;
        a.zellenAchse = 0;
        aktiv[static_cast<size_t>(i)] = a;
    }
    if (diamant.on)
    {
        if (diamant.bars > 0 && diamant.zellenZahl > 0)
        {
            // Bar walk over the cells: these entries replace the song sections.
            const int z = diamant.zellenZahl;
            // Fills the list with as many whole rounds of the cells as fit; more cells than
            // entries are cut at the limit.
            const int zahl = std::min(z * std::max(abschnittMax / z, 1), abschnittMax);
            for (int f = 0; f < zahl; ++f)
            {
                Abschnitt a;
                // Bars count from 1: with 2 bars per cell, entry 3 starts at bar 7.
                a.takt = f * diamant.bars + 1;
                a.grundton = r.grundton;
                a.skala = r.skala;
                a.stufe = 0;
                a.akkordArt = dreiklang;
                a.quelle = -1;
                const DiamantZelle& c = diamant.zellen[f % z];
                a.zellenReihe = c.row;
                a.zellenSpalte = c.col;
                a.zellenAchse = c.axis;
                aktiv[static_cast<size_t>(f)] = a;
            }
            aktivZahl = zahl;
        }
        // Without a bar walk the song sections stay, and their source index later picks the cell.
        return;
    }
    if (mosAktiv || !r.tonnetz || gestuftZahl == 0)
        return;
    for (int i = 0; i < gestuftZahl; ++i)
    {
        const Abschnitt& a = gestuft[static_cast<size_t>(i)];
        tonnetzAbschnitte[i] = {a.takt, a.grundton, activeOverride > 0 ? activeOverride - 1 : a.skala};
    }
    tonnetzGang(gestufterPlan, tonnetzAbschnitte, gestuftZahl, skalenTabelle, skalenAnzahl, tonnetzErgebnis);
    if (tonnetzErgebnis.ereignisZahl == 0)
        return;
    // The walk's events replace the song sections; each keeps the section in force.
    aktivZahl = std::min(tonnetzErgebnis.ereignisZahl, abschnittMax);
    for (int i = 0; i < aktivZahl; ++i)
    {
        const TonnetzEreignis& e = tonnetzErgebnis.ereignisse[i];
        // The clamp protects the array access should an event name a section outside the staged
        // list.
        Abschnitt a = gestuft[static_cast<size_t>(std::clamp(e.abschnitt, 0, gestuftZahl - 1))];
        a.takt = e.takt;
        a.quelle = e.abschnitt;
        a.tonnetzAkkord = 0;
        a.tonnetzMoll = 0;
        a.tonnetzOverride = 0;
        a.zellenReihe = -1;
        a.zellenSpalte = 0;
        a.zellenAchse = 0;
        if (e.hatAkkord && e.akkordIndex >= 0 && e.akkordIndex < tonnetzErgebnis.akkordZahl)
        {
            a.tonnetzAkkord = 1;
            a.tonnetzMoll = e.moll ? 1 : 0;
            // Remembers the override for which these chord steps were computed, since step numbers
            // only fit the scale they came from.
            a.tonnetzOverride = activeOverride;
            std::copy_n(tonnetzErgebnis.akkorde[e.akkordIndex].stufen, 3, a.tonnetzStufen);
        }
        aktiv[static_cast<size_t>(i)] = a;
    }
}

bool TessickProcessor::istGeneriert(const Abschnitt& a, int override_) const
{
    // A Tonnetz entry filled for a pending override fails this test and takes the ordinary table
    // chord. Once that override becomes active, the generator key changes and the walk is computed
    // anew.
    return diamant.on || mosAktiv || (a.tonnetzAkkord != 0 && a.tonnetzOverride == override_);
}

namespace
{
bool stufenFlagFuer(const Harmonie& h)
{
    return h.akkordZahl >= 1 && h.akkordZahl <= 4 && istMikrotonal(h.stufenZahl, h.periodeCent, h.stufenCent);
}
} // namespace

Harmonie TessickProcessor::abschnittHarmonie(const Abschnitt& a, int override_) const
{
    Harmonie h;
    const int skala = override_ >= 1 ? override_ - 1 : a.skala;
    if (diamant.on)
    {
        DiamantZelle zelle {diamant.row, diamant.col, diamant.axis};
        // The entry's own cell comes first, then one chosen by source index modulo the cell count,
        // and last the cell set in the parameters.
        if (a.zellenReihe >= 0)
            zelle = {static_cast<uint8_t>(std::clamp(a.zellenReihe, 0, 5)), static_cast<uint8_t>(std::clamp(a.zellenSpalte, 0, 5)),
                     static_cast<uint8_t>(a.zellenAchse != 0 ? 1 : 0)};
        else if (a.quelle >= 0 && diamant.zellenZahl > 0)
            zelle = diamant.zellen[a.quelle % diamant.zellenZahl];
        const DiamantHarmonie d = diamantHarmonie(diamant, zelle, a.grundton);
        h.stufenZahl = std::min(d.stufenZahl, 72);
        h.periodeCent = d.periodeCent;
        std::copy_n(d.stufenCent, h.stufenZahl, h.stufenCent);
        if (a.akkordArt <= 0)
            return h;
        h.akkordZahl = std::min(d.akkordZahl, 8);
        const int n = std::max(h.stufenZahl, 1);
        for (int i = 0; i < h.akkordZahl; ++i)
        {
            h.noten[i] = d.noten[i];
            // Converts octave and step into one running number: with 12 steps, 1400 cents and step
            // 2 give 12 * 1 + 2 = 14. Values above 127 drop by one round of steps before clamping.
            int s = n * static_cast<int>(std::floor(d.cents[i] / 1200.0)) + d.stufen[i];
            if (s > 127)
                s -= n;
            h.stufen[i] = static_cast<uint8_t>(std::clamp(s, 0, 127));
        }
        h.stufenFlag = stufenFlagFuer(h);
        return h;
    }
    if (mosAktiv)
    {
        const MosSkala& m = mosVeroeffentlicht;
        h.stufenZahl = std::clamp(m.stufenZahl, 0, 72);
        h.periodeCent = m.periodeCent;
        std::copy_n(m.stufenCent, h.stufenZahl, h.stufenCent);
        if (a.akkordArt <= 0 || h.stufenZahl == 0)
            return h;
        static constexpr int dreiklangStufen[] = {0, 2, 4}, septStufen[] = {0, 2, 4, 6};
        const int* versatz = a.akkordArt == dreiklang ? dreiklangStufen : septStufen;
        const int zahl = a.akkordArt == dreiklang ? 3 : 4;
        const int n = h.stufenZahl;
        // The double modulo keeps negative degrees in range: -1 with 7 steps becomes 6.
        const int grad = ((a.stufe % n) + n) % n;
        for (int i = 0; i < zahl; ++i)
        {
            const int s = versatz[i] + grad;
            // Skipped notes leave no gap, because akkordZahl advances only for kept ones.
            if (a.grundton + 60 + s > 127)
                continue;
            // With 7 steps, s = 9 takes the cents of step 2 plus one period.
            const double cent = h.stufenCent[s % n] + std::floor(static_cast<double>(s) / n) * h.periodeCent;
            h.stufen[h.akkordZahl] = static_cast<uint8_t>(s);
            h.noten[h.akkordZahl] = static_cast<uint8_t>(std::clamp<long>(a.grundton + 60 + std::lround(cent / 100.0), 0, 127));
            ++h.akkordZahl;
        }
        h.stufenFlag = stufenFlagFuer(h);
        return h;
    }
    // The Tonnetz case: the table scale with the entry's three chord steps.
    const SkalenEintrag& z = skalenEintrag(skala);
    h.stufenZahl = std::min(z.stufenZahl, 72);
    h.periodeCent = z.periodeCent;
    std::copy_n(z.stufenCent, h.stufenZahl, h.stufenCent);
    h.stufenFlag = istMikrotonal(z.stufenZahl, z.periodeCent, z.stufenCent);
    h.akkordZahl = 3;
    const int nStufen = std::max(z.stufenZahl, 1);
    int kleinste = a.tonnetzStufen[0];
    for (int i = 0; i < 3; ++i)
    {
        const int s = a.tonnetzStufen[i];
        kleinste = std::min(kleinste, s);
        // Negative steps wrap down a period: s = -1 with 7 steps reads step 6 and subtracts one
        // period.
        const int rest = ((s % nStufen) + nStufen) % nStufen;
        const double oktaven = std::floor(static_cast<double>(s) / nStufen);
        const double cent = z.stufenCent[rest] + oktaven * z.periodeCent;
        h.noten[i] = static_cast<uint8_t>(std::clamp<long>(a.grundton + 60 + std::lround(cent / 100.0), 0, 127));
    }
    if (h.stufenFlag)
    {
        // The smallest multiple of the step count that lifts the lowest step to 0 or above.
        const int f = -static_cast<int>(std::floor(static_cast<double>(kleinste) / nStufen)) * nStufen;
        // With 7 steps, a lowest step of -3 gives f = 7 and becomes 4, while a lowest step of 9
        // gives f = -7 and becomes 2. All three steps move together, which keeps their spacing
        // unless the clamp applies.
        for (int i = 0; i < 3; ++i)
            h.stufen[i] = static_cast<uint8_t>(std::clamp(a.tonnetzStufen[i] + f, 0, 127));
    }
    return h;
}

} // namespace vyxvst
