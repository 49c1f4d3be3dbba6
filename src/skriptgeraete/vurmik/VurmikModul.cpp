// Registers vurmik with the host: a sequencer device processor over its script profile.
#include "host/ModulBeschreibung.h"
#include "motor/GeraeteProfile.h"
#include "seq/VyxSeqProcessor.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void vurmikAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "vurmik";
    b.prozessorFabrik = [] { return std::make_unique<VyxSeqProcessor>(profilVurmik()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
