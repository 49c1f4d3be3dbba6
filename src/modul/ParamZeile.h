#pragma once
// The parameter row modules share: the host's 40-byte ParamInfo, then the kind and the
// choice labels. Modules whose rows need more fields derive from it.
#include <cstdint>
#include <cstring>
#include "host/Instrument.h"

namespace vyxquib
{

// What a row's value means to the pages and the kernels.
enum ParamArt : int32_t
{
    paramStetig = 0,    // continuous
    paramGanz = 1,      // whole numbers
    paramAuswahl = 2,   // one of the labels
};

struct ParamZeile : ParamInfo
{
    int32_t art;                    // a ParamArt
    const char* const* auswahl;     // null-terminated labels; null for the other kinds
};
static_assert(sizeof(ParamZeile) == 56);

// Index of the row whose id is id among zeile(0) .. zeile(n - 1); -1 when absent or id is null.
template <class Zeile>
int paramSuchen(const char* id, int n, Zeile&& zeile)
{
    if (!id) return -1;
    for (int i = 0; i < n; ++i)
        if (std::strcmp(zeile(i).id, id) == 0) return i;
    return -1;
}

// Index of the row with this id in zeilen[0 .. n); -1 when absent or id is null.
template <class Z>
int paramSuchen(const char* id, const Z* zeilen, int n)
{
    return paramSuchen(id, n, [zeilen](int i) -> const Z& { return zeilen[i]; });
}

} // namespace vyxquib
