#include "NebbinSkalen.h"

namespace vyxquib
{
namespace
{
#include "NebbinSkalenTabelle.inc"
} // namespace

namespace NebbinSkalen
{
// Indices are tested as unsigned so that negative ones fall outside too.
const char* name(int index)
{
    return (unsigned) index < (unsigned) zeilen ? skalenTabelle[index].name : "";
}

int familie(int index)
{
    return (unsigned) index < (unsigned) zeilen ? skalenTabelle[index].familie : 0;
}

const float* cent(int index, int* anzahl)
{
    if ((unsigned) index >= (unsigned) zeilen)
    {
        if (anzahl) *anzahl = 0;
        return nullptr;
    }
    const auto& z = skalenTabelle[index];
    if (anzahl) *anzahl = z.anzahl;
    return skalenCent + z.versatz;
}

const char* familienName(int index)
{
    return (unsigned) index < (unsigned) familien ? familienNamen[index] : "";
}
} // namespace NebbinSkalen

} // namespace vyxquib
