#pragma once
// The script data of the main sequencer as the script reads it (its global __SD): the
// embedded vyx_daten.json (presets, groups, category texts) completed with the parts
// that have one source elsewhere: the scale table (from data/skalen.tsv) and the
// parameters' initial values (from the parameter table).
#include <string>

namespace vyxvst
{

// The script text "var __SD = ...;" with the completed data; built once per process.
const std::string& vyxDatenSkript();
// Category (0 .. 10) of table scale skala, as the script's scale search filters it.
int vyxSkalenKategorie(int skala);

} // namespace vyxvst
