#pragma once
// Two-channel sample ring of fixed size between the converters and the kernel's step
// grid; audio thread only.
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
        const int p = (lesen + anzahl) % groesse;
        // At most two straight runs: up to the ring's end, then from its start.
        const int erst = std::min(n, groesse - p);
        kopieren(links.data() + p, l, erst);
        kopieren(rechts.data() + p, r, erst);
        kopieren(links.data(), l ? l + erst : nullptr, n - erst);
        kopieren(rechts.data(), r ? r + erst : nullptr, n - erst);
        anzahl += n;
        return true;
    }

    bool nullenSchieben(int n) { return schieben(nullptr, nullptr, n); }

    // Moves min(n, count) samples out; returns how many.
    int holen(float* l, float* r, int n)
    {
        const int m = std::clamp(n, 0, anzahl);
        const int erst = std::min(m, groesse - lesen);
        kopieren(l, links.data() + lesen, erst);
        kopieren(r, rechts.data() + lesen, erst);
        kopieren(l + erst, links.data(), m - erst);
        kopieren(r + erst, rechts.data(), m - erst);
        lesen = (lesen + m) % groesse;
        anzahl -= m;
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
