// Registers nebbin with the host: its kernel and its page.
#include "K_nebbin.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void nebbinAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "nebbin";
    b.kernFabrik = [] { return std::unique_ptr<Kern>(std::make_unique<K_nebbin>()); };
    b.editorSeite = "/nebbin/index.html";   // its own page in web/nebbin/
    registriereModul(std::move(b));
}

} // namespace vyxvst
