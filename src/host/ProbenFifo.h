#pragma once
// Two-channel sample queue of fixed capacity between the converters and the kernel's step
// grid; audio thread only. The held samples stay near the front of the store: a queue that
// holds a few hundred samples then touches a few kilobytes, not its whole capacity, and
// the chain's sixteen queues stay in the cache.
#include <algorithm>
#include <cstring>
#include <vector>

namespace vyxvst
{

class ProbenFifo
{
public:
    static constexpr int groesse = 16384;

    ProbenFifo() : links((size_t) groesse, 0.0f), rechts((size_t) groesse, 0.0f) {}

    void leeren()
    {
        lesen = 0;
        anzahl = 0;
    }
    int zahl() const { return anzahl; }

    // All n or nothing.
    bool schieben(const float* l, const float* r, int n)
    {
        if (n < 0 || anzahl + n > groesse)
            return false;
        // The held samples move to the front once at least as many have been read (so each
        // sample moves at most once) or when the new ones would not fit behind them.
        if (lesen > 0 && (lesen >= anzahl || lesen + anzahl + n > groesse))
        {
            std::memmove(links.data(), links.data() + lesen, sizeof(float) * (size_t) anzahl);
            std::memmove(rechts.data(), rechts.data() + lesen, sizeof(float) * (size_t) anzahl);
            lesen = 0;
        }
        kopieren(links.data() + lesen + anzahl, l, n);
        kopieren(rechts.data() + lesen + anzahl, r, n);
        anzahl += n;
        return true;
    }

    bool nullenSchieben(int n) { return schieben(nullptr, nullptr, n); }

    // Moves min(n, count) samples out; returns how many.
    int holen(float* l, float* r, int n)
    {
        const int m = std::clamp(n, 0, anzahl);
        kopieren(l, links.data() + lesen, m);
        kopieren(r, rechts.data() + lesen, m);
        lesen += m;
        anzahl -= m;
        if (anzahl == 0)
            lesen = 0;
        return m;
    }

private:
    // n values of von into ziel, or n zeros without von (whole runs, not sample by sample).
    static void kopieren(float* ziel, const float* von, int n)
    {
        if (n <= 0)
            return;
        if (von)
            std::memcpy(ziel, von, sizeof(float) * (size_t) n);
        else
            std::memset(ziel, 0, sizeof(float) * (size_t) n);
    }

    std::vector<float> links, rechts;
    int lesen = 0;
    int anzahl = 0;
};

} // namespace vyxvst
