// Registers quadrev with the host: its kernel and its own page.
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
    b.editorSeite = "/quadrev/index.html";   // its own page in web/quadrev/
    registriereModul(std::move(b));
}

} // namespace vyxvst
