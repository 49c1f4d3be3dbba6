// Registers amdrel with the host: its kernel, listening to the host's drum-circle hub.
#include "K_amdrel.h"
#include "host/HubFach.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void amdrelAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "amdrel";
    b.kernFabrik = [] {
        SchlagAnschluss a;
        if (auto hub = aktuellerSchlagHub())
        {
            a.anmelden = [hub](std::function<void(const std::vector<std::string>&)> f) { return hub->anmelden(std::move(f)); };
            a.abmelden = [hub](int id) { hub->abmelden(id); };
        }
        return amdrelKernErzeugen(std::move(a));
    };
    registriereModul(std::move(b));
}

} // namespace vyxvst
