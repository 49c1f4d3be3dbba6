#pragma once
// The load every pattern device's benchmark measures: 10 s at 48 kHz in 512-sample blocks
// on a running 120 bpm transport with one of its presets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/Kern.h"

namespace musterbench
{

// Renders the events of 10 s with the motor set to preset (its values, then its own apply step).
template <class Motor>
void zehnSekunden(benchmark::State& st, int preset)
{
    std::vector<vyxvst::KernEreignis> aus(2048);
    for (auto _ : st)
    {
        Motor m;
        const auto& p = Motor::presets()[(size_t) preset];
        for (int i = 0; i < Motor::paramZahl; ++i)
            m.setzeParam(i, p.werte[(size_t) i]);
        m.presetAnwenden(preset);
        m.setzeRate(48000);
        int summe = 0;
        for (int64_t s = 0; s < 480000; s += 512)
        {
            m.transport(true, 120, s / 24000.0, 4);
            summe += m.renderEreignisse(aus.data(), 256, s, 512);
        }
        benchmark::DoNotOptimize(summe);
    }
    st.SetLabel("10 s of events");
}

} // namespace musterbench
