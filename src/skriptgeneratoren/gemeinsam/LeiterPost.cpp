/*
 * Passes the leader's scale to a polling reader without a lock, then words it as bus messages. The
 * writer brackets its stores with two increments of sequenz; abholen keeps its copy only if that
 * counter was even and unchanged. LeiterAnsage::pruefen turns the outcome into an announcement or
 * a withdrawal. Just the latest state is held, so changes between two polls merge into one.
 */
#include "LeiterPost.h"

#include <algorithm>
#include <cmath>

#include "modul/TextZahl.h"

namespace vyxvst
{
void LeiterPost::skalaMelden(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double beginn)
{
    if (stufenCent == nullptr || stufenZahl <= 0)
        return;
    const int n = std::min(stufenZahl, LeiterSkala::maxStufen);
    // Makes the counter odd while the fields change. Writing calls must not overlap: a second one
    // would make it even in the middle of the stores.
    sequenz.fetch_add(1, std::memory_order_acq_rel);
    grund.store(grundtonNote, std::memory_order_relaxed);
    zahl.store(n, std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        cent[static_cast<size_t>(i)].store(stufenCent[i], std::memory_order_relaxed);
    periode.store(periodeCent, std::memory_order_relaxed);
    ab.store(beginn, std::memory_order_relaxed);
    aktiv.store(true, std::memory_order_relaxed);
    // Counts a repeat of the same scale too, so abholen reports it as new without comparing
    // values.
    stand.fetch_add(1, std::memory_order_relaxed);
    sequenz.fetch_add(1, std::memory_order_release);
}

void LeiterPost::zurueckziehen()
{
    sequenz.fetch_add(1, std::memory_order_acq_rel);
    aktiv.store(false, std::memory_order_relaxed);
    stand.fetch_add(1, std::memory_order_relaxed);
    sequenz.fetch_add(1, std::memory_order_release);
}

LeiterPost::Art LeiterPost::abholen(LeiterSkala& aus)
{
    for (int versuch = 0; versuch < 64; ++versuch)
    {
        const uint32_t a = sequenz.load(std::memory_order_acquire);
        if (a & 1u)
            continue;
        const uint32_t s = stand.load(std::memory_order_relaxed);
        if (s == gelesen)
            return Art::nichts;
        const bool an = aktiv.load(std::memory_order_relaxed);
        LeiterSkala k;
        k.grundtonNote = grund.load(std::memory_order_relaxed);
        k.stufenZahl = std::clamp(zahl.load(std::memory_order_relaxed), 0, LeiterSkala::maxStufen);
        for (int i = 0; i < k.stufenZahl; ++i)
            k.stufenCent[static_cast<size_t>(i)] = cent[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        k.periodeCent = periode.load(std::memory_order_relaxed);
        k.beginn = ab.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequenz.load(std::memory_order_relaxed) != a)
            continue;
        // Set only once the copy has proved whole; a torn attempt leaves it alone, so the change
        // is still picked up later.
        gelesen = s;
        if (!an)
            return Art::weg;
        aus = k;
        return Art::skala;
    }
    return Art::nichts;   // written all the time: read on the next call
}

std::vector<std::vector<std::string>> leiterWorte(const LeiterSkala& s, int abschnitt)
{
    // Folds the root into 60 to 71, the added 12 lifting negative remainders: note 57 gives -3,
    // then 9, hence 69.
    std::vector<std::string> leiter = {"leiter", gastWendrilId, "0", "3", "1", "0",
                                       std::to_string(60 + ((s.grundtonNote - 60) % 12 + 12) % 12),
                                       vyxquib::zahlAlsText(s.periodeCent), std::to_string(s.stufenZahl)};
    // Leaves out the first degree, and the period closes the list: 7 degrees give 6 values plus
    // the period, matching the count sent.
    for (int i = 1; i < s.stufenZahl; ++i)
        leiter.push_back(vyxquib::zahlAlsText(s.stufenCent[static_cast<size_t>(i)]));
    leiter.push_back(vyxquib::zahlAlsText(s.periodeCent));
    leiter.insert(leiter.end(), {"VYX_Tessick", "Tessick_A", "Tessick_scale"});
    return {{"wendril", gastWendrilId, std::to_string(abschnitt), "1", ""}, std::move(leiter)};
}

std::vector<BusNachricht> LeiterAnsage::pruefen(LeiterPost& post)
{
    LeiterSkala s;
    switch (post.abholen(s))
    {
    case LeiterPost::Art::skala:
        gespeichert = leiterWorte(s, ++zaehler);
        ab = s.beginn;
        return gespeichert;
    case LeiterPost::Art::weg:
        // A scale withdrawn before any poll took it was not announced here, so no withdrawal is
        // sent.
        if (gespeichert.empty())
            return {};
        gespeichert.clear();
        return leiterWegWorte();
    case LeiterPost::Art::nichts:
        break;
    }
    return {};
}

std::vector<std::vector<std::string>> leiterWegWorte()
{
    return {{"leiterweg", gastWendrilId}, {"weg", gastWendrilId}};
}

} // namespace vyxvst
