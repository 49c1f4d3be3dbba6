/*
 * Sorts track events, derives a pattern's timing margins and swaps patterns under a reader that
 * takes no lock. A pattern has to get its margins in apply before install publishes it, because
 * from then on it is shared as const. The mutex orders writers and aktuell among themselves; the
 * reader relies on the two atomics alone.
 */
#include "PatternHolder.h"

#include <algorithm>

namespace moffraseq
{

void ereignisseOrdnen(Track& spur)
{
    std::stable_sort(spur.events.begin(), spur.events.end(),
                     [](const Event& a, const Event& b) { return a.t < b.t || (a.t == b.t && a.id < b.id); });
}

PatternHolder::PatternHolder() { install(std::make_shared<const Pattern>()); }

void PatternHolder::apply(std::shared_ptr<Pattern> p)
{
    if (!p)
        return;
    double vor = 0, nach = 0;
    for (const auto& spur : p->tracks)
        for (const auto& e : spur.events)
            if (e.x && !e.x->isPlain())
            {
                // Example for the late side: ra 4, rt 30 and jt 5 give 3 * 30 + 5 = 95 ms.
                vor = std::max(vor, (double) e.x->fl + e.x->jt);
                nach = std::max(nach, (double) (e.x->ra - 1) * e.x->rt + e.x->jt);
            }
    p->vorlaufMs = vor;
    p->nachlaufMs = nach;
    install(std::move(p));
}

void PatternHolder::install(std::shared_ptr<const Pattern> p)
{
    std::lock_guard<std::mutex> l(schreibSperre);
    retired.push_back(std::move(owner));
    owner = std::move(p);
    current.exchange(owner.get());
    // Must come after the swap of current: a reader that announced the old pattern earlier is seen
    // here, and one that announces it later fails its recheck in lesen and takes the new pattern.
    const Pattern* benutzt = inUse.load();
    std::erase_if(retired, [benutzt](const auto& alt) { return !alt || alt.get() != benutzt; });
}

std::shared_ptr<const Pattern> PatternHolder::aktuell() const
{
    std::lock_guard<std::mutex> l(schreibSperre);
    return owner;
}

const Pattern* PatternHolder::lesen()
{
    const Pattern* q;
    do
    {
        q = current.load();
        inUse.exchange(q);
    } while (current.load() != q);
    return q;
}

} // namespace moffraseq
