// Registers glebra with the host: its kernel.
#include "K_glebra.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void glebraAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "glebra";
    b.kernFabrik = [] { return glebraKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
