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
        auto& a = audio[(size_t) i];
        a.resize((size_t) vyxquib::werkBeschreibung(i).frames);
        // Two sines by turning phasors, set exactly every 4096 frames: the library sine for
        // each of these frames would cost more than the engine's whole measured run.
        const double w1 = 0.031, w2 = 0.173, c1 = std::cos(w1), s1 = std::sin(w1), c2 = std::cos(w2), s2 = std::sin(w2);
        double x1 = 1, y1 = 0, x2 = 1, y2 = 0;
        for (size_t j = 0; j < a.size(); ++j)
        {
            if (j % 4096 == 0)
            {
                x1 = std::cos(double(j) * w1), y1 = std::sin(double(j) * w1);
                x2 = std::cos(double(j) * w2), y2 = std::sin(double(j) * w2);
            }
            a[j] = float(0.3 * y1 + 0.1 * y2);
            const double t1 = x1 * c1 - y1 * s1, t2 = x2 * c2 - y2 * s2;
            y1 = y1 * c1 + x1 * s1, y2 = y2 * c2 + x2 * s2;
            x1 = t1, x2 = t2;
        }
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
