// Registers quadrev with the host: its kernel.
#include "K_quadrev.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void quadrevAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "quadrev";
    b.kernFabrik = [] { return quadrevKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
