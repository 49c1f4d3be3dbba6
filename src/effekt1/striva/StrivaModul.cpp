// Registers striva with the host: its kernel and its page.
#include "K_striva.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void strivaAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "striva";
    b.kernFabrik = [] { return std::unique_ptr<Kern>(std::make_unique<K_striva>()); };
    b.editorSeite = "/striva/index.html";   // its own page in web/striva/
    registriereModul(std::move(b));
}

} // namespace vyxvst
