// Registers mervok with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void mervokAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "mervok";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilMervok()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
