// Registers shorrin with the host: a processor of its own with a fixed slot table and its page.
#include "host/ModulBeschreibung.h"
#include "shorrin/Processor.h"
#include "shorrin/ShorrinSlots.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void shorrinAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "shorrin";
    b.prozessorFabrik = [] { return std::make_unique<wuln::Processor>(); };
    b.slotTabelle = shorrinSlotTabelle();
    b.editorSeite = "/shorrin/index.html";   // its own page in web/shorrin/, served by its own editor
    registriereModul(std::move(b));
}

} // namespace vyxvst
