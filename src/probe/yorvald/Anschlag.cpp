/*
 * Finishes the spectral result by finding the source's attacks, blending them back in and matching
 * the loudness. anschlaegeBewahren gets the onsets from einsatzZeiten and hands them to the caller
 * even when nothing is blended; pegelAnpassen works on its channels independently. Both onset
 * steps take their lengths from channel 0, so the other channels must be at least as long.
 */
#include "Anschlag.h"

#include <algorithm>
#include <cmath>

namespace yorvald
{

std::vector<double> einsatzZeiten(const KanalListe& quelle, int rate)
{
    const long c = std::max(1L, rundeGerade(rate * 0.005));
    const long d = quelle.empty() ? 0 : (long) quelle[0].size() / c;
    if (d <= 2) return { 0.0 };
    std::vector<double> r((std::size_t) d), s((std::size_t) d);
    for (long i = 0; i < d; ++i)
    {
        double q = 0.0;
        for (const auto& k : quelle)
            for (long j = i * c; j < (i + 1) * c; ++j) q += k[(std::size_t) j] * k[(std::size_t) j];
        r[(std::size_t) i] = std::sqrt(q / ((double) c * (double) quelle.size()));
    }
    double groesste = 0.0;
    for (long i = 0; i < d; ++i)
    {
        // Rises alone count as onset strength; block 0 is measured against silence, so a sample
        // that starts loud gets an onset at 0.
        s[(std::size_t) i] = std::max(0.0, r[(std::size_t) i] - (i > 0 ? r[(std::size_t) i - 1] : 0.0));
        groesste = std::max(groesste, s[(std::size_t) i]);
    }
    std::vector<double> aus;
    if (s[0] > 0.001) aus.push_back(0.0);
    for (int p : spitzenFinden(s.data(), (int) d, std::max(0.001, 0.15 * groesste), 12))
        aus.push_back((double) p * (double) c / rate);
    return aus;
}

void anschlaegeBewahren(KanalListe& ergebnis, const KanalListe& quelle, int rate, double menge, std::vector<double>& einsaetze)
{
    einsaetze = einsatzZeiten(quelle, rate);
    if (menge <= 0.0 || ergebnis.empty() || quelle.empty()) return;
    const long lAus = (long) ergebnis[0].size(), lQuelle = (long) quelle[0].size();
    if (lQuelle == 0) return;
    const long g = std::min(lQuelle, rundeGerade(rate * 0.065));
    const std::size_t kanaele = std::min(ergebnis.size(), quelle.size());
    std::vector<double> w;
    for (double o : einsaetze)
    {
        const long a = std::max(0L, rundeGerade(rate * o));
        // The onset keeps its relative place: at 48 kHz, with 48000 source and 96000 result
        // samples, 0.25 s reads from 12000 and writes at 24000.
        const long b = std::max(0L, rundeGerade((double) lAus * rate * o / (double) lQuelle));
        const long n = std::min({ g, lQuelle - a, lAus - b });
        if (n <= 1) continue;
        w.resize((std::size_t) n);
        for (long i = 0; i < n; ++i)
            w[(std::size_t) i] = (0.5 + 0.5 * std::cos((double) i * 3.14159265358979323846 / (double) (n - 1))) * menge;
        // The weight also rises from 0 over about 2 ms, so the blend starts without a jump.
        const long F = std::min(n, std::max(1L, rundeGerade(rate * 0.002)));
        if (F >= 2)
            for (long i = 0; i < F; ++i) w[(std::size_t) i] *= (double) i / (double) (F - 1);
        else
            w[0] = 0.0;
        for (std::size_t c = 0; c < kanaele; ++c)
            for (long i = 0; i < n; ++i)
                ergebnis[c][(std::size_t) (b + i)] = w[(std::size_t) i] * quelle[c][(std::size_t) (a + i)] + (1.0 - w[(std::size_t) i]) * ergebnis[c][(std::size_t) (b + i)];
    }
}

void pegelAnpassen(KanalListe& k, int rate)
{
    const double decke = std::pow(10.0, -0.05);
    const double rms = aktivRms(k, rate);
    double spitze = 0.0;
    for (const auto& c : k)
        for (double v : c) spitze = std::max(spitze, std::fabs(v));
    // Near silence is left as it is, which also avoids dividing by zero.
    if (rms <= 1e-9 || spitze <= 1e-9) return;
    // The third limit lets peaks pass the ceiling by at most 6 dB, which spitzenBegrenzen then
    // takes down.
    const double gain = std::min({ std::pow(10.0, -0.8) / rms, std::pow(10.0, 1.5), std::pow(10.0, 0.3) * decke / spitze });
    for (auto& c : k)
        for (double& v : c) v *= gain;
    if (spitze * gain > decke) spitzenBegrenzen(k, rate, decke);
}

} // namespace yorvald
