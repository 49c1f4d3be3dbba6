// Registers glebra with the host: its kernel and its page.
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
    b.editorSeite = "/glebra/index.html";   // its own page in web/glebra/
    registriereModul(std::move(b));
}

} // namespace vyxvst
