/*
 * Builds the harpik kernel and hands its ownership to the caller.
 */
#include "K_harpik.h"

namespace vyxvst
{

std::unique_ptr<Kern> harpikKernErzeugen() { return std::make_unique<K_harpik>(); }

} // namespace vyxvst
