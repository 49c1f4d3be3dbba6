/*
 * Creates a K_snarrow and hands its ownership to the caller.
 */
#include "K_snarrow.h"

namespace vyxvst
{

std::unique_ptr<Kern> snarrowKernErzeugen() { return std::make_unique<K_snarrow>(); }

} // namespace vyxvst
