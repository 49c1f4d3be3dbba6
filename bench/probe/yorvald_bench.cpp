#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "probe/yorvald/SpektralAuftrag.h"
#include "probe/yorvald/Yorvald.h"

namespace
{
// 30 s of stereo: two drifting partial sets with a pulse of noise every half second.
std::vector<std::vector<float>> dreissigSekunden()
{
    std::vector<std::vector<float>> k(2, std::vector<float>(1440000));
    uint32_t z = 1;
    for (std::size_t i = 0; i < k[0].size(); ++i)
    {
        z = z * 1664525u + 1013904223u;
        const double t = (double) i / 48000.0;
        const double rausch = (i % 24000 < 480) ? ((double) (z >> 8) / 16777216.0 - 0.5) * 0.6 : 0.0;
        k[0][i] = (float) (0.2 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 660.5 * t) + rausch);
        k[1][i] = (float) (0.2 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 990.3 * t) + rausch);
    }
    return k;
}
} // namespace

// Playback only: a 10 s result looped with the transport while four held keys play it
// transposed, 10 s at 48 kHz per iteration in blocks of 512.
static void BM_YorvaldWiedergabe(benchmark::State& state)
{
    yorvald::Yorvald y;
    std::vector<float> quelle(480000);
    for (std::size_t i = 0; i < quelle.size(); ++i) quelle[i] = (float) (0.4 * std::sin(i * 0.02));
    SampleDaten d {};
    d.links = d.rechts = quelle.data();
    d.frames = (int64_t) quelle.size();
    d.kanaele = 1;
    d.rate = 48000;
    y.setzeSample(0, &d);
    std::vector<float> l(512), r(512);
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (y.ergebnisse() < 1 && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    y.setzeParam(yorvald::p::mode, 1);
    y.setzeTransport(120, true);
    y.rechne(l.data(), r.data(), 512);
    for (int k : { 55, 60, 64, 67 })
    {
        vyxquib::NotenEreignis e;
        e.typ = 1;
        e.a = (uint8_t) k;
        e.b = 100;
        y.ereignis(e, 0);
    }
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 512; ++b)
            y.rechne(l.data(), r.data(), 512);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_YorvaldWiedergabe)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One whole job over 30 s of stereo with the default settings, and with scale fitting and
// a bar length (the partial tracker and the phase vocoder on top).
static void BM_YorvaldJob30sStereo(benchmark::State& state)
{
    const auto k = dreissigSekunden();
    const float* kanaele[2] = { k[0].data(), k[1].data() };
    yorvald::SpektralAuftrag a;
    if (state.range(0) == 1)
    {
        a.tonAn = true;
        a.tonModus = 2;
        a.zielGrundton = 62;
        a.stufenCent = { 0, 200, 400, 500, 700, 900, 1100 };
        a.zielDauerSek = 16.0;
    }
    for (auto _ : state)
    {
        yorvald::SpektralErgebnis e;
        benchmark::DoNotOptimize(yorvald::spektralLauf(kanaele, 2, (int) k[0].size(), 48000, a, e, nullptr));
    }
}
BENCHMARK(BM_YorvaldJob30sStereo)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
