// Plug-in entry of Zandrup: the VST3 client asks for one host processor per instance.
#include <mutex>
#include "ModulKatalog.h"
#include "OmnarelProcessor.h"
#include "editors/EditorAnmeldung.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    static std::once_flag einmal;
    std::call_once(einmal, [] { vyxvst::editorenAnmelden(); });
    vyxvst::zandrupModuleRegistrieren();
    return new vyxvst::OmnarelProcessor(true);
}
