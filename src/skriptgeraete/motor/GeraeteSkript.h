#pragma once
// The embedded script of each script device and what the motor needs to know about it.
#include <cstdint>
#include <string>
#include <string_view>

#include "script/SeitenBefehle.h"
#include "seq/SeqProfil.h"

namespace vyxvst
{

struct GeraeteSkript
{
    std::string_view code;        // the whole device script, link layer included
    int64_t laenge = 0;
    std::string quellName;        // source name in error messages
    std::string werteQuelle;      // object holding the values, or "@<function>"
    Geraet geraet = Geraet::clambor;
    std::string programmAusdruck; // expression giving the program names; empty when none
    // Expression giving the program the state comes from as "<number>\t<own name>" (number
    // -1 for none); empty when the script keeps no such record.
    std::string programmStandAusdruck;
    SeitenBefehle seitenBefehle;  // the script functions the device's page may call
};

// The row of a device; its code is empty when this build holds no script for it.
GeraeteSkript geraeteSkript(Geraet geraet);

// The sequencer page's table of the devices' value words and units ("werte.js"), which the
// host parameters' texts read from too; empty when this build holds none.
std::string_view seitenWerteSkript();
// The scale table the page loads before it (the script that defines vyxSkalen); empty when
// this build holds none.
std::string_view seitenSkalenSkript();

} // namespace vyxvst
