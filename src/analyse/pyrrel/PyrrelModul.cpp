// Registers pyrrel with the host: its kernel, its output limited below full scale, and its
// file drops (a dropped file is analysed as "sample", a dropped folder is browsed, a file
// dropped on the page arrives as a private temporary copy).
#include "K_pyrrel.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void pyrrelAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "pyrrel";
    b.kernFabrik = [] { return K_pyrrel::erzeugen(); };
    b.ausgangBegrenzt = true;
    b.dateien.abwurf = true;
    b.dateien.dateiAlsSample = true;
    b.dateien.seite = DateiAnnahme::Seite::wegwerfKopie;   // a page drop: a private copy, deleted once read
    registriereModul(std::move(b));
}

} // namespace vyxvst
