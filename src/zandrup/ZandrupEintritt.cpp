// Plug-in entry of Zandrup: the VST3 client asks for one host processor per instance.
// The first call installs the editors and registers the modules linked in.
#include <mutex>
#include "editors/EditorAnmeldung.h"
#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    static std::once_flag einmal;
    std::call_once(einmal, [] { vyxvst::editorenAnmelden(); });
    vyxvst::zandrupModuleRegistrieren();
    return new vyxvst::OmnarelProcessor(true);
}
