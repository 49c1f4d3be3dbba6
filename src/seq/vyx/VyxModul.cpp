// Registers the main sequencer: its source (parameters, programs, motor) for the
// sequencer frame, and its processor for the catalogue row "vyx".
#include "VyxMotorSeq.h"
#include "host/ModulBeschreibung.h"
#include "seq/SeqHauptQuelle.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void vyxAnmelden()
{
    registriereHauptSequenzer(vyxHauptQuelle());
    ModulBeschreibung b;
    b.kennung = "vyx";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(nullptr); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
