#include "RivoltSkala.h"

#include <algorithm>
#include <cmath>

namespace vyxquib::rivolt
{
namespace
{
double feinHalbtoene(double fein) { return fein != 0.0 ? fein / 100.0 : 0.0; }
} // namespace

RivoltSkala skalaAus(int grundton, const float* stufenCent, int stufenZahl)
{
    double werte[64];
    int n = 0;
    if (stufenCent)
        for (int i = 0; i < std::min(stufenZahl, 64); ++i) werte[n++] = stufenCent[i];
    int ab = 0;
    if (n > 1 && werte[0] == 0.0) ab = 1;
    RivoltSkala s;
    const int rest = n - ab;
    if (rest >= 1 && rest <= skalaMax && werte[n - 1] > 0.0)
    {
        for (int i = 0; i < rest; ++i)
            if (!std::isfinite(werte[ab + i])) return s;
        s.gueltig = 1;
        s.stufenZahl = rest;
        std::copy(werte + ab, werte + n, s.stufenCent);
        s.grundton = grundton;
    }
    return s;
}

Tonhoehe tonhoeheFuer(const RivoltSkala* skala, double fein, bool einrasten, int taste)
{
    if (!skala) return {(double) taste, 0.0, false};
    const double b = feinHalbtoene(fein);
    if (!einrasten) return {(double) taste, b, false};
    const int n = skala->stufenZahl;
    const double P = skala->stufenCent[n - 1];
    const double g = (taste - skala->grundton) * 100.0;
    const double h = std::floor(g / P);
    double beste = 0, abstand = INFINITY;
    for (int i = -1; i <= 1; ++i)
        for (int k = 0; k < n; ++k)
        {
            const double kandidat = (h + i) * P + (k == 0 ? 0.0 : skala->stufenCent[k - 1]);
            const double d = std::fabs(kandidat - g);
            if (d < abstand) { abstand = d; beste = kandidat; }   // ties keep the lower one
        }
    return {beste / 100.0 + skala->grundton + b, 0.0, true};
}

double harmonieMaske(const RivoltSkala* skala, double fein, double x)
{
    if (!skala) return 0.0;
    const int n = skala->stufenZahl;
    const double P = skala->stufenCent[n - 1];
    const double b = feinHalbtoene(fein);
    unsigned maske = 0;
    for (int j = 1; j <= 16; ++j)
    {
        double c = 1200.0 * std::log2((double) j) + (x - skala->grundton - b) * 100.0;
        c -= P * std::floor(c / P);
        double naechste = std::min(std::fabs(c), std::fabs(c - P));
        for (int k = 0; k < n - 1; ++k) naechste = std::min(naechste, std::fabs(c - skala->stufenCent[k]));
        if (naechste > 35.0) maske |= 1u << (j - 1);
    }
    return (double) maske;
}

void SkalaEingang::schreiben(const RivoltSkala& s)
{
    zaehler.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    gueltigUndZahl.store((s.gueltig ? 0x80000000u : 0u) | (uint32_t) std::clamp(s.stufenZahl, 0, skalaMax), std::memory_order_relaxed);
    grundton.store(s.grundton, std::memory_order_relaxed);
    for (int i = 0; i < skalaMax; ++i) stufen[i].store(s.stufenCent[i], std::memory_order_relaxed);
    zaehler.fetch_add(1, std::memory_order_release);
}

bool SkalaEingang::lesen(RivoltSkala& aus) const
{
    const uint32_t c = zaehler.load(std::memory_order_acquire);
    if (c & 1u) return false;
    RivoltSkala s;
    const uint32_t gz = gueltigUndZahl.load(std::memory_order_relaxed);
    s.gueltig = (gz & 0x80000000u) ? 1 : 0;
    s.stufenZahl = (int32_t) (gz & 0x7fffffffu);
    s.grundton = grundton.load(std::memory_order_relaxed);
    for (int i = 0; i < skalaMax; ++i) s.stufenCent[i] = stufen[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (zaehler.load(std::memory_order_relaxed) != c) return false;
    aus = s;
    return true;
}

} // namespace vyxquib::rivolt
