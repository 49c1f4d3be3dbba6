/*
 * Strokes pass through a ring in which each entry has a sequence counter, showing whether a copy
 * is whole, and a flag, showing whether its stroke still waits. The reader searches by key, so
 * strokes can leave out of order while the read index stays at the oldest one waiting. The link
 * values travel beside the ring as separate atomics.
 */
#include "PlekkaHub.h"

#include <cstring>

namespace vyxvst
{

PlekkaHub::PlekkaHub() = default;

void PlekkaHub::anschlagSchreiben(const SaitenAnschlag& a)
{
    const uint32_t w = schreibIndex.load(std::memory_order_relaxed);
    Platz& p = ring[w % ringGroesse];
    const uint32_t s = p.sequenz.load(std::memory_order_relaxed);
    p.sequenz.store(s + 1, std::memory_order_relaxed);
    // Keeps the odd count ahead of the data writes, so a reader that sees new data also sees the
    // changed count and drops its copy.
    std::atomic_thread_fence(std::memory_order_release);
    SaitenAnschlag neu = a;
    neu.gueltig = 0;
    std::memcpy(&p.daten, &neu, sizeof(neu));
    std::atomic_ref<uint8_t>(p.daten.gueltig).store(1, std::memory_order_relaxed);
    p.sequenz.store(s + 2, std::memory_order_release);
    schreibIndex.store(w + 1, std::memory_order_release);
}

// Gives up after four tries instead of waiting for the writer; the caller then passes over the
// entry.
bool PlekkaHub::lesePlatz(uint32_t index, SaitenAnschlag& kopie, uint32_t& sequenz) const
{
    const Platz& p = ring[index % ringGroesse];
    for (int versuch = 0; versuch < 4; ++versuch)
    {
        const uint32_t s = p.sequenz.load(std::memory_order_acquire);
        if (s & 1u)
            continue;
        kopie.gueltig = std::atomic_ref<uint8_t>(const_cast<uint8_t&>(p.daten.gueltig)).load(std::memory_order_relaxed);
        kopie.taste = p.daten.taste;
        std::memcpy(kopie.feld8, p.daten.feld8, sizeof(kopie.feld8));
        std::memcpy(kopie.feld, p.daten.feld, sizeof(kopie.feld));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (p.sequenz.load(std::memory_order_relaxed) == s)
        {
            sequenz = s;
            return true;
        }
    }
    return false;
}

bool PlekkaHub::anschlagHolen(int taste, vyxquib::AnschlagDaten* ziel)
{
    if (verbunden.load(std::memory_order_acquire) == 0)
        return false;
    const uint32_t w = schreibIndex.load(std::memory_order_acquire);
    uint32_t r = leseIndex.load(std::memory_order_relaxed);
    // Unsigned subtraction stays right when the indices wrap. With w = 300 and r = 100 the
    // distance is 200, so r moves to 172, the oldest entry the ring still holds.
    if (w - r > (uint32_t) ringGroesse)
        r = w - ringGroesse;
    for (uint32_t i = r; i != w; ++i)
    {
        SaitenAnschlag kopie;
        uint32_t s = 0;
        if (!lesePlatz(i, kopie, s) || kopie.gueltig != 1 || kopie.taste != (uint8_t) taste)
            continue;
        Platz& p = ring[i % ringGroesse];
        // Take the entry only if the writer has not refilled it meanwhile.
        uint8_t erwartet = 1;
        if (p.sequenz.load(std::memory_order_acquire) != s
            || !std::atomic_ref<uint8_t>(p.daten.gueltig).compare_exchange_strong(erwartet, 0))
            continue;
        if (ziel)
        {
            *ziel = {};
            ziel->gefunden = 1;
            std::memcpy(ziel->feld8, kopie.feld8, sizeof(ziel->feld8));
            std::memcpy(ziel->feld, kopie.feld, sizeof(ziel->feld));
        }
        // Moves past taken entries up to the first that still waits. With strokes at 5, 6 and 7,
        // taking 6 leaves r at 5; taking 5 afterwards moves it to 7.
        while (r != w)
        {
            SaitenAnschlag k2;
            uint32_t s2 = 0;
            if (lesePlatz(r, k2, s2) && k2.gueltig != 0)
                break;
            ++r;
        }
        leseIndex.store(r, std::memory_order_release);
        return true;
    }
    leseIndex.store(r, std::memory_order_release);
    return false;
}

void PlekkaHub::leeren()
{
    const uint32_t w = schreibIndex.load(std::memory_order_relaxed);
    // Clearing the flags also defeats a reader that has already copied a stroke, because its
    // exchange from 1 to 0 then fails.
    for (auto& p : ring)
        std::atomic_ref<uint8_t>(p.daten.gueltig).store(0, std::memory_order_relaxed);
    leseIndex.store(w, std::memory_order_release);
}

PlekkaHub::Link PlekkaHub::linkLesen(uint64_t& gesehen) const
{
    Link l;
    // Returns before gesehen is touched, so a source change made while unlinked is still reported
    // by the first linked read.
    if (verbunden.load(std::memory_order_acquire) == 0)
        return l;
    l.verbunden = true;
    l.gitarrenTon = gitarrenTon.load(std::memory_order_relaxed);
    l.drive = drive.load(std::memory_order_relaxed);
    l.straffheit = straffheit.load(std::memory_order_relaxed);
    const uint64_t q = quelle.load(std::memory_order_acquire);
    l.quelleNeu = q != gesehen;
    gesehen = q;
    return l;
}

bool PlekkaHub::anschlagAbfrage(void* kontext, int taste, vyxquib::AnschlagDaten* aus)
{
    return kontext != nullptr && static_cast<PlekkaHub*>(kontext)->anschlagHolen(taste, aus);
}

} // namespace vyxvst
