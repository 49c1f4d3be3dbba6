// Registers rivolt with the host: its kernel and its page.
#include "K_rivolt.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void rivoltAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "rivolt";
    b.kernFabrik = [] { return rivoltKernErzeugen(); };
    b.editorSeite = "/rivolt/index.html";   // its own page in web/rivolt/
    registriereModul(std::move(b));
}

} // namespace vyxvst
