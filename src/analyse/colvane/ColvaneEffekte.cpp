// Chorus and four-line feedback-delay reverb after the summed voices.
#include "ColvaneMotor.h"

#include <algorithm>
#include <cmath>

namespace colvane
{
namespace
{
constexpr double zweiPiD = 6.283185307179586;

float lesen(const float* linie, int maske, int schreib, float verz)
{
    const int d = (int) verz;
    const float b = verz - (float) d;
    return linie[(schreib - d) & maske] * (1.0f - b) + linie[(schreib - d - 1) & maske] * b;
}

// Keeps decaying feedback from sinking into denormal numbers, which are slow to compute.
float spuelen(float x) { return std::abs(x) < 1e-20f ? 0.0f : x; }
} // namespace

// Empties only the reverb's state; the chorus lines, choIndex and choPh stay as they are.
void ColvaneMotor::hallLeeren()
{
    for (auto& z : hall) std::fill(std::begin(z), std::end(z), 0.0f);
    for (auto& a : allpass) std::fill(std::begin(a), std::end(a), 0.0f);
    for (int i = 0; i < 4; ++i) hallIndex[i] = 0, hallTief[i] = 0;
    allpassIndex[0] = allpassIndex[1] = 0;
    hallPh = 0;
}

void ColvaneMotor::effekte(float* l, float* r, int n)
{
    const float choMix = param(pChoMix) * 0.01f;
    if (choMix > 0.001f)
    {
        // The mix moves an eighth of a cycle: at 100 % dry is 0.707 and wet 1.25 * 0.707 = 0.884,
        // so dry never vanishes.
        const float trocken = std::cos(choMix * 0.785398163f), nass = 1.25f * std::sin(choMix * 0.785398163f);
        // Sweep in milliseconds around a 12 ms centre. A depth of 100 gives 6 ms, so the taps run
        // from 288 to 864 samples, well inside the 4096 of a line.
        const float tiefe = 0.6f + 0.054f * param(pChoDepth);
        const double schritt = param(pChoRate) / 48000.0;
        for (int i = 0; i < n; ++i)
        {
            choL[choIndex] = l[i];
            choR[choIndex] = r[i];
            const float s = (float) std::sin(zweiPiD * choPh), c = (float) std::cos(zweiPiD * choPh);
            // left taps at p and p + 1/2, right taps a quarter cycle later
            const float wl = 0.5f * (lesen(choL, 4095, choIndex, (12.0f + s * tiefe) * 48.0f)
                                     + lesen(choL, 4095, choIndex, (12.0f - s * tiefe) * 48.0f));
            const float wr = 0.5f * (lesen(choR, 4095, choIndex, (12.0f + c * tiefe) * 48.0f)
                                     + lesen(choR, 4095, choIndex, (12.0f - c * tiefe) * 48.0f));
            l[i] = trocken * l[i] + nass * wl;
            r[i] = trocken * r[i] + nass * wr;
            choIndex = (choIndex + 1) & 4095;
            choPh += schritt;
            if (choPh >= 1.0) choPh -= 1.0;
        }
    }

    const float e = param(pRevMix) * 0.01f;
    if (e > 0.001f)
    {
        const float groesse = param(pRevSize) * 0.01f;
        const float z = 1.1f * groesse + 0.45f;
        static constexpr int basis[4] = {1087, 1409, 1783, 2053};
        int laenge[4];
        float rueck[4];
        for (int k = 0; k < 4; ++k)
        {
            // The upper clamp leaves room for the 5 samples of modulation and the interpolation's
            // neighbour: 8176 + 5 + 1 is still below 8192.
            laenge[k] = std::clamp((int) (z * (float) basis[k]), 64, 8176);
            // Gain per pass that brings the tail down 60 dB in the decay time: 2400 samples at 2 s
            // give 10^-0.075 = 0.841, and the 40 passes in 2 s make 0.001.
            rueck[k] = std::pow(10.0f, -3.0f * (float) laenge[k] / (std::max(param(pRevDecay), 0.2f) * 48000.0f));
        }
        const float tief = 1.0f - ((1.0f - groesse) * 0.22f + 0.06f);
        for (int i = 0; i < n; ++i)
        {
            float x = 0.5f * (l[i] + r[i]);
            static constexpr int versatz[2] = {301, 175};
            for (int a = 0; a < 2; ++a)
            {
                const int j = allpassIndex[a];
                // Reading ahead in the ring is a delay of 512 less the offset: 211 and 337
                // samples.
                const float alt = allpass[a][(j + versatz[a]) & 511];
                const float aus = alt - 0.6f * x;
                allpass[a][j] = spuelen(x + 0.6f * aus);
                allpassIndex[a] = (j + 1) & 511;
                x = aus;
            }
            const float M = 5.0f * (float) std::sin(zweiPiD * hallPh);
            float o[4];
            for (int k = 0; k < 4; ++k)
                o[k] = lesen(hall[k], 8191, hallIndex[k], (float) laenge[k] + ((k % 2 == 0) ? M : -M));
            // The halved sign matrix is orthogonal, so mixing keeps the energy of the four lines
            // and only rueck and the low-pass below take any away. Changing a single sign could
            // make the loop grow.
            const float ein[4] = {(o[0] + o[1] + o[2] + o[3]) * 0.5f * rueck[0] + 0.35f * x,
                                  (o[0] - o[1] + o[2] - o[3]) * 0.5f * rueck[1] - 0.35f * x,
                                  (o[0] + o[1] - o[2] - o[3]) * 0.5f * rueck[2] - 0.35f * x,
                                  (o[0] - o[1] - o[2] + o[3]) * 0.5f * rueck[3] + 0.35f * x};
            for (int k = 0; k < 4; ++k)
            {
                hallTief[k] = spuelen(hallTief[k] + tief * (ein[k] - hallTief[k]));
                hall[k][hallIndex[k]] = hallTief[k];
                hallIndex[k] = (hallIndex[k] + 1) & 8191;
            }
            l[i] = 0.9f * e * (o[0] + o[1] - o[2] - o[3]) * 0.5f + (1.0f - 0.3f * e) * l[i];
            r[i] = 0.9f * e * (o[0] - o[1] + o[2] - o[3]) * 0.5f + (1.0f - 0.3f * e) * r[i];
            hallPh += 0.35 / 48000.0;
            if (hallPh >= 1.0) hallPh -= 1.0;
        }
    }
}

} // namespace colvane
