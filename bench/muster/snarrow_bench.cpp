// snarrow: 10 s at 48 kHz in 512-sample blocks with its densest preset, and the status reply.
#include <benchmark/benchmark.h>

#include <vector>
#include "snarrow/SnarrowMotor.h"

using vyxmuster::SnarrowMotor;

// Times event rendering and the JSON status call separately. The first benchmark moves the
// transport before rendering each block; the second prepares one engine, then times only the
// status call.
static void BM_SnarrowZehnSekunden(benchmark::State& st)
{
    std::vector<vyxvst::KernEreignis> aus(2048);
    for (auto _ : st)
    {
        // A new engine each iteration gives every run the same start, but its setup is timed too.
        SnarrowMotor m;
        m.presetAnwenden(50);   // "Spark": 1/16 triplets over 14 degrees
        m.setzeRate(48000);
        int summe = 0;
        for (int64_t s = 0; s < 480000; s += 512)
        {
            // A beat lasts 24000 samples at 120 bpm, so sample 3072 is beat 0.128.
            m.transport(true, 120, s / 24000.0, 4);
            summe += m.renderEreignisse(aus.data(), 256, s, 512);
        }
        benchmark::DoNotOptimize(summe);
    }
    st.SetLabel("10 s of events");
}
BENCHMARK(BM_SnarrowZehnSekunden)->Unit(benchmark::kMillisecond);

static void BM_SnarrowStatus(benchmark::State& st)
{
    SnarrowMotor m;
    m.setzeParam(SnarrowMotor::pLock, 1);
    m.setzeParam(SnarrowMotor::pLoop, 32);
    std::vector<vyxvst::KernEreignis> aus(2048);
    m.transport(true, 120, 0, 4);
    // These 94 blocks run untimed, with the transport set just once.
    for (int64_t s = 0; s < 48000; s += 512)
        m.renderEreignisse(aus.data(), 256, s, 512);
    for (auto _ : st)
        benchmark::DoNotOptimize(m.anzeigeJson());
}
BENCHMARK(BM_SnarrowStatus)->Unit(benchmark::kMicrosecond);
