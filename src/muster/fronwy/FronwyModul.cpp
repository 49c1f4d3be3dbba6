// Registers fronwy with the host: its kernel.
#include "K_fronwy.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void fronwyAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "fronwy";
    b.kernFabrik = [] { return fronwyKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
