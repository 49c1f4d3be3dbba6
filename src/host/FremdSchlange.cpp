#include "FremdSchlange.h"

namespace vyxvst
{

FremdSchlange::FremdSchlange()
{
    for (uint32_t i = 0; i < groesse; ++i)
        zellen[i].sequenz.store(i, std::memory_order_relaxed);
}

bool FremdSchlange::einreihen(const Schreiben& s)
{
    // Bounded multi-producer queue: a producer claims a cell by moving the write position,
    // fills it, then hands it on through the cell's sequence counter.
    uint32_t pos = schreibPos.load(std::memory_order_relaxed);
    for (;;)
    {
        Zelle& z = zellen[pos & (groesse - 1)];
        const uint32_t seq = z.sequenz.load(std::memory_order_acquire);
        const int32_t abstand = (int32_t) (seq - pos);
        if (abstand == 0)
        {
            if (schreibPos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
            {
                z.daten = s;
                z.sequenz.store(pos + 1, std::memory_order_release);
                return true;
            }
        }
        else if (abstand < 0)
            return false;
        else
            pos = schreibPos.load(std::memory_order_relaxed);
    }
}

bool FremdSchlange::nehmen(Schreiben& aus)
{
    Zelle& z = zellen[lesePos & (groesse - 1)];
    if (z.sequenz.load(std::memory_order_acquire) != lesePos + 1)
        return false;
    aus = z.daten;
    z.sequenz.store(lesePos + groesse, std::memory_order_release);
    ++lesePos;
    return true;
}

} // namespace vyxvst
