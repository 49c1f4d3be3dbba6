#include "BusAnbindung.h"

#include <chrono>

namespace vyxvst
{

BusAnbindung::BusAnbindung()
{
    if (leiterBus() != nullptr)
        return;
    sucht.store(true, std::memory_order_release);
    arbeiter = std::thread([this] { wiederholen(); });
}

BusAnbindung::~BusAnbindung()
{
    {
        std::lock_guard<std::mutex> l(m);
        ende = true;
    }
    wecker.notify_all();
    if (arbeiter.joinable())
        arbeiter.join();
}

void BusAnbindung::wiederholen()
{
    std::unique_lock<std::mutex> l(m);
    // leiterBus() itself spaces attempts about a second apart; waking a little later
    // than that makes each round a real attempt.
    while (!wecker.wait_for(l, std::chrono::milliseconds(1050), [this] { return ende; }))
    {
        l.unlock();
        const bool da = leiterBus() != nullptr;
        l.lock();
        if (da)
            break;
    }
    sucht.store(false, std::memory_order_release);
}

} // namespace vyxvst
