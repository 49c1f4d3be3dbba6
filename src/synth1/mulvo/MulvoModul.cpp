// Registers mulvo with the host: its kernel.
#include "K_mulvo.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void mulvoAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "mulvo";
    b.kernFabrik = [] { return mulvoKernErzeugen(); };
    b.editorSeite = "/mulvo/index.html";   // its own page in web/mulvo/
    registriereModul(std::move(b));
}

} // namespace vyxvst
