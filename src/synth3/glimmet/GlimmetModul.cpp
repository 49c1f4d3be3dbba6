// Registers glimmet with the host: its kernel.
#include "K_glimmet.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void glimmetAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "glimmet";
    b.kernFabrik = [] { return glimmetKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
