#pragma once
// A latest-value buffer between one writer and one reader thread: three slots, each with a
// lock word (-1 while written, else the readers inside), and a published index. Neither
// side ever waits; a failed write or read is simply tried again later.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace wuln
{

template <typename T>
class LatestSlots
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    LatestSlots() : slots(std::make_unique<Slot[]>(3)) {}

    /// Stores a value in a free slot other than the published one; false when none was free.
    bool write(const T& value)
    {
        const int neu = published.load(std::memory_order_acquire);
        for (int i = 0; i < 3; ++i)
        {
            if (i == neu)
                continue;
            int32_t frei = 0;
            if (slots[i].lock.compare_exchange_strong(frei, -1, std::memory_order_acq_rel))
            {
                std::memcpy((void*) &slots[i].value, &value, sizeof(T));
                published.store(i, std::memory_order_release);
                slots[i].lock.store(0, std::memory_order_release);
                return true;
            }
        }
        return false;
    }

    /// Copies the newest value; false (and `out` unchanged) when none could be read.
    bool read(T& out) const
    {
        for (int versuch = 0; versuch < 4; ++versuch)
        {
            const int i = published.load(std::memory_order_acquire);
            if (i < 0)
                return false;
            int32_t l = slots[i].lock.load(std::memory_order_acquire);
            if (l < 0 || !slots[i].lock.compare_exchange_strong(l, l + 1, std::memory_order_acq_rel))
                continue;
            const bool gleich = published.load(std::memory_order_acquire) == i;
            if (gleich)
                std::memcpy((void*) &out, &slots[i].value, sizeof(T));
            slots[i].lock.fetch_sub(1, std::memory_order_acq_rel);
            if (gleich)
                return true;
        }
        return false;
    }

private:
    struct Slot
    {
        mutable std::atomic<int32_t> lock{0};
        T value;
    };
    std::unique_ptr<Slot[]> slots;
    std::atomic<int32_t> published{-1};
};

} // namespace wuln
