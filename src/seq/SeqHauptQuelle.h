#pragma once
// Seam for the main sequencer, the device without a profile: its parameter table, its
// program names and the factory of its motor come from the main sequencer's own code,
// which registers them once at start-up. Until then the table is empty and no motor can
// be made (the device reports the missing engine).
#include "SeqProfil.h"

namespace vyxvst
{

// The registered main sequencer source; an empty profile with key "vyx" until set.
const SeqProfil& hauptSequenzer();

// Registers the main sequencer's tables and motor factory. Call before the first
// sequencer device is made; the profile is kept for the life of the process.
void registriereHauptSequenzer(SeqProfil quelle);

} // namespace vyxvst
