// The one place the soak learns which modules exist: the plug-in's own registration.
#include "Soak.h"
#include "host/ModulKatalog.h"

namespace vyxsoak
{
void soakModuleRegistrieren() { vyxvst::zandrupModuleRegistrieren(); }
} // namespace vyxsoak
