// Registers harpik with the host: its kernel and its page.
#include "K_harpik.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void harpikAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "harpik";
    b.kernFabrik = [] { return harpikKernErzeugen(); };
    b.editorSeite = "/harpik/index.html";   // its own page in web/harpik/
    registriereModul(std::move(b));
}

} // namespace vyxvst
