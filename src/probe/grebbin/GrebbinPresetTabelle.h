#pragma once
// The factory preset rows as written: names, English description, the values that differ
// from the defaults and the extra values written after the set.
namespace grebbin
{

constexpr int presetZahl = 90;

struct PresetZeile
{
    const char* nameDe;
    const char* nameEn;
    const char* beschreibungEn;
    const char* werte;   // "id=value" separated by blanks; "*" stage wildcard, "a*" zone wildcard
    const char* paare;   // same form, written directly after the set (listener rows only)
};

extern const PresetZeile presetZeilen[presetZahl];

} // namespace grebbin
