/*
 * Creates the fronwy kernel and hands its ownership to the caller.
 */
#include "K_fronwy.h"

namespace vyxvst
{

std::unique_ptr<Kern> fronwyKernErzeugen() { return std::make_unique<K_fronwy>(); }

} // namespace vyxvst
