#pragma once
// The 75 factory sounds (readable table ScrivaneWerke.inc): each is a preset of the 27
// sound rows and names the generators its tables are built from.
#include <string>
#include <vector>
#include "ScrivaneInstrument.h"

namespace vyxquib
{

// What factory sound w builds its tables from.
struct WerkQuelle
{
    std::string generatorA;
    std::string generatorB;   // "" : table B copies A
    int rahmen = 0;           // 0 : generator A's own frame count
    double rahmenMs = 0;      // 0 : generator A's own frame length
};

// Source of factory sound w; w is clamped to the table.
const WerkQuelle& werkQuelle(int w);
// Preset row w (0..74) with its 27 values; null outside.
const PresetInfo* werkPreset(int w);
// Lines of the table that could not be read; empty when all are sound.
const std::vector<std::string>& werkFehler();

} // namespace vyxquib
