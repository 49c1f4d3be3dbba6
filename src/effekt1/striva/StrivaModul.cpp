// Registers striva with the host: its kernel.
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
    registriereModul(std::move(b));
}

} // namespace vyxvst
