// Registers tavrik with the host: its kernel.
#include "TavrikKern.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void tavrikAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "tavrik";
    b.kernFabrik = [] { return tavrikKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
