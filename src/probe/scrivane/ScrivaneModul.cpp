// Registers scrivane with the host: its kernel and page, the mod wheel as "mod", and its file drops
// (a dropped or page-sent file is analysed as "sample", a dropped folder is scanned).
#include "K_scrivane.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void scrivaneAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "scrivane";
    b.kernFabrik = [] { return K_scrivane::erzeugen(); };
    b.modRadExtra = "mod";
    b.editorSeite = "/scrivane/index.html";   // its own page in web/scrivane/
    b.dateien.abwurf = true;
    b.dateien.dateiAlsSample = true;
    b.dateien.seite = DateiAnnahme::Seite::ablegen;
    registriereModul(std::move(b));
}

} // namespace vyxvst
