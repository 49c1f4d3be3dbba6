// Registers tesselk with the host: its kernel and its page.
#include "K_tesselk.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void tesselkAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "tesselk";
    b.kernFabrik = [] { return tesselkKernErzeugen(); };
    b.editorSeite = "/tesselk/index.html";   // its own page in web/tesselk/
    registriereModul(std::move(b));
}

} // namespace vyxvst
