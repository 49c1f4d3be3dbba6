#pragma once
// The pieces of the zone sampler's "Match" search that need no kernel: the scale a key
// stands for and a slot's name; the weighted pick comes from the sample library.
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bibliothek/NolmIndex.h"
#include "bibliothek/NolmWahl.h"

namespace grebbin
{

// A scale from a key: root, period 1200 cents; mode 1 major, 2 minor, else major pentatonic.
nolm::Skala skalaAusTonart(int grundton, int modus);

// The weighted pick of the sample library, shared with every instrument that matches samples.
using nolm::kandidatWaehlen;

// "Start set" for "@start", else the text after the last '/' or '\'.
std::string slotAnzeigeName(const std::string& pfad);

// The message of a successful match: the file's name and a transposition in semitones when not 0.
std::string treffMeldung(const std::string& pfad, double halbtoene);

} // namespace grebbin
