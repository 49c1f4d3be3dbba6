/*
 * Builds scales by stacking a generator and folding it into a period, and moves such a scale
 * smoothly while its parameters change. mosGroesseWaehlen looks for a size with at most two step
 * sizes, and mosSkala lays out the pitches from the chosen mode. mosAktivieren must set up the
 * state before mosGleiten is called once per block. The generator glides at once, whereas size,
 * mode and period wait as candidates until they have settled.
 */
#include "MosSkala.h"

#include <algorithm>
#include <cmath>

#include "Fnv.h"

namespace vyxvst
{

namespace
{
constexpr double faltToleranz = 5e-4;
constexpr double trennToleranz = 0.001;

double falten(double c, double periode)
{
    c = std::fmod(c, periode);
    if (c < 0.0)
        c += periode;
    // A pitch just under the period is the root with a rounding error; left alone it would sort to
    // the top of the scale.
    if (c > periode - faltToleranz)
        c = 0.0;
    return c;
}

// Folded pitches of n stacked generators, ascending.
void gefaltet(double generator, double periode, int n, double* aus)
{
    for (int i = 0; i < n; ++i)
        aus[i] = falten(i * generator, periode);
    std::sort(aus, aus + n);
}

int32_t aufZwanzigstel(double v) { return static_cast<int32_t>(std::lround(v * 20.0)); }

double aufHundertstel(double v) { return std::round(v / 0.01) * 0.01; }

int modusIn(int modus, int n) { return ((modus % n) + n) % n; }
} // namespace

bool tonhoehenGetrennt(double generator, double periode, int n, double* t)
{
    if (!(periode > 0.0) || n < 1 || n > mosStufenMax || !std::isfinite(generator))
        return false;
    // Sorting makes neighbours comparable, and the last test covers the gap from the top pitch to
    // the next period. t is filled even when the answer is false, but not when the arguments are
    // rejected.
    gefaltet(generator, periode, n, t);
    for (int i = 1; i < n; ++i)
        if (t[i] - t[i - 1] < trennToleranz)
            return false;
    return periode - t[n - 1] >= trennToleranz;
}

int stufenGroessen(const double* t, double periode, int n, double* g)
{
    if (n < 1)
        return 0;
    for (int i = 0; i + 1 < n; ++i)
        g[i] = t[i + 1] - t[i];
    g[n - 1] = periode - t[n - 1];
    // Sizes are counted on a sorted copy, because g has to stay in pitch order. A new size begins
    // where neighbours differ by more than 0.001 cent.
    double sortiert[mosStufenMax];
    std::copy(g, g + n, sortiert);
    std::sort(sortiert, sortiert + n);
    int verschieden = 1;
    for (int i = 1; i < n; ++i)
        if (sortiert[i] - sortiert[i - 1] > trennToleranz)
            ++verschieden;
    return verschieden;
}

bool istMos(double generator, double periode, int n)
{
    if (n <= 1 || n > mosStufenMax)
        return false;
    double t[mosStufenMax], g[mosStufenMax];
    if (!tonhoehenGetrennt(generator, periode, n, t))
        return false;
    return stufenGroessen(t, periode, n, g) <= 2;
}

int mosGroesseWaehlen(double generator, double periode, int groesse, int minimum)
{
    // minimum must not exceed mosStufenMax, since std::clamp needs ordered bounds.
    const int unten = std::max(minimum, 2);
    const int gewuenscht = std::clamp(groesse, unten, mosStufenMax);
    int beste = -1;
    for (int n = unten; n <= mosStufenMax; ++n)
    {
        // A count that only works for the exact generator would flicker while gliding.
        if (!istMos(generator - 0.004, periode, n) || !istMos(generator + 0.004, periode, n)
            || !istMos(generator, periode, n))
            continue;
        // The strict comparison keeps the smaller size on a tie: with generator 701.96 and period
        // 1200, a request for 6 lies between 5 and 7 and gives 5.
        if (beste < 0 || std::abs(n - gewuenscht) < std::abs(beste - gewuenscht))
            beste = n;
    }
    return beste < 0 ? gewuenscht : beste;
}

MosSkala mosSkala(double generator, double periode, int32_t groesse, int32_t modus)
{
    MosSkala s;
    const int n = std::clamp(groesse, 1, mosStufenMax);
    const int m = modusIn(modus, n);
    s.stufenZahl = n;
    s.periodeCent = static_cast<float>(periode);
    if (!(periode > 0.0) || !std::isfinite(generator))
        return s; // all steps 0: nothing sensible to fold into
    // Subtracting generator number m makes that pitch the root. With 701.96, seven steps and m =
    // 1, pitch 0 becomes 498.04 and the scale reads 0, 203.92, 407.84, 498.04, 701.96, 905.88,
    // 1109.8.
    const double f = std::fmod(m * generator, periode);
    double h[mosStufenMax];
    for (int i = 0; i < n; ++i)
    {
        double g = std::fmod(i * generator, periode);
        if (g < 0.0)
            g += periode;
        h[i] = falten(g - f, periode);
    }
    std::sort(h, h + n);
    for (int i = 0; i < n; ++i)
        s.stufenCent[i] = static_cast<float>(h[i]);
    return s;
}

void mosNeuBerechnen(MosZustand& z) { z.skala = mosSkala(z.aktuell, z.periode, z.groesse, z.modus); }

void mosAktivieren(MosZustand& z, const MosParameter& p)
{
    z.ziel = z.aktuell = aufHundertstel(p.generator + p.bend);
    z.periode = p.periode;
    const int s = mosGroesseWaehlen(z.aktuell, p.periode, p.groesse, p.minimum);
    // Candidate and active values start out equal, so the next mosGleiten has no change waiting.
    z.groesse = z.kandidatGroesse = s;
    z.modus = z.kandidatModus = modusIn(p.modus, s);
    z.kandidatPeriode = p.periode;
    z.stabilSeit = 0.0;
    mosNeuBerechnen(z);
}

bool mosGleiten(MosZustand& z, const MosParameter& p, double dt, bool taktImBlock, bool gestoppt)
{
    z.ziel = aufHundertstel(p.generator + p.bend);
    const double vorher = z.aktuell;
    const double tau = p.gleitenMs / 1000.0;
    // Exponential approach: a block of 10 ms with a 150 ms glide covers about 6.4 % of the
    // remaining distance. Within 1e-4 cent the value jumps to the target, which ends the
    // recomputing.
    if (tau > 1e-6 && std::abs(z.ziel - z.aktuell) >= 1e-4)
        z.aktuell += (1.0 - std::exp(-std::max(dt, 0.0) / tau)) * (z.ziel - z.aktuell);
    else
        z.aktuell = z.ziel;

    const int s = mosGroesseWaehlen(z.aktuell, p.periode, p.groesse, p.minimum);
    const int m = modusIn(p.modus, s);
    // Any new candidate restarts the clock, so a knob in motion does not commit intermediate
    // sizes.
    if (s != z.kandidatGroesse || m != z.kandidatModus || p.periode != z.kandidatPeriode)
    {
        z.kandidatGroesse = s;
        z.kandidatModus = m;
        z.kandidatPeriode = p.periode;
        z.stabilSeit = 0.0;
    }
    else
        z.stabilSeit += dt;

    const bool anders = z.kandidatGroesse != z.groesse || z.kandidatModus != z.modus || z.kandidatPeriode != z.periode;
    // Size, mode and period are taken over together, after 0.3 s without change and at a bar or
    // while stopped. Until then the glide goes on with the old ones.
    if (anders && z.stabilSeit >= 0.3 && (taktImBlock || gestoppt))
    {
        z.groesse = z.kandidatGroesse;
        z.modus = z.kandidatModus;
        z.periode = z.kandidatPeriode;
        mosNeuBerechnen(z);
        return true;
    }
    if (z.aktuell != vorher)
    {
        mosNeuBerechnen(z);
        return true;
    }
    return false;
}

int32_t mosSkalaSchluessel(const MosSkala& s)
{
    Fnv f;
    // Rounded to 0.05 cent, so smaller glide steps can leave the key as it is: 701.96 and 701.97
    // both give 14039.
    f << s.stufenZahl << aufZwanzigstel(s.periodeCent);
    for (int i = 0; i < std::clamp(s.stufenZahl, 0, mosStufenMax); ++i)
        f << aufZwanzigstel(s.stufenCent[i]);
    return f.schluessel();
}

int32_t mosSchluessel(const MosZustand& z) { return mosSkalaSchluessel(z.skala); }

} // namespace vyxvst
