// Registers kraddle with the host: its kernel.
#include "K_kraddle.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void kraddleAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "kraddle";
    b.kernFabrik = [] { return kraddleKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
