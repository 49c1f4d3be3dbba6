// Registers cyrrelnotes with the host: its kernel, listening to the host's drum-circle hub.
#include "K_cyrrelnotes.h"
#include "gemeinsam/HubSchlagAnschluss.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void cyrrelnotesAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "cyrrelnotes";
    b.kernFabrik = [] { return cyrrelnotesKernErzeugen(hubSchlagAnschluss()); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
