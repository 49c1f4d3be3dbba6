// Registers clambor with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void clamborAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "clambor";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilClambor()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
