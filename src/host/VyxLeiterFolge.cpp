// VyxProcessor: following the leader bus and applying its song sections to the kernel.
#include "VyxProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyxvst
{
namespace
{
// Tests the top bit of the bytes after the first four: a count of 3 looks at entries 4, 5 and 6,
// and one clear bit makes the answer false. The count is checked first, so a value outside 1 to 4
// never becomes an index.
bool istStufenForm(const BusAbschnitt& a)
{
    const int zahl = a.akkordZahl;
    if (zahl < 1 || zahl > 4)
        return false;
    for (int i = 0; i < zahl; ++i)
        if ((a.akkordNoten[4 + i] & 0x80) == 0)
            return false;
    return true;
}
} // namespace

// ---- leader following ----------------------------------------------------------------

void VyxProcessor::leiterVerlassen()
{
    // Only the change from following to not following resets the kernel. The value -2 matches no
    // Follow/Root code, so parameterAbgleich sends both again, and it makes gleicherInhalt fail,
    // so the next leader's first section is queued even if its content is unchanged.
    if (folgtLeiter)
    {
        folgtLeiter = false;
        letzteFolge = -2;
        angewandterAbschnitt = -2;
        akkordAnzahl = 0;
        kern->setzeStufenAkkord(false);
        kern->setzeAkkord(nullptr, 0, 0);
    }
    leiterDa.store(false, std::memory_order_relaxed);
    oktavVersatz = 0;
}

bool VyxProcessor::gleicherInhalt(const BusAbschnitt& a, double a4) const
{
    if (angewandterAbschnitt == -2)
        return false;
    // Written as negated equality, so a NaN counts as a difference and the section is queued
    // again.
    if (!(a4 == angewandtA4) || a.grundton != angewandt.grundton || a.stufenZahl != angewandt.stufenZahl
        || !(a.periodeCent == angewandt.periodeCent) || a.akkordZahl != angewandt.akkordZahl)
        return false;
    const int stufen = std::clamp(a.stufenZahl, 0, busStufenMax);
    for (int i = 0; i < stufen; ++i)
        if (!(a.stufenCent[i] == angewandt.stufenCent[i]))
            return false;
    return std::memcmp(a.akkordNoten, angewandt.akkordNoten, sizeof(a.akkordNoten)) == 0;
}

// Copies the section into a ring slot and queues only the slot number, so a later read of the bus
// cannot alter an entry still waiting for its sample.
void VyxProcessor::abschnittEinreihen(const BusAbschnitt& a, int index, int versatz)
{
    // Unusable sections are queued as well: from their start the module plays its own scale.
    auto& eintrag = abschnittRing[ringSchreib];
    eintrag.abschnitt = a;
    eintrag.a4 = a4Von(*busKopie);
    const int nummer = ringSchreib;
    // The cast wraps 255 to 0, which fits the 256 slots made in the constructor.
    ringSchreib = (uint8_t) (ringSchreib + 1);
    if (abschnittEreignisse.size() < abschnittEreignisse.capacity())
    {
        ProzessorEreignis e;
        e.versatz = versatz;
        e.art = ProzessorEreignis::abschnitt;
        e.daten1 = nummer;
        abschnittEreignisse.push_back(e);
    }
    // Recorded when queued, not when applied, so that the next section in the same block is
    // compared with this one.
    angewandt = a;
    angewandtA4 = eintrag.a4;
    angewandterAbschnitt = index;
    angewandteGeneration = busKopie->generation;
}

void VyxProcessor::leiterFolgen(int anzahl, juce::AudioPlayHead*)
{
    abschnittEreignisse.clear();
    BusKopf* kopf = nullptr;
    const BusPlatz* platz = nullptr;
    bool folgen = false;
    int k = 0;
    if (folgenParam && kanalParam && busKopie && busAnbindung && folgenParam->get())
    {
        kopf = busAnbindung->kopf();
        if (kopf)
        {
            k = std::clamp(kanalParam->getIndex(), 0, busKanalZahl - 1);
            platz = busPlatz(kopf, k);
            if (platz && leiterLebt(platz))
            {
                // The stored sequence belongs to one channel. As a 64-bit -1 equals no unsigned
                // sequence number, a new channel is copied afresh.
                if (k != letzterKanal)
                {
                    letzteSequenz = -1;
                    angewandterAbschnitt = -2;
                    letzterKanal = k;
                }
                folgen = true;
                const uint32_t seq = sequenzLesen(platz);
                if ((int64_t) seq != letzteSequenz)
                {
                    uint32_t gelesen = 0;
                    if (busLesen(platz, busKopie, &gelesen))
                        letzteSequenz = gelesen;
                    else
                    {
                        letzteSequenz = -1;   // the copy may be torn: read again next block
                        folgen = false;
                    }
                }
            }
        }
    }
    // A failed copy ends here too: for that block the module plays as without a leader.
    if (!folgen)
    {
        leiterVerlassen();
        return;
    }

    folgtLeiter = true;
    leiterDa.store(true, std::memory_order_relaxed);
    oktavVersatz = oktaveLesen(kopf, k);

    const auto& t = blockTransport;
    const double posPpq = t.hatPosition ? t.ppq : 0.0;
    const double tempo = t.hatPosition ? t.bpm : 120.0;
    const bool laeuft = t.hatPosition && t.spielt;

    const int eigeneEbene = kettenEbene.load(std::memory_order_relaxed);
    const int ebene = (eigeneEbene >= 0 && eigeneEbene < ebenenZahl) ? eigeneEbene : (int) ebeneVon(info.kennung);
    const double d = kettenVerzug(Kettenwort::entpacken(kettenBitsVon(busKopie->basis)), ebene,
                                  kettenPosition.load(std::memory_order_relaxed),
                                  kettenAnzahl.load(std::memory_order_relaxed));
    const int e = abschnittIndexBei(*busKopie, posPpq, d);
    const double a4 = a4Von(*busKopie);
    // The index alone is not enough, as a new generation can hold other content under the same
    // index. Equal content only updates the bookkeeping and queues nothing.
    if (e != angewandterAbschnitt || busKopie->generation != angewandteGeneration)
    {
        const BusAbschnitt& a = e < 0 ? busKopie->basis : busKopie->abschnitte[e];
        if (gleicherInhalt(a, a4))
        {
            angewandterAbschnitt = e;
            angewandteGeneration = busKopie->generation;
        }
        else
            abschnittEinreihen(a, e, 0);
    }

    if (laeuft && tempo > 0.0 && anzahl > 0)
    {
        const int zahl = std::min(abschnittZahlVon(*busKopie), busAbschnittMax);
        // Block length in quarter notes: 480 samples at 120 bpm and 48 kHz give 480 * 120 / (60 *
        // 48000) = 0.02.
        const double ende = posPpq + anzahl * tempo / (60.0 * abtastRate);
        for (int i = e + 1; i < zahl; ++i)
        {
            const auto& a = busKopie->abschnitte[i];
            // The chain delay d shifts the later sections but not the first, index 0.
            const double g = a.beginn + ((i > 0 && d > 0.0) ? d : 0.0);
            // Stopping here relies on sections sorted by their start; a non-finite start ends the
            // search as well.
            if (!std::isfinite(g) || g >= ende)
                break;
            if (g <= posPpq + 1e-9)
                continue;
            // The way back to samples: a start 0.01 quarters into that block lies at sample 240.
            // Rounding can reach the block's length, hence the clamp to its last sample below.
            const double versatz = std::round((g - posPpq) * 60.0 / tempo * abtastRate);
            if (gleicherInhalt(a, a4))
            {
                angewandterAbschnitt = i;
                angewandteGeneration = busKopie->generation;
            }
            else
                abschnittEinreihen(a, i, (int) std::clamp(versatz, 0.0, (double) (anzahl - 1)));
        }
    }
}

// Takes the slot number that abschnittEinreihen put in the event, so it applies the section as it
// was queued, even if busKopie has changed since.
void VyxProcessor::abschnittAnwenden(int eintrag)
{
    const auto& e = abschnittRing[(size_t) (eintrag & 0xFF)];
    const auto& a = e.abschnitt;
    if (!abschnittBrauchbar(a))
    {
        // As without a leader: no chord, the module's own Follow and Root.
        akkordAnzahl = 0;
        kern->setzeStufenAkkord(false);
        kern->setzeAkkord(nullptr, 0, 0);
        // Sent directly, because parameterAbgleich holds these two back while leiterDa is set.
        if (folgenParam && grundtonParam)
            kern->setzeFolgeGrundton(folgenParam->get(), std::clamp(grundtonParam->getIndex(), 0, 11));
        return;
    }
    akkordAnzahl = akkordNotenVon(a, akkord);
    kern->setzeSkala(grundtonVon(a) + 60, a.stufenCent, std::clamp(a.stufenZahl, 1, busStufenMax), a.periodeCent, e.a4);
    kern->setzeStufenAkkord(istStufenForm(a));
    kern->setzeAkkord(akkord, akkordAnzahl, oktavVersatz);
}
} // namespace vyxvst
