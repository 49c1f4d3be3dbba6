#pragma once
// A prepared drum sample: mono float samples at 48 kHz and its length in seconds.
#include <string>
#include <vector>

namespace moffra
{

struct Smp
{
    std::vector<float> daten;
    double dauer = 0;
    std::string huelle;     // the page's waveform overview (JSON)
    double quellDauer = 0;  // the whole file's length in s, before the cut
};

} // namespace moffra
