// Registers parvex with the host: its kernel and its page.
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
    b.editorSeite = "/parvex/index.html";   // its own page in web/parvex/
    registriereModul(std::move(b));
}

} // namespace vyxvst
