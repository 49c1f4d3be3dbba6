#pragma once
// Numbers in preset and state texts: parsed without the process locale, never non-finite.
#include <string>
#include <string_view>

namespace vyxquib
{

// s without leading and trailing blanks, tabs and carriage returns.
std::string_view trimmen(std::string_view s);

// Parses all of s (blanks around it and one leading '+' allowed) as a decimal or
// exponent number; false on garbage, hex, empty text or a non-finite result.
bool zahlLesen(std::string_view s, double& aus);
// The same, rounded once straight to float (not through double).
bool zahlLesen(std::string_view s, float& aus);

// Number words of script messages and leader texts: whole numbers (within 1e-9, below
// 1e15) as decimal integers, every other value as "%.10g" would write it, without the
// C locale.
std::string zahlAlsText(double x);

} // namespace vyxquib
