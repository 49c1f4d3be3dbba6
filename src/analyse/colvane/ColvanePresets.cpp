// The factory programs, kept as a readable table (ColvanePresets.inc) and built once per process.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "ColvaneParameter.h"
#include "modul/PresetText.h"

namespace colvane
{
namespace
{
// The included text must expand to string literals, since it stands as the initialiser between the
// equals sign and the semicolon.
const char* const presetText =
#include "ColvanePresets.inc"
    ;

// The table's columns: the 45 parameters, then the output trim and the lattice preset.
struct Spalten
{
    vyxquib::ParamInfo zeilen[paramZahl + 2];
    Spalten()
    {
        std::copy(colvaneParameter, colvaneParameter + paramZahl, zeilen);
        zeilen[paramZahl] = {"gain", "Gain", -24, 12, 0, 1, "dB"};
        zeilen[paramZahl + 1] = {"gitter", "Lattice", 0, 4, 0, 1, ""};
    }
};

struct Tafel
{
    // Declared before text on purpose: members are built in this order, and the constructor of
    // text is handed spalten.zeilen.
    Spalten spalten;
    vyxquib::PresetText text;
    std::vector<ColvanePreset> zeilen;
    // Stands in when no program could be read, so that callers still get valid strings and 45
    // default values.
    ColvanePreset leer {"", "", colvaneStandard(), 0, 0, false};

    static const float* colvaneStandard()
    {
        static float w[paramZahl];
        for (int i = 0; i < paramZahl; ++i) w[i] = colvaneParameter[i].standard;
        return w;
    }

    Tafel() : text(presetText, spalten.zeilen, paramZahl + 2, paramZahl + 2, paramZahl)
    {
        for (int i = 0; i < text.zeilen(); ++i)
        {
            const auto* p = text.info(i);
            // The trim and the lattice follow the 45 parameters at indices 45 and 46. The row
            // keeps the werte pointer taken from text, so text has to live as long as the rows.
            zeilen.push_back({p->name, p->kategorie, p->werte, p->werte[paramZahl],
                              (int) std::lround(p->werte[paramZahl + 1]),
                              std::strcmp(p->beschreibung, "designed") == 0});
        }
    }
};

const Tafel& tafel()
{
    // A function-local static is built on first use, and C++ makes concurrent first calls wait for
    // it.
    static const Tafel t;
    return t;
}
} // namespace

const ColvanePreset& colvanePreset(int index)
{
    const auto& t = tafel();
    if (t.zeilen.empty()) return t.leer;
    return t.zeilen[(size_t) std::clamp(index, 0, (int) t.zeilen.size() - 1)];
}

int presetFehler() { return (int) tafel().text.fehler().size(); }

} // namespace colvane
