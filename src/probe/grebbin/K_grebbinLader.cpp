// The kernel's loader thread: load requests per slot (only the newest is carried out),
// the start set, replaced files kept 4 s, retries of missing and unreadable files, and
// the files the folder slots select.
#include "K_grebbin.h"

#include <chrono>
#include <filesystem>

#include "IndexLader.h"

namespace vyxvst
{
namespace
{
int64_t jetztNs()
{
    // The steady clock does not jump when the system time is changed, so the 3 s and 4 s spans
    // measured with it hold.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool istDatei(const std::string& pfad)
{
    // With an error code, a failing query counts as "no file" instead of throwing on the loader
    // thread.
    std::error_code f;
    return std::filesystem::is_regular_file(std::filesystem::path(pfad), f);
}
} // namespace

// The caller must hold ladeMutex. Each request gets a rising number, and slotAuftrag remembers the
// newest one per slot. If slot 2 is asked for as number 7 and again as 9, the loader skips 7
// because the slot now expects 9.
void K_grebbin::ladenAnfordern(int fach, const std::string& pfad)
{
    auftragZaehler += 1;
    slotAuftrag[fach] = auftragZaehler;
    ladeAuftraege.push_back({ fach, pfad, auftragZaehler });
    slotZustand[fach].store(pfad.empty() ? 0 : 1);
    ladeSignal.notify_one();
}

void K_grebbin::dateiMarkieren(int fach, const std::string& pfad)
{
    if (ordner && fach >= 0 && fach < ordner->faecherZahl())
        ordner->markieren(fach, pfad);
}

void K_grebbin::ordnerDatei(int fach, const std::string& pfad)
{
    if (fach < 0 || fach > 4)
        return;
    // Slot 0 is fitted to the leader's scale whatever its category; the other slots only when
    // theirs is not a drum kind.
    if (fach == 0 || !nolm::istSchlagArt(slotArt(fach)))
        setzeA0Semi(einpassVerschiebung(pfad, fach));
    // Collected under the lock and marked after it, because dateiMarkieren() calls into the folder
    // object.
    std::vector<int> geleert;
    {
        std::lock_guard<std::mutex> l(ladeMutex);
        slotPfad[fach] = pfad;
        slotVersuche[fach] = 0;
        ladenAnfordern(fach, pfad);
        // A new main sample starts a fresh set of stems.
        if (fach == 0)
            for (int s = 1; s < 5; ++s)
                if (!slotPfad[s].empty())
                {
                    slotPfad[s].clear();
                    ladenAnfordern(s, "");
                    geleert.push_back(s);
                }
    }
    for (int s : geleert)
        dateiMarkieren(s, "");
}

void K_grebbin::abgelegteRaeumen()
{
    const int64_t jetzt = jetztNs();
    // The delay gives the engine time to finish with a replaced file before its memory goes.
    std::erase_if(abgelegt, [&](const AbgelegteDatei& a) { return jetzt - a.zeit > int64_t(4000000000); });
}

void K_grebbin::fehlendePruefen()
{
    const int64_t jetzt = jetztNs();
    if (jetzt - letztePruefung < int64_t(3000000000))
        return;
    letztePruefung = jetzt;
    // Working on copies keeps the disk queries below outside ladeMutex, so a slow drive does not
    // hold up new requests.
    std::string pfade[20];
    int staende[20], versuche[20];
    {
        std::lock_guard<std::mutex> l(ladeMutex);
        for (int i = 0; i < 20; ++i)
        {
            pfade[i] = slotPfad[i];
            staende[i] = slotZustand[i].load();
            versuche[i] = slotVersuche[i];
        }
    }
    for (int i = 0; i < 20; ++i)
    {
        // A missing file (3) is retried for as long as it takes to appear, an unreadable one (4)
        // at most three times, and one that is too large (5) not at all.
        if (pfade[i].empty() || pfade[i] == "@start" || !(staende[i] == 3 || (staende[i] == 4 && versuche[i] < 3)))
            continue;
        if (!istDatei(pfade[i]))
            continue;
        std::lock_guard<std::mutex> l(ladeMutex);
        // The slot may have been given another file during the disk query; that newer request must
        // stand.
        if (slotPfad[i] != pfade[i] || slotZustand[i].load() != staende[i])
            continue;
        if (staende[i] == 4)
            slotVersuche[i] += 1;
        ladenAnfordern(i, pfade[i]);
    }
}

void K_grebbin::ladeLauf()
{
    std::unique_lock<std::mutex> l(ladeMutex);
    for (;;)
    {
        // Fixed before the inner loop, so early wake-ups without work do not push the idle upkeep
        // back.
        const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;)
        {
            const bool arbeit = ladeStopp || !ladeAuftraege.empty() || (ordner && ordner->hatFertige());
            if (arbeit)
                break;
            if (ladeSignal.wait_until(l, frist) == std::cv_status::timeout)
            {
                if (ladeStopp || !ladeAuftraege.empty() || (ordner && ordner->hatFertige()))
                    break;
                abgelegteRaeumen();
                // fehlendePruefen() locks ladeMutex itself, and a std::mutex must not be locked
                // twice by one thread.
                l.unlock();
                fehlendePruefen();
                l.lock();
                break;
            }
        }
        if (ladeStopp)
            return;
        if (ladeAuftraege.empty())
        {
            if (ordner && ordner->hatFertige())
            {
                // Released because ordnerDatei(), the folder's callback, takes the same mutex.
                l.unlock();
                ordner->abholen();
                l.lock();
            }
            continue;
        }
        const LadeAuftrag a = ladeAuftraege.front();
        ladeAuftraege.pop_front();
        if (a.nummer != slotAuftrag[a.fach])
        {
            // A skipped request can be the last in the queue, so ladenAbwarten() has to be woken
            // here too.
            if (ladeAuftraege.empty())
                ladeFertig.notify_all();
            continue;
        }
        // Set before the lock is released; otherwise a waiter would see an empty queue and take
        // the running load for finished.
        ladeInArbeit = true;
        l.unlock();

        std::shared_ptr<vyxbib::GeladeneDatei> datei;
        int stand = 0;
        if (a.pfad == "@start")
        {
            if (!startSatz)
                startSatz = grebbin::startSatzHolen();
            // This pointer aims at one part but shares ownership of the whole start set, so the
            // set lives as long as any slot uses it. Slot 7 would get part 2.
            datei = std::shared_ptr<vyxbib::GeladeneDatei>(startSatz, &startSatz->teile[a.fach % 5]);
            stand = 2;
        }
        else if (!a.pfad.empty())
        {
            std::error_code f;
            const std::filesystem::path p(a.pfad);
            if (!std::filesystem::is_regular_file(p, f))
                stand = 3;
            else
            {
                const auto groesse = std::filesystem::file_size(p, f);
                // A failed size query ends here as well. A file of exactly maxBytes is still
                // accepted.
                if (f || groesse > uint64_t(maxBytes))
                    stand = 5;
                else
                {
                    auto neu = std::make_shared<vyxbib::GeladeneDatei>();
                    if (vyxbib::audioDateiLaden(*neu, a.pfad, false))
                    {
                        neu->name = a.pfad;
                        // Points into the string stored on the line before, so that name must not
                        // change while the file is in use.
                        neu->daten.name = neu->name.c_str();
                        datei = std::move(neu);
                        stand = 2;
                    }
                    else
                        stand = 4;
                }
            }
        }
        // Seconds at 48000 frames each: 96000 frames give 2.0.
        const float dauer = datei ? float(double(datei->daten.frames) / 48000.0) : 0.0f;

        l.lock();
        if (ladeStopp)
            return;
        // Checked again because a newer request may have come in during the load; the result is
        // then dropped.
        if (a.nummer == slotAuftrag[a.fach])
        {
            l.unlock();
            // The old file is parked before the engine is switched over, so its samples outlive
            // the call to setzeSample().
            if (slotDatei[a.fach])
                abgelegt.push_back({ jetztNs(), std::move(slotDatei[a.fach]) });
            slotDatei[a.fach] = datei;
            dsp->setzeSample(a.fach, datei ? &datei->daten : nullptr);
            slotDauer[a.fach].store(dauer);
            slotZustand[a.fach].store(stand);
            abgelegteRaeumen();
            l.lock();
        }
        ladeInArbeit = false;
        if (ladeAuftraege.empty())
            ladeFertig.notify_all();
    }
}

// The lock passed in must hold ladeMutex. Waiting releases it, so the loader can go on, and it is
// held again on return, whether the queue is empty or the time ran out.
void K_grebbin::ladenAbwarten(std::unique_lock<std::mutex>& l)
{
    // A restored project plays its samples from the first block, as an offline bounce needs;
    // a file that takes longer than this keeps loading in the background.
    ladeFertig.wait_for(l, std::chrono::seconds(3), [this] { return ladeStopp || (ladeAuftraege.empty() && !ladeInArbeit); });
}

void K_grebbin::scanStarten()
{
    const std::vector<std::string> liste = scanListe();
    if (liste.empty())
    {
        std::lock_guard<std::mutex> l(meldungMutex);
        scanMeldung = "Add a folder first";
        return;
    }
    if (scanner.laeuft())
        return;
    {
        std::lock_guard<std::mutex> l(meldungMutex);
        scanMeldung.clear();
    }
    // The callback asks for a forced reload, because laden(false) does nothing once a load has
    // run. If a load is in progress, the request is remembered and carried out after it.
    scanner.starten(liste, grebbin::indexOrdner(), grebbin::nolmOrdner(), 3, [] { grebbin::indexLader().laden(true); });
}

} // namespace vyxvst
