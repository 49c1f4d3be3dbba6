// Registers harlune with the host: its kernel.
#include "K_harlune.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void harluneAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "harlune";
    b.kernFabrik = [] { return harluneKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
