/*
 * Carries parameter changes made inside a module out to the host's slot parameters. ordneParameter
 * decides which module parameter sits in which slot; a listener then repeats a value change or
 * gesture on the host parameter whose number hostIndex works out from the module's current block.
 */
#include "Modul.h"

#include <map>
#include "OmnarelProcessor.h"

namespace vyxvst
{

juce::AudioProcessorParameter*& echoSperre()
{
    thread_local juce::AudioProcessorParameter* sperre = nullptr;
    return sperre;
}

Modul::~Modul()
{
    // The processor owns its parameters, so the listeners are detached and the raw pointers
    // dropped before it is destroyed.
    for (auto& h : hoerer)
        if (h && h->parameter)
            h->parameter->removeListener(h.get());
    hoerer.clear();
    namen.clear();
    parameter.clear();
    prozessor.reset();
}

void Modul::ordneParameter(const std::vector<SlotZeile>& tabelle)
{
    parameter.assign(modulSlots, nullptr);
    namen.assign(modulSlots, juce::String());
    if (!prozessor)
        return;
    const auto& liste = prozessor->getParameters();
    if (!tabelle.empty())
    {
        std::map<juce::String, juce::AudioProcessorParameter*> nachId;
        for (auto* p : liste)
            if (auto* mitId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
                nachId[mitId->getParameterID()] = p;
        // The row number is the slot number; a row whose id is not found leaves its slot null and
        // unnamed.
        for (size_t r = 0; r < tabelle.size() && r < (size_t) modulSlots; ++r)
            if (auto it = nachId.find(tabelle[r].id); it != nachId.end())
            {
                parameter[r] = it->second;
                namen[r] = juce::String::fromUTF8(tabelle[r].name);
            }
        return;
    }
    for (int i = 0; i < modulSlots && i < liste.size(); ++i)
        parameter[(size_t) i] = liste[i];
}

int Modul::L::hostIndex() const
{
    const int b = modul->block.load(std::memory_order_relaxed);
    if (b < 0 || b >= blockZahl)
        return -1;
    // Extras follow the ordinary slots of all blocks: in block 2, index 5 gives 2*32+5 = 69, but
    // 256+2*16+5 = 293 as an extra.
    return istExtra ? blockZahl * slotZahl + b * extraZahl + index : b * slotZahl + index;
}

void Modul::L::parameterValueChanged(int, float neuerWert)
{
    if (echoSperre() == parameter)
        return;
    const int i = hostIndex();
    if (auto* sp = host->slotParameterAn(i))
    {
        sp->wertMerken(neuerWert);
        sp->sendValueChangedMessageToListeners(neuerWert);
    }
}

void Modul::L::parameterGestureChanged(int, bool beginnt)
{
    if (auto* sp = host->slotParameterAn(hostIndex()))
    {
        if (beginnt)
            sp->beginChangeGesture();
        else
            sp->endChangeGesture();
    }
}

} // namespace vyxvst
