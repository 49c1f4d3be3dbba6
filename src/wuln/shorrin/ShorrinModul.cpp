// Registers shorrin with the host: a processor of its own with a fixed slot table.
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
    b.prozessorFabrik = [] { return std::make_unique<wuln::Processor>(leiterBusEchtzeit()); };
    b.slotTabelle = shorrinSlotTabelle();
    registriereModul(std::move(b));
}

} // namespace vyxvst
