// Standard load of bruntar: all six voices held for 10 s at 48 kHz, low notes so every
// voice runs its full bank of 128 resonators (64 with Eco), and a strummed variant that
// re-strikes all six strings every 250 ms (note-on coefficients and fade-out voices).
// Also the load bruntar carries in the whole-plug-in chains: its default program under dense
// chords in 128-sample blocks.
// Prints the CPU cost as a fraction of real time ("rt_anteil", thread CPU time; below 0.05
// is 20x faster than real time; "x_wand" is the same from wall time).
#include <benchmark/benchmark.h>

#include "../gemeinsam/DichteAkkorde.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "synth1/bruntar/Bruntar.h"

using namespace vyxquib;

namespace
{
constexpr int rate = 48000;
constexpr int sekunden = 10;
constexpr int tasten[6] = {36, 43, 48, 52, 55, 60};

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

NotenEreignis an(int t)
{
    NotenEreignis e;
    e.typ = 1;
    e.a = (uint8_t) t;
    e.b = 110;
    return e;
}

// range(0): exciter (0 strike, 2 bow); range(1): Eco; range(2): re-strike every 250 ms
void bruntarLast(benchmark::State& st)
{
    std::vector<float> l(1024), r(1024);
    for (auto _ : st)
    {
        auto b = bruntarErzeugen();
        b->setzeParam(12, 6.0f);                      // six voices
        b->setzeParam(2, 12000.0f);                   // long decay keeps every voice alive
        b->setzeParam(3, 0.0f);                       // harmonic: the most modes below 21.6 kHz
        b->setzeParam(5, (float) st.range(0));
        b->setzeParam(16, (float) st.range(1));
        b->setzeParam(18, 0.3f);                      // snap: pick noise and retuning
        for (int t : tasten) b->ereignis(an(t), 0);
        const bool strum = st.range(2) != 0;
        const auto a = std::chrono::steady_clock::now();
        const double c0 = cpuSekunden();
        int bisSchlag = 12000;
        for (int n = 0; n < rate * sekunden; n += 1024)
        {
            b->rechne(l.data(), r.data(), 1024);
            if (strum && (bisSchlag -= 1024) <= 0)
            {
                bisSchlag += 12000;
                for (int t : tasten) b->ereignis(an(t), 0);
            }
        }
        const double sek = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        benchmark::DoNotOptimize(l.data());
        bericht(st, sek, cpuSekunden() - c0);
    }
}
// The chains' load: the default program, a three-note chord every eighth note at 120 bpm.
void bruntarKette(benchmark::State& st)
{
    constexpr int block = 128;
    std::vector<float> l(block), r(block);
    for (auto _ : st)
    {
        auto b = bruntarErzeugen();
        const auto a = std::chrono::steady_clock::now();
        const double c0 = cpuSekunden();
        vyxbench::dichtSpielen(*b, rate, sekunden, block, l.data(), r.data());
        const double sek = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        benchmark::DoNotOptimize(l.data());
        bericht(st, sek, cpuSekunden() - c0);
    }
}
} // namespace

BENCHMARK(bruntarKette)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bruntarLast)
    ->ArgsProduct({{0, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"exc", "eco", "strum"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);
