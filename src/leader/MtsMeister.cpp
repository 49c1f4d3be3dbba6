/*
 * Keeps the tuning library supplied with the leader's current note frequencies. Each tick first
 * settles the registration, then hashes the leader's state and sends a new table only if the hash
 * differs from the last one. Losing or gaining the registration resets that hash to neuSenden, so
 * that the next registered tick sends again.
 */
#include "MtsMeister.h"

#include "MtsStimmung.h"
#include "TessickProcessor.h"
#include "mts/MtsBibliothek.h"

namespace vyxvst
{

MtsMeister::MtsMeister(TessickProcessor& l, MtsBibliothek& b) : leiter(l), bibliothek(b)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer(tickMs);
}

MtsMeister::~MtsMeister()
{
    // The timer stops first, so that no later tick can register again after abmelden.
    stopTimer();
    abmelden();
}

void MtsMeister::abmelden()
{
    // Deregisters only a registration made here; another master's place is left alone.
    if (registriert())
        bibliothek.meisterAbmelden();
    angemeldet.store(false, std::memory_order_relaxed);
}

void MtsMeister::tick()
{
    if (!leiter.mtsAn.load())
    {
        abmelden();
        letzterSchluessel = neuSenden;
        return;
    }
    if (!registriert())
    {
        // Another master keeps the place; ask again next tick. Without the library the
        // registration call is missing and the leader stays unregistered.
        if (bibliothek.hatMeister() || !bibliothek.meisterAnmelden())
            return;
        angemeldet.store(true, std::memory_order_relaxed);
        letzterSchluessel = neuSenden;
    }
    const auto r = leiter.reglerLesen();
    MtsLage lage;
    lage.a4 = r.a4;
    lage.grundton = r.grundton;
    lage.skala = r.skala;
    // The generation and the harmony key stand in for the section list and the diamond or MOS
    // data, which therefore need not be copied on every tick.
    lage.generation = leiter.abschnittGeneration.load(std::memory_order_relaxed);
    lage.override_ = leiter.overrideStand.load(std::memory_order_relaxed);
    lage.harmonieSchluessel = leiter.harmonieSchluesselStand.load(std::memory_order_relaxed);
    lage.abschnitt = leiter.aktuellerAbschnitt.load(std::memory_order_relaxed);
    const uint32_t schluessel = mtsSchluessel(lage);
    if (schluessel == letzterSchluessel)
        return;
    letzterSchluessel = schluessel;
    const auto frequenzen = stimmungBerechnen(lage.abschnitt);
    bibliothek.notenStimmungSetzen(frequenzen.data());
    bibliothek.skalenNameSetzen(skalenName);
}

std::array<double, 128> MtsMeister::stimmungBerechnen(int32_t abschnitt)
{
    // Generation and harmony key stay at their defaults here, because mtsStimmung does not read
    // them.
    const auto r = leiter.reglerLesen();
    MtsLage lage;
    lage.a4 = r.a4;
    lage.grundton = r.grundton;
    lage.skala = r.skala;
    lage.override_ = leiter.overrideStand.load(std::memory_order_relaxed);
    lage.abschnitt = abschnitt;
    const auto liste = leiter.abschnitteHolen();
    MtsQuelle quelle;
    // quelle only points into liste, so liste has to live until mtsStimmung returns.
    quelle.abschnitte = liste.data();
    quelle.abschnittZahl = static_cast<int>(liste.size());
    quelle.diamantAn = r.diamant.on;
    if (quelle.diamantAn)
        quelle.diamant = leiter.diamantEinstellungHolen();
    quelle.mosAn = r.mos;
    if (quelle.mosAn)
        quelle.mos = leiter.mosSkalaHolen();
    return mtsStimmung(lage, quelle);
}

} // namespace vyxvst
