// Registers vandril with the host: its kernel, which may drive the parameters of the
// modules after it (its poles) and reads their list.
#include "K_vandril.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void vandrilAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "vandril";
    b.kernFabrik = [] { return vandrilKernErzeugen(); };
    b.fremdeParameter = true;
    b.dateiArten = {".json"};
    registriereModul(std::move(b));
}

} // namespace vyxvst
