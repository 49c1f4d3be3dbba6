#include <benchmark/benchmark.h>

#include "../gemeinsam/DichteAkkorde.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

#include "synth2/stoquin/K_stoquin.h"
#include "synth2/stoquin/StoquinInstrument.h"

namespace
{
// CPU time of this thread: other load on the machine does not count against the engine.
double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}
} // namespace

static void BM_StoquinVierStimmen(benchmark::State& state)
{
    auto k = vyxvst::stoquinKernErzeugen();
    k->vorbereiten(1024);
    k->setzeParam(18, 3);   // three layers per voice
    for (int t : {48, 55, 60, 64})
    {
        vyxquib::NotenEreignis e;
        e.typ = 1; e.a = (uint8_t) t; e.b = 100;
        k->ereignis(e);
    }
    std::vector<float> l(1024), r(1024);
    for (auto _ : state)
    {
        k->rechne(l.data(), r.data(), 1024);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_StoquinVierStimmen);

// The load stoquin carries in the whole-plug-in chains: its default program (two layers,
// High quality), a three-note chord every eighth note at 120 bpm, each held for a second,
// in 128-sample blocks, 10 s at 48 kHz. "rt_anteil" is the CPU time over real time.
static void stoquinKette(benchmark::State& st)
{
    constexpr int rate = 48000, block = 128, sekunden = 10;
    std::vector<float> l(block), r(block);
    for (auto _ : st)
    {
        auto s = vyxquib::stoquinErzeugen();
        s->vorbereiten(block);
        vyxbench::DichteAkkorde noten(rate);
        const double a = cpuSekunden();
        for (long t = 0; t < (long) rate * sekunden; t += block)
        {
            noten.block(t, block, *s);
            s->rechne(l.data(), r.data(), block);
        }
        const double sek = cpuSekunden() - a;
        benchmark::DoNotOptimize(l.data());
        st.counters["rt_anteil"] = sek / sekunden;
        st.counters["x_echtzeit"] = sekunden / sek;
    }
}
BENCHMARK(stoquinKette)->Iterations(1)->Unit(benchmark::kMillisecond);
