#include "EditorAnmeldung.h"
#include "OmnarelEditor.h"
#include "OmnarelHostZugang.h"
#include "VyxEditor.h"
#include "VyxModulZugang.h"
#include "VyxSeqEditor.h"
#include "VyxSeqZugang.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"
#include "seq/VyxSeqProcessor.h"

namespace vyxvst
{

void editorenAnmelden()
{
    VyxProcessor::editorFabrik() = [](VyxProcessor& p) { return erzeugeModulEditor(p, vyxModulZugang(p)); };
    OmnarelProcessor::editorFabrik() = [](OmnarelProcessor& p) -> juce::AudioProcessorEditor*
    { return new OmnarelEditor(p, omnarelHostZugang(p)); };
    VyxSeqProcessor::setzeEditorFabrik([](VyxSeqProcessor& p) -> juce::AudioProcessorEditor*
    {
        if (p.einschub() == nullptr) return nullptr;
        return new VyxSeqEditor(p, vyxSeqZugang(p));
    });
}

} // namespace vyxvst
