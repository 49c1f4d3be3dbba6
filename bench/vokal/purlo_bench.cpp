#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "vokal/purlo/Purlo.h"

// Full voices: eight held keys with a choir of four on layers A and B (Voices blended
// half with Female: all 32 shared voices busy), the speech layer hitting eight times a
// second, and the room reverb at 40 % - 10 s at 48 kHz per iteration. The factory slots
// hold stand-in audio of the lengths their descriptions expect.
static void BM_PurloVolleStimmen(benchmark::State& state)
{
    // 0.3 sin(0.031 j) + 0.1 sin(0.173 j), built block by block from tables of one block's
    // turns: a library sine for each of these frames would cost more than the engine's
    // whole measured run, and callgrind counts it with the engine.
    constexpr int blockFrames = 4096;
    const double w1 = 0.031, w2 = 0.173;
    std::vector<double> tab((size_t) 4 * blockFrames);
    for (int k = 0; k < blockFrames; ++k)
    {
        tab[(size_t) k] = 0.3 * std::cos(k * w1);
        tab[(size_t) (blockFrames + k)] = 0.3 * std::sin(k * w1);
        tab[(size_t) (2 * blockFrames + k)] = 0.1 * std::cos(k * w2);
        tab[(size_t) (3 * blockFrames + k)] = 0.1 * std::sin(k * w2);
    }
    std::unique_ptr<float[]> audio[9];
    SampleDaten d[9];
    vyxquib::Purlo e;
    for (int i = 0; i < 9; ++i)
    {
        const int64_t frames = vyxquib::werkBeschreibung(i).frames;
        audio[i].reset(new float[(size_t) frames]);
        float* a = audio[i].get();
        for (int64_t j0 = 0; j0 < frames; j0 += blockFrames)
        {
            const double s1 = std::sin(double(j0) * w1), c1 = std::cos(double(j0) * w1);
            const double s2 = std::sin(double(j0) * w2), c2 = std::cos(double(j0) * w2);
            const auto block = [&](int n) {
                for (int k = 0; k < n; ++k)
                    a[j0 + k] = float(s1 * tab[(size_t) k] + c1 * tab[(size_t) (blockFrames + k)]
                                      + s2 * tab[(size_t) (2 * blockFrames + k)] + c2 * tab[(size_t) (3 * blockFrames + k)]);
            };
            // A whole block has a fixed count, so the compiler runs it as vectors.
            if (frames - j0 >= blockFrames) block(blockFrames);
            else block((int) (frames - j0));
        }
        d[i].links = d[i].rechts = a;
        d[i].frames = frames;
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
