#pragma once
// Cosines and sines of angles in radians, each times a factor, rounded to float exactly as
// the library's cos and sin in double times that factor round: four at a time by the kit's
// polynomial, the rare value near a float rounding boundary from the library. Inline so
// that a caller's clone (VYX_KLONE) builds it for its own instruction set.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Naeherung.h"

namespace vyxquib
{

/// kosinus[j] = (float) (faktor[j] * cos(w[j])), sinus[j] likewise, for j < n; without
/// factors (faktor null) the plain cos and sin. |w| up to a few turns, |faktor| up to 1.
inline __attribute__((always_inline)) void kosinusSinusMal(const double* w, const double* faktor, int n, float* kosinus,
                                                           float* sinus)
{
    using D4 = double __attribute__((vector_size(32)));
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    using L4 = int64_t __attribute__((vector_size(32)));
    // lanes where every value within 4e-15 of d rounds to f, the float nearest d: the
    // polynomial stays that close to the exact value, so f is then the library's value rounded
    // to float (the midpoints to both neighbours are exact in double)
    auto sicher = [](const D4& d, const F4& f, L4& gut) {
        I4 u;
        std::memcpy(&u, &f, sizeof u);
        F4 unten, oben;
        const I4 u0 = u - 1, u1 = u + 1;
        std::memcpy(&unten, &u0, sizeof unten);
        std::memcpy(&oben, &u1, sizeof oben);
        const D4 fd = __builtin_convertvector(f, D4);
        const D4 m0 = 0.5 * (fd + __builtin_convertvector(unten, D4)), m1 = 0.5 * (fd + __builtin_convertvector(oben, D4));
        const D4 lo = m0 < m1 ? m0 : m1, hi = m0 < m1 ? m1 : m0;
        gut &= (L4) (fd != 0.0) & (L4) (d - 4e-15 > lo) & (L4) (d + 4e-15 < hi);
    };
    for (int j = 0; j < n; j += 4)
    {
        D4 t {}, g = D4 {} + 1.0;
        const int m = std::min(4, n - j);
        // whole vectors where they fit, not a copy whose length is known only as it runs
        if (m == 4)
        {
            std::memcpy(&t, &w[j], sizeof t);
            if (faktor) std::memcpy(&g, &faktor[j], sizeof g);
        }
        else
            for (int l = 0; l < m; ++l)
            {
                t[l] = w[j + l];
                if (faktor) g[l] = faktor[j + l];
            }
        t *= 0.15915494309189535;
        D4 s = Naeherung::sinZweiPiBahnen(t), c = Naeherung::sinZweiPiBahnen(t + 0.25);
        if (faktor)
        {
            s *= g;
            c *= g;
        }
        const F4 fs = __builtin_convertvector(s, F4), fc = __builtin_convertvector(c, F4);
        L4 gut = L4 {} - 1;
        sicher(s, fs, gut);
        sicher(c, fc, gut);
        if (m == 4)
        {
            std::memcpy(&kosinus[j], &fc, sizeof fc);
            std::memcpy(&sinus[j], &fs, sizeof fs);
        }
        else
            for (int l = 0; l < m; ++l)
            {
                kosinus[j + l] = fc[l];
                sinus[j + l] = fs[l];
            }
        // the rare value near a rounding boundary comes from the library
        for (int l = 0; l < m; ++l)
            if (!gut[l])
            {
                const double k = faktor ? faktor[j + l] : 1.0;
                kosinus[j + l] = (float) (faktor ? k * std::cos(w[j + l]) : std::cos(w[j + l]));
                sinus[j + l] = (float) (faktor ? k * std::sin(w[j + l]) : std::sin(w[j + l]));
            }
    }
}

} // namespace vyxquib
