#pragma once
// Kernel of the "vintrel" catalogue row: the direct form around VintrelMotor, its presets
// named by category and name.
#include <memory>
#include "VintrelMotor.h"
#include "gemeinsam/DirektKernT.h"

namespace vyxvst
{

class K_vintrel final : public vyxmuster::DirektKernT<vyxmuster::VintrelMotor>
{
public:
    const char* presetName(int i) override { return zeile(i).anzeige.c_str(); }
    // The host has set the row's values already; the line comes with it and the pattern restarts.
    void presetGewaehlt(int i) override { motor.presetLinie(i); }
};

// A new vintrel kernel with its engine at the defaults.
std::unique_ptr<Kern> vintrelKernErzeugen();

} // namespace vyxvst
