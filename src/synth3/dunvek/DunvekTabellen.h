#pragma once
// The kernel's fixed lists, built once per process: 285 parameter rows (the engine's 85,
// 193 figure rows, six weight rows, the post-filter switch), their choice labels, and 156
// presets (the engine's 136 sounds, then 20 weight presets) as full value rows.
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/Instrument.h"

namespace vyxvst
{

struct DunvekTabellen
{
    std::vector<vyxquib::ParamInfo> zeilen;
    std::vector<const char* const*> auswahl;        // choice labels per row, or null
    std::vector<bool> ganzzahlig;
    std::vector<std::vector<float>> presets;        // NaN: the preset leaves the value alone
    std::vector<const char*> presetNamen, presetKategorien;
    std::unordered_map<std::string, int> klangIndex, skriptIndex;
    std::vector<std::string> skriptIds;             // the 193 figure ids in row order
    std::deque<std::string> texte;                  // storage of generated ids and labels
};

// The lists (thread-safe first use; they live until exit).
const DunvekTabellen& dunvekTabellen();

} // namespace vyxvst
