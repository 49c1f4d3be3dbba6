// Registers stoquin with the host: its kernel.
#include "K_stoquin.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void stoquinAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "stoquin";
    b.kernFabrik = [] { return stoquinKernErzeugen(); };
    b.editorSeite = "/stoquin/index.html";   // its own page in web/stoquin/
    registriereModul(std::move(b));
}

} // namespace vyxvst
