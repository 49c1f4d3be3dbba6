#pragma once
// The main sequencer's parameter rows (276) and program names (337). The rows are built
// from their families once; the names come from the factory presets of the embedded
// script data, so the host's program list and the script never disagree.
#include <string>
#include <vector>

namespace vyxvst
{

struct VyxParameterZeile
{
    std::string id;
    std::string name;
    double min;
    double max;
    double init;
    int ganzzahlig;   // 0 continuous, 1 counted, 2 switch or selector
};

constexpr int vyxParameterAnzahl = 276;
constexpr int vyxProgrammAnzahl = 337;

// All rows in table order.
const std::vector<VyxParameterZeile>& vyxParameterTabelle();
// Row at index clamped to 0 .. 275.
const VyxParameterZeile& vyxParameter(int index);
// The factory program names in program order; empty texts when the data did not load.
const std::vector<std::string>& vyxProgrammNamen();
// Name of program nummer; empty outside 0 .. 336.
std::string vyxProgrammName(int nummer);

} // namespace vyxvst
