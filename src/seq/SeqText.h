#pragma once
// Reading numbers out of words the way the scripts' C heritage expects (leading number,
// rest ignored, 0 when none), but without locale dependence or overflow.
#include <string_view>

namespace vyxvst
{

// Leading integer after optional blanks and sign; saturates at the int range.
int fuehrendeGanzzahl(std::string_view text);
// Leading decimal number after optional blanks; 0 when none.
double fuehrendeZahl(std::string_view text);

} // namespace vyxvst
