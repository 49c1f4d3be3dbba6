// Registers purlo with the host: its kernel, its own page, its output limiter, and folders
// dropped on the window reaching the kernel as "abwurf" after the current "satz". A new
// instance loads nothing until a preset, a restored state or the start card asks for sets.
#include "K_purlo.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void purloAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "purlo";
    b.kernFabrik = [] { return K_purlo::erzeugen(); };
    b.editorSeite = "/purlo/index.html";   // its own page in web/purlo/
    b.ausgangBegrenzt = true;
    b.dateien.abwurf = true;
    b.dateien.satzVorAbwurf = true;
    registriereModul(std::move(b));
}

} // namespace vyxvst
