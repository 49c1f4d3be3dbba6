// The tuning master's work per tick: the send key, and the 128 note frequencies of a
// section's scale (table scale, and a tonality-diamond cell).
#include <benchmark/benchmark.h>

#include "leader/MtsStimmung.h"

using namespace vyxvst;

static void mtsTabelle(benchmark::State& s)
{
    Abschnitt a;
    a.grundton = 2;
    a.skala = static_cast<int32_t>(s.range(0));
    MtsLage lage;
    lage.abschnitt = 0;
    MtsQuelle q;
    q.abschnitte = &a;
    q.abschnittZahl = 1;
    q.diamantAn = s.range(1) != 0;
    q.diamant.on = q.diamantAn;
    for (auto _ : s)
    {
        benchmark::DoNotOptimize(mtsSchluessel(lage));
        benchmark::DoNotOptimize(mtsStimmung(lage, q));
    }
}
// Arguments: the scale row, and whether the diamond is on.
BENCHMARK(mtsTabelle)->Args({0, 0})->Args({130, 0})->Args({0, 1})->Unit(benchmark::kMicrosecond);
