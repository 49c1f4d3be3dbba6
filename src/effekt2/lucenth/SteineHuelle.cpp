// Dynamics and vocoder stones.
#include "Steine.h"
#include <algorithm>
#include <cmath>

namespace lucenth
{

// Must run before the first rechne, which returns early and leaves the spectrum as it is while the
// buffers are empty.
void SteinDynamics::vorbereiten()
{
    for (int c = 0; c < 2; ++c)
    {
        huellkurve[c].assign(maxBins, 0.0f);
        verstaerkungDb[c].assign(maxBins, 0.0f);
    }
    zielDb.assign(maxBins, 0.0f);
    leeren();
}

void SteinDynamics::leeren()
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill(huellkurve[c].begin(), huellkurve[c].end(), 0.0f);
        std::fill(verstaerkungDb[c].begin(), verstaerkungDb[c].end(), 0.0f);
    }
}

// Follows each bin's magnitude, turns its level into a gain target in dB, then smooths the targets
// across bins and over time. Below a = 0.5 it expands downward, above it compresses with make-up
// gain. zielDb is refilled on each call, so both channels can share it; the envelopes and gains
// persist per channel.
void SteinDynamics::rechne(Spektrum& s, float a, float b, float c)
{
    if (zielDb.empty() || s.binZahl < 3 || s.binZahl > maxBins || !s.betrag) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    const float h = std::max(s.hopSekunden, 1e-6f);
    // Raising c shortens both times: attack from 0.3 s to 5 ms, release from 2 s to 40 ms.
    const float attack = 0.3f * std::pow(0.016666666f, c), release = 2.0f * std::pow(0.02f, c);
    const float ga = 1.0f - std::exp(-h / attack), gr = 1.0f - std::exp(-h / release);
    const float gg = 1.0f - std::exp(-h / 0.004f);
    const float skala = 4.0f / (float) s.fftGroesse;
    const bool expander = a < 0.5f;
    const float d = 2.0f * std::abs(a - 0.5f);
    const float steig = 1.0f - 1.0f / (19.0f * d + 1.0f);
    const float* kurve = s.umfeld ? s.umfeld->kurve[3] : nullptr;
    float* E = huellkurve[ch].data();
    for (int j = 0; j < n; ++j)
    {
        const float m = sauber(s.betrag[j]);
        float e = E[j];
        e += (m - e) * (m > e ? ga : gr);
        if (e < 1e-20f) e = 0.0f;
        E[j] = e;
        const float L = 6.0206f * std::log2(e * skala + 1e-9f);
        const float v = kurve ? klemme01(kurve[j]) : 0.5f;
        // The threshold runs from -80 to 0 dB. Without a curve v is 0.5, so b = 0.5 gives -40 dB.
        const float T = 80.0f * klemme01(2.0f * b * v) - 80.0f;
        float g = 0.0f;
        if (expander)
        {
            if (L < T) g = (L - T) * d * 12.0f;
        }
        else if (d > 0.0f)
        {
            // Make-up grows as the threshold falls. With a = 1 and T = -40, M is 0.95 * 0.55 * 30
            // = 15.7 dB, and a bin at -20 dB ends at 15.7 - 19 = -3.3 dB.
            const float M = std::min(24.0f, steig * 0.55f * std::clamp(-T - 10.0f, 0.0f, 80.0f));
            const float P = std::clamp((L + 100.0f) * 0.05f, 0.0f, 1.0f);
            if (L > T) g = M * P - (L - T) * steig;
            else g = M * P * std::clamp(1.0f - (T - L) * 0.06666667f, 0.0f, 1.0f);
        }
        zielDb[(size_t) j] = std::clamp(g, -60.0f, 24.0f);
    }
    float* G = verstaerkungDb[ch].data();
    for (int j = 0; j < n; ++j)
    {
        // Needs the finished targets of both neighbours, hence the second loop; the edge bins use
        // themselves as the missing neighbour.
        const float unten = zielDb[(size_t) (j > 0 ? j - 1 : 0)], oben = zielDb[(size_t) (j + 1 < n ? j + 1 : n - 1)];
        const float z = 0.5f * zielDb[(size_t) j] + 0.25f * (unten + oben);
        G[j] += (z - G[j]) * gg;
        s.betrag[j] = sauber(s.betrag[j]) * std::exp2(G[j] * 0.1660964f);
    }
}

void SteinVocoder::vorbereiten()
{
    modulatorHuelle.assign(maxBins, 0.0f);
    traegerHuelle.assign(maxBins, 0.0f);
    summen.assign(maxBins + 1, 0.0);
    folger[0].assign(maxBins, 0.0f);
    folger[1].assign(maxBins, 0.0f);
    leeren();
}

void SteinVocoder::leeren()
{
    for (auto& f : folger) std::fill(f.begin(), f.end(), 0.0f);
}

// Divides the carrier by its own envelope and multiplies it by the held modulator envelope, so the
// input's spectral shape lands on the carrier's partials.
void SteinVocoder::rechne(Spektrum& s, float /*a*/, float b, float /*c*/)
{
    if (modulatorHuelle.empty() || s.binZahl < 2 || s.binZahl > maxBins || !s.betrag || !s.frequenz || !s.umfeld
        || !s.umfeld->traegerBetrag || !s.umfeld->traegerFrequenz)
        return;
    b = klemme01(b);
    const int ch = s.kanal & 1, n = s.binZahl;
    const float breite = 1.5f * std::exp(-2.8903718f * b);
    for (int k = 0; k < n; ++k) s.betrag[k] = sauber(s.betrag[k]);
    glatteHuelle(s.betrag, n, breite, modulatorHuelle.data(), summen.data());
    glatteHuelle(s.umfeld->traegerBetrag, n, breite, traegerHuelle.data(), summen.data());
    const float r = std::exp(-std::max(s.hopSekunden, 1e-6f) / 0.03f);
    const float lo = 4000.0f / s.binHz;
    const float spanne = std::max(1.0f, 6000.0f / s.binHz - lo);
    float* F = folger[ch].data();
    for (int k = 0; k < n; ++k)
    {
        // Rises at once and falls with a 30 ms time constant.
        float fo = std::max(modulatorHuelle[(size_t) k], r * F[k]);
        if (fo < 1e-9f) fo = 0.0f;
        F[k] = fo;
        const float th = traegerHuelle[(size_t) k];
        float o = th > 1e-9f ? fo * s.umfeld->traegerBetrag[k] / th : 0.0f;
        float f = s.umfeld->traegerFrequenz[k];
        if ((float) k > lo)
        {
            // From 4 to 6 kHz the input's own bins fade in, up to 0.6 of their level. The louder
            // part sets the frequency and the magnitudes add as powers.
            const float w = std::min(1.0f, ((float) k - lo) / spanne) * 0.6f * s.betrag[k];
            if (w > o) f = s.frequenz[k];
            o = std::sqrt(w * w + o * o);
        }
        s.betrag[k] = o;
        s.frequenz[k] = f;
    }
    s.frequenzGeaendert = true;
}

} // namespace lucenth
