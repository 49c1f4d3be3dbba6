#pragma once
#include <string>

namespace vyxvst
{

// Number format of the words sent to device scripts: whole numbers (within 1e-9, below
// 1e15) as decimal integers, every other value as "%.10g" would write it, independent of
// the C locale.
std::string zahlAlsText(double x);

// Nearest integer, halves away from zero.
long long naechste(double x);

} // namespace vyxvst
