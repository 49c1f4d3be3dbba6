/*
 * Creates a script context group with an execution time limit, or returns null on failure.
 */
#include "SkriptGruppe.h"

namespace vyxvst
{

JSContextGroupRef begrenzteSkriptGruppe(double sekunden)
{
    JSContextGroupRef g = JSContextGroupCreate();
    if (g)
        JSContextGroupSetExecutionTimeLimit(g, sekunden, nullptr, nullptr);
    return g;
}

} // namespace vyxvst
