/*
 * Looks up the embedded JSON and returns a view, not a copy.
 */
#include "AmdrelDaten.h"

#include "vyx_amdrel_daten.h"

namespace vyxquib
{
std::string_view amdrelDaten()
{
    // The explicit length means the view needs no terminating null.
    const EingebetteteDatei* d = vyxamdrel::findeDatei("/amdrel_daten.json");
    return d ? std::string_view(d->daten, static_cast<size_t>(d->groesse)) : std::string_view();
}
} // namespace vyxquib
