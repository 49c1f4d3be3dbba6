/*
 * Rounds doubles to whole numbers: 2.5 gives 3, -2.5 gives -3.
 */
#include "ZahlAlsText.h"

#include <cmath>

namespace vyxvst
{

long long naechste(double x) { return std::llround(x); }

} // namespace vyxvst
