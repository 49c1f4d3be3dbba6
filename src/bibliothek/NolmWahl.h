#pragma once
// The weighted pick among the ranked candidates of a sample-index query, as the instruments
// that match samples to a role use it.
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "NolmIndex.h"

namespace nolm
{

// Picks one of the first maxKandidaten entries of the ranked list treffer, weighted by the
// square of the score: records in ausschluss never, records in verlauf only when nothing else
// is left. A drawn record that pruefen refuses leaves the list; after 64 draws, or an empty
// list, the result has record number -1. The picked record joins verlauf (at most 16, oldest first).
Treffer kandidatWaehlen(const std::vector<Treffer>& treffer, const std::set<int>& ausschluss, std::vector<int>& verlauf,
                        std::mt19937& zufall, int maxKandidaten, const std::function<bool(int)>& pruefen);

} // namespace nolm
