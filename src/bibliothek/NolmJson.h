#pragma once
// The small one-pass JSON reading of the index files: no document tree, so a meta.json of a
// hundred thousand paths costs no allocation per path. The files are written with the kit's
// JSON writer (modul/JsonText.h).
#include <cstdint>
#include <string>
#include <string_view>

namespace nolm::json
{

class Leser
{
public:
    explicit Leser(std::string_view text) : p(text.data()), e(text.data() + text.size()) {}

    // Skips space, tab, LF and CR.
    void leer();
    bool ende() const { return p >= e; }
    char zeichen() const { return p < e ? *p : '\0'; }
    void weiter() { ++p; }
    // A JSON string with its escapes decoded; false when it does not end or an escape is bad.
    bool text(std::string& aus);
    // A decimal number read without the locale; false when none stands here or it is not finite.
    bool zahl(double& aus);
    // A decimal integer (sign allowed, no fraction); false otherwise.
    bool ganzzahl(int64_t& aus);
    enum class Mitglied { da, ende, kaputt };
    // Inside an object: passes separating commas, then reads the next key and its colon and
    // stops at the value (da); ende at the end of the text or the closing brace.
    Mitglied mitglied(std::string& schluessel);
    // Passes over one value of any kind; false when it cannot be skipped.
    bool ueberspringen();

private:
    const char* p;
    const char* e;
};

} // namespace nolm::json
