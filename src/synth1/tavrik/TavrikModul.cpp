// Registers tavrik with the host: its kernel.
#include "TavrikKern.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void tavrikAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "tavrik";
    b.kernFabrik = [] { return tavrikKernErzeugen(); };
    b.editorSeite = "/tavrik/index.html";   // its own page in web/tavrik/
    registriereModul(std::move(b));
}

} // namespace vyxvst
