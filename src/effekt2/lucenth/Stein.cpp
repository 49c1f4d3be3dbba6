/*
 * Creates the processor for a slot's type number and holds the shared code for moving energy
 * between bins and for smoothing a spectrum. An Ablage is sized once with vorbereiten; for each
 * frame nullen clears it, ablegen collects deposits and ausgeben writes them back.
 */
#include "Steine.h"
#include <cmath>

namespace lucenth
{

// Presets store these numbers, so renumbering a case changes how they sound.
std::unique_ptr<Stein> macheStein(int typ)
{
    switch (typ)
    {
        case 1: return std::make_unique<SteinSmear>();
        case 2: return std::make_unique<SteinBinDelay>();
        case 3: return std::make_unique<SteinShift>();
        case 4: return std::make_unique<SteinScramble>();
        case 5: return std::make_unique<SteinSnap>();
        case 6: return std::make_unique<SteinTrace>();
        case 7: return std::make_unique<SteinPhase>();
        case 8: return std::make_unique<SteinDecay>();
        case 9: return std::make_unique<SteinCrush>();
        case 10: return std::make_unique<SteinChord>();
        case 11: return std::make_unique<SteinSpread>();
        case 12: return std::make_unique<SteinFormant>();
        case 13: return std::make_unique<SteinDynamics>();
        case 14: return std::make_unique<SteinVocoder>();
        case 15: return std::make_unique<SteinReverse>();
        case 16: return std::make_unique<SteinFilter>();
        default: return nullptr;
    }
}

void Ablage::vorbereiten()
{
    leistung.assign(maxBins, 0.0f);
    maxBetrag.assign(maxBins, 0.0f);
    zielFrequenz.assign(maxBins, 0.0f);
}

void Ablage::nullen(int n)
{
    for (int k = 0; k < n; ++k)
    {
        // zielFrequenz may keep old values, as it is read only where a new maximum has been set.
        leistung[(size_t) k] = 0.0f;
        maxBetrag[(size_t) k] = 0.0f;
    }
}

void Ablage::ausgeben(Spektrum& s) const
{
    for (int k = 0; k < s.binZahl; ++k)
    {
        // Deposits add as power: 3 and 4 give 5, with the frequency of the 4.
        s.betrag[k] = std::sqrt(leistung[(size_t) k]);
        s.frequenz[k] = maxBetrag[(size_t) k] > 0.0f ? zielFrequenz[(size_t) k] : (float) k;
    }
    s.frequenzGeaendert = true;
}

void glatteHuelle(const float* m, int n, float breite, float* aus, double* summen)
{
    // Running sums make each window one subtraction; summen needs n + 1 places.
    summen[0] = 0.0;
    for (int k = 0; k < n; ++k) summen[k + 1] = summen[k] + (double) m[k] * (double) m[k];
    const float r = std::exp2(breite * 0.5f) - 1.0f;
    for (int k = 0; k < n; ++k)
    {
        // The window grows with frequency: at breite 1, bin 100 averages bins 58 to 142.
        const int half = (int) ((float) k * r) + 1;
        const int lo = std::max(0, k - half);
        const int hi = std::min(n - 1, k + half);
        const double mittel = (summen[hi + 1] - summen[lo]) / (double) (hi - lo + 1);
        aus[k] = mittel > 0.0 ? (float) std::sqrt(mittel) : 0.0f;
    }
}

} // namespace lucenth
