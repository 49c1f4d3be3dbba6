/*
 * Draws one sample at random from the top of a ranked list, favouring high scores and avoiding
 * recent picks. The caller keeps verlauf and the generator between calls.
 */
#include "NolmWahl.h"

#include <algorithm>

namespace nolm
{

Treffer kandidatWaehlen(const std::vector<Treffer>& treffer, const std::set<int>& ausschluss, std::vector<int>& verlauf,
                        std::mt19937& zufall, int maxKandidaten, const std::function<bool(int)>& pruefen)
{
    std::vector<Treffer> liste;
    for (const auto& t : treffer)
        if (!ausschluss.count(t.nr))
            liste.push_back(t);
    const auto gehabt = [&](const Treffer& t) { return std::find(verlauf.begin(), verlauf.end(), t.nr) != verlauf.end(); };
    // The history is applied only if at least one unheard record remains; otherwise the whole list
    // stays open to repeats.
    if (std::any_of(liste.begin(), liste.end(), [&](const Treffer& t) { return !gehabt(t); }))
        std::erase_if(liste, gehabt);

    for (int versuch = 0; versuch < 64 && !liste.empty(); ++versuch)
    {
        const size_t k = std::min<size_t>((size_t) std::max(maxKandidaten, 1), liste.size());
        double summe = 0.0;
        // The small addend keeps a score of 0 drawable and the sum above zero.
        for (size_t j = 0; j < k; ++j)
            summe += (double) liste[j].wert * liste[j].wert + 0.001;
        const uint64_t d1 = zufall(), d2 = zufall();
        // Builds 53 random bits, so u lies in [0, 1). With scores 1.0 and 0.5 the weights are
        // 1.001 and 0.251; u = 0.9 gives f = 1.1268, which the second entry uses up.
        const double u = (double) ((d2 << 21) | (d1 >> 11)) / 9007199254740992.0;
        double f = u * summe;
        size_t j = 0;
        for (size_t i = 0; i < k; ++i)
        {
            f -= (double) liste[i].wert * liste[i].wert + 0.001;
            if (f <= 0.0)
            {
                j = i;
                break;
            }
        }
        if (pruefen(liste[j].nr))
        {
            verlauf.push_back(liste[j].nr);
            while (verlauf.size() > 16)
                verlauf.erase(verlauf.begin());
            return liste[j];
        }
        // The next entry in rank moves up into the window.
        liste.erase(liste.begin() + (std::ptrdiff_t) j);
    }
    return {-1, 0.0f, 0.0f};
}

} // namespace nolm
