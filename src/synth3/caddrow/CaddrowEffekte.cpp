// Chorus, tempo-synced ping-pong delay and a Freeverb-style reverb after the voices.
#include <algorithm>
#include <cmath>
#include <numbers>
#include "CaddrowInstrument.h"

namespace caddrow
{
namespace
{
// Reads a ring of n samples verzoegerung samples behind schreib, blending the two neighbouring
// samples linearly. With n 2048, schreib 10 and a delay of 576.5, pos goes from -566.5 to 1481.5,
// so samples 1481 and 1482 are averaged.
inline float lesen(const float* linie, int n, int schreib, double verzoegerung)
{
    double pos = schreib - verzoegerung;
    while (pos < 0) pos += n;
    int a = (int) pos;
    // pos is not negative here, so its whole part is its floor.
    const double f = pos - (double) a;
    // A tiny negative pos can round to exactly n when n is added; the index then wraps to 0, with
    // f already taken as 0.
    if (a >= n) a %= n;
    const int b = a + 1 < n ? a + 1 : 0;
    return (float) (linie[a] + (linie[b] - linie[a]) * f);
}
} // namespace

// Silences the stored audio and filter states only; line positions, chorus phase and the smoothed
// delay time stay as they are.
void CaddrowInstrument::effekteLeeren()
{
    for (auto* v : {&chorusL, &chorusR, &delayL, &delayR}) std::fill(v->begin(), v->end(), 0.0f);
    for (auto& k : kaemme) { std::fill(k.linie.begin(), k.linie.end(), 0.0f); k.zustand = 0.0f; }
    for (auto& a : allpaesse) std::fill(a.linie.begin(), a.linie.end(), 0.0f);
    delayDaempfL = delayDaempfR = 0.0f;
}

void CaddrowInstrument::effekte(float* links, float* rechts, int n)
{
    // Without delay storage the block passes through dry.
    if (delayL.empty()) return;
    const double G = fxG;
    const float cg = (float) (werte[pChorus] / 100.0 * 0.5 * G);
    const float dm = (float) (werte[pDlyMix] / 100.0 * G);
    // The cap keeps the echo loop's gain below 1, so repeats die away even at full feedback.
    const float fb = std::min(werte[pDlyFb] / 100.0f, 0.9f);
    double z = werte[pRevSize] / 100.0, r = werte[pRevMix] / 100.0;
    const double u = werte[pRise] / 100.0;
    if (u > 0.0)
    {
        z = std::min(z + 0.3 * u, 1.0);
        // Moves the reverb amount part of the way towards full: at u = 1, 0.2 becomes 0.2 + 0.48 *
        // 0.75 = 0.56, while 1.0 stays 1.0.
        r = r + (0.6 - 0.6 * r) * 0.75 * u;
    }
    // With z at most 1 the comb feedback peaks at 0.98, and the damping filter has unity gain at
    // DC, so the tail decays.
    const float cf = (float) (0.7 + 0.28 * z);
    const float w = (float) (3.0 * r * G);
    static const double noten[4] = {0.5, 0.75, 1.0, 1.0 / 3.0};
    const double B = noten[std::clamp(ganz(pDlyTime), 0, 3)];
    // Quarters to samples at 48 kHz: 0.75 at 120 bpm is 0.375 s, or 18000 samples. The upper bound
    // keeps the read within the line.
    const double D = std::clamp(B * 60.0 / bpm * 48000.0, 64.0, (double) delayL.size() - 8.0);
    constexpr double zweiPi = 2.0 * std::numbers::pi;
    // The lines' pointers, positions and states in locals for the block: the lines' float
    // stores cannot alias them there, so they stay in registers.
    float* const chL = chorusL.data();
    float* const chR = chorusR.data();
    float* const dlL = delayL.data();
    float* const dlR = delayR.data();
    const int chN = (int) chorusL.size(), dlN = (int) delayL.size();
    float* kLinie[16];
    int kPos[16], kLaenge[16];
    float kZustand[16];
    for (int k = 0; k < 16; ++k)
    {
        kLinie[k] = kaemme[k].linie.data();
        kPos[k] = kaemme[k].pos;
        kLaenge[k] = (int) kaemme[k].linie.size();
        kZustand[k] = kaemme[k].zustand;
    }
    float* aLinie[8];
    int aPos[8], aLaenge[8];
    for (int k = 0; k < 8; ++k)
    {
        aLinie[k] = allpaesse[k].linie.data();
        aPos[k] = allpaesse[k].pos;
        aLaenge[k] = (int) allpaesse[k].linie.size();
    }
    int cPos = chorusPos, dPos = delayPos;
    double cPhase = chorusPhase, dGlatt = delayGlatt;
    float daempfL = delayDaempfL, daempfR = delayDaempfR;
    for (int i = 0; i < n; ++i)
    {
        const float L = links[i], R = rechts[i];
        chL[cPos] = L;
        chR[cPos] = R;
        cPhase += 0.35 / 48000.0;
        if (cPhase >= 1.0) cPhase -= 1.0;
        const float tapL = lesen(chL, chN, cPos, (0.012 + 0.003 * std::sin(zweiPi * cPhase)) * 48000.0);
        const float tapR = lesen(chR, chN, cPos, (0.014 + 0.003 * std::sin(zweiPi * cPhase + 1.9)) * 48000.0);
        // The mask requires chorus lines of exactly 2048 samples, since lesen wraps at their real
        // size.
        cPos = (cPos + 1) & 2047;
        const float cL = cg * tapL + (1 - cg) * L, cR = cg * tapR + (1 - cg) * R;

        // Glides to a new delay time over roughly 1250 samples, so a tempo change bends the echo
        // instead of making the read point jump.
        dGlatt += (D - dGlatt) * 0.0008;
        const float yL = lesen(dlL, dlN, dPos, dGlatt), yR = lesen(dlR, dlN, dPos, dGlatt);
        daempfR += (yR - daempfR) * 0.45f;
        daempfL += (yL - daempfL) * 0.45f;
        // The mono input enters on the left; the echo alternates between the sides.
        dlL[dPos] = (cL + cR) * 0.5f + fb * daempfR;
        dlR[dPos] = fb * daempfL;
        // The line positions step and wrap without a division.
        if (++dPos >= dlN) dPos = 0;
        const float dL = cL + dm * yL, dR = cR + dm * yR;

        const float x = (dL + dR) * 0.5f * 0.03f;
        float hall[2];
        // Left uses combs 0 to 7 and allpasses 0 to 3, right the rest; both are fed the same mono
        // x.
        for (int s = 0; s < 2; ++s)
        {
            float summe = 0.0f;
            for (int k = s * 8; k < s * 8 + 8; ++k)
            {
                // The oldest sample is read before its slot is overwritten, which makes the delay
                // equal to the line length.
                const float y = kLinie[k][kPos[k]];
                kZustand[k] = 0.72f * y + 0.28f * kZustand[k];
                kLinie[k][kPos[k]] = kZustand[k] * cf + x;
                if (++kPos[k] >= kLaenge[k]) kPos[k] = 0;
                summe += y;
            }
            for (int k = s * 4; k < s * 4 + 4; ++k)
            {
                const float b = aLinie[k][aPos[k]];
                // Must store before summe is replaced, as the line needs the stage's input.
                aLinie[k][aPos[k]] = 0.5f * b + summe;
                summe = b - summe;
                if (++aPos[k] >= aLaenge[k]) aPos[k] = 0;
            }
            hall[s] = summe;
        }
        links[i] = dL + w * hall[0];
        rechts[i] = dR + w * hall[1];
    }
    // Carries the local state over, so the next block continues without a break.
    chorusPos = cPos;
    delayPos = dPos;
    chorusPhase = cPhase;
    delayGlatt = dGlatt;
    delayDaempfL = daempfL;
    delayDaempfR = daempfR;
    for (int k = 0; k < 16; ++k)
    {
        kaemme[k].pos = kPos[k];
        kaemme[k].zustand = kZustand[k];
    }
    for (int k = 0; k < 8; ++k) allpaesse[k].pos = aPos[k];
}

} // namespace caddrow
