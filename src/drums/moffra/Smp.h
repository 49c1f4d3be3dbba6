#pragma once
// A prepared drum sample: mono float samples at 48 kHz and its length in seconds.
#include <vector>

namespace moffra
{

struct Smp
{
    std::vector<float> daten;
    double dauer = 0;
};

} // namespace moffra
