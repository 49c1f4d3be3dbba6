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
        // NaN and values beyond 32 bits count as the lowest integer, so they land on element 0
        // like every negative index; written without integer branches so loops vectorise.
        const double oben = (double) (anzahl - 1);
        const bool imBereich = (f >= 0.0) & (f <= 2147483647.0);
        return (int32_t) (imBereich ? (f < oben ? f : oben) : 0.0);
    }
    double lesen(double i) const { return werte[stelle(i)]; }
    double schreiben(double wert, double i) const
    {
        werte[stelle(i)] = wert;
        return wert;
    }
};

} // namespace vyxquib
