// Registers kettrin with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void kettrinAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "kettrin";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilKettrin()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
