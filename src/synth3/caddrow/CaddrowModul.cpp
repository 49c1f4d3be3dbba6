// Registers caddrow with the host: its kernel.
#include "K_caddrow.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void caddrowAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "caddrow";
    b.kernFabrik = [] { return caddrowKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
