// Registers snarrow with the host: its kernel.
#include "K_snarrow.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void snarrowAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "snarrow";
    b.kernFabrik = [] { return snarrowKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
