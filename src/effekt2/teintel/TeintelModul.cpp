// Registers teintel with the host: its kernel.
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
    registriereModul(std::move(b));
}

} // namespace vyxvst
