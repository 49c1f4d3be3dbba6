#pragma once
// Read-only views into a group's bookkeeping, for tests and debugging only.

#include "jsersatz.h"

#include <cstddef>
#include <cstdint>

namespace jsersatz::diagnose
{
// How often the value is protected in its group (0 when not at all).
int schutzZahl(JSContextGroupRef gruppe, JSValueRef wert);
// Entries in the group's handle scope.
std::size_t scopeGroesse(JSContextGroupRef gruppe);
// Outermost evaluations and calls started so far.
std::uint64_t generation(JSContextGroupRef gruppe);
} // namespace jsersatz::diagnose
