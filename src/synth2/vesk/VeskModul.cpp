// Registers vesk with the host: its kernel and its page. The catalogue keeps it out of the
// chooser; saved states still bring it back.
#include "K_vesk.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void veskAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "vesk";
    b.kernFabrik = [] { return veskKernErzeugen(); };
    b.editorSeite = "/vesk/index.html";   // its own page in web/vesk/
    registriereModul(std::move(b));
}

} // namespace vyxvst
