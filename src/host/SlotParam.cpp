/*
 * Builds the ids and default names of the host parameters and forwards writes, names and texts to
 * the processor, addressed by block and index. A write does not touch the value getValue returns;
 * that changes through wertMerken.
 */
#include "SlotParam.h"

#include "OmnarelProcessor.h"

namespace vyxvst
{
namespace
{
// Ids count from one: block 0 and nummer 4 give u1_5, or x1_5 for an extra.
juce::String idFuer(int block, int nummer, int versatz)
{
    return juce::String(versatz == 0 ? "u" : "x") + juce::String(block + 1) + "_" + juce::String(nummer + 1);
}

juce::String nameFuer(int block, int nummer, int versatz)
{
    return "M" + juce::String(block + 1) + (versatz == 0 ? " Slot " : " Extra ") + juce::String(nummer + 1);
}
} // namespace

// Extras follow the slots in index: nummer 3 with versatz 32 gives 35.
SlotParam::SlotParam(OmnarelProcessor& h, int b, int nummer, int versatz)
    : juce::AudioProcessorParameterWithID(juce::ParameterID{idFuer(b, nummer, versatz), versatz == 0 ? 1 : 2},
                                          nameFuer(b, nummer, versatz)),
      host(h), block(b), index(nummer + versatz)
{
}

void SlotParam::setValue(float wert) { host.setzeSlotWert(block, index, wert); }

juce::String SlotParam::getName(int maximumLength) const
{
    return host.slotName(block, index).substring(0, maximumLength > 0 ? maximumLength : 64);
}

juce::String SlotParam::getText(float wert, int) const { return host.slotText(block, index, wert); }

float SlotParam::getValueForText(const juce::String& text) const { return host.slotWertFuerText(block, index, text); }

} // namespace vyxvst
