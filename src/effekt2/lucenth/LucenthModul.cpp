// Registers lucenth with the host: its kernel, and that its output stage limits the level.
#include "K_lucenth.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void lucenthAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "lucenth";
    b.kernFabrik = [] { return std::unique_ptr<Kern>(std::make_unique<K_lucenth>()); };
    b.ausgangBegrenzt = true;
    registriereModul(std::move(b));
}

} // namespace vyxvst
