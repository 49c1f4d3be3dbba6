#include "BusAnbindung.h"

#include <chrono>

namespace vyxvst
{

BusAnbindung::BusAnbindung(Rolle rolle) : schreiber(rolle == Rolle::schreiber)
{
    if (abgebildet())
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

bool BusAnbindung::abgebildet() const
{
    // Both calls on every attempt: each keeps its own mapping once made.
    const bool bus = leiterBus() != nullptr;
    return (!schreiber || schreiberMarken() != nullptr) && bus;
}

void BusAnbindung::wiederholen()
{
    std::unique_lock<std::mutex> l(m);
    // leiterBus() itself spaces attempts about a second apart; waking a little later
    // than that makes each round a real attempt.
    while (!wecker.wait_for(l, std::chrono::milliseconds(1050), [this] { return ende; }))
    {
        l.unlock();
        const bool da = abgebildet();
        l.lock();
        if (da)
            break;
    }
    sucht.store(false, std::memory_order_release);
}

} // namespace vyxvst
