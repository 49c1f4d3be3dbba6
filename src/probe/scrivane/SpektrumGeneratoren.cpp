/*
 * Computes the level and frequency ratio of every cell and frame of a factory sound from closed
 * formulas. werkAufbauen gets the generator names and dimensions from werkQuelle, generatorSuchen
 * finds the functions, and tabelleFuellen calls them cell by cell and scales the result. A
 * generator receives the cell k, the frame i, the time t in milliseconds and the position u from 0
 * to 1, uses those it needs and returns its pair through setze. Generators keep no state, and
 * their irregular values come from hashW, so a sound is built the same way each time.
 */
#include "SpektrumGeneratoren.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "ScrivaneWerke.h"

namespace vyxquib
{
namespace
{
constexpr double pi2 = 6.283185307179586;

// Smooth step from 0 to 1 with level ends; S(0.5) is 0.5. It leaves that range for x outside 0..1,
// so callers clamp x first.
double S(double x) { return x * x * (3 - 2 * x); }
// Bell curve, 1 at x = 0 and about 0.61 at x = 1. Callers pass a distance divided by the width of
// the peak.
double G(double x) { return std::exp(-x * x / 2); }
// Decay that has fallen to about 0.37 after tau milliseconds; tau is held at 1 or more, which
// rules out a division by zero.
double D(double t, double tau) { return std::exp(-t / std::max(tau, 1.0)); }
double frac(double x) { return x - std::floor(x); }
// Scatters x to a value from 0 up to but not including 1. The same x gives the same value, so a
// cell keeps its character over all frames.
double hashW(double x) { return frac(std::sin(127.1 * x + 311.7) * 43758.5453); }
double klemme(double x, double a, double b) { return std::min(std::max(x, a), b); }

void setze(double* aus, double pegel, double verhaeltnis)
{
    aus[0] = pegel;
    aus[1] = verhaeltnis;
}

// Named generators.
void glass(int k, int, double t, double, double* aus)
{
    if (k > 11) return setze(aus, 0, k + 1);
    const double f = k + 2;
    // The divisor is the value of the numerator at f = 2, so cell 0 gets ratio 1; cell 1 with f =
    // 3 gets about 2.83.
    const double r = ((f * f - 1) * f / std::sqrt(f * f + 1)) / (6 / std::sqrt(5.0));
    setze(aus, D(t, 2200 / (0.4 * k + 1)) * (1 + 0.25 * std::sin((0.37 * k + 1.3) * pi2 * t / 1000 + k)) / (0.5 * k + 1), r);
}

void bell(int k, int, double t, double, double* aus)
{
    static const double R[14] = {0.5, 1.0, 1.19, 1.56, 2.0, 2.76, 3.4, 4.1, 5.4, 6.6, 8.93, 10.4, 12.2, 14.1};
    static const double L[14] = {0.7, 1.0, 0.6, 0.5, 0.8, 0.6, 0.35, 0.3, 0.4, 0.2, 0.25, 0.12, 0.1, 0.08};
    if (k > 13) return setze(aus, 0, k + 1);
    // Cell 0 lies an octave below the pitch and rings longest; cell 1 already decays with about
    // 2710 ms.
    const double tau = k == 0 ? 6000 : 4200 / (0.55 * k + 1);
    setze(aus, L[k] * D(t, tau), R[k]);
}

void choir(int k, int, double t, double, double* aus)
{
    // Levels are worked out as for a note of 220 Hz. The peaks therefore belong to harmonics, and
    // a higher note carries them upward with it. Two of them drift against each other by 60 Hz in
    // a cycle of four seconds.
    const double h = k + 1, f = 220 * h, s = std::sin(pi2 * t / 4000);
    const double formanten = 0.5 * G((f - (1150 - 60 * s)) / 110) + G((f - (800 + 60 * s)) / 90)
                             + 0.3 * G((f - 2900) / 190) + 0.15 * G((f - 3500) / 260);
    setze(aus, (formanten * std::pow(h, -0.9) + 0.015 / h) * (1 + 0.12 * std::sin(0.7 * k + pi2 * 5.3 * t / 1000)), h);
}

void organ(int k, int i, double, double, double* aus)
{
    static const double R[9] = {0.5, 1, 1.5, 2, 3, 4, 5, 6, 8};
    static const double L[9] = {0.6, 1, 0.45, 0.8, 0.5, 0.55, 0.25, 0.2, 0.3};
    if (k <= 8) return setze(aus, L[k], R[k]);
    // The two top drawbars fade per frame, not per millisecond.
    if (k == 9) return setze(aus, 0.5 * std::exp(-1.2 * i), 12);
    if (k == 10) return setze(aus, 0.35 * std::exp(-1.6 * i), 16);
    setze(aus, 0, k + 1);
}

void string(int k, int, double t, double, double* aus)
{
    const double h = k + 1;
    if (k > 27) return setze(aus, 0, h);
    // The sine weakens harmonics near multiples of 1 / 0.17, about 5.9. The root stretches the
    // upper partials: h = 20 gets a ratio of about 20.98. Decay shortens with the square of h,
    // from about 1607 ms at h = 1 to 138 ms at h = 10.
    setze(aus, std::fabs(std::sin(0.17 * M_PI * h)) / h * D(t, 1800 / (0.12 * h * h + 1)), h * std::sqrt(1 + 0.00025 * h * h));
}

void brass(int k, int, double, double u, double* aus)
{
    // Two ramps run over the position: the exponent goes from -2.4 to -0.7 until u = 0.55, which
    // brightens the tone, and the level rises from a quarter to full until u = 0.5.
    const double h = k + 1, p1 = klemme(u / 0.55, 0, 1), p2 = klemme(2 * u, 0, 1);
    setze(aus, (1 + 1.2 * G((233 * h - 1200) / 500)) * std::pow(h, -(2.4 - 1.7 * S(p1))) * (0.25 + 0.75 * S(p2)), h);
}

void glide(int k, int, double, double u, double* aus)
{
    static const double V[5][3] = {{800, 1150, 2900}, {400, 2000, 2550}, {270, 2300, 3000}, {450, 800, 2830}, {325, 700, 2530}};
    // u is held below 1 so that x stays below 4 and V[j + 1] inside the five rows. At u = 0.5, x
    // is 2 and the third row applies unmixed.
    const double h = k + 1, x = 4 * klemme(u, 0, 0.9999);
    const int j = (int) std::floor(x);
    const double s = S(klemme(x - j, 0, 1));
    double F[3];
    for (int n = 0; n < 3; ++n) F[n] = V[j][n] + (V[j + 1][n] - V[j][n]) * s;
    const double f = 130 * h;
    const auto b = [](double Fn) { return 0.06 * Fn + 70; };
    setze(aus, (G((f - F[0]) / b(F[0])) + 0.01 + 0.5 * G((f - F[1]) / b(F[1])) + 0.25 * G((f - F[2]) / b(F[2]))) * std::pow(h, -0.8), h);
}

void rainbow(int k, int, double, double u, double* aus)
{
    const double h = k + 1;
    // The exponent sways between 0.82 and 1.18, shifted from cell to cell. For h = 32 it can reach
    // a ratio near 60, which is cut to 48, and a cell at that limit is silenced.
    const double r = std::min(std::pow(h, 1 + 0.18 * std::sin(pi2 * (2 * u + k / 32.0))), 48.0);
    const double pegel = r >= 48 ? 0 : (0.8 + 0.2 * std::sin(pi2 * (hashW(k) + 3 * u))) * std::pow(h, -0.9);
    setze(aus, pegel, r);
}

void pad(int k, int, double, double u, double* aus)
{
    const double h = k + 1;
    if (k > 23) return setze(aus, 0, h);
    // Each cell swells at its own pace, 1.5 to 3.8 cycles over the table, and does not sink below
    // 8 % of its peak.
    setze(aus, (0.08 + 0.92 * (0.5 + 0.5 * std::sin(pi2 * ((2.3 * hashW(k) + 1.5) * u + hashW(k + 40))))) * std::pow(h, -1.1), h);
}

void metal(int k, int, double t, double, double* aus)
{
    // Cell 0 gets exactly 1, since both added terms vanish at k = 0; the others lie off the
    // whole-number ratios.
    const double h = k + 1, r = 1 + 0.82 * std::pow((double) k, 1.35) + 0.17 * std::sin(1.9 * k);
    if (r > 50) return setze(aus, 0, 50);
    setze(aus, D(t, 1200 / (0.35 * k + 1)) * std::pow(h, -0.65), r);
}

void bass(int k, int, double t, double, double* aus)
{
    const double h = k + 1;
    // The fundamental starts 10 % sharp and settles.
    if (k == 0) return setze(aus, 1, 1 + 0.1 * std::exp(-t / 40));
    // The upper harmonics fall to 30 % of their starting level and stay there instead of dying
    // away.
    if (k <= 19) return setze(aus, (0.3 + 0.7 * D(t, 400 / h + 150)) * std::pow(h, -1.4), h);
    setze(aus, 0, h);
}

void pluckSoft(int k, int, double t, double, double* aus)
{
    const double h = k + 1;
    setze(aus, D(t, 300 / (0.5 * (h - 1) + 1)) * std::pow(h, -2.0), h);
}

void pluckBright(int k, int, double t, double, double* aus)
{
    const double h = k + 1;
    setze(aus, D(t, 700 / (0.25 * (h - 1) + 1)) / h, h);
}

// Cells 0 to 15 hold the odd harmonics 1 to 31, and from cell 16 on come the even ones, starting
// at 2, with 4 % of the strength. The ratios thus do not rise steadily with the cell index.
void clarinet(int k, int, double t, double, double* aus)
{
    const double w = 1 + 0.06 * std::sin(pi2 * 4.7 * t / 1000);
    if (k <= 15)
    {
        const double n = 2 * k + 1;
        return setze(aus, w / n, n);
    }
    const double n = 2 * k - 30;
    setze(aus, 0.04 * w / n, n);
}

void sawsweep(int k, int, double, double u, double* aus)
{
    // The cutoff harmonic c runs from 2 up to 24 at mid-table and back to 2, so the last frame
    // matches the first. At h = c the level is halved.
    const double h = k + 1, c = 2 + 22 * (0.5 - 0.5 * std::cos(pi2 * u));
    setze(aus, (1 / h) / (1 + std::pow(h / c, 4.0)), h);
}

void siren(int k, int, double, double u, double* aus)
{
    const double h = k + 1;
    if (k > 7) return setze(aus, 0, h);
    // All ratios slide together from half pitch to full pitch by u = 0.6; at u = 0.3 the factor is
    // 0.75.
    setze(aus, 1 / h, h * (0.5 + 0.5 * S(klemme(u / 0.6, 0, 1))));
}

void cloud(int k, int, double t, double, double* aus)
{
    // Ratios are scattered between 1 and 9 and stay fixed, while the levels pulse at 0.4 to 2.9
    // cycles a second.
    const double r = 1 + 8 * hashW(3.7 * k);
    const double g = std::sin((2.5 * hashW(k + 9) + 0.4) * pi2 * t / 1000 + 6.2832 * hashW(k + 3));
    setze(aus, (0.4 + 0.6 * hashW(k + 20)) * (0.5 + 0.5 * g) * (0.5 + 0.5 * g) / (1 + 0.3 * r), r);
}

void marimba(int k, int, double t, double, double* aus)
{
    static const double R[4] = {1, 4, 10, 3}, L[4] = {1, 0.45, 0.2, 0.05}, T[4] = {700, 280, 90, 40};
    if (k > 3) return setze(aus, 0, k + 1);
    setze(aus, L[k] * D(t, T[k]), R[k]);
}

// The first harmonic has risen fully after 145 ms, the tenth after 370 ms.
void bowed(int k, int, double t, double, double* aus)
{
    const double h = k + 1;
    // Each harmonic swells in later than the one below.
    setze(aus, std::pow(h, -0.9) * S(klemme(t / (25 * h + 120), 0, 1)) * (0.85 + 0.15 * std::sin(pi2 * 5.2 * t / 1000 + h)), h);
}

// Example shapes.
void saw(int k, int, double, double, double* aus) { setze(aus, 1.0 / (k + 1), k + 1); }
void square(int k, int, double, double, double* aus) { setze(aus, (k % 2 == 0) ? 1.0 / (k + 1) : 0, k + 1); }
void triangle(int k, int, double, double, double* aus)
{
    const double h = k + 1;
    setze(aus, (k % 2 == 0) ? 1 / (h * h) : 0, h);
}
void pluck(int k, int, double t, double, double* aus)
{
    const double h = k + 1;
    setze(aus, D(t, 900 / (0.35 * h + 1)) / h, h);
}
void swell(int k, int, double, double u, double* aus)
{
    const double h = k + 1;
    setze(aus, std::pow(h, -(2.6 - 2.1 * S(klemme(u, 0, 1)))) * (0.15 + 0.85 * S(klemme(1.6 * u, 0, 1))), h);
}
void hollow(int k, int, double, double u, double* aus)
{
    const double h = k + 1;
    setze(aus, (0.6 + 0.4 * std::sin(pi2 * (hashW(k) + 2 * u))) * ((k % 2 == 0) ? 1 / h : 0.04 / h), h);
}
void sweep(int k, int, double, double u, double* aus)
{
    // The emphasised band moves from 300 to 2200 Hz, reckoned on a note of 130 Hz.
    const double h = k + 1, c = 300 + 1900 * S(klemme(u, 0, 1));
    setze(aus, (G((130 * h - c) / 160) + 0.05) * std::pow(h, -0.8), h);
}
void stretch(int k, int, double t, double, double* aus)
{
    const double h = k + 1;
    setze(aus, D(t, 1500 / (0.2 * h + 1)) / std::sqrt(h), h * std::sqrt(1 + 0.0009 * h * h));
}
// A narrow peak climbs from harmonic 1 at the start to harmonic 19 at the end.
void rise(int k, int, double, double u, double* aus)
{
    const double h = k + 1;
    setze(aus, G((h - (1 + 18 * u)) / 1.6) / std::sqrt(h), h);
}

// Columns are name, frame count, frame length in milliseconds and function: glass lasts 240 * 15 =
// 3600 ms.
const GeneratorEintrag benannte[] = {
    {"glass", 240, 15, glass},          {"bell", 256, 20, bell},
    {"choir", 128, 40, choir},          {"organ", 16, 50, organ},
    {"string", 160, 15, string},        {"brass", 128, 25, brass},
    {"glide", 200, 30, glide},          {"rainbow", 256, 40, rainbow},
    {"pad", 200, 50, pad},              {"metal", 192, 15, metal},
    {"bass", 96, 10, bass},             {"pluck_soft", 128, 12, pluckSoft},
    {"pluck_bright", 128, 12, pluckBright}, {"clarinet", 64, 30, clarinet},
    {"sawsweep", 200, 20, sawsweep},    {"siren", 128, 30, siren},
    {"cloud", 256, 20, cloud},          {"marimba", 96, 8, marimba},
    {"bowed", 160, 25, bowed},
};

// "bell" is found among the named generators first, so that entry plays the named bell.
const GeneratorEintrag beispiele[] = {
    {"saw", 0, 0, saw},       {"square", 0, 0, square}, {"triangle", 0, 0, triangle}, {"pluck", 0, 0, pluck},
    {"swell", 0, 0, swell},   {"hollow", 0, 0, hollow}, {"sweep", 0, 0, sweep},       {"bell", 0, 0, bell},
    {"stretch", 0, 0, stretch}, {"rise", 0, 0, rise},
};
} // namespace

const GeneratorEintrag* generatorSuchen(const char* name)
{
    if (!name) return nullptr;
    for (const auto& g : benannte)
        if (std::strcmp(g.name, name) == 0) return &g;
    for (const auto& g : beispiele)
        if (std::strcmp(g.name, name) == 0) return &g;
    return nullptr;
}

// The bound 10 is the number of entries in beispiele and must be changed along with it.
const char* beispielName(int i) { return i >= 0 && i < 10 ? beispiele[i].name : nullptr; }

void tabelleFuellen(ZellTabelle& z, int t, const GeneratorEintrag* g, int n, double ms)
{
    if (!g) return;
    n = std::clamp(n, 1, rahmenMax);
    // Levels are cleared in all frames, also those past n, so nothing of a longer earlier table
    // sounds on. Ratios past n are left as they are.
    for (auto& rahmen : z.pegel[t])
        for (float& p : rahmen) p = 0.0f;
    double groesste = 0;
    for (int i = 0; i < n; ++i)
    {
        double summe = 0;
        for (int k = 0; k < zellZahl; ++k)
        {
            double aus[2] = {0, (double) (k + 1)};
            // The position is 0 in the first frame and 1 in the last; a single frame gets 0, which
            // avoids dividing by n - 1 = 0.
            g->fn(k, i, i * ms, n > 1 ? (double) i / (n - 1) : 0.0, aus);
            double pegel = aus[0];
            // Unusable levels become silence, and the cap keeps the sum finite. A non-finite ratio
            // becomes 0.
            if (!std::isfinite(pegel) || pegel < 0) pegel = 0;
            pegel = std::min(pegel, 1e9);
            const double r = std::isfinite(aus[1]) ? klemme(aus[1], 0, 64) : 0.0;
            z.pegel[t][i][k] = (float) pegel;
            z.verhaeltnis[t][i][k] = (float) r;
            summe += z.pegel[t][i][k];
        }
        groesste = std::max(groesste, summe);
    }
    // One divisor serves the whole table, so the loudness course over time survives: frame sums of
    // 2 and 1 become 1 and 0.5. A silent table stays at zero.
    if (groesste > 0)
        for (int i = 0; i < n; ++i)
            for (float& p : z.pegel[t][i]) p = (float) std::min(p / groesste, 1.0);
}

WerkMass werkAufbauen(ZellTabelle& z, int w)
{
    z.leeren(0);
    z.leeren(1);
    const WerkQuelle& q = werkQuelle(w);
    const GeneratorEintrag* a = generatorSuchen(q.generatorA.c_str());
    // An explicit count or length from the table line wins over the generator's own. An unknown
    // name gives one frame of 10 ms, and tabelleFuellen then leaves table A as leeren left it.
    const double nRoh = q.rahmen != 0 ? q.rahmen : (a ? (double) a->rahmen : 1.0);
    const double ms = q.rahmenMs != 0 ? q.rahmenMs : (a ? a->rahmenMs : 10.0);
    const int n = (int) std::clamp(std::nearbyint(nRoh), 1.0, (double) rahmenMax);
    tabelleFuellen(z, 0, a, n, ms);
    // B is filled with A's frame count and length, whatever its own entry says: "glass/bell" gives
    // 240 frames of 15 ms in both tables. An empty or unknown name for B makes it a copy of A.
    const GeneratorEintrag* b = q.generatorB.empty() ? nullptr : generatorSuchen(q.generatorB.c_str());
    if (b) tabelleFuellen(z, 1, b, n, ms);
    else
    {
        std::memcpy(z.pegel[1], z.pegel[0], sizeof z.pegel[0]);
        std::memcpy(z.verhaeltnis[1], z.verhaeltnis[0], sizeof z.verhaeltnis[0]);
    }
    for (float& m : z.maske) m = 1.0f;
    return {n, ms};
}

} // namespace vyxquib
