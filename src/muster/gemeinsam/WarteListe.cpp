/*
 * Collects events in a fixed array, orders them on request and copies them out with block-relative
 * offsets. The order of calls is leeren, anhaengen, one of the sorts, then ausgeben, which copies
 * in array order and leaves the list as it was.
 */
#include "WarteListe.h"

#include <algorithm>
#include <tuple>

namespace vyxmuster
{

bool WarteListe::anhaengen(int64_t zeit, int32_t art, int32_t status, int32_t daten1, int32_t daten2)
{
    if (zahl >= platz)
        return false;
    ereignisse[zahl++] = {zeit, art, folge++, status, daten1, daten2};
    return true;
}

// std::sort works in place; stable_sort could allocate on the audio thread.
void WarteListe::sortierenNachArt()
{
    // folge differs for every entry since leeren, so no two compare equal and the unstable sort
    // still has just one result.
    std::sort(ereignisse, ereignisse + zahl, [](const WarteEreignis& a, const WarteEreignis& b)
              { return std::tie(a.zeit, a.art, a.folge) < std::tie(b.zeit, b.art, b.folge); });
}

void WarteListe::sortierenNachInhalt()
{
    std::sort(ereignisse, ereignisse + zahl, [](const WarteEreignis& a, const WarteEreignis& b)
              {
                  return std::tie(a.zeit, a.art, a.status, a.daten1, a.daten2, a.folge)
                       < std::tie(b.zeit, b.art, b.status, b.daten1, b.daten2, b.folge);
              });
}

int WarteListe::ausgeben(vyxvst::KernEreignis* aus, int max, int64_t blockStart, int n) const
{
    const int m = std::min(std::max(max, 0), zahl);
    // For n of 0 the upper bound stays 0, which keeps the clamp range valid.
    const int64_t letzte = std::max(n - 1, 0);
    for (int i = 0; i < m; ++i)
    {
        const auto& e = ereignisse[i];
        aus[i] = {e.status, e.daten1, e.daten2, (int32_t) std::clamp<int64_t>(e.zeit - blockStart, 0, letzte)};
    }
    return m;
}

} // namespace vyxmuster
