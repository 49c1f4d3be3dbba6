// Registers parvex with the host: its kernel.
#include "K_parvex.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void parvexAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "parvex";
    b.kernFabrik = [] { return parvexKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
