// Publishing the harmony on the leader-bus slot: the override rule, the rebuild decision,
// the slot image, and heartbeat and octave every block.
#include "TessickProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Akkorde.h"
#include "Fnv.h"
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{

namespace
{
// Turns the current harmony into an image on one bus slot and keeps it fresh block by block. A
// change of the scale override is first timed to a bar line; its active and pending values then
// decide how each section is filled. The publishing step rebuilds the section list when the edited
// lists or the generator inputs changed, compares the live state with the published values, and
// writes a new image only on a difference. It relies on the generation, change flag and harmony
// key from the harmony hand-over, so that must run earlier in the block.
constexpr double eps = 1e-9;
int runde(double v) { return static_cast<int>(std::lround(v)); }
} // namespace

// Two override values are kept: the active one and a pending one with its start time, where -1
// means nothing is pending. A due change is adopted first, and only then is the current parameter
// compared with the value already on its way.
void TessickProcessor::skalaWechselPlanen(double ppq, double taktLaenge, bool spielt)
{
    const bool zuruecksetzen = resetRequest.exchange(false);
    // Waiting for a bar line makes sense only in steady forward playback. A stop, a start, a reset
    // request, a backward jump or an unusable bar length therefore applies the change at once.
    const bool sofort = !spielt || !warSpielend || zuruecksetzen || ppq < lastPpq - 1e-6 || taktLaenge <= 0.0;
    lastPpq = ppq;
    if (pendingOverride >= 0 && (sofort || ppq >= pendingTime - eps))
    {
        activeOverride = pendingOverride;
        pendingOverride = -1;
    }
    const int v = r.override_;
    const int ziel = pendingOverride >= 0 ? pendingOverride : activeOverride;
    if (v == ziel)
        return;
    const double takt = sofort ? 0.0 : ppq / taktLaenge;
    const double w = std::floor(takt + eps);
    // Choosing the active value again cancels a pending change. A playhead sitting on a bar line,
    // within eps, also switches directly instead of waiting a whole bar.
    if (sofort || takt - w < eps || v == activeOverride)
    {
        activeOverride = v;
        pendingOverride = -1;
    }
    else
    {
        pendingOverride = v;
        // The change lands on the next bar line: with bars of 4 and ppq 5, takt is 1.25, w is 1
        // and the pending time is 8.
        pendingTime = (w + 1.0) * taktLaenge;
    }
}

Abschnitt TessickProcessor::standardQuelle() const
{
    Abschnitt a;
    a.takt = 1;
    a.grundton = r.grundton;
    a.skala = r.skala;
    a.stufe = 0;
    a.akkordArt = keinAkkord;
    a.quelle = -1;
    return a;
}

// Hashes the inputs that shape a generated section list, so a changed key means the list must be
// rebuilt. The on state is returned separately because a key of 0 alone could not tell "off" from
// a hash that happens to be 0.
int32_t TessickProcessor::generatorSchluesselBerechnen(bool& an) const
{
    const bool tonnetzFall = r.tonnetz && !diamant.on && !mosAktiv;
    const bool diamantFall = diamant.on && diamant.bars > 0 && diamant.zellenZahl > 0;
    an = tonnetzFall || diamantFall;
    if (!an)
        return 0;
    Fnv f;
    f << activeOverride << r.grundton << r.skala << (diamant.on ? diamantSchluessel(diamant) : 0) << (tonnetzFall ? 1 : 0);
    return f.schluessel();
}

int32_t TessickProcessor::staffelSchluessel() const
{
    // The negated comparison also sends NaN to the "off" key, which a plain test for <= 0 would
    // let through.
    if (!(r.staffel > 0.0))
        return 0;
    Fnv f;
    f << runde(r.staffel * 100.0) << r.staffelOrd;
    for (double w : r.gewichte)
        f << runde(w * 100.0);
    return f.schluessel();
}

void TessickProcessor::busAbschnittFuellen(BusAbschnitt& aus, const Abschnitt& quelle, double beginn, int override_) const
{
    std::memset(&aus, 0, sizeof aus);
    Abschnitt q = quelle;
    // Override 0 keeps the section's own scale, while k >= 1 selects table scale k - 1; override 3
    // means scale index 2.
    if (override_ >= 1)
        q.skala = override_ - 1;
    aus.beginn = beginn;
    aus.grundton = std::clamp(q.grundton, 0, 11);
    if (istGeneriert(q, override_))
    {
        const Harmonie h = abschnittHarmonie(q, override_);
        aus.stufenZahl = std::clamp(h.stufenZahl, 0, busStufenMax);
        aus.periodeCent = h.periodeCent;
        std::copy_n(h.stufenCent, aus.stufenZahl, aus.stufenCent);
        aus.akkordZahl = std::clamp(h.akkordZahl, 0, busAkkordMax);
        for (int i = 0; i < aus.akkordZahl; ++i)
            aus.akkordNoten[i] = h.noten[i];
        // Scale steps share the note array: notes use entries 0 to 3 and steps entries 4 to 7,
        // with bit 0x80 marking a step as present. Chords of more than four notes leave no room
        // for them.
        if (h.stufenFlag && aus.akkordZahl >= 1 && aus.akkordZahl <= 4)
            for (int i = 0; i < aus.akkordZahl; ++i)
                aus.akkordNoten[4 + i] = static_cast<uint8_t>(h.stufen[i] | 0x80);
        return;
    }
    const SkalenEintrag& z = skalenEintrag(q.skala);
    aus.stufenZahl = std::min(z.stufenZahl, busStufenMax);
    aus.periodeCent = z.periodeCent;
    std::copy_n(z.stufenCent, aus.stufenZahl, aus.stufenCent);
    uint8_t noten[8] {}, stufen[8] {};
    const int n = akkordNotenBerechnen(q, noten, stufen);
    aus.akkordZahl = n;
    std::copy_n(noten, n, aus.akkordNoten);
    if (n >= 1 && n <= 4 && istMikrotonal(z.stufenZahl, z.periodeCent, z.stufenCent))
        for (int i = 0; i < n; ++i)
            aus.akkordNoten[4 + i] = static_cast<uint8_t>(stufen[i] | 0x80);
}

// Fills a zeroed image in a fixed order: the basis from the default record, the entries, the chain
// bits in the basis, then a split at a pending override. bildQuellen runs parallel to the entries,
// so the split can find the section in force.
void TessickProcessor::busStandBauen(BusPlatz& b, double taktLaenge, const SchleifenFenster* fenster)
{
    std::memset(&b, 0, sizeof b);
    b.a4Hz = r.a4;
    const Abschnitt standard = standardQuelle();
    busAbschnittFuellen(b.basis, standard, 0.0, activeOverride);

    int n = 0;
    double positionen[abschnittMax];
    KettenGrenzen grenzen;
    auto ausgeben = [&](const Abschnitt& q, double beginn) {
        if (n >= abschnittMax)
            return;
        bildQuellen[static_cast<size_t>(n)] = q;
        positionen[n++] = beginn;
    };
    if (fenster == nullptr)
    {
        for (int k = 0; k < aktivZahl; ++k)
            ausgeben(aktiv[static_cast<size_t>(k)], (aktiv[static_cast<size_t>(k)].takt - 1) * taktLaenge);
    }
    else
    {
        const double lStart = fenster->start, lLaenge = fenster->laenge;
        int32_t rHist = 0;
        const int32_t passes =
            schleifenDurchlaeufe(aktiv.data(), aktivZahl, taktLaenge, lStart, lLaenge, fenster->mitHistorie, &rHist);
        int historie[abschnittMax], hz = 0;
        int koerper[abschnittMax], kz = 0;
        double koerperVersatz[abschnittMax];
        int inKraft = -1;
        for (int i = 0; i < aktivZahl; ++i)
        {
            const double pos = (aktiv[static_cast<size_t>(i)].takt - 1) * taktLaenge;
            if (pos < lStart - eps)
                historie[hz++] = i;
            if (pos <= lStart + eps)
                inKraft = i;
        }
        koerper[kz] = inKraft; // -1: the default record
        koerperVersatz[kz++] = 0.0;
        for (int i = 0; i < aktivZahl; ++i)
        {
            const double pos = (aktiv[static_cast<size_t>(i)].takt - 1) * taktLaenge;
            if (pos > lStart + eps && pos < lStart + lLaenge - eps)
            {
                koerper[kz] = i;
                koerperVersatz[kz++] = pos - lStart;
            }
        }
        // The history keeps its newest rHist sections, those nearest the loop start; this records
        // whether older ones were cut.
        grenzen.historieGekappt = fenster->mitHistorie && rHist < hz;
        for (int h = std::max(0, hz - rHist); h < hz; ++h)
            ausgeben(aktiv[static_cast<size_t>(historie[h])], (aktiv[static_cast<size_t>(historie[h])].takt - 1) * taktLaenge);
        // Each pass repeats the loop body at a growing, unrolled time. With start 8, length 16,
        // first pass 2 and offset 4, the first copy of that entry begins at 2 * 16 + 8 + 4 = 44.
        for (int pass = 0; pass < passes && n < abschnittMax; ++pass)
            for (int k = 0; k < kz && n < abschnittMax; ++k)
                ausgeben(koerper[k] >= 0 ? aktiv[static_cast<size_t>(koerper[k])] : standard,
                         (fenster->ersterDurchlauf + pass) * lLaenge + lStart + koerperVersatz[k]);
        grenzen.schleifenLaenge = lLaenge;
        grenzen.durchlaeufe = passes;
    }
    for (int i = 0; i < n; ++i)
    {
        // Each entry takes the override that will apply at its own start, so entries from the
        // pending time onwards already carry the new scale.
        const int o = (pendingOverride >= 0 && positionen[i] >= pendingTime - eps) ? pendingOverride : activeOverride;
        busAbschnittFuellen(b.abschnitte[i], bildQuellen[static_cast<size_t>(i)], positionen[i], o);
    }
    for (int i = 1; i < n; ++i)
        grenzen.minAbstand = std::min(grenzen.minAbstand, positionen[i] - positionen[i - 1]);

    const Kettenplan plan = kettenplanBauen(r.staffelOrd, r.staffel, r.gewichte, grenzen);
    if (plan.modus != KettenModus::aus)
        kettenBitsSetzen(b.basis, plan.packen());

    // A section that is sounding when the override changes needs a second entry at the pending
    // time. If an entry already starts there, the loop above gave it the pending override and no
    // split is needed.
    if (pendingOverride >= 0 && pendingOverride != activeOverride)
    {
        int i = 0;
        while (i < n && b.abschnitte[i].beginn < pendingTime - eps)
            ++i;
        const bool trifft = i < n && std::fabs(b.abschnitte[i].beginn - pendingTime) <= eps;
        if (!trifft)
        {
            // A full list gives up its last entry to make room. If all entries begin before the
            // pending time, i is then greater than n and nothing is inserted.
            if (n == abschnittMax)
                n = abschnittMax - 1;
            if (i <= n)
            {
                const Abschnitt quelle = i > 0 ? bildQuellen[static_cast<size_t>(i - 1)] : standard;
                for (int k = n; k > i; --k)
                {
                    b.abschnitte[k] = b.abschnitte[k - 1];
                    bildQuellen[static_cast<size_t>(k)] = bildQuellen[static_cast<size_t>(k - 1)];
                }
                busAbschnittFuellen(b.abschnitte[i], quelle, pendingTime, pendingOverride);
                bildQuellen[static_cast<size_t>(i)] = quelle;
                ++n;
            }
        }
    }
    b.abschnittZahl = n;
}

void TessickProcessor::busVeroeffentlichen(double taktLaenge, double ppq, SchleifenFenster fenster)
{
    if (bus == nullptr)
        return;
    const int neuerSlot = r.kanal;
    if (neuerSlot != slot)
    {
        // Leave the old slot at once, so its followers do not keep a stale leader alive.
        slotFreigeben();
        slot = neuerSlot;
        // Clearing the generation makes a staged list with a nonzero generation count as
        // unpublished on the new slot.
        publishedGeneration = 0;
    }
    const bool geaendert = listeGeaendert;
    listeGeaendert = false;

    bool an = false;
    const int32_t schluessel = generatorSchluesselBerechnen(an);
    if (geaendert || schluessel != generatorKey || an != generatorOn)
    {
        abschnittListeBauen();
        // An edited list is already noticed through its generation, so only rebuilds caused by the
        // generator need this counter to trigger a new image.
        if (!geaendert)
            ++rebuildCount;
        generatorKey = schluessel;
        generatorOn = an;
    }

    // One writer per slot: a leader on a channel that another one holds publishes nothing.
    if (!kanalHalten())
        return;

    // Unrolling is worthwhile only if at least two passes fit beside the history; otherwise the
    // plain section list is published.
    const bool entrollt = fenster.an && schleifenDurchlaeufe(aktiv.data(), aktivZahl, taktLaenge, fenster.start,
                                                             fenster.laenge, true, nullptr) >= 2;
    const bool schleifeGeaendert =
        entrollt != loopPublished
        || (entrollt && (fenster.start != publishedLoopStart || fenster.laenge != publishedLoopLength));
    const int32_t staffel = staffelSchluessel();

    bool neu = gestufteGeneration != publishedGeneration || rebuildCount != publishedRebuildCount
               || staffel != publishedStaggerKey || r.grundton != publishedRoot || r.skala != publishedScale
               || r.a4 != publishedA4 || taktLaenge != publishedBarLength || schleifeGeaendert
               || activeOverride != publishedActive || pendingOverride != publishedPending
               || (pendingOverride >= 0 && pendingTime != publishedPendingTime);
    const double jetzt = static_cast<double>(jetztMs());
    // The published key stays old while the interval holds back an update, so the difference is
    // found again in a later block. A last time ahead of the clock counts as expired, or a clock
    // set back would block updates. Other changes bypass this limit.
    if (!neu && harmonieSchluessel != publishedHarmonyKey)
    {
        // A gliding generator changes the key every block: publish at most every 20 ms.
        if (lastHarmonyRebuildMs < -1e290 || jetzt - lastHarmonyRebuildMs >= harmonyRebuildIntervalMs
            || lastHarmonyRebuildMs > jetzt)
        {
            neu = true;
            lastHarmonyRebuildMs = jetzt;
        }
    }

    int32_t neuerErster = firstPass, neueZahl = passCount;
    bool neueHistorie = firstPassWithHistory;
    if (entrollt)
    {
        // Pass index of the playhead, -1 before the loop: with start 8, length 16 and ppq 30, 22 /
        // 16 floors to pass 1.
        const long long s = ppq < fenster.start - eps
                                ? -1
                                : static_cast<long long>(std::floor((ppq - fenster.start) / fenster.laenge + eps));
        if (!neu)
        {
            // Before the loop start the image built with history still covers the playhead.
            const bool bleibt = s < 0 ? (firstPassWithHistory && firstPass == 0)
                                      : (s >= firstPass && (s > 0 || firstPassWithHistory)
                                         && s < firstPass + std::max(passCount - 2, 1));
            // The image is renewed while a later pass is still in it. With first pass 2 and six
            // passes it holds passes 2 to 7, stays for s = 2 to 5 and is replaced at s = 6.
            neu = !bleibt;
        }
        if (neu)
        {
            neueHistorie = s < 1;
            neueZahl = schleifenDurchlaeufe(aktiv.data(), aktivZahl, taktLaenge, fenster.start, fenster.laenge,
                                            neueHistorie, nullptr);
            // With more than three passes, the image starts one pass behind the playhead, so s = 6
            // gives first pass 5. Smaller images start at the current pass, and images with
            // history at pass 0.
            neuerErster = neueHistorie ? 0 : static_cast<int32_t>(neueZahl > 3 ? s - 1 : s);
            fenster.ersterDurchlauf = neuerErster;
            fenster.mitHistorie = neueHistorie;
        }
    }

    BusPlatz* ziel = busPlatz(bus, slot);
    if (neu)
    {
        busStandBauen(*bild, taktLaenge, entrollt ? &fenster : nullptr);
        // Must follow the build, which zeroes the whole image including this field.
        bild->herzschlagMs = jetztMs();
        busSchreiben(ziel, bild.get());
        publishedGeneration = gestufteGeneration;
        publishedRebuildCount = rebuildCount;
        publishedHarmonyKey = harmonieSchluessel;
        publishedRoot = r.grundton;
        publishedScale = r.skala;
        publishedA4 = r.a4;
        publishedBarLength = taktLaenge;
        publishedStaggerKey = staffel;
        publishedActive = activeOverride;
        publishedPending = pendingOverride;
        publishedPendingTime = pendingTime;
        loopPublished = entrollt;
        publishedLoopStart = fenster.start;
        publishedLoopLength = fenster.laenge;
        // The pass window belongs to the image: keep it only when an image was written.
        firstPass = neuerErster;
        passCount = neueZahl;
        firstPassWithHistory = neueHistorie;
        publishedPlan = Kettenplan::entpacken(kettenBitsVon(bild->basis));
        // Only tries the lock, so publishing does not wait for the editor; on failure the editor
        // keeps its earlier plan.
        if (zustandsSperre.versuchen())
        {
            editorPlan = publishedPlan;
            zustandsSperre.freigeben();
        }
    }
    // Octave and heartbeat are written even without a new image, so neither depends on a harmony
    // change.
    oktaveSetzen(bus, slot, r.oktave);
    herzschlagSetzen(ziel, jetztMs());
}

} // namespace vyxvst
