// Plug-in entry of quib tessick.
#include "TessickProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vyxvst::TessickProcessor();
}
