// Registers hunvey with the host: its kernel and its page.
#include "K_hunvey.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void hunveyAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "hunvey";
    b.kernFabrik = [] { return hunveyKernErzeugen(); };
    b.editorSeite = "/hunvey/index.html";   // its own page in web/hunvey/
    registriereModul(std::move(b));
}

} // namespace vyxvst
