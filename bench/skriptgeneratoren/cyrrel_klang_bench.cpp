// The drum circle's sound engine: ten seconds at 48 kHz with all eight voices sounding
// (the four anchor sounds in turn, a 32nd note apart at 120 bpm, 0.6 s each, so every
// new hit steals a voice while the other seven ring), reverb at 0.35. Real time per iteration is
// ten seconds, so 10 s divided by the time shown is the engine's multiple of real time.
#include <benchmark/benchmark.h>

#include <memory>

#include "../../tests/skriptgeneratoren/CyrrelTreffer.h"

static void cyrrelKlangAchtStimmen(benchmark::State& s)
{
    using vyxquib::CyrrelKlang;
    for (auto _ : s)
    {
        s.PauseTiming();
        auto k = std::make_unique<CyrrelKlang>();
        k->zuruecksetzen();
        cyrreltest::Ring ring;
        k->ring = ring.sicht();
        k->eingaben(-2.0, 0.35, 1.0, 120.0, 0.0, 0.0);
        int treffer = 0;
        double summe = 0.0;
        s.ResumeTiming();
        for (int i = 0; i < 480000; ++i)
        {
            // Keep the ring a few hits ahead of the playhead, as the script does.
            while (treffer * 0.125 < k->spielkopf + 2.0)
            {
                cyrreltest::Treffer t = cyrreltest::anker(treffer % 4, treffer * 0.125);
                t[30] = static_cast<float>((treffer % 3) - 1) * 0.5f;
                ring.schreibe(t);
                ++treffer;
            }
            double o[2];
            k->schritt(o);
            summe += o[0];
        }
        benchmark::DoNotOptimize(summe);
        s.counters["stimmen"] = k->klingend();
    }
}
BENCHMARK(cyrrelKlangAchtStimmen)->Name("CyrrelKlang")->Unit(benchmark::kMillisecond)->Iterations(3);
