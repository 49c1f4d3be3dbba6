// Registers vesk with the host: its kernel. The catalogue keeps it out of the chooser.
#include "K_vesk.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void veskAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "vesk";
    b.kernFabrik = [] { return veskKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
