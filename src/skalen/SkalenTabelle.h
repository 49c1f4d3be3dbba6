#pragma once
// The 409 scales of the leader, in table order. Generated from data/skalen.tsv, so the
// leader, the host's scale catalogue and the device scripts share one table.
#include <cstdint>
#include <string_view>

namespace vyxvst
{

constexpr int skalenAnzahl = 409;
constexpr int skalenStufenMax = 72;

struct SkalenEintrag
{
    const char* name;          // UTF-8; may begin with "Archiv/"
    int32_t stufenZahl;        // 3..72
    float periodeCent;
    const float* stufenCent;   // stufenZahl values, the first 0; not always ascending
};

extern const SkalenEintrag skalenTabelle[skalenAnzahl];

// Row at index clamped to 0..408.
const SkalenEintrag& skalenEintrag(int index);
// The name as shown to users: a leading "Archiv/" removed.
std::string_view skalenAnzeigeName(int index);

} // namespace vyxvst
