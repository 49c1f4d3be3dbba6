// Registers vintrel with the host: its kernel and its page.
#include "K_vintrel.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void vintrelAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "vintrel";
    b.kernFabrik = [] { return vintrelKernErzeugen(); };
    b.editorSeite = "/vintrel/index.html";   // its own page in web/vintrel/
    registriereModul(std::move(b));
}

} // namespace vyxvst
