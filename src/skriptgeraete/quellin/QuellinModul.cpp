// Registers quellin with the host: a sequencer device processor over its profile.
#include "host/ModulBeschreibung.h"
#include "quellin/QuellinProfil.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void quellinAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "quellin";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilQuellin()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
