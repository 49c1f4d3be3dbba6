#pragma once
// The script's notes on their way from the worker to the audio thread: 1024 fixed slots,
// one writer (worker), one reader (audio thread), free-running counters, no lock. A note may
// carry its offset in the block the worker ran for; read block by block, one due after that
// block waits on the reader's side for the block that holds it.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "host/Kern.h"

namespace vyxvst
{

class EreignisRing
{
public:
    static constexpr uint32_t groesse = 1024;
    static constexpr int spaeterPlatz = 256;

    // Worker: queues a note played versatz samples into the block that collects it (at its
    // start unless read with lesenImBlock); false when full.
    bool schreiben(int32_t status, int32_t daten1, int32_t daten2, int32_t versatz = 0)
    {
        const uint32_t w = schreib.load(std::memory_order_relaxed);
        if (w - lese.load(std::memory_order_acquire) >= groesse)
            return false;
        slots[w & (groesse - 1)] = {status, daten1, daten2, versatz};
        schreib.store(w + 1, std::memory_order_release);
        return true;
    }
    // Audio thread: copies up to max waiting events into ziel; returns their number.
    int lesen(KernEreignis* ziel, int max)
    {
        const uint32_t w = schreib.load(std::memory_order_acquire);
        uint32_t r = lese.load(std::memory_order_relaxed);
        int n = 0;
        while (r != w && n < max)
            ziel[n++] = slots[r++ & (groesse - 1)];
        lese.store(r, std::memory_order_release);
        return n;
    }
    // Audio thread: up to max events of a block of laenge samples, each at its offset; one
    // whose offset lies at or beyond laenge waits for a later call, its offset then counted
    // from that block's start (the waiting ones go first, as they were written first).
    // laenge 0: everything waiting, at the block's start.
    int lesenImBlock(KernEreignis* ziel, int max, int laenge)
    {
        int n = 0, bleibt = 0;
        for (int i = 0; i < spaeterZahl; ++i)
        {
            KernEreignis e = spaeter[static_cast<size_t>(i)];
            if (n < max && (laenge <= 0 || e.versatz < laenge))
                ziel[n++] = imBlock(e, laenge);
            else
            {
                e.versatz = std::max(0, e.versatz - laenge);
                spaeter[static_cast<size_t>(bleibt++)] = e;
            }
        }
        spaeterZahl = bleibt;
        const uint32_t w = schreib.load(std::memory_order_acquire);
        uint32_t r = lese.load(std::memory_order_relaxed);
        for (; r != w; ++r)
        {
            KernEreignis e = slots[r & (groesse - 1)];
            if (n < max && (laenge <= 0 || e.versatz < laenge))
                ziel[n++] = imBlock(e, laenge);
            else if (spaeterZahl < spaeterPlatz)
            {
                e.versatz = std::max(0, e.versatz - laenge);
                spaeter[static_cast<size_t>(spaeterZahl++)] = e;
            }
            else
                break;
        }
        lese.store(r, std::memory_order_release);
        return n;
    }
    // Number of waiting events.
    uint32_t wartend() const { return schreib.load(std::memory_order_acquire) - lese.load(std::memory_order_acquire); }
    // Tests: both counters start at z (to cross the wrap).
    void zaehlerSetzen(uint32_t z)
    {
        schreib.store(z);
        lese.store(z);
    }

private:
    static KernEreignis imBlock(KernEreignis e, int laenge)
    {
        e.versatz = laenge > 0 ? std::clamp(e.versatz, 0, laenge - 1) : 0;
        return e;
    }

    std::array<KernEreignis, groesse> slots{};
    std::array<KernEreignis, spaeterPlatz> spaeter{};   // audio thread: due in a later block
    int spaeterZahl = 0;
    std::atomic<uint32_t> schreib{0}, lese{0};
};

} // namespace vyxvst
