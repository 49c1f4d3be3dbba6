#pragma once
// Float lists as hex text for state texts: exact bits, no locale, no rounding.
#include <string>
#include <vector>

namespace vyxbib
{

// Each value's 32 IEEE bits as 8 lower-case hex digits, most significant first, no separators.
std::string floatsAlsHex(const std::vector<float>& werte);

// Reads exactly ziel.size() values back; false on a wrong length or any character that is
// not 0-9 or a-f (values before the bad group stay written).
bool floatsAusHex(const std::string& text, std::vector<float>& ziel);

} // namespace vyxbib
