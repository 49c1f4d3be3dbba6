/*
 * Clamps scale lookups to the table and gives display names as views into its text.
 */
#include "SkalenTabelle.h"

namespace vyxvst
{

const SkalenEintrag& skalenEintrag(int index)
{
    const int i = index < 0 ? 0 : (index >= skalenAnzahl ? skalenAnzahl - 1 : index);
    return skalenTabelle[i];
}

std::string_view skalenAnzeigeName(int index)
{
    std::string_view n = skalenEintrag(index).name;
    constexpr std::string_view archiv = "Archiv/";
    // substr shortens itself on names under seven characters.
    if (n.substr(0, archiv.size()) == archiv)
        n.remove_prefix(archiv.size());
    return n;
}

} // namespace vyxvst
