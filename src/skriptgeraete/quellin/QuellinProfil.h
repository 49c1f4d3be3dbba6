#pragma once
// quellin's device profile: its parameter rows and factory preset names, read once per
// process out of its data file, with the factory of its motor.
#include "seq/SeqProfil.h"

namespace vyxvst
{

// Builds the profile in a temporary context that loads shim.js and the data file only.
SeqProfil baueQuellin();
// The profile, built on first use.
const SeqProfil* profilQuellin();

} // namespace vyxvst
