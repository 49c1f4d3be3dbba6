// Registers teintel with the host: its kernel, and that its output stage limits the level.
#include "K_teintel.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void teintelAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "teintel";
    b.kernFabrik = [] { return std::unique_ptr<Kern>(std::make_unique<K_teintel>()); };
    b.ausgangBegrenzt = true;
    registriereModul(std::move(b));
}

} // namespace vyxvst
