#pragma once
// Kernel of the "hunvey" catalogue row: the listed form around HunveyMotor.
#include <memory>
#include "HunveyMotor.h"
#include "gemeinsam/ListenKernT.h"

namespace vyxvst
{

class K_hunvey final : public vyxmuster::ListenKernT<vyxmuster::HunveyMotor>
{
};

// A new hunvey kernel with its engine at the defaults.
std::unique_ptr<Kern> hunveyKernErzeugen();

} // namespace vyxvst
