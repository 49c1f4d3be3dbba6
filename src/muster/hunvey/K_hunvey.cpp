/*
 * Creates the hunvey kernel; the returned pointer owns it.
 */
#include "K_hunvey.h"

namespace vyxvst
{

std::unique_ptr<Kern> hunveyKernErzeugen() { return std::make_unique<K_hunvey>(); }

} // namespace vyxvst
