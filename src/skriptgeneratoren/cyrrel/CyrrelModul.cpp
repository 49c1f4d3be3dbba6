// Registers cyrrel with the host: its kernel, publishing its hits on the host's drum-circle hub.
#include "K_cyrrel.h"
#include "host/HubFach.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void cyrrelAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "cyrrel";
    b.kernFabrik = [] {
        K_cyrrel::SchlagMelder melder;
        if (auto hub = aktuellerSchlagHub())
            melder = [hub](const std::vector<std::string>& worte) { hub->melden(worte); };
        return cyrrelKernErzeugen(std::move(melder));
    };
    registriereModul(std::move(b));
}

} // namespace vyxvst
