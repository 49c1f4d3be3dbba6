// The one list of modules linked into the Zandrup plug-in.
#include <mutex>
#include "ModulAnmeldungen.h"
#include "host/ModulKatalog.h"

namespace vyxvst
{

void zandrupModuleRegistrieren()
{
    static std::once_flag einmal;
    std::call_once(einmal, []
    {
        // The sequencer devices ("vyx", "clambor", ...) join once their device scripts
        // are embedded; until then their rows stay unavailable.
        tavrikAnmelden();
        mulvoAnmelden();
        bruntarAnmelden();
        sefiroAnmelden();
        stoquinAnmelden();
        quadrevAnmelden();
        fennikAnmelden();
        lorrowAnmelden();
        ossivAnmelden();
        nebbinAnmelden();
        strivaAnmelden();
    });
}

} // namespace vyxvst
