#pragma once
// A scale as the resonator plays it: steps in cents from the root, the period and the
// root's frequency, with the step search its voices and partials use.
#include <cmath>
#include <cstdint>

namespace teintel
{

struct TeintelSkala
{
    float cent[128] = {0.0f, 200.0f, 400.0f, 500.0f, 700.0f, 900.0f, 1100.0f};
    int32_t anzahl = 7;
    float periode = 1200.0f;
    float f0 = 261.6255653f;
    int32_t grundtonNote = 60;

    int stufen() const { return anzahl < 1 ? 1 : anzahl; }

    // Pitch in cents of an absolute step index; indexes beyond the steps count whole periods.
    double stufenCent(int64_t i) const
    {
        const int64_t n = stufen();
        int64_t o = i / n, r = i % n;
        if (r < 0) { r += n; --o; }
        return (double) o * periode + cent[r];
    }

    // Absolute index of the step nearest to c cents (the first one wins a tie).
    int64_t naechste(double c) const
    {
        const int n = stufen();
        const double p = periode;
        const double o = std::floor(c / p);
        if (!std::isfinite(o) || std::fabs(o) > 1e9) return 0;
        const double rest = c - o * p;
        int beste = 0;
        double abstand = std::fabs(rest - cent[0]);
        for (int j = 1; j <= n; ++j)
        {
            const double d = std::fabs(rest - (j < n ? (double) cent[j] : p));
            if (d < abstand) { abstand = d; beste = j; }
        }
        return beste + (int64_t) n * (int64_t) o;
    }
};

} // namespace teintel
