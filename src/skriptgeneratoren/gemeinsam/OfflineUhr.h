#pragma once
// The script clock of a worker kernel. Live, scripts follow the steady clock (rendering
// speed does not matter); while the host bounces offline they follow the rendered samples
// instead: each block waits (bounded) until the worker has ticked up to its end, so an
// offline render plays what a live run would. The clock never jumps back when the host
// switches between the two.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <algorithm>
#include <mutex>

namespace vyxvst
{

class OfflineUhr
{
public:
    // Audio thread, offline: one more block of anzahl samples at rate Hz; waits at most
    // grenze until the worker has run up to its end.
    void offlineBlock(int anzahl, double rate, std::chrono::milliseconds grenze = std::chrono::milliseconds(4000));
    // Audio thread, live: the steady clock leads again.
    void live() { offline.store(false, std::memory_order_relaxed); }
    // Worker: the script time in microseconds, given the steady time since the worker's start.
    int64_t zeit(int64_t seitStartUs);
    // Worker: the tick at that time has run.
    void erreicht(int64_t us);
    // Wakes every waiting block for good (the worker is ending or never started).
    void beenden();

private:
    std::atomic<bool> offline{false}, ende{false}, warVorher{false};
    std::atomic<int64_t> zielUs{0}, erreichtUs{-1}, letzteUs{0};
    int64_t versatzUs = 0;   // worker: live time = steady time + versatz
    std::mutex sperre;
    std::condition_variable weiter;
};

} // namespace vyxvst
