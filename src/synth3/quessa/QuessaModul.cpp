// Registers quessa with the host: its kernel and its page.
#include "K_quessa.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void quessaAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "quessa";
    b.kernFabrik = [] { return quessaKernErzeugen(); };
    b.editorSeite = "/quessa/index.html";   // its own page in web/quessa/
    registriereModul(std::move(b));
}

} // namespace vyxvst
