#include <benchmark/benchmark.h>

#include <vector>

#include "synth3/dunvek/DunvekInstrument.h"
#include "synth3/dunvek/DunvekKern.h"
#include "synth3/dunvek/Gewichtsstufe.h"
#include "synth3/dunvek/K_dunvek.h"

// The voice with FM, noise, drive, console and two LFOs, then the weight stage (every
// part on) and the post filter following the traced filter: 10 s at 48 kHz per iteration.
static void BM_DunvekStimmeGewichtNachfilter(benchmark::State& state)
{
    auto e = vyxquib::dunvekErzeugen();
    e->presetLaden(7);   // "Trip Growl"
    e->setzeParam(vyxquib::dNLvl, 20);
    e->setzeParam(vyxquib::dSlope, 1);
    e->vorbereiten(1024);
    vyxquib::Gewichtsstufe g;
    vyxquib::NachFilter f;
    const float w[6] = {140, 60, 50, 55, 45, 40};
    std::vector<float> l(1024), r(1024), fc(1024), k(1024), st(1024);
    double ppq = 0;
    int schritt = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b, ++schritt)
        {
            if (schritt % 12 == 0)
            {
                vyxquib::NotenEreignis n;
                n.typ = 1;
                n.a = (uint8_t) (36 + schritt % 7);
                n.b = 100;
                e->ereignis(n, 0);
            }
            e->rechneMitFilter(l.data(), r.data(), 1024, fc.data(), k.data(), st.data());
            g.rechne(l.data(), r.data(), 1024, w, ppq, 124, true);
            f.rechne(l.data(), r.data(), 1024, true, fc.data(), k.data(), st.data());
            ppq += 1024 / 48000.0 * 124 / 60;
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DunvekStimmeGewichtNachfilter)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The whole kernel with the figure script playing, offline (the audio thread waits for the
// engine thread each block): 10 s at 48 kHz per iteration, the script thread's cost inside.
static void BM_DunvekKernMitSkript(benchmark::State& state)
{
    vyxvst::K_dunvek k;
    k.vorbereiten(1024);
    k.setzeOffline(true);
    std::vector<float> l(1024), r(1024);
    vyxvst::KernEreignis ev[256];
    double ppq = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 1024; ++b)
        {
            k.transport(true, 124, ppq, 4);
            k.rechne(l.data(), r.data(), 1024);
            k.midiAbholen(ev, 256, 1024);
            ppq += 1024 / 48000.0 * 124 / 60;
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DunvekKernMitSkript)->Unit(benchmark::kMillisecond)->UseRealTime();
