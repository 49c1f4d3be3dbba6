// Registers fronwy with the host: its kernel and its page.
#include "K_fronwy.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void fronwyAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "fronwy";
    b.kernFabrik = [] { return fronwyKernErzeugen(); };
    b.editorSeite = "/fronwy/index.html";   // its own page in web/fronwy/
    registriereModul(std::move(b));
}

} // namespace vyxvst
