// Registers the main sequencer: its source (parameters, programs, motor) for the
// sequencer frame, and its processor for the catalogue row "vyx".
#include "VyxMotorSeq.h"
#include "host/ModulBeschreibung.h"
#include "seq/SeqHauptQuelle.h"
#include "seq/SeqProfilLeser.h"
#include "seq/VyxSeqProcessor.h"
#include "skriptgeraete/motor/GeraeteSkript.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void vyxAnmelden()
{
    // The workstation reads its rows in the words its page shows them in.
    SeqProfil quelle = vyxHauptQuelle();
    seitenWorteLesen(quelle, seitenWerteSkript(), seitenSkalenSkript());
    registriereHauptSequenzer(std::move(quelle));
    ModulBeschreibung b;
    b.kennung = "vyx";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(nullptr); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
