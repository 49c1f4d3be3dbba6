#pragma once
// Single-producer, single-consumer queue of preallocated slots between the audio thread
// and the worker. Neither side blocks or allocates; one slot stays free, so a queue of N
// slots holds N - 1 records.
#include <atomic>
#include <cstddef>
#include <memory>

namespace vyxvst
{

template <typename T>
class SeqWarteschlange
{
public:
    explicit SeqWarteschlange(size_t groesse) : groesse_(groesse), slots_(std::make_unique<T[]>(groesse)) {}

    bool schreiben(const T& wert)
    {
        const size_t s = schreib_.load(std::memory_order_relaxed);
        const size_t naechster = (s + 1) % groesse_;
        if (naechster == lese_.load(std::memory_order_acquire))
            return false;
        slots_[s] = wert;
        schreib_.store(naechster, std::memory_order_release);
        return true;
    }

    bool lesen(T& ziel)
    {
        const size_t l = lese_.load(std::memory_order_relaxed);
        if (l == schreib_.load(std::memory_order_acquire))
            return false;
        ziel = slots_[l];
        lese_.store((l + 1) % groesse_, std::memory_order_release);
        return true;
    }

    bool leer() const { return lese_.load(std::memory_order_acquire) == schreib_.load(std::memory_order_acquire); }
    size_t groesse() const { return groesse_; }

private:
    const size_t groesse_;
    std::unique_ptr<T[]> slots_;
    alignas(64) std::atomic<size_t> schreib_{0};
    alignas(64) std::atomic<size_t> lese_{0};
};

} // namespace vyxvst
