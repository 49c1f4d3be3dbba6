// Registers tollup with the host: its kernel and its page.
#include "K_tollup.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{

void tollupAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "tollup";
    b.kernFabrik = [] { return tollupKernErzeugen(); };
    b.editorSeite = "/tollup/index.html";   // its own page in web/tollup/
    b.echoDirekt = true;   // the seed of Dice and Undo is echoed on the message thread
    registriereModul(std::move(b));
}

} // namespace vyxvst
