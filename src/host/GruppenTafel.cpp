#include "GruppenTafel.h"

#include <algorithm>
#include <numeric>

namespace vyxvst
{
namespace
{
// Larger tables than this would push the engines' data out of the cache.
constexpr size_t hoechstensBytes = 80 * 1024;

int abrunden(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
} // namespace

std::unique_ptr<const GruppenTafel> GruppenTafel::fuer(int q, int p, int taps, const std::vector<float>& genau)
{
    if (q < 1 || p < 1 || taps < 1 || genau.size() < (size_t) q * (size_t) taps || std::gcd(q, p) != 1)
        return nullptr;

    // The most outputs per group whose matrices stay small. Best is a matrix for every
    // phase (a few for 2x ratios): a group then starts at whichever output is next, and a
    // run of outputs splits into whole groups. Otherwise a group of G outputs steps the start
    // phase by G p, so the starts are the multiples of gcd(q, G) and need q / gcd of them;
    // a group that starts before the next output computes a few outputs again.
    int G = 0, g = 1, spanne = 0;
    const auto versuche = [&](int kandidat, int a) {
        int d = 0;
        for (int ph0 = 0; ph0 < q; ph0 += a)
            d = std::max(d, (ph0 + (kandidat - 1) * p) / q);
        if ((size_t) (q / a) * (size_t) (taps + d) * breite * sizeof(float) > hoechstensBytes)
            return false;
        G = kandidat;
        g = a;
        spanne = d;
        return true;
    };
    if (!versuche(breite, 1))
        for (int kandidat = breite; kandidat >= 4; --kandidat)
            if (versuche(kandidat, std::gcd(q, kandidat)))
                break;
    if (G == 0)
        return nullptr;

    auto t = std::make_unique<GruppenTafel>();
    t->q = q;
    t->p = p;
    t->taps = taps;
    t->ausgaben = G;
    t->zeilen = taps + spanne;
    t->spanne = spanne;
    // A group starts on a multiple of g; p is prime to g, so exactly one j below g brings
    // phase ph back onto one.
    t->anfaenge.resize((size_t) q);
    for (int ph = 0; ph < q; ++ph)
        for (int j = 0; j < g; ++j)
            if (((ph - j * p) % g + g) % g == 0)
            {
                const int stelle = ph - j * p;
                const int ph0 = (stelle % q + q) % q;
                auto& a = t->anfaenge[(size_t) ph];
                a.zurueck = j;
                a.vorlauf = -abrunden(stelle, q);
                a.matrix = ph0 / g;
                t->rueckgriff = std::max(t->rueckgriff, a.vorlauf);
                break;
            }
    const int matrizen = q / g;
    t->gewichte.assign((size_t) matrizen * (size_t) t->zeilen * breite, 0.0f);
    for (int m = 0; m < matrizen; ++m)
    {
        float* w = t->gewichte.data() + (size_t) m * (size_t) t->zeilen * breite;
        for (int l = 0; l < G; ++l)
        {
            const int stelle = m * g + l * p;
            const int d = stelle / q, ph = stelle % q;
            for (int k = 0; k < taps; ++k)
                w[(size_t) (d + k) * breite + (size_t) l] = genau[(size_t) ph * (size_t) taps + (size_t) k];
        }
    }
    return t;
}

} // namespace vyxvst
