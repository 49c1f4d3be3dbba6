#pragma once
// The 128 note frequencies the leader sends as tuning master, and the key that tells when
// they must be sent again.
#include <array>
#include <cstdint>

#include "Abschnitt.h"
#include "Diamant.h"
#include "MosSkala.h"

namespace vyxvst
{

// What one tick of the master reads from the leader.
struct MtsLage
{
    float a4 = 440.0f;
    int32_t grundton = 0;          // Root parameter
    int32_t skala = 0;             // Scale parameter
    int32_t generation = 0;        // section-list generation
    int32_t override_ = 0;         // scale override in force (0: song)
    int32_t harmonieSchluessel = 0;
    int32_t abschnitt = -1;        // section indicator: -1, a user section, or 1000 + active index
};

// The harmony sources the table is built from (copies taken under the leader's lock).
struct MtsQuelle
{
    const Abschnitt* abschnitte = nullptr;
    int abschnittZahl = 0;
    bool diamantAn = false;
    DiamantEinstellung diamant;
    bool mosAn = false;
    MosSkala mos;
};

// Changes whenever anything the table depends on changes (32-bit wrapping hash).
uint32_t mtsSchluessel(const MtsLage& lage);

// Frequency in Hz of every MIDI note: key root + 60 is the root near middle C, each key
// above it the next scale step; clamped to 1..20000 Hz.
std::array<double, 128> mtsStimmung(const MtsLage& lage, const MtsQuelle& quelle);

} // namespace vyxvst
