/*
 * Looks a page's command name up in a module's word list without copying the list. A name that is
 * not found goes to the refusal function, which builds one log line for the callback or stderr.
 */
#include "SeitenBefehle.h"

#include <algorithm>
#include <cstdio>

namespace vyxvst
{

void seitenBefehlAblehnen(std::string_view modul, std::string_view name,
                          const std::function<void(const std::string&)>& melden)
{
    const std::string zeile = "refused command: " + std::string(name);
    if (melden)
        melden(zeile);
    else
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(modul.size()), modul.data(), zeile.c_str());
}

bool seitenBefehlErlaubt(const SeitenBefehle& liste, std::string_view name,
                         const std::function<void(const std::string&)>& melden)
{
    // An empty name skips the search and is refused.
    if (!name.empty())
    {
        std::string_view rest = liste.namen;
        while (!rest.empty())
        {
            const size_t anfang = rest.find_first_not_of(" \n");
            if (anfang == std::string_view::npos)
                break;
            rest.remove_prefix(anfang);
            // The last word has no separator after it, so npos is cut to the remaining length.
            const size_t ende = std::min(rest.find_first_of(" \n"), rest.size());
            if (rest.substr(0, ende) == name)
                return true;
            rest.remove_prefix(ende);
        }
    }
    seitenBefehlAblehnen(liste.modul, name, melden);
    return false;
}

} // namespace vyxvst
