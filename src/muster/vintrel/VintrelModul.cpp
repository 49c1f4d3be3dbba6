// Registers vintrel with the host: its kernel.
#include "K_vintrel.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void vintrelAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "vintrel";
    b.kernFabrik = [] { return vintrelKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
