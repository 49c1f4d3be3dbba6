#pragma once
// Readable preset rows without a phrase that may name up to 24 values; the value list
// ends at the first empty id.
#include <array>
#include <cstddef>
#include "TabellenPreset.h"

namespace vyxmuster
{

struct TabellenBreit
{
    const char* name;
    const char* kategorie;
    TabellenWert werte[24];
};

// TabellenPreset rows pointing into roh (which must outlive them).
template <size_t N>
std::array<TabellenPreset, N> tabelleAus(const TabellenBreit (&roh)[N])
{
    std::array<TabellenPreset, N> t{};
    for (size_t z = 0; z < N; ++z)
    {
        int w = 0;
        while (w < 24 && roh[z].werte[w].id != nullptr) ++w;
        t[z] = {roh[z].name, roh[z].kategorie, roh[z].werte, roh[z].werte + w};
    }
    return t;
}

} // namespace vyxmuster
