#include "SeqProfil.h"

namespace vyxvst
{
namespace
{
// Prefix letter, one or more digits, then "_" right after them.
bool istGezaehlt(const std::string& id, char buchstabe, size_t mindestLaenge)
{
    if (id.size() < mindestLaenge || id[0] != buchstabe)
        return false;
    size_t i = 1;
    while (i < id.size() && id[i] >= '0' && id[i] <= '9')
        ++i;
    return i > 1 && i < id.size() && id[i] == '_';
}
} // namespace

std::string parameterGruppe(const std::string& id)
{
    if (istGezaehlt(id, 'n', 3))
        return "STEPS";
    if (istGezaehlt(id, 'v', 3))
        return "VOICES";
    if (id.size() >= 6 && id.compare(0, 6, "corner") == 0)
        return "CORNERS";
    if (istGezaehlt(id, 's', 4))
        return "STATEMENTS";
    return "MAIN";
}

} // namespace vyxvst
