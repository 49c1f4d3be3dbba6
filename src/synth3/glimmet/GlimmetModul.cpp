// Registers glimmet with the host: its kernel and its page.
#include "K_glimmet.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void glimmetAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "glimmet";
    b.kernFabrik = [] { return glimmetKernErzeugen(); };
    b.editorSeite = "/glimmet/index.html";   // its own page in web/glimmet/
    registriereModul(std::move(b));
}

} // namespace vyxvst
