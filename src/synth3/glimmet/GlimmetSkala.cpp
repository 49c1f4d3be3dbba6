/*
 * Turns a scale given in cents into an ascending list of frequencies and answers lookups on it.
 * setzeSkala fills whichever of the two buffers is not current and publishes it; skalaUebernehmen
 * copies the published one into the active list, and the lookups read that active list alone. A
 * new scale therefore has no effect on lookups until skalaUebernehmen has returned true.
 */
#include "GlimmetSkala.h"

#include <algorithm>
#include <cmath>

namespace glimmet
{

void GlimmetSkala::setzeSkala(int grundton, const float* stufen, int anzahl, double a4Cent)
{
    if (!std::isfinite(a4Cent)) a4Cent = 0.0;
    double periode = 1200.0;
    double schritte[256];
    int n = 0;
    schritte[n++] = 0.0;
    if (stufen && anzahl >= 1)
    {
        // The last step is the period when it is finite and above 1 cent; otherwise 1200 stands.
        // NaN steps and steps outside the period fail the comparisons below and are dropped.
        if (std::isfinite(stufen[anzahl - 1]) && stufen[anzahl - 1] > 1.0f) periode = stufen[anzahl - 1];
        for (int i = 0; i + 1 < anzahl && n < 256; ++i)
            if (stufen[i] > 0.0f && stufen[i] < periode) schritte[n++] = stufen[i];
    }
    else
        for (int c = 100; c < 1200; c += 100) schritte[n++] = c;

    const double basis = 440.0 * std::pow(2.0, (grundton - 69) / 12.0) * std::pow(2.0, a4Cent / 1200.0);
    const int ziel = 1 - aktuell.load(std::memory_order_relaxed);
    Puffer& p = puffer[ziel];
    int m = 0;
    for (int k = -12; k <= 12 && m < maxEintraege; ++k)
        for (int i = 0; i < n && m < maxEintraege; ++i)
        {
            const double f = basis * std::pow(2.0, (schritte[i] + k * periode) / 1200.0);
            if (f >= 8.0 && f <= 24000.0) p.hz[m++] = (float) f;
        }
    std::sort(p.hz, p.hz + m);   // in place: stable_sort takes a heap buffer on the audio thread
    p.anzahl = m;
    p.a4Cent = a4Cent;
    // Index before version: a reader that sees the new count also sees the index and the finished
    // list.
    aktuell.store(ziel, std::memory_order_release);
    skalaVersion.fetch_add(1, std::memory_order_release);
}

bool GlimmetSkala::skalaUebernehmen()
{
    const uint32_t v = skalaVersion.load(std::memory_order_acquire);
    // The count starts at 1 against 0 here, so the first call takes buffer 0 even when it is
    // empty.
    if (v == uebernommeneVersion) return false;
    const Puffer& p = puffer[aktuell.load(std::memory_order_acquire)];
    const int n = std::clamp(p.anzahl, 0, maxEintraege);
    float kopie[maxEintraege];
    std::copy(p.hz, p.hz + n, kopie);
    const double a4 = p.a4Cent;
    // A list published while copying: keep the old one and take the new one next time.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (skalaVersion.load(std::memory_order_relaxed) != v) return false;
    std::copy(kopie, kopie + n, aktivListe);
    aktivAnzahl = n;
    aktivA4 = a4;
    uebernommeneVersion = v;
    return true;
}

int GlimmetSkala::naechsteStufe(double hz) const
{
    const int n = aktivAnzahl;
    if (n <= 1) return 0;
    int lo = 0, hi = n - 1;   // first entry >= hz, n - 1 when hz is above them all
    if (aktivListe[hi] < hz) lo = hi;
    else
        while (lo < hi)
        {
            const int mitte = (lo + hi) / 2;
            if (aktivListe[mitte] >= hz) hi = mitte;
            else lo = mitte + 1;
        }
    // Between 200 and 400, 280 Hz gives 1.429 up against 1.4 down, so the lower entry wins.
    if (lo > 0 && aktivListe[lo] / hz > hz / aktivListe[lo - 1]) return lo - 1;
    return lo;
}

double GlimmetSkala::stufenVerhaeltnis(int index, int schritt) const
{
    const int n = aktivAnzahl;
    if (n < 2 || schritt == 0) return 1.0;
    index = std::clamp(index, 0, n - 1);
    // Past either end the outermost entry is used, so the ratio shrinks towards 1 there.
    const int j = std::clamp(index + schritt, 0, n - 1);
    return std::clamp((double) aktivListe[j] / aktivListe[index], 0.125, 8.0);
}

} // namespace glimmet
