#pragma once
// Device profile of a script-driven sequencer device: its key, display name, parameter
// rows, program names and the factory of its motor. One immutable profile per device
// and process.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "SeqMotor.h"

namespace vyxvst
{

struct SeqParameter
{
    std::string id;
    std::string name;
    std::string gruppe = "MAIN";
    double min = 0.0;
    double max = 1.0;
    double init = 0.0;
    bool ganzzahlig = false;
    // As the sequencer page shows the row: the words of its steps from min up, or the unit
    // of its number (both may be empty).
    std::vector<std::string> auswahl {};
    std::string einheit {};
};

using SeqMotorFabrik = std::function<std::unique_ptr<SeqMotor>()>;

struct SeqProfil
{
    std::string kennung;
    std::string anzeigeName;
    std::vector<SeqParameter> parameter;
    std::vector<std::string> programme;
    SeqMotorFabrik fabrik;
    // Id of the parameter that makes the device consume its MIDI input; empty for most.
    std::string modus;
    bool startProgramm = false;
    bool grundSenden = true;
};

// The ten script devices that the device-script motor runs.
enum class Geraet : int
{
    clambor = 0,
    marvish,
    somnil,
    mervok,
    kettrin,
    vurmik,
    dabbit,
    morvane,
    pellis,
    zintra,
};

// Page group of a parameter id: "STEPS", "VOICES", "CORNERS", "STATEMENTS" or "MAIN".
std::string parameterGruppe(const std::string& id);

} // namespace vyxvst
