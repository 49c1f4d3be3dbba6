#pragma once
// Kernel of the "fronwy" catalogue row: the direct form around FronwyMotor, its presets
// named plainly; choosing one also clears the cuts and restarts.
#include <memory>
#include "FronwyMotor.h"
#include "gemeinsam/DirektKernT.h"

namespace vyxvst
{

class K_fronwy final : public vyxmuster::DirektKernT<vyxmuster::FronwyMotor>
{
public:
    const char* presetName(int i) override { return zeile(i).name.c_str(); }
    void presetGewaehlt(int i) override { motor.presetAnwenden(i); }
};

// A new fronwy kernel with its engine at the defaults.
std::unique_ptr<Kern> fronwyKernErzeugen();

} // namespace vyxvst
