// Registers pellis with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void pellisAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "pellis";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilPellis()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
