// Registers bruntar with the host: its kernel, which takes the host's stroke hub.
#include "K_bruntar.h"
#include "PlekkaHubZugang.h"
#include "host/HubFach.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void bruntarAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "bruntar";
    // The host publishes its stroke hub on this thread only while the factory runs.
    b.kernFabrik = [] { return bruntarKernErzeugen(plekkaHubAnpassen(aktuellerPlekkaHub())); };
    b.editorSeite = "/bruntar/index.html";   // its own page in web/bruntar/
    registriereModul(std::move(b));
}

} // namespace vyxvst
