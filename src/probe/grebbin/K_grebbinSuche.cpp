// The "Match" search over the sample index and the transposition that fits a folder slot's
// file to the leader's scale.
#include "K_grebbin.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "GrebbinSuche.h"
#include "IndexLader.h"

namespace vyxvst
{
namespace
{
// Half a GiB less one byte; kandidatPruefen lets a file of exactly this size pass and rejects a
// larger one.
constexpr int64_t groessteDatei = 536870911;
// The search's options: penalty for foreign steps, largest shift, tempo tolerance, name weight, keyless files.
const nolm::AuswahlOptionen suchOptionen { 0.5, 1.0, 4.0, 1, 0 };

// Cents to semitones, held to two octaves either way: 350 becomes 3.5 and 3000 becomes 24. NaN or
// infinity gives 0, that is, no shift.
double halbtoeneAusCent(double cent) { return std::isfinite(cent) ? std::clamp(cent / 100.0, -24.0, 24.0) : 0.0; }
} // namespace

// Slot 0 follows the category chosen by the user, while the other slots have a fixed one. The lock
// is taken in here, so a caller must not already hold scanListeMutex.
int K_grebbin::slotArt(int fach)
{
    switch (fach)
    {
        case 0:
        {
            std::lock_guard<std::mutex> l(scanListeMutex);
            return suchArt;
        }
        case 1: return nolm::schlag;
        case 2: return nolm::bass;
        case 3: return nolm::stimme;
        default: return nolm::flaeche;
    }
}

void K_grebbin::setzeSuchMeldung(const std::string& text)
{
    std::lock_guard<std::mutex> l(meldungMutex);
    suchMeldung = text;
}

// The flag makes the next anzeigeJson call send the parameter echo, so the page learns of a value
// it did not set itself. An engine without the parameter is left alone.
void K_grebbin::setzeA0Semi(double halbtoene)
{
    const int i = dsp->paramIndex("a0_semi");
    if (i < 0)
        return;
    dsp->setzeParam(i, (float) halbtoene);
    echoFaellig.store(true);
}

// Returns false and leaves skala untouched when no scale is set or it has no steps; callers then
// look for a key elsewhere or do without a shift.
bool K_grebbin::suchSkala(nolm::Skala& skala)
{
    if (!skalaGesetzt.load(std::memory_order_relaxed))
        return false;
    // The audio thread writes the scale under a sequence count; a copy torn by a write is taken again.
    int n = 0, grundton = 60;
    float periode = 1200.0f, stufen[64] = {};
    for (int versuch = 0; versuch < 3; ++versuch)
    {
        // An odd count means a write is under way. The copy counts only if the count was even and
        // is still the same afterwards; the acquire fence keeps the value reads from moving behind
        // that second look.
        const uint32_t vorher = skalaFolge.load(std::memory_order_acquire);
        n = std::clamp(skalaStufenZahl.load(std::memory_order_relaxed), 0, 64);
        grundton = skalaGrundton.load(std::memory_order_relaxed);
        periode = skalaPeriode.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            stufen[i] = skalaStufen[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((vorher & 1u) == 0 && skalaFolge.load(std::memory_order_relaxed) == vorher)
            break;
    }
    if (n <= 0)
        return false;
    skala.grundton = grundton;
    skala.periodeCent = periode;
    // The root is put in by hand as 0 cents, so the loop starts at entry 1 and drops values up to
    // 0.5 as repeats of it. With n = 8 it looks at entries 1 to 6, which gives at most seven
    // steps.
    skala.stufenCent = {0.0};
    // The last stored value is the period, not a step.
    for (int i = 1; i < n - 1; ++i)
        if (stufen[i] > 0.5f)
            skala.stufenCent.push_back(stufen[i]);
    return true;
}

// Returns the shift in semitones that fits the file to the current scale. 0 stands for "leave it
// as it is" and covers the cases without a scale, an index or an index entry, as well as
// percussive categories, which have no pitch to fit.
double K_grebbin::einpassVerschiebung(const std::string& pfad, int fach)
{
    nolm::Skala skala;
    if (!suchSkala(skala))
        return 0.0;
    const int a = slotArt(fach);
    if (nolm::istSchlagArt(a))
        return 0.0;
    auto& lader = grebbin::indexLader();
    lader.laden(false);
    const auto index = lader.holen();
    if (!index)
        return 0.0;
    int nr = index->findePfad(pfad);
    if (nr < 0)
    {
        // The index may know the file under its resolved path only, so a miss is tried once more
        // with links and relative parts resolved. The error code form keeps a vanished file from
        // throwing.
        std::error_code f;
        const auto kanonisch = std::filesystem::canonical(std::filesystem::path(pfad), f);
        if (f)
            return 0.0;
        nr = index->findePfad(kanonisch.string());
        if (nr < 0)
            return 0.0;
    }
    double v = 0.0;
    return index->einpassen(nr, a, skala, v) ? halbtoeneAusCent(v) : 0.0;
}

void K_grebbin::sucheStarten()
{
    // The exchange lets one caller through; a second request during a running search is dropped,
    // not queued.
    if (sucheLaeuft.exchange(true))
        return;
    // A finished thread stays joinable, and assigning to a joinable std::thread ends the process.
    // The wait is short, because clearing the flag is the last thing the old thread does.
    if (suchFaden.joinable())
        suchFaden.join();
    try
    {
        suchFaden = std::thread([this]
        {
            suchLauf();
            sucheLaeuft.store(false);
        });
    }
    catch (const std::system_error&)
    {
        // Without this reset a failed thread start would leave the flag set and block later
        // searches.
        sucheLaeuft.store(false);
        setzeSuchMeldung("Match could not start");
    }
}

// Called by kandidatWaehlen for a hit it considers. pfad is written only on success, so after a
// pick it holds the path of the accepted file. The negative test has to come before the cast to
// unsigned.
bool K_grebbin::kandidatPruefen(int nr, const nolm::Index& index, std::string& pfad)
{
    if (beenden.load() || nr < 0 || (uint32_t) nr >= index.anzahl)
        return false;
    const std::string p(index.pfad(nr));
    std::error_code f;
    const std::filesystem::path weg(p);
    if (!std::filesystem::is_regular_file(weg, f) || f)
        return false;
    const auto groesse = std::filesystem::file_size(weg, f);
    if (f || groesse > (uintmax_t) groessteDatei)
        return false;
    pfad = p;
    return true;
}

void K_grebbin::suchLauf()
{
    // Body of the search thread. It may return at many points; sucheStarten's lambda clears the
    // running flag after each of them.
    auto& lader = grebbin::indexLader();
    lader.laden(false);
    if (!lader.holen() && lader.zustand.load() == 1)
    {
        setzeSuchMeldung("Index is loading ...");
        // At most 1200 waits of 50 ms, about a minute. beenden is looked at in each round so that
        // shutting down does not have to sit out the wait.
        for (int i = 0; i < 1200 && lader.zustand.load() == 1 && !beenden.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (beenden.load())
            return;
    }
    const auto index = lader.holen();
    if (!index)
    {
        setzeSuchMeldung(lader.zustand.load() == 3 ? "No index yet: add a folder and press Scan" : "Index is loading ...");
        return;
    }

    const int a = slotArt(0);
    std::string p0;
    {
        std::lock_guard<std::mutex> l(ladeMutex);
        p0 = slotPfad[0];
    }
    // Index number of the current leader, or -1 if slot 0 is empty, holds the built-in start set
    // or is not in the index. The key, the tempo and the exclusion below depend on it.
    const int c = (p0.empty() || p0 == "@start") ? -1 : index->findePfad(p0);

    nolm::Skala skala;
    bool mitSkala = suchSkala(skala);
    if (!mitSkala && c >= 0)
    {
        bool gueltig = false;
        int grundton = -1, modus = 0;
        index->tonart(c, gueltig, grundton, modus);
        if (gueltig && grundton >= 0)
        {
            skala = grebbin::skalaAusTonart(grundton, modus);
            mitSkala = true;
        }
    }
    // Third source for a scale, after the host's and the leader's key: the key of a random file of
    // the category. Up to 400 draws, since many entries may lack a valid key. The range check on a
    // protects the access to listen.
    if (!mitSkala && !nolm::istSchlagArt(a) && a >= 0 && a < nolm::artZahl)
    {
        std::mt19937 eigener { std::random_device {}() };
        const auto& liste = index->listen[(size_t) a];
        for (int versuch = 0; versuch < 400 && !liste.empty(); ++versuch)
        {
            bool gueltig = false;
            int grundton = -1, modus = 0;
            index->tonart(liste[eigener() % liste.size()], gueltig, grundton, modus);
            if (gueltig && grundton >= 0)
            {
                skala = grebbin::skalaAusTonart(grundton, modus);
                mitSkala = true;
                break;
            }
        }
    }

    // Written as a negated comparison so that NaN also falls through to the leader's tempo; 0
    // remains if there is none.
    double bpm = tempo.load();
    if (!(bpm > 0.0))
        bpm = c >= 0 ? index->feld(c, nolm::O_TEMPO, 0.0f) : 0.0;

    const auto treffer = index->auswahl(a, mitSkala ? &skala : nullptr, bpm, suchOptionen);
    if (treffer.empty())
    {
        setzeSuchMeldung("No " + nolm::artName(a) + " files match");
        return;
    }
    std::string p;
    // The current leader is excluded, so a new search does not return the same file.
    std::set<int> ausschluss;
    if (c >= 0)
        ausschluss.insert(c);
    const auto r = grebbin::kandidatWaehlen(treffer, ausschluss, verlauf, zufall, 40,
                                            [&](int nr) { return kandidatPruefen(nr, *index, p); });
    if (beenden.load())
        return;
    if (r.nr < 0)
    {
        setzeSuchMeldung("No readable file found");
        return;
    }
    const double s = nolm::istSchlagArt(a) ? 0.0 : halbtoeneAusCent(r.verschiebung);
    setzeA0Semi(s);
    {
        // Path, try counter and load request change under one lock, so nobody sees a new path with
        // an old count. Slots 1 to 4 are emptied along with it, because their stems belong to the
        // previous leader.
        std::lock_guard<std::mutex> l(ladeMutex);
        slotPfad[0] = p;
        slotVersuche[0] = 0;
        ladenAnfordern(0, p);
        for (int fach = 1; fach < 5; ++fach)
            if (!slotPfad[fach].empty())
            {
                slotPfad[fach].clear();
                ladenAnfordern(fach, "");
            }
    }
    // Only the main sample's folder slot shows the pick; the stems' slots keep their marks.
    dateiMarkieren(0, p);
    setzeSuchMeldung(grebbin::treffMeldung(p, s));
    // Raised last. anzeigeJson reads this counter before it reads the message, so a page that sees
    // a new count also gets the text that goes with it.
    suchZaehler.fetch_add(1);
}

} // namespace vyxvst
