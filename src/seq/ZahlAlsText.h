#pragma once
#include <string>

#include "modul/TextZahl.h"

namespace vyxvst
{

// Number format of the words sent to device scripts (the module kit's, shared with the
// script note kernels).
using vyxquib::zahlAlsText;

// Nearest integer, halves away from zero.
long long naechste(double x);

} // namespace vyxvst
