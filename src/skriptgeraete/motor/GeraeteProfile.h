#pragma once
// The profiles of the script devices, read once per process out of their own scripts.
#include "seq/SeqProfil.h"

namespace vyxvst
{

// Key, display name, rows and programs of a device's script, with its motor factory.
SeqProfil baueProfil(Geraet geraet, const char* kennung, const char* anzeigeName);

const SeqProfil* profilClambor();
const SeqProfil* profilMarvish();
const SeqProfil* profilSomnil();
const SeqProfil* profilMervok();
const SeqProfil* profilKettrin();
const SeqProfil* profilVurmik();
const SeqProfil* profilDabbit();
const SeqProfil* profilZintra();
const SeqProfil* profilMorvane();
const SeqProfil* profilPellis();

} // namespace vyxvst
