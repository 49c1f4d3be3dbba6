#include "OfflineUhr.h"

namespace vyxvst
{

void OfflineUhr::offlineBlock(int anzahl, double rate)
{
    if (!(rate > 0.0) || anzahl <= 0 || ende.load())
        return;
    begonnen.store(true);
    if (!offline.exchange(true))
        zielUs.store(letzteUs.load());   // continues from the time the scripts have reached
    blockAnfangUs.store(zielUs.load());
    const int64_t ziel = zielUs.fetch_add(static_cast<int64_t>(anzahl * 1e6 / rate)) + static_cast<int64_t>(anzahl * 1e6 / rate);
    std::unique_lock<std::mutex> l(sperre);
    frist.warten(l, weiter, [&] { return ende.load() || erreichtUs.load() >= ziel; });
}

int64_t OfflineUhr::zeit(int64_t seitStartUs)
{
    const bool off = offline.load();
    int64_t t;
    if (off)
        t = std::max(zielUs.load(), letzteUs.load());
    else if (!begonnen.load())
        t = letzteUs.load();   // no block yet: held, and live goes on from here
    else
    {
        if (warVorher.load())
            versatzUs = letzteUs.load() - seitStartUs;   // live again: go on from where offline ended
        t = std::max(seitStartUs + versatzUs, letzteUs.load());
    }
    warVorher.store(off || !begonnen.load());
    letzteUs.store(t);
    return t;
}

void OfflineUhr::erreicht(int64_t us)
{
    {
        std::lock_guard<std::mutex> l(sperre);
        erreichtUs.store(us);
    }
    weiter.notify_all();
}

void OfflineUhr::beenden()
{
    {
        std::lock_guard<std::mutex> l(sperre);
        ende.store(true);
    }
    weiter.notify_all();
}

} // namespace vyxvst
