#pragma once
// What a converter between two given rates reads and never writes: the filter table, the
// taps by table phase, the exact taps of a rational ratio and their group layout. Built
// once per pair of rates and shared by every converter between them, so the slots of a
// chain neither compute nor hold it eight times over.
#include <memory>
#include <vector>
#include "GruppenTafel.h"

namespace vyxvst
{

class UmrechnerTafel
{
public:
    // The tables for converting from einRate to ausRate (both positive and finite).
    static std::shared_ptr<const UmrechnerTafel> fuer(double einRate, double ausRate);

    double schritt = 1.0, grenze = 0.95;
    int halbeLaenge = 18, taps = 35;
    // The filter sampled every 1/512 input sample (L * 1024 + 4 entries).
    std::vector<float> tabelle;
    // Tap weights by phase: for each of the 513 table phases the 2L-1 taps side by side
    // (and their differences to the next phase), so one output sample reads two
    // contiguous rows and the dot product runs four taps at a time.
    std::vector<float> phasen, phasenSchritt;
    // When the rate ratio is a fraction p/q with a small q (44.1 <-> 48, 96 <-> 48 kHz),
    // every output sample falls on one of q phases: their taps are computed exactly
    // once, and an output sample reads one row without interpolating.
    std::vector<float> genau;
    int genauPhasen = 0;
    // The exact taps laid out for groups of outputs; null when there are none.
    std::unique_ptr<const GruppenTafel> gruppen;
};

} // namespace vyxvst
