/*
 * Looks paths up in the built-in table; views alias its bytes, and only the second function tells
 * empty from missing.
 */
#include "EingebetteteSkripte.h"

#include "vyx_skripte.h"

namespace vyxvst
{
std::string_view eingebettetesSkript(std::string_view pfad)
{
    const EingebetteteDatei* d = vyxskripte::findeDatei(pfad);
    return d ? std::string_view(d->daten, static_cast<std::size_t>(d->groesse)) : std::string_view();
}

bool hatEingebettetesSkript(std::string_view pfad)
{
    return vyxskripte::findeDatei(pfad) != nullptr;
}
} // namespace vyxvst
