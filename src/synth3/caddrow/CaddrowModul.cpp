// Registers caddrow with the host: its kernel and its page.
#include "K_caddrow.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void caddrowAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "caddrow";
    b.kernFabrik = [] { return caddrowKernErzeugen(); };
    b.editorSeite = "/caddrow/index.html";   // its own page in web/caddrow/
    registriereModul(std::move(b));
}

} // namespace vyxvst
