#pragma once
// Factory presets as constant tables: a row names only the parameters it changes and,
// for the modules that play a step phrase, carries the phrase.
#include <cstdint>
#include <iterator>

namespace vyxmuster
{

struct TabellenWert
{
    const char* id;
    double wert;   // in the parameter's own unit
};

struct TabellenPreset
{
    const char* name;
    const char* kategorie;
    const TabellenWert* werteAnfang;
    const TabellenWert* werteEnde;
    const int32_t* musterAnfang = nullptr;
    const int32_t* musterEnde = nullptr;
};

} // namespace vyxmuster
