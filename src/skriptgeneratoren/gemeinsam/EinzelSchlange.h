#pragma once
// A fixed queue from one producer thread to one consumer thread: preallocated slots,
// free-running counters, no lock and no allocation on either side. Full: the new entry
// is dropped. For the audio thread's hand-overs to a script worker.
#include <array>
#include <atomic>
#include <cstdint>

namespace vyxvst
{

template <class T, uint32_t N>
class EinzelSchlange
{
    static_assert(N > 0 && (N & (N - 1)) == 0, "a power of two");

public:
    // Producer: appends t; false (and t dropped) when N entries wait.
    bool schreiben(const T& t)
    {
        const uint32_t w = schreib.load(std::memory_order_relaxed);
        if (w - lese.load(std::memory_order_acquire) >= N)
            return false;
        slots[w & (N - 1)] = t;
        schreib.store(w + 1, std::memory_order_release);
        return true;
    }
    // Consumer: takes the oldest entry into aus; false when none waits.
    bool lesen(T& aus)
    {
        const uint32_t r = lese.load(std::memory_order_relaxed);
        if (r == schreib.load(std::memory_order_acquire))
            return false;
        aus = slots[r & (N - 1)];
        lese.store(r + 1, std::memory_order_release);
        return true;
    }
    // Number of waiting entries (either side).
    uint32_t wartend() const { return schreib.load(std::memory_order_acquire) - lese.load(std::memory_order_acquire); }

private:
    std::array<T, N> slots{};
    std::atomic<uint32_t> schreib{0}, lese{0};
};

} // namespace vyxvst
