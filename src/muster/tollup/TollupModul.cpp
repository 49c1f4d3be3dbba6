// Registers tollup with the host: its kernel.
#include "K_tollup.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void tollupAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "tollup";
    b.kernFabrik = [] { return tollupKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
