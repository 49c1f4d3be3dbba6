#pragma once
// Readable preset rows in the .inc files turned into TabellenPreset rows: the value list
// ends at the first empty id, the phrase at the marker tabellenEnde.
#include <array>
#include <cstddef>
#include "TabellenPreset.h"

namespace vyxmuster
{

constexpr int32_t tabellenEnde = -1000;

struct TabellenRoh
{
    const char* name;
    const char* kategorie;
    TabellenWert werte[16];
    int32_t muster[17];
};

// TabellenPreset rows pointing into roh (which must outlive them).
template <size_t N>
std::array<TabellenPreset, N> tabelleAus(const TabellenRoh (&roh)[N])
{
    std::array<TabellenPreset, N> t{};
    for (size_t z = 0; z < N; ++z)
    {
        const auto& r = roh[z];
        int w = 0, m = 0;
        while (w < 16 && r.werte[w].id != nullptr) ++w;
        while (m < 17 && r.muster[m] != tabellenEnde) ++m;
        t[z] = {r.name, r.kategorie, r.werte, r.werte + w, r.muster, r.muster + m};
    }
    return t;
}

} // namespace vyxmuster
