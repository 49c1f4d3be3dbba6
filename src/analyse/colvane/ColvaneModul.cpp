// Registers colvane with the host: its kernel, the sidechain bus its latch listens to, fit
// echoes written at once, and its files (dropped audio files and fit files are fitted or read,
// dropped folders scanned, page-sent files passed on whole as "fit_drop").
#include "K_colvane.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void colvaneAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "colvane";
    b.kernFabrik = [] { return K_colvane::erzeugen(); };
    b.seitenketteEingang = true;
    b.echoDirekt = true;
    b.ausgangBegrenzt = true;   // the output stage's soft clipper stops at 0.65
    b.dateiArten = {".json"};
    b.dateien.abwurf = true;
    b.dateien.dateiAlsSample = true;
    b.dateien.seite = DateiAnnahme::Seite::fitDrop;
    b.dateien.fitDialogTitel = "Choose a one-shot or Colvane fit patch";
    b.editorSeite = "/colvane/index.html";   // its own page in web/colvane/
    registriereModul(std::move(b));
}

} // namespace vyxvst
