// Registers amdrel with the host: its kernel, listening to the host's drum-circle hub.
#include "K_amdrel.h"
#include "gemeinsam/HubSchlagAnschluss.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void amdrelAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "amdrel";
    b.kernFabrik = [] { return amdrelKernErzeugen(hubSchlagAnschluss()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
