// Registers ossiv with the host: its kernel.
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
    registriereModul(std::move(b));
}

} // namespace vyxvst
