#pragma once
// Kernel of the "snarrow" catalogue row: the listed form around SnarrowMotor.
#include <memory>
#include "SnarrowMotor.h"
#include "gemeinsam/ListenKernT.h"

namespace vyxvst
{

class K_snarrow final : public vyxmuster::ListenKernT<vyxmuster::SnarrowMotor>
{
};

// A new snarrow kernel with its engine at the defaults.
std::unique_ptr<Kern> snarrowKernErzeugen();

} // namespace vyxvst
