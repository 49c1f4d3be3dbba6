#pragma once
// The pieces of the zone sampler's "Match" search that need no kernel: the scale a key
// stands for, the weighted pick among the best-ranked index records, and a slot's name.
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bibliothek/NolmIndex.h"

namespace grebbin
{

// A scale from a key: root, period 1200 cents; mode 1 major, 2 minor, else major pentatonic.
nolm::Skala skalaAusTonart(int grundton, int modus);

// Picks one of the first maxKandidaten entries of the ranked list treffer, weighted by the
// square of the score: records in ausschluss never, records in verlauf only when nothing else
// is left. A drawn record that pruefen refuses leaves the list; after 64 draws, or an empty
// list, the result has record number -1. The picked record joins verlauf (at most 16, oldest first).
nolm::Treffer kandidatWaehlen(const std::vector<nolm::Treffer>& treffer, const std::set<int>& ausschluss,
                              std::vector<int>& verlauf, std::mt19937& zufall, int maxKandidaten,
                              const std::function<bool(int)>& pruefen);

// "Start set" for "@start", else the text after the last '/' or '\'.
std::string slotAnzeigeName(const std::string& pfad);

// The message of a successful match: the file's name and a transposition in semitones when not 0.
std::string treffMeldung(const std::string& pfad, double halbtoene);

} // namespace grebbin
