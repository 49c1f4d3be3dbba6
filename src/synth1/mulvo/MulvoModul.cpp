// Registers mulvo with the host: its kernel.
#include "K_mulvo.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void mulvoAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "mulvo";
    b.kernFabrik = [] { return mulvoKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
