// Registers ossiv with the host: its kernel and its page.
#include "K_ossiv.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void ossivAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "ossiv";
    b.kernFabrik = [] { return std::unique_ptr<Kern>(std::make_unique<K_ossiv>()); };
    b.editorSeite = "/ossiv/index.html";   // its own page in web/ossiv/
    registriereModul(std::move(b));
}

} // namespace vyxvst
