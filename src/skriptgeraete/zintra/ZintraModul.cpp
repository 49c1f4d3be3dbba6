// Registers zintra with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void zintraAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "zintra";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilZintra()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
