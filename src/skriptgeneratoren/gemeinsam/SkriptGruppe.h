#pragma once
// A script context group with the profile devices' time bound: a runaway call is stopped
// (and logged by its context as a thrown error), so neither the worker nor the destructor hangs.
#include "script/jsersatz.h"

namespace vyxvst
{

// CPU seconds one outermost script call may take.
inline constexpr double skriptZeitGrenze = 1.5;

// A new group carrying the bound; the caller releases it.
JSContextGroupRef begrenzteSkriptGruppe(double sekunden = skriptZeitGrenze);

} // namespace vyxvst
