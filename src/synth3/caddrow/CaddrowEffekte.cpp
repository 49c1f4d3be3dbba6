// Chorus, tempo-synced ping-pong delay and a Freeverb-style reverb after the voices.
#include <algorithm>
#include <cmath>
#include <numbers>
#include "CaddrowInstrument.h"

namespace caddrow
{
namespace
{
float lesen(const std::vector<float>& linie, int schreib, double verzoegerung)
{
    const int n = (int) linie.size();
    double pos = schreib - verzoegerung;
    while (pos < 0) pos += n;
    int a = (int) pos;
    if (a >= n) a %= n;
    const int b = a + 1 < n ? a + 1 : 0;
    const double f = pos - std::floor(pos);
    return (float) (linie[a] + (linie[b] - linie[a]) * f);
}
} // namespace

void CaddrowInstrument::effekteLeeren()
{
    for (auto* v : {&chorusL, &chorusR, &delayL, &delayR}) std::fill(v->begin(), v->end(), 0.0f);
    for (auto& k : kaemme) { std::fill(k.linie.begin(), k.linie.end(), 0.0f); k.zustand = 0.0f; }
    for (auto& a : allpaesse) std::fill(a.linie.begin(), a.linie.end(), 0.0f);
    delayDaempfL = delayDaempfR = 0.0f;
}

void CaddrowInstrument::effekte(float* links, float* rechts, int n)
{
    if (delayL.empty()) return;
    const double G = fxG;
    const float cg = (float) (werte[pChorus] / 100.0 * 0.5 * G);
    const float dm = (float) (werte[pDlyMix] / 100.0 * G);
    const float fb = std::min(werte[pDlyFb] / 100.0f, 0.9f);
    double z = werte[pRevSize] / 100.0, r = werte[pRevMix] / 100.0;
    const double u = werte[pRise] / 100.0;
    if (u > 0.0)
    {
        z = std::min(z + 0.3 * u, 1.0);
        r = r + (0.6 - 0.6 * r) * 0.75 * u;
    }
    const float cf = (float) (0.7 + 0.28 * z);
    const float w = (float) (3.0 * r * G);
    static const double noten[4] = {0.5, 0.75, 1.0, 1.0 / 3.0};
    const double B = noten[std::clamp(ganz(pDlyTime), 0, 3)];
    const double D = std::clamp(B * 60.0 / bpm * 48000.0, 64.0, (double) delayL.size() - 8.0);
    constexpr double zweiPi = 2.0 * std::numbers::pi;
    for (int i = 0; i < n; ++i)
    {
        const float L = links[i], R = rechts[i];
        chorusL[(size_t) chorusPos] = L;
        chorusR[(size_t) chorusPos] = R;
        chorusPhase += 0.35 / 48000.0;
        if (chorusPhase >= 1.0) chorusPhase -= 1.0;
        const float tapL = lesen(chorusL, chorusPos, (0.012 + 0.003 * std::sin(zweiPi * chorusPhase)) * 48000.0);
        const float tapR = lesen(chorusR, chorusPos, (0.014 + 0.003 * std::sin(zweiPi * chorusPhase + 1.9)) * 48000.0);
        chorusPos = (chorusPos + 1) & 2047;
        const float cL = cg * tapL + (1 - cg) * L, cR = cg * tapR + (1 - cg) * R;

        delayGlatt += (D - delayGlatt) * 0.0008;
        const float yL = lesen(delayL, delayPos, delayGlatt), yR = lesen(delayR, delayPos, delayGlatt);
        delayDaempfR += (yR - delayDaempfR) * 0.45f;
        delayDaempfL += (yL - delayDaempfL) * 0.45f;
        // The mono input enters on the left; the echo alternates between the sides.
        delayL[(size_t) delayPos] = (cL + cR) * 0.5f + fb * delayDaempfR;
        delayR[(size_t) delayPos] = fb * delayDaempfL;
        // The line positions step and wrap without a division.
        if (++delayPos >= (int) delayL.size()) delayPos = 0;
        const float dL = cL + dm * yL, dR = cR + dm * yR;

        const float x = (dL + dR) * 0.5f * 0.03f;
        float hall[2];
        for (int s = 0; s < 2; ++s)
        {
            float summe = 0.0f;
            for (int k = 0; k < 8; ++k)
            {
                auto& c = kaemme[s * 8 + k];
                const float y = c.linie[(size_t) c.pos];
                c.zustand = 0.72f * y + 0.28f * c.zustand;
                c.linie[(size_t) c.pos] = c.zustand * cf + x;
                if (++c.pos >= (int) c.linie.size()) c.pos = 0;
                summe += y;
            }
            for (int k = 0; k < 4; ++k)
            {
                auto& a = allpaesse[s * 4 + k];
                const float b = a.linie[(size_t) a.pos];
                a.linie[(size_t) a.pos] = 0.5f * b + summe;
                summe = b - summe;
                if (++a.pos >= (int) a.linie.size()) a.pos = 0;
            }
            hall[s] = summe;
        }
        links[i] = dL + w * hall[0];
        rechts[i] = dR + w * hall[1];
    }
}

} // namespace caddrow
