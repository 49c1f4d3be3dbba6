#pragma once
// What a module page shows beside a kernel's parameters and programs: the programs'
// categories and the choice labels of the parameters. Kernels over an engine with
// presets offer it through KernPresetsT; readers reach it by dynamic_cast from Kern.
#include <string>

namespace vyxvst
{

class KernBeschriftung
{
public:
    virtual ~KernBeschriftung() = default;
    // Category of program index; "" when the module names none or index is out of range.
    virtual const char* presetKategorie(int index) = 0;
    // Null-terminated choice labels of parameter index; null for other parameters.
    virtual const char* const* paramAuswahl(int index) = 0;
    // Further members of the page data ("\"key\":value,..."), from the engine's own
    // tables; "" when the page needs none.
    virtual std::string seitenZusatz() { return {}; }
};

} // namespace vyxvst
