/*
 * Creates the vintrel kernel and passes its ownership to the caller.
 */
#include "K_vintrel.h"

namespace vyxvst
{

std::unique_ptr<Kern> vintrelKernErzeugen() { return std::make_unique<K_vintrel>(); }

} // namespace vyxvst
