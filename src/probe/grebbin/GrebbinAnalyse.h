#pragma once
// What the zone sampler learns from a main sample: a 5 ms loudness envelope, onsets,
// three sets of eight automatic stage positions and a waveform overview.
#include <cstdint>
#include <memory>
#include <vector>
#include "host/SampleDaten.h"

namespace grebbin
{

struct SampleAnalyse
{
    std::vector<float> rms;
    std::vector<float> spitze;
    std::vector<int32_t> einsaetze;
    double hopMs = 5.0;
    double laengeMs = 0.0;
    double autoOrte[3][8] = {};   // onsets, loudest, quietest (percent)
    std::vector<float> uebersicht;
};

// Analyses a sample at 48 kHz; null for none, no frames or no left samples.
std::unique_ptr<SampleAnalyse> analysieren(const SampleDaten* d);

// Peak-per-point overview of werte with at most m points, scaled to 0..1 in steps of 0.001.
std::vector<float> uebersichtBilden(const std::vector<float>& werte, int m);

} // namespace grebbin
