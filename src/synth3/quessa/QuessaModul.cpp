// Registers quessa with the host: its kernel.
#include "K_quessa.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void quessaAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "quessa";
    b.kernFabrik = [] { return quessaKernErzeugen(); };
    registriereModul(std::move(b));
}

} // namespace vyxvst
