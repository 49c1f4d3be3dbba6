#pragma once
// Lists of whole numbers in page commands and state texts, read without the locale.
#include <string_view>

namespace vyxmuster
{

// Reads n decimal integers from s, each optionally followed by a comma, blanks between
// allowed; values beyond ±1e9 saturate. With ganz the rest must be blank. False when
// fewer than n are there or something else stands in their place.
bool ganzzahlenLesen(std::string_view s, int* aus, int n, bool ganz);

} // namespace vyxmuster
