#pragma once
// The chain plan: how followers stagger section changes (packed into the bus's Kettenwort).
#include <cstdint>
#include "Abschnitt.h"
#include "host/LeiterBus.h"

namespace vyxvst
{

using Kettenplan = Kettenwort;

struct KettenGrenzen
{
    double minAbstand = 1e9;    // smallest gap between published entries (quarter notes)
    double schleifenLaenge = 0; // loop length when the loop is unrolled, else 0
    int32_t durchlaeufe = 0;    // loop passes published
    bool historieGekappt = false;
};

// order: Stagger Order index; spread: Stagger in beats; gewichte: the six layer weights.
Kettenplan kettenplanBauen(int order, double spread, const double gewichte[6], const KettenGrenzen& g);

// Loop passes that fit into 64 entries for the active list (positions (takt-1) * taktLaenge).
int32_t schleifenDurchlaeufe(const Abschnitt* liste, int zahl, double taktLaenge, double start, double laenge,
                             bool mitHistorie, int32_t* historienZahl);

} // namespace vyxvst
