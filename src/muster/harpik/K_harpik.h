#pragma once
// Kernel of the "harpik" catalogue row: the listed form around HarpikMotor.
#include <memory>
#include "HarpikMotor.h"
#include "gemeinsam/ListenKernT.h"

namespace vyxvst
{

class K_harpik final : public vyxmuster::ListenKernT<vyxmuster::HarpikMotor>
{
};

// A new harpik kernel with its engine at the defaults.
std::unique_ptr<Kern> harpikKernErzeugen();

} // namespace vyxvst
