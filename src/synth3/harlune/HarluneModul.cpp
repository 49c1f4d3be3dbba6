// Registers harlune with the host: its kernel and its page.
#include "K_harlune.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void harluneAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "harlune";
    b.kernFabrik = [] { return harluneKernErzeugen(); };
    b.editorSeite = "/harlune/index.html";   // its own page in web/harlune/
    registriereModul(std::move(b));
}

} // namespace vyxvst
