// Registers copelle with the host: its kernel and its page. Echoes write the host
// parameter at once, so a preset's kept Freeze is in place before the host's next
// parameter sync.
#include "K_copelle.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void copelleAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "copelle";
    b.kernFabrik = [] { return copelleKernErzeugen(); };
    b.echoDirekt = true;
    b.editorSeite = "/copelle/index.html";   // its own page in web/copelle/
    registriereModul(std::move(b));
}

} // namespace vyxvst
