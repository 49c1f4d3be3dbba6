#pragma once
// The mallet: a mass on a Hertzian contact spring (force grows with compression^2.5) that
// strikes a modal bank and leaves it by itself.
#include <cmath>

namespace moffra
{

struct Schlaegel
{
    bool aktiv = false;
    double position = 0, geschwindigkeit = 0, masse = 0.3, K = 0;
    int schritte = 0;

    // Arms the mallet for contact time tau (s), mass m and start speed.
    void start(double tau, double m, double v0)
    {
        position = 0;
        geschwindigkeit = v0;
        masse = m;
        aktiv = true;
        schritte = 0;
        const double c = std::sqrt(4.375) * tau / 3.14159265358979323846;
        K = (m / (m + 1.0)) * 3.5 / (2.0 * std::pow(c, 3.5));
    }

    // One voice-rate step against the membrane displacement D; the strike force.
    double schritt(double D, double T)
    {
        if (!aktiv)
            return 0;
        const double x = position - D;
        const double F = x > 0 ? K * x * x * std::sqrt(x) : 0.0;
        geschwindigkeit -= F / masse * T;
        position += geschwindigkeit * T;
        ++schritte;
        if ((schritte > 2 && position - D <= 0 && geschwindigkeit <= 0) || schritte > 4000)
            aktiv = false;
        return F;
    }
};

} // namespace moffra
