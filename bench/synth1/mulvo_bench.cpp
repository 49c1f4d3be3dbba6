// Standard load of mulvo: the eight-cell network running for 10 s at 48 kHz with a held
// note, driven by audio input, optionally with the space network and the random drift.
// Prints the CPU cost as a fraction of real time ("rt_anteil", thread CPU time; below 0.05
// is 20x faster than real time; "x_wand" is the same from wall time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <vector>

#include "synth1/mulvo/MulvoInstrument.h"

using namespace vyxquib;

namespace
{
constexpr int rate = 48000;
constexpr int sekunden = 10;

// CPU time of this thread: on a loaded machine wall time mostly measures the others.
double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

void bericht(benchmark::State& st, double sek, double cpu)
{
    st.counters["rt_anteil"] = cpu / sekunden;
    st.counters["x_echtzeit"] = sekunden / cpu;
    st.counters["x_wand"] = sekunden / sek;
}

// range(0): space network and drift on
void mulvoLast(benchmark::State& st)
{
    std::vector<float> l(1024), r(1024), ein(1024);
    for (int i = 0; i < 1024; ++i) ein[i] = 0.1f * std::sin(i * 0.05f);
    for (auto _ : st)
    {
        auto m = mulvoErzeugen();
        m->setzeParam(0, 1.0f);
        m->setzeParam(19, 1.0f);   // external input on
        if (st.range(0))
        {
            m->setzeParam(22, 1.0f);   // space
            m->setzeParam(24, 1.0f);   // drift
            m->setzeParam(25, 5.0f);
        }
        for (int k = 0; k < 8; ++k) m->setzeParam(10 + k, (float) (3 + 2 * k));
        NotenEreignis e;
        e.typ = 1;
        e.a = 62;
        e.b = 100;
        m->ereignis(e, 0);
        const auto a = std::chrono::steady_clock::now();
        const double c0 = cpuSekunden();
        for (int n = 0; n < rate * sekunden; n += 1024)
        {
            m->eingang(ein.data(), ein.data(), 1024);
            m->rechne(l.data(), r.data(), 1024);
        }
        const double sek = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        benchmark::DoNotOptimize(l.data());
        bericht(st, sek, cpuSekunden() - c0);
    }
}
} // namespace

BENCHMARK(mulvoLast)->Arg(0)->Arg(1)->ArgName("raum")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
