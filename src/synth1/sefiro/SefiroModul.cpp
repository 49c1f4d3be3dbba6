// Registers sefiro with the host: its kernel and how it differs from the generic slot.
#include "K_sefiro.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void sefiroAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "sefiro";
    b.kernFabrik = [] { return sefiroKernErzeugen(); };
    b.editorSeite = "/sefiro/index.html";   // its own page in web/sefiro/
    // While channel bend is on, its "tuning" parameter is held at 1 by the host.
    b.stimmungBeiKanalBend = true;
    registriereModul(std::move(b));
}

} // namespace vyxvst
