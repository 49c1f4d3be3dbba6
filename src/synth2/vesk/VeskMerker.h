#pragma once
// Remembers the last result of a costly pure function: most per-sample arguments (smoothed
// controls, block-constant parameters) stand still for long stretches, so the value is
// recomputed only when its argument changed and the sound stays exactly the same.
#include <cmath>
#include <limits>

namespace vyxquib::vesk
{

struct Merker
{
    double x = std::numeric_limits<double>::quiet_NaN(), y = 0;
    // f(a), computed anew only when a differs from the last argument.
    template <class F>
    double operator()(double a, F&& f)
    {
        if (!(a == x)) { x = a; y = f(a); }
        return y;
    }
};

// Pan gains of one source, kept while its smoothed pan stands still.
struct PanMerker
{
    double pan = std::numeric_limits<double>::quiet_NaN(), l = 0, r = 0;
    // Adds wert to left and right by the pan law cos/sin of (pan + 1) pi/4.
    void gib(double wert, double p, double& links, double& rechts)
    {
        if (!(p == pan))
        {
            pan = p;
            const double a = (p + 1) * 3.14159265358979323846 / 4;
            l = std::cos(a);
            r = std::sin(a);
        }
        links += wert * l;
        rechts += wert * r;
    }
};

} // namespace vyxquib::vesk
