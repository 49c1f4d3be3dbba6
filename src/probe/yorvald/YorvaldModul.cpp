// Registers yorvald with the host: its kernel and its file drops (audio files and folders
// dropped on the window reach the kernel as "abwurf").
#include "K_yorvald.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void yorvaldAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "yorvald";
    b.kernFabrik = [] { return K_yorvald::erzeugen(); };
    b.dateien.abwurf = true;
    registriereModul(std::move(b));
}

} // namespace vyxvst
