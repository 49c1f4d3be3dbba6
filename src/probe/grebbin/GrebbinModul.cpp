// Registers grebbin with the host: its kernel and its file drops (audio files and folders
// dropped on the window reach the kernel as "abwurf").
#include "K_grebbin.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void grebbinAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "grebbin";
    b.kernFabrik = [] { return K_grebbin::erzeugen(); };
    b.dateien.abwurf = true;
    registriereModul(std::move(b));
}

} // namespace vyxvst
