// Registers lorrow with the host: its kernel and the level trims of its louder programs.
#include <cstring>
#include "K_lorrow.h"
#include "host/ModulBeschreibung.h"
#include "zandrup/ModulAnmeldungen.h"

namespace vyxvst
{
namespace
{
// Output gain offset of a program, so the dense and long programs play at the level of
// the rest.
float gainTrimm(int programm)
{
    switch (programm)
    {
        case 33: return -4.8f;
        case 35: return -2.2f;
        case 36: case 40: case 44: return -1.5f;
        case 37: case 42: return -2.0f;
        case 38: return -4.0f;
        default: return 0.0f;
    }
}
} // namespace

void lorrowAnmelden()
{
    ModulBeschreibung b;
    b.kennung = "lorrow";
    b.kernFabrik = [] { return std::unique_ptr<Kern>(std::make_unique<K_lorrow>()); };
    b.programmTrimm = [](int programm, const char* id) { return std::strcmp(id, "gain") == 0 ? gainTrimm(programm) : 0.0f; };
    b.editorSeite = "/lorrow/index.html";   // its own page in web/lorrow/
    registriereModul(std::move(b));
}

} // namespace vyxvst
