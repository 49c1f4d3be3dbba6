#pragma once
// Two-channel sample ring of fixed size between the converters and the kernel's step
// grid; audio thread only.
#include <algorithm>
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
        int p = (lesen + anzahl) % groesse;
        for (int i = 0; i < n; ++i)
        {
            links[(size_t) p] = l ? l[i] : 0.0f;
            rechts[(size_t) p] = r ? r[i] : 0.0f;
            p = (p + 1) % groesse;
        }
        anzahl += n;
        return true;
    }

    bool nullenSchieben(int n) { return schieben(nullptr, nullptr, n); }

    // Moves min(n, count) samples out; returns how many.
    int holen(float* l, float* r, int n)
    {
        const int m = std::clamp(n, 0, anzahl);
        for (int i = 0; i < m; ++i)
        {
            l[i] = links[(size_t) lesen];
            r[i] = rechts[(size_t) lesen];
            lesen = (lesen + 1) % groesse;
        }
        anzahl -= m;
        return m;
    }

private:
    std::vector<float> links, rechts;
    int lesen = 0;
    int anzahl = 0;
};

} // namespace vyxvst
