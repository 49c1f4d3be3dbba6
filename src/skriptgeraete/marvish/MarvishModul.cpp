// Registers marvish with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void marvishAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "marvish";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilMarvish()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
