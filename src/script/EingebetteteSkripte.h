#pragma once
// The device scripts and "shim.js", compiled into the binary from scripts/.

#include <string_view>

namespace vyxvst
{
// The script stored under pfad ("/shim.js", "/<device>/..."); empty when there is none.
std::string_view eingebettetesSkript(std::string_view pfad);
// True when the table holds pfad (an empty asset counts).
bool hatEingebettetesSkript(std::string_view pfad);
} // namespace vyxvst
