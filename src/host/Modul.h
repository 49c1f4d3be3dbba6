#pragma once
// The host's record of one slot: owns the module's processor and the listeners on the
// module parameters that appear through the slot parameters.
#include <atomic>
#include <memory>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include "ModulBeschreibung.h"
#include "ModulKatalog.h"

namespace vyxvst
{
class OmnarelProcessor;
class VyxProcessor;
class KettenGlied;

constexpr int slotZahl = 32;
constexpr int extraZahl = 16;
constexpr int modulSlots = slotZahl + extraZahl;   // 48
constexpr int blockZahl = 8;
constexpr int maxModule = 8;

struct Modul
{
    // Listener on one mapped module parameter: reports its changes as changes of the
    // matching slot parameter.
    struct L : juce::AudioProcessorParameter::Listener
    {
        L(OmnarelProcessor* h, Modul* m, int i, bool extra, juce::AudioProcessorParameter* p)
            : host(h), modul(m), index(i), istExtra(extra), parameter(p)
        {
        }
        void parameterValueChanged(int, float neuerWert) override;
        void parameterGestureChanged(int, bool beginnt) override;
        int hostIndex() const;

        OmnarelProcessor* host;
        Modul* modul;
        int index;
        bool istExtra;
        juce::AudioProcessorParameter* parameter;
    };

    ~Modul();
    /// Maps the slots: by the module's fixed table when it has one, else in parameter order.
    void ordneParameter(const std::vector<SlotZeile>& tabelle);

    const ModulDef* def = nullptr;
    std::unique_ptr<juce::AudioProcessor> prozessor;
    std::atomic<int> position{0};
    std::atomic<int> block{0};
    std::atomic<bool> aus{false};
    bool echoMelden = false;   // host writes reach the module with notification
    float pegel = 1.0f;
    int nachlauf = 0;
    int latenz = 0;
    int uid = 0;
    std::vector<std::unique_ptr<L>> hoerer;
    std::vector<juce::AudioProcessorParameter*> parameter;
    std::vector<juce::String> namen;
    // The processor seen through the two interfaces the chain asks (null when it has none).
    VyxProcessor* vyx = nullptr;
    KettenGlied* glied = nullptr;
};

// Set on a thread only while the host writes a parameter of the layered instrument, so
// the echo of that write is not reported back.
juce::AudioProcessorParameter*& echoSperre();

} // namespace vyxvst
