#pragma once
// The leader as MTS-ESP tuning master: a message-thread timer that registers while the MTS
// switch is on and no other master is present, and sends the 128 note frequencies of the
// harmony in force whenever it changes.
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vyxvst
{

class MtsBibliothek;
class TessickProcessor;

class MtsMeister : private juce::Timer
{
public:
    static constexpr int tickMs = 100;
    static constexpr const char* skalenName = "quib tessick";

    // Starts the tick when a message loop exists; tests call tick() themselves.
    MtsMeister(TessickProcessor& leiter, MtsBibliothek& bibliothek);
    // Stops the tick and deregisters when registered.
    ~MtsMeister() override;

    // One step: (de)register as the switch and other masters demand, send on a new key.
    void tick();
    // True only while the library is bound and the registration call was made.
    bool registriert() const { return angemeldet.load(std::memory_order_relaxed); }
    // The table for a section indicator, from the leader's current parameters and lists.
    std::array<double, 128> stimmungBerechnen(int32_t abschnitt);

private:
    void timerCallback() override { tick(); }
    void abmelden();

    TessickProcessor& leiter;
    MtsBibliothek& bibliothek;
    std::atomic<bool> angemeldet{false};
    uint32_t letzterSchluessel = 0;
    static constexpr uint32_t neuSenden = static_cast<uint32_t>(-3);
};

} // namespace vyxvst
