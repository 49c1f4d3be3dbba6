// Plug-in entry of Zandrup: the VST3 client asks for one host processor.
#include "OmnarelProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vyxvst::OmnarelProcessor();
}
