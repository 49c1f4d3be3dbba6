// Registers bondray with the host: its kernel, and that its output stage limits the level.
#include "K_bondray.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void bondrayAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "bondray";
    b.kernFabrik = [] { return std::unique_ptr<Kern>(std::make_unique<K_bondray>()); };
    b.ausgangBegrenzt = true;
    registriereModul(std::move(b));
}

} // namespace vyxvst
