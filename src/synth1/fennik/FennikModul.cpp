// Registers fennik with the host: its kernel.
#include "FennikKern.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void fennikAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "fennik";
    b.kernFabrik = [] { return std::unique_ptr<Kern>(std::make_unique<FennikKern>()); };
    b.editorSeite = "/fennik/index.html";   // its own page in web/fennik/
    registriereModul(std::move(b));
}

} // namespace vyxvst
