// Registers purlo with the host: its kernel, its own page, program 0 chosen at the start
// (which asks the kernel to load the factory sets), its output limiter, and folders dropped
// on the window reaching the kernel as "abwurf" after the current "satz".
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
    b.ersterProgrammBeimStart = true;
    b.ausgangBegrenzt = true;
    b.dateien.abwurf = true;
    b.dateien.satzVorAbwurf = true;
    registriereModul(std::move(b));
}

} // namespace vyxvst
