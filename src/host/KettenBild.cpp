/*
 * Publishes the chain picture and copies the part behind one module out of it. Publishing packs
 * the entries' JSON end to end into the buffer aktuell does not name, with its counter odd
 * meanwhile, and switches aktuell last. Reading finds the uid, joins the later entries with commas
 * and keeps the result only if the counter stayed the same.
 */
#include "KettenBild.h"

#include <algorithm>
#include <cstring>

namespace vyxvst
{

void KettenBild::veroeffentlichen(const std::vector<Eintrag>& kette)
{
    Puffer& p = puffer[1 - aktuell.load(std::memory_order_relaxed)];
    const uint32_t s = p.sequenz.load(std::memory_order_relaxed);
    p.sequenz.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    int laenge = 0, zahl = 0;
    for (const auto& e : kette)
    {
        if (zahl >= modulMax)
            break;
        // Entries that do not fit whole go in without their parameters.
        const std::string& t = (laenge + (int) e.json.size() <= textMax) ? e.json : e.kurz;
        const int n = std::min((int) t.size(), textMax - laenge);
        std::memcpy(p.text + laenge, t.data(), (size_t) n);
        p.uid[zahl] = e.uid;
        p.anfang[zahl] = laenge;
        laenge += n;
        ++zahl;
    }
    // The closing offset gives the last entry an end: lengths 10 and 5 leave 0, 10, 15.
    p.anfang[zahl] = laenge;
    p.zahl = zahl;
    p.sequenz.store(s + 2, std::memory_order_release);
    aktuell.store(&p == &puffer[0] ? 0 : 1, std::memory_order_release);
}

int KettenBild::folgende(int uid, char* ziel, int kapazitaet) const
{
    if (ziel == nullptr || kapazitaet < 2)
        return -1;
    for (int versuch = 0; versuch < 4; ++versuch)
    {
        const Puffer& p = puffer[aktuell.load(std::memory_order_acquire)];
        const uint32_t s = p.sequenz.load(std::memory_order_acquire);
        if (s & 1u)
            continue;
        const int zahl = std::clamp(p.zahl, 0, modulMax);
        int i = 0;
        while (i < zahl && p.uid[i] != uid)
            ++i;
        int n = 0;
        ziel[n++] = '[';
        bool passt = true;
        if (i < zahl)
            for (int j = i + 1; j < zahl && passt; ++j)
            {
                // A publication may be changing these offsets during the read; clamping keeps the
                // copy inside text until the counter check rejects it.
                const int a = std::clamp(p.anfang[j], 0, textMax), b = std::clamp(p.anfang[j + 1], a, textMax);
                const int noetig = (j > i + 1 ? 1 : 0) + (b - a);
                // The extra 1 reserves room for the closing bracket.
                if (n + noetig + 1 > kapazitaet)
                {
                    passt = false;
                    break;
                }
                if (j > i + 1)
                    ziel[n++] = ',';
                std::memcpy(ziel + n, p.text + a, (size_t) (b - a));
                n += b - a;
            }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (p.sequenz.load(std::memory_order_relaxed) != s)
            continue;
        // Judged only after the counter check, since half-written offsets could make a fitting
        // picture look too long.
        if (!passt)
            return -1;
        ziel[n++] = ']';
        return n;
    }
    return -1;
}

} // namespace vyxvst
