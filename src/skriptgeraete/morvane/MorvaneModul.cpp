// Registers morvane with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void morvaneAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "morvane";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilMorvane()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
