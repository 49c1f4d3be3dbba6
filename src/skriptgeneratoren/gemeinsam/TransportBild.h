#pragma once
// The host transport as a worker sees it: four atomics the audio thread writes, and the
// position extrapolated on the steady clock, so scripts follow wall time, not the number
// of samples rendered.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace vyxvst
{

// Steady clock now in microseconds.
inline int64_t jetztUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TransportBild
{
public:
    // Audio thread: the host's play state, tempo (120 when not > 0) and position in quarters.
    void setzen(bool l, double b, double p)
    {
        ppq.store(std::isfinite(p) ? p : 0.0, std::memory_order_relaxed);
        bpm.store(b > 0.0 && std::isfinite(b) ? b : 120.0, std::memory_order_relaxed);
        stempelUs.store(jetztUs(), std::memory_order_relaxed);
        laeuft.store(l, std::memory_order_release);
    }
    bool spielt() const { return laeuft.load(std::memory_order_acquire); }
    // The position in quarter notes the host gave for its last block.
    double position() const { return ppq.load(std::memory_order_relaxed); }
    double tempo() const { return bpm.load(std::memory_order_relaxed); }
    // The position in quarter notes at steady time jetzt, advanced while playing.
    double schlaege(int64_t jetzt) const
    {
        const double p = ppq.load(std::memory_order_relaxed);
        if (!spielt())
            return p;
        return p + static_cast<double>(jetzt - stempelUs.load(std::memory_order_relaxed)) / 1e6 * tempo() / 60.0;
    }

private:
    std::atomic<bool> laeuft{false};
    std::atomic<double> bpm{120.0}, ppq{0.0};
    std::atomic<int64_t> stempelUs{0};
};

} // namespace vyxvst
