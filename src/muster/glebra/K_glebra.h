#pragma once
// Kernel of the "glebra" catalogue row: the listed form around GlebraMotor.
#include <memory>
#include "GlebraMotor.h"
#include "gemeinsam/ListenKernT.h"

namespace vyxvst
{

class K_glebra final : public vyxmuster::ListenKernT<vyxmuster::GlebraMotor>
{
};

// A new glebra kernel with its engine at the defaults.
std::unique_ptr<Kern> glebraKernErzeugen();

} // namespace vyxvst
