#pragma once
// A strict check of JSON text as written for files and pages: the grammar of RFC 8259 over
// valid UTF-8, so a writer that lets raw bytes or control characters through is caught even
// where a lenient parser would accept its output.
#include <string>
#include <string_view>

namespace vyxtest
{
// Whether text is exactly one JSON value (surrounding blanks allowed) in valid UTF-8: no
// overlong or surrogate sequences, no raw control characters inside strings, only the
// defined escapes, \u surrogates only as high-low pairs. fehler (may be null) receives the
// first fault and its byte offset.
bool strengesJson(std::string_view text, std::string* fehler = nullptr);
} // namespace vyxtest
