#pragma once
// amdrel's data file (parameters, scales, chord library, presets), made at build time.
#include <string_view>

namespace vyxquib
{
// The JSON text of amdrel_daten.json; empty when this build holds none.
std::string_view amdrelDaten();
} // namespace vyxquib
