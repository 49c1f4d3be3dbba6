// Registers rivolt with the host: its kernel.
#include "K_rivolt.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void rivoltAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "rivolt";
    b.kernFabrik = [] { return rivoltKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
