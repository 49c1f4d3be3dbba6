// Registers tesselk with the host: its kernel.
#include "K_tesselk.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void tesselkAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "tesselk";
    b.kernFabrik = [] { return tesselkKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
