#include <benchmark/benchmark.h>

#include <vector>

#include "synth3/glimmet/K_glimmet.h"

// All twelve voices sounding, of four stacked oscillators with the polygon pulled in and
// stereo reads: the heaviest load. The engine holds at most eight keys (a ninth fades out
// the oldest), so eight are held and four release slowly; every 80000 samples the oldest
// held key is let go and the key released longest ago struck again, taking over its
// still-sounding slot, so no voice runs out over any number of iterations. 10 s at 48 kHz
// per iteration.
static void BM_GlimmetZwoelfStimmen(benchmark::State& state)
{
    vyxvst::K_glimmet k;
    k.vorbereiten(1024);
    k.setzeParam(7, 4);     // voices
    k.setzeParam(3, 50);    // pull
    k.setzeParam(21, 6000); // release
    auto note = [&](int typ, int t) {
        vyxquib::NotenEreignis e;
        e.typ = (uint8_t) typ; e.a = (uint8_t) t; e.b = 100;
        k.ereignis(e);
    };
    constexpr int tasten = 12;
    auto taste = [](int i) { return 36 + 3 * (i % tasten); };
    std::vector<float> l(1024), r(1024);
    // The four to release are struck first and let go once their attack is over.
    for (int t = 0; t < 4; ++t) note(1, taste(t));
    for (int b = 0; b < 5; ++b) k.rechne(l.data(), r.data(), 1024);
    for (int t = 0; t < 4; ++t) note(0, taste(t));
    for (int t = 4; t < tasten; ++t) note(1, taste(t));
    int aeltesteGehaltene = 4;
    int wenigste = tasten;
    for (auto _ : state)
    {
        for (int abschnitt = 0; abschnitt < 6; ++abschnitt)
        {
            for (int b = 0; b < 78; ++b) k.rechne(l.data(), r.data(), 1024);
            k.rechne(l.data(), r.data(), 128);
            if (k.dsp->aktiveStimmen() < wenigste) wenigste = k.dsp->aktiveStimmen();
            note(0, taste(aeltesteGehaltene));
            note(1, taste(aeltesteGehaltene + 8));
            ++aeltesteGehaltene;
        }
        benchmark::DoNotOptimize(l.data());
    }
    // The fewest voices found sounding at the end of any 80000 samples.
    state.counters["stimmen"] = wenigste;
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlimmetZwoelfStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
