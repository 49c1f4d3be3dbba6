// Phase, decay and crush stones.
#include "Steine.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace lucenth
{

// Reworks a frame's phases or magnitudes against state kept per channel: one stone builds, holds
// and scatters phases, one lets each bin ring on after its input falls, one quantises magnitudes
// and repeats them over several frames. frequenzGeaendert links them to the rest of the chain: the
// phase stone reads it to decide where its phases come from and then clears it, the decay stone
// sets it. vorbereiten has to run before rechne, which otherwise returns with the frame unchanged.
void SteinPhase::vorbereiten()
{
    for (int c = 0; c < 2; ++c)
    {
        laufPhase[c].assign(maxBins, 0.0f);
        haltPhase[c].assign(maxBins, 0.0f);
    }
    leeren();
}

void SteinPhase::leeren() { gesetzt[0] = gesetzt[1] = false; }

void SteinPhase::rechne(Spektrum& s, float a, float b, float c)
{
    if (laufPhase[0].empty() || s.binZahl < 2 || s.binZahl > maxBins || !s.phase || !s.frequenz) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    float* lauf = laufPhase[ch].data();
    float* halt = haltPhase[ch].data();
    // Phase advance per hop for each bin of frequency: a 10 ms hop and 10 Hz bins give about 0.628
    // radians.
    const float adv = s.hopSekunden * 6.2831855f * s.binHz;
    // After a change of frequency the analysed phases no longer fit, so the phase is run on from
    // the last frame. Otherwise it is taken over afresh, which also gives later running a matching
    // start.
    if (s.frequenzGeaendert)
        for (int k = 0; k < n; ++k) lauf[k] = phaseWickeln(lauf[k] + adv * s.frequenz[k]);
    else
        for (int k = 0; k < n; ++k) lauf[k] = std::isfinite(s.phase[k]) ? s.phase[k] : 0.0f;
    if (!gesetzt[ch])
    {
        std::copy(lauf, lauf + n, halt);
        gesetzt[ch] = true;
    }
    // Reaches 0 just above c = 0.98; from there halt no longer moves and the phases stand still.
    const float folge = std::clamp(1.0f - 1.02f * c, 0.0f, 1.0f);
    const float behalte = 1.0f - a, rauschen = b * 3.1415927f;
    const uint32_t z = zufallVon(s);
    for (int k = 0; k < n; ++k)
    {
        if (folge > 0.0f)
        {
            // The wrapped difference makes halt follow by the shorter way round the circle.
            const float d = phaseWickeln(lauf[k] - halt[k]);
            halt[k] = phaseWickeln(halt[k] + d * folge);
        }
        // At a = 1 the held phase drops out and every bin starts from 0.
        float p = halt[k] * behalte;
        if (rauschen > 0.0f) p += binRauschen(z, k) * rauschen;
        s.phase[k] = phaseWickeln(p);
    }
    s.frequenzGeaendert = false;
}

void SteinDecay::vorbereiten()
{
    for (int c = 0; c < 2; ++c)
    {
        schweif[c].assign(maxBins, 0.0f);
        schweifFrequenz[c].assign(maxBins, 0.0f);
    }
    faktor.assign(maxBins, 0.0f);
    // Clamped curve values are never negative, so -1 forces each factor to be computed the first
    // time.
    kurveAlt.assign(maxBins, -1.0f);
    leeren();
}

void SteinDecay::leeren()
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill(schweif[c].begin(), schweif[c].end(), 0.0f);
        std::fill(schweifFrequenz[c].begin(), schweifFrequenz[c].end(), 0.0f);
        pegel[c] = 1.0f;
        spitze[c] = 0.0f;
    }
    zeitAlt = -1.0f;
}

void SteinDecay::rechne(Spektrum& s, float a, float b, float c)
{
    if (faktor.empty() || s.binZahl < 2 || s.binZahl > maxBins || !s.betrag || !s.frequenz) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    const float h = std::max(s.hopSekunden, 1e-6f);
    bool alle = false;
    if (std::abs(a - zeitAlt) > 0.0001f || h != hopAlt)
    {
        zeitAlt = a;
        hopAlt = h;
        alle = true;
    }
    // Decay time from 0.05 s to 20 s, with 1 s at a = 0.5. The constant below is ln(0.001), so T
    // is the time for a fall of 60 dB.
    const float T = std::pow(400.0f, zeitAlt) * 0.05f;
    const float e = h * -6.9077554f / T;
    const float* kurve = s.umfeld ? s.umfeld->kurve[2] : nullptr;
    for (int k = 0; k < n; ++k)
    {
        const float v = kurve ? klemme01(kurve[k]) : 0.5f;
        // The exponential is taken only for bins whose curve value, time or hop changed. The
        // factors serve both channels.
        if (alle || v != kurveAlt[(size_t) k])
        {
            kurveAlt[(size_t) k] = v;
            // The curve scales the time by 0.1 at 0, by 1 at 0.5 and by 2 at 1.
            const float w = v < 0.5f ? 0.1f + 1.8f * v : 1.0f + 2.0f * (v - 0.5f);
            faktor[(size_t) k] = std::exp(e / w);
        }
    }
    double summe = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double m = sauber(s.betrag[k]);
        summe += m * m;
    }
    const float r = (float) std::sqrt(summe) / (float) n;
    // The level is judged against a peak that fades over 5 s, so ducking adapts to quiet and loud
    // material.
    spitze[ch] = std::max(r, spitze[ch] * std::exp(-h / 5.0f));
    const float ziel = 1.0f - c * std::min(1.0f, r / (spitze[ch] + 1e-12f));
    // Ducks within about 20 ms and recovers over about 200 ms.
    const float tau = pegel[ch] > ziel ? 0.02f : 0.2f;
    pegel[ch] += (1.0f - std::exp(-h / tau)) * (ziel - pegel[ch]);
    const uint32_t z = zufallVon(s);
    float* S = schweif[ch].data();
    float* SF = schweifFrequenz[ch].data();
    for (int k = 0; k < n; ++k)
    {
        const float m = sauber(s.betrag[k]);
        float t = faktor[(size_t) k] * S[k];
        if (t < 1e-20f) t = 0.0f;
        if (m < t)
        {
            S[k] = t;
            // Ducking touches only the output. The stored tail decays at its own rate and comes
            // back when the input falls.
            const float o = t * pegel[ch];
            if (o > m)
            {
                s.betrag[k] = o;
                s.frequenz[k] = SF[k] + (b > 0.0f ? binRauschen(z, k) * b : 0.0f);
            }
            else s.betrag[k] = m;
        }
        else
        {
            // Input at or above the tail restarts it and passes unchanged; its frequency is kept
            // for the time it rings.
            S[k] = m;
            SF[k] = s.frequenz[k];
        }
    }
    s.frequenzGeaendert = true;
}

void SteinCrush::vorbereiten()
{
    halt[0].assign(maxBins, 0.0f);
    halt[1].assign(maxBins, 0.0f);
    leeren();
}

// A counter of 0 makes the next frame fill halt before it is copied out.
void SteinCrush::leeren() { zaehler[0] = zaehler[1] = 0; }

namespace
{
// Splits y into a whole part, written straight into the float's exponent bits, and a fraction
// handled by a polynomial: 2.5 gives about 1.414 * 4 = 5.66. The caller's limit of 120 either way
// keeps the exponent field valid.
float zweiHoch(float y)
{
    const float i = std::floor(y);
    const float f = y - i;
    const float p = (((((0.00133336f * f + 0.00961813f) * f + 0.05550411f) * f + 0.2402265f) * f + 0.6931472f) * f + 1.0f);
    const uint32_t bits = (uint32_t) ((int) i + 127) << 23;
    float basis;
    std::memcpy(&basis, &bits, 4);
    return p * basis;
}

float quantisiereLog(float m, bool an, float q)
{
    // Near-silent values skip the logarithm, which has no finite result at 0.
    if (!an || m < 1e-18f) return m;
    const float y = std::clamp(std::floor(std::log2(m) / q + 0.5f) * q, -120.0f, 120.0f);
    return zweiHoch(y);
}
} // namespace

void SteinCrush::rechne(Spektrum& s, float a, float b, float c)
{
    if (halt[0].empty() || s.binZahl < 2 || s.binZahl > maxBins || !s.betrag) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    const int haltZeit = std::clamp((int) (std::pow(32.0f, c) + 0.5f), 1, 32);
    // A hold time that was just shortened takes effect now instead of after the old count.
    if (zaehler[ch] > haltZeit) zaehler[ch] = haltZeit;
    float* H = halt[ch].data();
    if (zaehler[ch] < 1)
    {
        const int gruppe = std::clamp((int) (std::pow(64.0f, b) + 0.5f), 1, 64);
        const bool an = a * 24.0f > 0.05f;
        // Converts the step from dB to powers of two: a = 0.25 is 6 dB, so q is about 1 and a
        // magnitude of 3 rounds to about 4.
        const float q = a * 24.0f * 0.1660964f;
        if (gruppe < 2)
            for (int k = 0; k < n; ++k) H[k] = quantisiereLog(sauber(s.betrag[k]), an, q);
        else
            for (int st = 0; st < n; st += gruppe)
            {
                // The first bin of a group speaks for the whole group, and the others are not
                // read. b = 0.5 gives groups of 8.
                const float v = quantisiereLog(sauber(s.betrag[st]), an, q);
                for (int j = st; j < std::min(st + gruppe, n); ++j) H[j] = v;
            }
        zaehler[ch] = haltZeit;
    }
    --zaehler[ch];
    std::copy(H, H + n, s.betrag);
}

} // namespace lucenth
