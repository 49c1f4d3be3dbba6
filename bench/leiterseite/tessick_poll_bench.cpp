// The leader page's replies: the 100 ms poll (with 64 sections and a Tonnetz plan) and the
// start-up reply with the 409 scales.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

#include "host/LeiterBus.h"
#include "leader/TessickProcessor.h"
#include "leader/editor/TessickNatives.h"

using namespace vyxvst;

namespace
{
// Holds one leader page, filled once and shared by both benchmarks, so neither times the set-up.
// The constructor loads the song and then sends four Tonnetz operations through the same native
// interface whose replies are timed.
struct Seite
{
    Seite()
    {
        for (int i = 0; i < 64; ++i)
        {
            Abschnitt a;
            a.takt = 1 + 2 * i;
            a.grundton = i % 12;
            // 7 and 409 share no factor, so the 64 sections get 64 different scales; i = 59 gives
            // 413, which wraps to 4.
            a.skala = (i * 7) % 409;
            a.stufe = i % 5;
            a.akkordArt = 1 + i % 2;
            liste.push_back(a);
        }
        p.abschnitteSetzen(liste);
        // The loop variable is an int, so each letter is passed as its character code, 'P' as 80.
        for (int c : {'P', 'L', 'R', 'N'})
            n.set({juce::var("tn_op"), juce::var(c)});
    }
    // Member order matters: JUCE is initialised before the processor is built, and n, which is
    // bound to p, is destroyed before it.
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<Abschnitt> liste;
    TessickProcessor p;
    TessickNatives n{p};
};

Seite& seite()
{
    // Must stay above the static page, so the bus name is in the environment before the processor
    // is constructed.
    static const bool bus = [] { return setenv("VYX_LEITERBUS_NAME", ("/vyxbench_seite_" + std::to_string(getpid())).c_str(), 1) == 0; }();
    (void) bus;
    static Seite s;
    return s;
}

void BM_TeskPoll(benchmark::State& state)
{
    auto& s = seite();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.n.poll({}));
}
BENCHMARK(BM_TeskPoll)->Unit(benchmark::kMicrosecond);

void BM_TeskInit(benchmark::State& state)
{
    auto& s = seite();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.n.init({}));
}
BENCHMARK(BM_TeskInit)->Unit(benchmark::kMicrosecond);
} // namespace
