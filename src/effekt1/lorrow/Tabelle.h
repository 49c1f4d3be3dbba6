#pragma once
// A value table with clamped access: every index is floored and clamped into the array,
// so no computed delay position can ever leave the memory it addresses.
#include <cmath>
#include <cstdint>

namespace vyxquib
{

struct Tabelle
{
    double* werte = nullptr;
    int32_t anzahl = 1;

    int32_t stelle(double i) const
    {
        const double f = std::floor(i);
        // NaN and values beyond 32 bits count as the lowest integer, i.e. element 0.
        int32_t j = (f >= -2147483648.0 && f <= 2147483647.0) ? (int32_t) f : INT32_MIN;
        if (j < 0) j = 0;
        if (j > anzahl - 1) j = anzahl - 1;
        return j;
    }
    double lesen(double i) const { return werte[stelle(i)]; }
    double schreiben(double wert, double i) const
    {
        werte[stelle(i)] = wert;
        return wert;
    }
};

} // namespace vyxquib
