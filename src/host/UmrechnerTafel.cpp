/*
 * Builds the filter tables for a pair of rates, or hands out those still in use for it. Each pair
 * gets the sampled kernel and the interpolation rows cut from it; a rational ratio also gets exact
 * taps and their group layout.
 */
#include "UmrechnerTafel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include "Umrechner.h"

namespace vyxvst
{

std::shared_ptr<const UmrechnerTafel> UmrechnerTafel::fuer(double einRate, double ausRate)
{
    // Held through the whole build, so two threads asking for the same pair cannot build it twice.
    static std::mutex sperre;
    static std::vector<std::pair<std::pair<double, double>, std::weak_ptr<const UmrechnerTafel>>> bekannte;
    std::lock_guard<std::mutex> l(sperre);
    for (const auto& [raten, w] : bekannte)
        if (raten.first == einRate && raten.second == ausRate)
            if (auto t = w.lock())
                return t;

    auto t = std::make_shared<UmrechnerTafel>();
    t->schritt = einRate / ausRate;
    t->grenze = 0.95 * std::min(1.0, ausRate / einRate);
    // For equal rates 16 / 0.95 rounds up to 17, so L is 18 and taps is 35.
    const int L = (int) std::ceil(16.0 / t->grenze) + 1;
    t->halbeLaenge = L;
    t->taps = 2 * L - 1;
    const int taps = t->taps;
    t->tabelle.assign((size_t) (L * 1024 + 4), 0.0f);
    for (int f = 0; f <= L * 1024 + 2; ++f)
        t->tabelle[(size_t) f] = (float) umrechnerKern(f / 512.0 - L, t->grenze, L);
    // Tap t of an output at fraction phase / q past its input sample lies at
    // t + 1 - phase / q - L input samples.
    for (int q = 1; q <= 1024; ++q)
        if (std::fabs(t->schritt * q - std::round(t->schritt * q)) < 1e-9 * q)
        {
            t->genauPhasen = q;
            break;
        }
    if (const int q = t->genauPhasen; q > 0)
    {
        t->genau.assign((size_t) q * (size_t) taps, 0.0f);
        for (int ph = 0; ph < q; ++ph)
            for (int k = 0; k < taps; ++k)
                t->genau[(size_t) (ph * taps + k)] = (float) umrechnerKern(k + 1 - (double) ph / q - L, t->grenze, L);
        t->gruppen = GruppenTafel::fuer(q, (int) std::llround(t->schritt * q), taps, t->genau);
    }
    t->phasen.assign((size_t) 513 * (size_t) taps, 0.0f);
    t->phasenSchritt.assign(t->phasen.size(), 0.0f);
    for (int p = 0; p <= 512; ++p)
        for (int k = 0; k < taps; ++k)
        {
            const float a = t->tabelle[(size_t) (p + k * 512)];
            t->phasen[(size_t) (p * taps + k)] = a;
            t->phasenSchritt[(size_t) (p * taps + k)] = t->tabelle[(size_t) (p + k * 512 + 1)] - a;
        }
    // The list holds weak references: pairs whose last user is gone are dropped before the new one
    // joins.
    std::erase_if(bekannte, [](const auto& e) { return e.second.expired(); });
    bekannte.push_back({{einRate, ausRate}, t});
    return t;
}

} // namespace vyxvst
