// Registers snarrow with the host: its kernel and its page.
#include "K_snarrow.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void snarrowAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "snarrow";
    b.kernFabrik = [] { return snarrowKernErzeugen(); };
    b.editorSeite = "/snarrow/index.html";   // its own page in web/snarrow/
    registriereModul(std::move(b));
}

} // namespace vyxvst
