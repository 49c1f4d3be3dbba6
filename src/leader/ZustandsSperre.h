#pragma once
// Spin lock over the message-side lists. The message thread locks it; the audio thread
// only ever tries it once.
#include <atomic>
#include <cstdint>
#include <thread>

namespace vyxvst
{

class ZustandsSperre
{
public:
    bool versuchen() noexcept
    {
        int32_t frei = 0;
        return flag.compare_exchange_strong(frei, 1, std::memory_order_acquire);
    }

    void sperren() noexcept
    {
        if (versuchen())
            return;
        for (int i = 0; i < 20; ++i)
            if (versuchen())
                return;
        while (!versuchen())
            std::this_thread::yield();
    }

    void freigeben() noexcept { flag.store(0, std::memory_order_release); }

private:
    std::atomic<int32_t> flag{0};
};

// Scoped hold for the message thread.
class SperreHalten
{
public:
    explicit SperreHalten(ZustandsSperre& s) : sperre(s) { sperre.sperren(); }
    ~SperreHalten() { sperre.freigeben(); }
    SperreHalten(const SperreHalten&) = delete;
    SperreHalten& operator=(const SperreHalten&) = delete;

private:
    ZustandsSperre& sperre;
};

} // namespace vyxvst
