#pragma once
// Finishing stages of the spectral job: source onsets, the source's first 65 ms after each
// onset crossfaded back into the result (AttackKeep), and loudness matching with a limiter.
#include "SpektralWerkzeug.h"

namespace yorvald
{

// Onset times in seconds of the source (5 ms blocks, rises at least 60 ms apart).
std::vector<double> einsatzZeiten(const KanalListe& quelle, int rate);
// Fills einsaetze and, when menge > 0, restores the source's attacks into ergebnis.
void anschlaegeBewahren(KanalListe& ergebnis, const KanalListe& quelle, int rate, double menge, std::vector<double>& einsaetze);
// Brings k to -16 dBFS active RMS (at most +30 dB), peaks limited to -1 dBFS.
void pegelAnpassen(KanalListe& k, int rate);

} // namespace yorvald
