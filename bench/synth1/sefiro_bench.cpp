// Standard load of the five-voice synth: all five voices held for 10 s at 48 kHz, with
// the reverb and drive in use; and the dense notes of the whole-plug-in chains. Prints the CPU cost as a fraction of real time
// ("rt_anteil"; below 0.05 is 20x faster than real time).
#include <benchmark/benchmark.h>

#include "../gemeinsam/DichteAkkorde.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

#include "synth1/sefiro/SefiroInstrument.h"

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

void sefiroLast(benchmark::State& st)
{
    const int preset = (int) st.range(0);
    std::vector<float> l(1024), r(1024);
    for (auto _ : st)
    {
        auto s = sefiroErzeugen();
        if (preset >= 0) s->presetLaden(preset);
        s->setzeParam(s->paramIndex("pmode"), 0);   // five voices, one note each
        s->setzeParam(s->paramIndex("drmix"), 0.3f);
        s->setzeParam(s->paramIndex("arel"), 3000);
        for (int k = 0; k < 5; ++k)
        {
            NotenEreignis e;
            e.typ = 1;
            e.a = (uint8_t) (48 + 5 * k);
            e.b = 100;
            s->ereignis(e, 0);
        }
        const double a = cpuSekunden();
        for (int n = 0; n < rate * sekunden; n += 1024) s->rechne(l.data(), r.data(), 1024);
        const double sek = (cpuSekunden() - a);
        benchmark::DoNotOptimize(l.data());
        st.counters["rt_anteil"] = sek / sekunden;
        st.counters["x_echtzeit"] = sekunden / sek;
    }
}

// The load sefiro carries in the whole-plug-in chains: its default program, a three-note
// chord every eighth note at 120 bpm, each held for a half note, in 128-sample blocks.
void sefiroKette(benchmark::State& st)
{
    constexpr int block = 128;
    std::vector<float> l(block), r(block);
    for (auto _ : st)
    {
        auto s = sefiroErzeugen();
        const double a = cpuSekunden();
        vyxbench::dichtSpielen(*s, rate, sekunden, block, l.data(), r.data());
        const double sek = (cpuSekunden() - a);
        benchmark::DoNotOptimize(l.data());
        st.counters["rt_anteil"] = sek / sekunden;
        st.counters["x_echtzeit"] = sekunden / sek;
    }
}
} // namespace

// -1: the default sound; 0 "Slow Tide" (LP24 pad); 43 "Honk Bass" (BP36); 67 "Loop Tremor".
BENCHMARK(sefiroLast)->ArgName("preset")->Arg(-1)->Arg(0)->Arg(43)->Arg(67)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(sefiroKette)->Iterations(1)->Unit(benchmark::kMillisecond);
