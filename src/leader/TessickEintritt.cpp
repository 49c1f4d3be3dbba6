// Plug-in entry of quib tessick.
#include "TessickProcessor.h"
#include "editor/TessickWebEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    vyxvst::tessickEditorAnmelden();
    return new vyxvst::TessickProcessor();
}
