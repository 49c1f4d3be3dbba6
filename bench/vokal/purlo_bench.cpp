#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vokal/purlo/Purlo.h"

// Full voices: eight held keys with a choir of four on layers A and B (Voices blended
// half with Female: all 32 shared voices busy), the speech layer hitting eight times a
// second, and the room reverb at 40 % - 10 s at 48 kHz per iteration. The factory slots
// hold stand-in audio of the lengths their descriptions expect.
static void BM_PurloVolleStimmen(benchmark::State& state)
{
    std::vector<std::vector<float>> audio(9);
    SampleDaten d[9];
    vyxquib::Purlo e;
    for (int i = 0; i < 9; ++i)
    {
        audio[(size_t) i].resize((size_t) vyxquib::werkBeschreibung(i).frames);
        for (size_t j = 0; j < audio[(size_t) i].size(); ++j)
            audio[(size_t) i][j] = float(0.3 * std::sin(double(j) * 0.031) + 0.1 * std::sin(double(j) * 0.173));
        d[i].links = d[i].rechts = audio[(size_t) i].data();
        d[i].frames = (int64_t) audio[(size_t) i].size();
        e.setzeSample(i, &d[i]);
    }
    const auto setze = [&](const char* id, float v) { e.setzeParam(e.paramIndex(id), v); };
    setze("choir", 4);
    setze("setb", 2);
    setze("blend", 50);
    setze("scatter", 60);
    setze("sloppy", 30);
    setze("spmix", 40);
    setze("sprate", 8);
    setze("mix", 40);
    setze("envamt", 30);
    std::vector<float> l(1024), r(1024);
    e.rechne(l.data(), r.data(), 1024);
    for (int k = 0; k < 8; ++k)
    {
        vyxquib::NotenEreignis n;
        n.typ = 1;
        n.a = (uint8_t) (48 + 3 * k);
        n.b = 100;
        e.ereignis(n, 0);
    }
    for (int b = 0; b < 50; ++b)
        e.rechne(l.data(), r.data(), 1024);   // every voice past its attack and into grains
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b)
            e.rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["stimmen"] = e.stimmenAnzahl();
}
BENCHMARK(BM_PurloVolleStimmen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
