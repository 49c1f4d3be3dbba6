#pragma once
// The pattern format's own JSON tokenizer: numbers stay text until a field reads them,
// a backslash makes the next character literal, duplicate keys stay (lookups take the
// first) and arrays and objects nest no deeper than the tree's JSON rule (modul/JsonTiefe.h).
#include <string>
#include <string_view>
#include <vector>

#include "modul/JsonTiefe.h"

namespace moffraseq
{

struct Wert
{
    enum class Art { zahl, text, feld, objekt, wahr, falsch, null };
    Art art = Art::null;
    std::string text;                  // number token or string contents
    std::vector<Wert> elemente;        // array elements or object values
    std::vector<std::string> schluessel;   // object keys, beside elemente

    // The first member named key of an object; null when missing or not an object.
    const Wert* glied(std::string_view key) const;
};

class Tokenizer
{
public:
    static constexpr int maxTiefe = vyxquib::json::tiefeMax;

    // Reads the top-level value of text; false with fehler set ("unexpected end", "too deep",
    // "string", "array", "key", "colon", "object", "value") on the first error.
    bool lesen(std::string_view text, Wert& aus, std::string& fehler);

private:
    bool wert(Wert& aus, int tiefe);
    bool zeichenkette(std::string& aus);
    void leer();
    bool fehlschlag(const char* text);

    std::string_view s;
    size_t i = 0;
    const char* fehlerText = nullptr;
};

} // namespace moffraseq
