// The factory sound table from its data file: one flat list of values, each row ended by
// an index of -1, and the rows' names and categories.
#include <array>

#include "DunvekInstrument.h"

namespace vyxquib
{
namespace
{
#define KLANG(art, name, gruppe, ...) __VA_ARGS__, {-1, 0.0f},
const DunvekWert alleWerte[] = {
#include "DunvekKlaenge.inc"
};
#undef KLANG

struct Kopf
{
    const char* name;
    const char* gruppe;
};
#define KLANG(art, name, gruppe, ...) {name, gruppe},
const Kopf koepfe[] = {
#include "DunvekKlaenge.inc"
};
#undef KLANG
static_assert(sizeof(koepfe) / sizeof(koepfe[0]) == DunvekInstrument::klangZahl);
} // namespace

const DunvekPreset* dunvekKlaenge()
{
    static const std::array<DunvekPreset, DunvekInstrument::klangZahl> tabelle = [] {
        std::array<DunvekPreset, DunvekInstrument::klangZahl> t{};
        const DunvekWert* w = alleWerte;
        for (int i = 0; i < DunvekInstrument::klangZahl; ++i)
        {
            int n = 0;
            while (w[n].index >= 0)
                ++n;
            t[static_cast<size_t>(i)] = {koepfe[i].name, koepfe[i].gruppe, w, n};
            w += n + 1;
        }
        return t;
    }();
    return tabelle.data();
}

} // namespace vyxquib
