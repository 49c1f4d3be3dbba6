#pragma once
// File names as JSON text: Linux names are bytes, JSON needs UTF-8. Bytes that are no valid
// UTF-8 become private-use characters U+F780..U+F7FF (0xF700 + byte), and so do the bytes of
// any name's own characters in that range, so the mapping is exactly reversible: a name the
// page sends back resolves to the same bytes.
#include <string>

namespace moffra
{

// The name as valid UTF-8, reversibly.
std::string namenJson(const std::string& roh);
// The bytes of a name that namenJson gave (other text passes unchanged).
std::string namenRoh(const std::string& text);

} // namespace moffra
