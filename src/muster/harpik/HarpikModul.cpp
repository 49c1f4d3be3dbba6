// Registers harpik with the host: its kernel.
#include "K_harpik.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void harpikAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "harpik";
    b.kernFabrik = [] { return harpikKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
