// Registers moffra with the host: its kernel, and file drops (audio files and folders
// dropped on the window reach the kernel as "abwurf").
#include "K_moffra.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void moffraAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "moffra";
    b.kernFabrik = [] { return moffraKernErzeugen(); };
    b.dateien.abwurf = true;
    registriereModul(std::move(b));
}

} // namespace vyxvst
