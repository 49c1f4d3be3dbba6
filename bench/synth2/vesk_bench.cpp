#include <benchmark/benchmark.h>

#include <vector>

#include "synth2/vesk/K_vesk.h"

namespace
{
// Every source sounding: four held swarms with sag coupling, both buzzes, both tones on a
// held chord in Twin mode with sub, sync and cross modulation, the matrix busy, and an
// effect program on each side.
void allesAn(vyxvst::Kern& k, vyxquib::VeskInstrument& e, int links, int rechts)
{
    auto setze = [&](const char* id, float v) { k.setzeParam(e.paramIndex(id), v); };
    for (const char* id : {"s1hold", "s2hold", "s3hold", "s4hold", "b1hold", "b2hold", "b1fm", "tsync"}) setze(id, 1);
    for (const char* id : {"s1sag", "s2sag"}) setze(id, 0.7f);
    setze("tkey", 1);
    setze("tsub", 0.5f);
    setze("txmod", 0.2f);
    setze("bnoi", 0.3f);
    setze("drgain", 0.4f);
    setze("m1src", 2); setze("m1dst", 4); setze("m1amt", 0.5f);
    setze("m2src", 3); setze("m2dst", 7); setze("m2amt", 0.3f);
    setze("m3src", 4); setze("m3dst", 0); setze("m3amt", 0.1f);
    setze("srun", 1);
    setze("fxl", (float) links);
    setze("fxr", (float) rechts);
    setze("fxmix", 0.5f);
}

void BM_VeskAllesZehnSekunden(benchmark::State& state)
{
    auto k = vyxvst::veskKernErzeugen();
    auto& e = *static_cast<vyxvst::K_vesk&>(*k).dsp;
    k->vorbereiten(1024);
    allesAn(*k, e, (int) state.range(0), (int) state.range(1));
    for (int t : {48, 60})
    {
        vyxquib::NotenEreignis n;
        n.typ = 1; n.a = (uint8_t) t; n.b = 100;
        k->ereignis(n);
    }
    std::vector<float> l(1024), r(1024);
    constexpr int bloecke = 480000 / 1024;
    for (auto _ : state)
    {
        for (int b = 0; b < bloecke; ++b)
        {
            k->rechne(l.data(), r.data(), 1024);
            benchmark::DoNotOptimize(l.data());
        }
    }
    // Rendered seconds per CPU second: the real-time factor.
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

// Halo / Echo (core programs), Glimmer / Backloop (the bank chain) and Thump / Sparks (the
// bank's tracker tone and its oscillator) in the two slots.
BENCHMARK(BM_VeskAllesZehnSekunden)->Args({1, 3})->Args({13, 51})->Args({41, 46})->Unit(benchmark::kMillisecond);
