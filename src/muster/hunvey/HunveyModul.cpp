// Registers hunvey with the host: its kernel.
#include "K_hunvey.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void hunveyAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "hunvey";
    b.kernFabrik = [] { return hunveyKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
