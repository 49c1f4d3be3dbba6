/*
 * Builds a new K_glebra and hands its ownership over as a Kern.
 */
#include "K_glebra.h"

namespace vyxvst
{

std::unique_ptr<Kern> glebraKernErzeugen() { return std::make_unique<K_glebra>(); }

} // namespace vyxvst
