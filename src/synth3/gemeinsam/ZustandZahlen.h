#pragma once
// Number lists of the state texts: "%.9g" values joined by "," (read back exactly), and
// read the way strtof reads them, without the process locale.
#include <string>
#include <string_view>

namespace vyxquib
{

// Appends n values, nine significant digits each, separated by ",".
void zahlenSchreiben(std::string& aus, const float* werte, int n);

// Reads n numbers from text at ab (blanks before each allowed, one "," after each skipped);
// false when one is missing or not finite. Text after the n-th number is ignored.
bool zahlenLesen(const std::string& text, size_t ab, float* aus, int n);

// Page commands: the first n fields of s separated by ",", each wholly a finite number.
bool feldZahlen(std::string_view s, float* aus, int n);

} // namespace vyxquib
