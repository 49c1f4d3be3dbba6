// Registers kraddle with the host: its kernel and its page.
#include "K_kraddle.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void kraddleAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "kraddle";
    b.kernFabrik = [] { return kraddleKernErzeugen(); };
    b.editorSeite = "/kraddle/index.html";   // its own page in web/kraddle/
    registriereModul(std::move(b));
}

} // namespace vyxvst
