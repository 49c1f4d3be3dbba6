// Registers dunvek with the host: its kernel on the host's hit hub.
#include "K_dunvek.h"
#include "gemeinsam/HubSchlagAnschluss.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void dunvekAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "dunvek";
    b.kernFabrik = [] { return dunvekKernErzeugen(hubSchlagAnschluss()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
