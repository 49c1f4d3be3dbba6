// Registers dabbit with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void dabbitAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "dabbit";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilDabbit()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
