#pragma once
// The kernel's view of the zone sampler's parameters: 434 rows in host order with English
// labels, each mapped to its engine parameter, and which rows the host does not see.
#include "host/Instrument.h"

namespace grebbin
{

struct KatalogZeile
{
    vyxquib::ParamInfo info;   // id, English label, range, default, skew 1, unit
    int art;                   // 0 continuous, 1 whole or switch, 2 choice
    bool verborgen;            // no host parameter
    const char* const* auswahl;   // the engine row's labels, cut to the host row's range; null for no choice
};

// Kernel row k (0..433, unchecked).
const KatalogZeile& katalogZeile(int k);
// Engine index of kernel row k.
int katalogMotor(int k);

constexpr int sichtbareZeilen = 417;

} // namespace grebbin
