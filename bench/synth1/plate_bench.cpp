// Standard load of the plate engines: one plate kept sounding for 10 s at 48 kHz.
// Prints the CPU cost as a fraction of real time ("rt_anteil"; below 0.05 is 20x faster).
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <vector>

#include "synth1/fennik/FennikEffekt.h"
#include "synth1/tavrik/TavrikInstrument.h"

using namespace vyxquib;

namespace
{
// CPU time of this thread: other load on the machine does not count against the engine.
double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

constexpr int rate = 48000;
constexpr int sekunden = 10;

void bericht(benchmark::State& st, double sek)
{
    st.counters["rt_anteil"] = sek / sekunden;
    st.counters["x_echtzeit"] = sekunden / sek;
}

void tavrikLast(benchmark::State& st)
{
    const bool eco = st.range(0) != 0;
    const float bloomWert = (float) st.range(1) / 100.0f;
    std::vector<float> l(1024), r(1024);
    for (auto _ : st)
    {
        auto t = tavrikErzeugen();
        t->setzeParam(14, eco ? 1.f : 0.f);
        t->setzeParam(1, bloomWert);
        t->setzeParam(11, 0.3f);   // a slow roll keeps the held plate excited
        NotenEreignis e;
        e.typ = 1;
        e.a = 60;
        e.b = 120;
        t->ereignis(e, 0);
        const double a = cpuSekunden();
        for (int n = 0; n < rate * sekunden; n += 1024) t->rechne(l.data(), r.data(), 1024);
        const double sek = (cpuSekunden() - a);
        benchmark::DoNotOptimize(l.data());
        bericht(st, sek);
    }
}

void fennikLast(benchmark::State& st)
{
    const bool eco = st.range(0) != 0;
    std::vector<float> l(1024), r(1024);
    for (auto _ : st)
    {
        auto f = fennikErzeugen();
        f->setzeParam(11, eco ? 1.f : 0.f);
        f->setzeParam(9, 0.5f);
        uint32_t z = 1;
        double sek = 0;
        for (int n = 0; n < rate * sekunden; n += 1024)
        {
            for (int i = 0; i < 1024; ++i)
            {
                z = z * 1664525u + 1013904223u;
                l[(size_t) i] = r[(size_t) i] = 0.3f * ((float) (z >> 8) / 8388608.0f - 1.0f);
            }
            const double a = cpuSekunden();
            f->verarbeite(l.data(), r.data(), 1024);
            sek += (cpuSekunden() - a);
        }
        benchmark::DoNotOptimize(l.data());
        bericht(st, sek);
    }
}
} // namespace

BENCHMARK(tavrikLast)->ArgNames({"eco", "bloom"})->Args({0, 60})->Args({0, 0})->Args({1, 60})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(fennikLast)->ArgNames({"eco"})->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
