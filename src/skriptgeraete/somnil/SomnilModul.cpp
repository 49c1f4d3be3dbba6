// Registers somnil with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void somnilAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "somnil";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilSomnil()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
