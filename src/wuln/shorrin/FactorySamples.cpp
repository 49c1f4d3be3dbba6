#include "FactorySamples.h"

#include <cmath>
#include <vector>

namespace wuln
{
namespace
{
// Designed sounds. wood: five knocks of a small three-mode bar; water: droplets whose pitch
// rises as they fall silent; teeth: a run of short clicks slowing down. Fixed seeds, so
// every build holds the same samples.
constexpr double rate = 48000;

struct Probe
{
    std::vector<float> daten;
    // Scales the sound to a peak of 0.7.
    void fertig()
    {
        float spitze = 1e-9f;
        for (float x : daten)
            spitze = std::max(spitze, std::fabs(x));
        for (float& x : daten)
            x *= 0.7f / spitze;
    }
};

SampleData alsSample(const Probe& p)
{
    return SampleData{p.daten.data(), nullptr, (int32_t) p.daten.size(), rate};
}

uint32_t schritt(uint32_t& z)
{
    z ^= z << 13;
    z ^= z >> 17;
    z ^= z << 5;
    return z;
}

Probe holz()
{
    Probe p;
    p.daten.assign((size_t) (1.2 * rate), 0.0f);
    const double moden[3][3] = {{420, 1.0, 18}, {1130, 0.5, 30}, {2210, 0.3, 55}};
    for (int k = 0; k < 5; ++k)
    {
        const size_t start = (size_t) (k * 0.22 * rate);
        const double tief = 1.0 - 0.06 * k;
        for (size_t i = start; i < p.daten.size(); ++i)
        {
            const double t = (double) (i - start) / rate;
            double s = 0;
            for (const auto& m : moden)
                s += m[1] * std::sin(2 * M_PI * m[0] * tief * t) * std::exp(-m[2] * t);
            p.daten[i] += (float) s;
        }
    }
    p.fertig();
    return p;
}

Probe wasser()
{
    Probe p;
    p.daten.assign((size_t) (1.5 * rate), 0.0f);
    uint32_t z = 0x5EED1234u;
    for (int k = 0; k < 14; ++k)
    {
        const size_t start = (size_t) ((schritt(z) % 1000) / 1000.0 * 1.3 * rate);
        const double f0 = 500 + (schritt(z) % 900);
        const double d = 0.04 + (schritt(z) % 100) / 1000.0;
        double phase = 0;
        for (size_t i = start; i < p.daten.size() && (double) (i - start) / rate < 6 * d; ++i)
        {
            const double t = (double) (i - start) / rate;
            phase += 2 * M_PI * f0 * (1 + 2.5 * t / d) / rate;
            p.daten[i] += (float) (std::sin(phase) * std::exp(-t / d));
        }
    }
    p.fertig();
    return p;
}

Probe zaehne()
{
    Probe p;
    p.daten.assign((size_t) (1.0 * rate), 0.0f);
    uint32_t z = 0x7EE7u;
    double t = 0, abstand = 0.012;
    while (t < 0.95)
    {
        const size_t start = (size_t) (t * rate);
        for (size_t i = 0; i < 240 && start + i < p.daten.size(); ++i)
        {
            const double rauschen = (double) (schritt(z) >> 8) / 16777216.0 * 2 - 1;
            p.daten[start + i] += (float) (rauschen * std::exp(-(double) i / 30.0));
        }
        t += abstand;
        abstand *= 1.06;
    }
    p.fertig();
    return p;
}

} // namespace

const SampleData* factorySample(const std::string& path)
{
    static const Probe h = holz(), w = wasser(), z = zaehne();
    static const SampleData sh = alsSample(h), sw = alsSample(w), sz = alsSample(z);
    if (path == "factory:wood")
        return &sh;
    if (path == "factory:water")
        return &sw;
    if (path == "factory:teeth")
        return &sz;
    return nullptr;
}

} // namespace wuln
