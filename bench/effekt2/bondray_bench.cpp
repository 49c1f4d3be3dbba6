#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include "effekt2/bondray/Bondray.h"

// One second of 48 kHz stereo input (a saw chord with a pulsing level) in 1024-sample blocks
// through the rhythmic echo with the transport running at 120 bpm. Arg 0: the "Init" program
// (eight taps); arg 1: every lane busy over a 2-bar pattern (repeats, rolls, reverses, tape
// stop and pitch steps, gate and send, the four events one after another) with eight
// pitch-stepped, wowing, partly reversed taps on the chord and the tracker running.
// "xEchtzeit" is how many times faster than real time the engine runs.
static void bondraySekunde(benchmark::State& state)
{
    using namespace bondray;
    BondrayEffekt e;
    const uint8_t akkord[] = {60, 64, 67, 71};
    e.setzeAkkord(akkord, 4, 0);
    e.setzeParam(pTaps, 8);
    if (state.range(0) == 1)
    {
        e.setzeParam(pLength, 1);
        e.setzeParam(pRev, 50);
        e.setzeParam(pWow, 50);
        e.setzeParam(pDrive, 30);
        e.setzeParam(pStepMode, 1);
        e.setzeParam(pSnap, 50);
        e.setzeParam(pDecay, 30);
        e.setzeParam(pFall, 2);
        e.setzeParam(pFeedback, 60);
        float k[64];
        auto spur = [&](int kurve, int von, int bis, float v) {
            e.leseKurve(kurve, k);
            for (int i = von; i <= bis; ++i) k[i] = v;
            e.setzeKurve(kurve, k);
        };
        for (int i = 0; i < 16; ++i) spur(kRepeat, 2 * i, 2 * i, i % 3 == 0 ? 0.95f : 0.47f);
        spur(kReverse, 8, 15, 1.0f);
        spur(kPitch, 4, 11, 0.65f);
        spur(kPitch, 12, 13, 0.0f);
        spur(kGate, 20, 31, 0.6f);
        spur(kSend, 0, 63, 0.8f);
        spur(kBounce, 32, 39, 1.0f);
        spur(kChord, 40, 47, 1.0f);
        spur(kSplit, 48, 55, 0.5f);
        spur(kForeshadow, 60, 63, 1.0f);
        const float schritte[8] = {0.65f, 0.79f, 1.0f, 0.3f, 0.58f, 0.72f, 0.86f, 0.16f};
        e.setzeKurve(kStep, schritte);
    }
    e.leeren();
    std::vector<float> l(1024), r(1024);
    int64_t pos = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 47; ++b)
        {
            e.setzeTransport(true, 120.0, (double) pos / 24000.0, 4.0);
            for (int i = 0; i < 1024; ++i, ++pos)
            {
                const double t = (double) pos / 48000.0;
                double s = 0.0;
                for (double f : {110.0, 164.8, 220.0, 277.2}) s += std::fmod(f * t, 1.0) - 0.5;
                l[(size_t) i] = r[(size_t) i] = (float) (0.15 * s * (0.6 + 0.4 * std::sin(2 * 3.14159265 * 2 * t)));
            }
            e.verarbeite(l.data(), r.data(), 1024);
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter((double) state.iterations() * 47 * 1024 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(bondraySekunde)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
