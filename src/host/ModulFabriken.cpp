// Binds the catalogue's module ids to the module code linked into this plug-in.
// Compiled only into the Zandrup plug-in, so the host library stays free of modules.
#include <mutex>
#include "HubFach.h"
#include "ModulKatalog.h"
#include "effekt1/lorrow/K_lorrow.h"
#include "effekt1/nebbin/K_nebbin.h"
#include "effekt1/ossiv/K_ossiv.h"
#include "effekt1/striva/K_striva.h"
#include "synth1/bruntar/K_bruntar.h"
#include "synth1/bruntar/PlekkaHubZugang.h"
#include "synth1/fennik/FennikKern.h"
#include "synth1/mulvo/K_mulvo.h"
#include "synth1/sefiro/K_sefiro.h"
#include "synth1/tavrik/TavrikKern.h"
#include "synth2/quadrev/K_quadrev.h"
#include "synth2/stoquin/K_stoquin.h"

namespace vyxvst
{

void zandrupModuleRegistrieren()
{
    static std::once_flag einmal;
    std::call_once(einmal, []
    {
        // The sequencer devices ("vyx", "clambor", ...) join once their device scripts
        // are embedded; until then their rows stay unavailable.

        registriereKernFabrik("tavrik", [] { return tavrikKernErzeugen(); });
        registriereKernFabrik("mulvo", [] { return mulvoKernErzeugen(); });
        // The strummed instrument takes the host's stroke hub, which the host publishes
        // on this thread only while the factory runs.
        registriereKernFabrik("bruntar", [] { return bruntarKernErzeugen(plekkaHubAnpassen(aktuellerPlekkaHub())); });
        registriereKernFabrik("sefiro", [] { return sefiroKernErzeugen(); });
        registriereKernFabrik("stoquin", [] { return stoquinKernErzeugen(); });
        registriereKernFabrik("quadrev", [] { return quadrevKernErzeugen(); });
        registriereKernFabrik("fennik", [] { return std::unique_ptr<Kern>(std::make_unique<FennikKern>()); });
        registriereKernFabrik("lorrow", [] { return std::unique_ptr<Kern>(std::make_unique<K_lorrow>()); });
        registriereKernFabrik("ossiv", [] { return std::unique_ptr<Kern>(std::make_unique<K_ossiv>()); });
        registriereKernFabrik("nebbin", [] { return std::unique_ptr<Kern>(std::make_unique<K_nebbin>()); });
        registriereKernFabrik("striva", [] { return std::unique_ptr<Kern>(std::make_unique<K_striva>()); });
    });
}

} // namespace vyxvst
