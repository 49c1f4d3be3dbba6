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

const std::vector<ShorrinSlot>& shorrinSlotTabelle()
{
    static const std::vector<ShorrinSlot> tabelle = []
    {
        std::vector<ShorrinSlot> t = {
            {"macro.pull", "Macro 1"},
            {"macro.bloom", "Macro 2"},
            {"keyboard.mode", "Keyboard Mode"},
            {"keyboard.focus", "MIDI Target"},
            {"keyboard.split", "Split Point"},
            {"crossing.link", "Trigger Routing"},
            {"crossing.x1", "Line Start X"},
            {"crossing.y1", "Line Start Y"},
            {"crossing.x2", "Line End X"},
            {"crossing.y2", "Line End Y"},
            {"crossing.direction", "Line Direction"},
            {"fx.delay.feedback", "Delay Feedback"},
            {"fx.reverb.decay", "Reverb Decay"},
            {"master.gain", "Master"},
            {"a.motion.mode", "A Algorithm"},
            {"a.source.type", "A Sound Engine"},
            {"a.motion.freeze", "A Freeze"},
            {"a.motion.rate", "A Motion Rate"},
            {"a.motion.force", "A Force"},
            {"a.motion.damping", "A Friction"},
            {"a.motion.detail", "A Structure"},
            {"a.motion.threshold", "A Threshold"},
            {"a.voice.cutoff", "A Voice Cutoff"},
            {"a.voice.resonance", "A Voice Resonance"},
            {"a.amp.attack", "A Attack"},
            {"a.amp.release", "A Release"},
            {"a.tune.register", "A Trigger Octave"},
            {"a.mix.cutoff", "A Mix Cutoff"},
            {"a.mix.gain", "A Gain"},
            {"a.mix.delay", "A Delay Send"},
            {"a.mix.reverb", "A Reverb Send"},
        };
        // The second layer repeats rows 14..30 with "b." ids and "B " names; the strings
        // live as long as the process.
        static std::vector<std::string> zweite;
        zweite.reserve(34);
        for (int r = 14; r <= 30; ++r)
        {
            zweite.push_back("b." + std::string(t[(size_t) r].id + 2));
            zweite.push_back("B " + std::string(t[(size_t) r].name + 2));
        }
        for (size_t i = 0; i < zweite.size(); i += 2)
            t.push_back({zweite[i].c_str(), zweite[i + 1].c_str()});
        return t;
    }();
    return tabelle;
}

Modul::~Modul()
{
    for (auto& h : hoerer)
        if (h && h->parameter)
            h->parameter->removeListener(h.get());
    hoerer.clear();
    namen.clear();
    parameter.clear();
    prozessor.reset();
}

void Modul::ordneParameter()
{
    parameter.assign(modulSlots, nullptr);
    namen.assign(modulSlots, juce::String());
    if (!prozessor)
        return;
    const auto& liste = prozessor->getParameters();
    if (def != nullptr && def->kennung == "shorrin")
    {
        std::map<juce::String, juce::AudioProcessorParameter*> nachId;
        for (auto* p : liste)
            if (auto* mitId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
                nachId[mitId->getParameterID()] = p;
        const auto& tabelle = shorrinSlotTabelle();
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
