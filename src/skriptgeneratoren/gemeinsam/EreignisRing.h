#pragma once
// The script's notes on their way from the worker to the audio thread: 1024 fixed slots,
// one writer (worker), one reader (audio thread), free-running counters, no lock.
#include <array>
#include <atomic>
#include <cstdint>

#include "host/Kern.h"

namespace vyxvst
{

class EreignisRing
{
public:
    static constexpr uint32_t groesse = 1024;

    // Worker: queues a note played at the start of the block that collects it; false when full.
    bool schreiben(int32_t status, int32_t daten1, int32_t daten2)
    {
        const uint32_t w = schreib.load(std::memory_order_relaxed);
        if (w - lese.load(std::memory_order_acquire) >= groesse)
            return false;
        slots[w & (groesse - 1)] = {status, daten1, daten2, 0};
        schreib.store(w + 1, std::memory_order_release);
        return true;
    }
    // Audio thread: copies up to max waiting events into ziel; returns their number.
    int lesen(KernEreignis* ziel, int max)
    {
        const uint32_t w = schreib.load(std::memory_order_acquire);
        uint32_t r = lese.load(std::memory_order_relaxed);
        int n = 0;
        while (r != w && n < max)
            ziel[n++] = slots[r++ & (groesse - 1)];
        lese.store(r, std::memory_order_release);
        return n;
    }
    // Number of waiting events.
    uint32_t wartend() const { return schreib.load(std::memory_order_acquire) - lese.load(std::memory_order_acquire); }
    // Tests: both counters start at z (to cross the wrap).
    void zaehlerSetzen(uint32_t z)
    {
        schreib.store(z);
        lese.store(z);
    }

private:
    std::array<KernEreignis, groesse> slots{};
    std::atomic<uint32_t> schreib{0}, lese{0};
};

} // namespace vyxvst
