#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "shorrin/engine/Engine.h"
#include "shorrin/engine/Presets.h"
#include "shorrin/engine/VoiceDsp.h"

// Both layers on one source type, all 32 voices held by keys (16 per layer), effects on.
// 10 s at 48 kHz per iteration, rendered sample by sample as the processor does.
static void BM_ShorrinQuelle(benchmark::State& state)
{
    const int quelle = (int) state.range(0);
    auto e = std::make_unique<wuln::Engine>();
    wuln::PresetValues v = wuln::presetValues(0);
    v[wuln::G::keyboardMode] = 1;
    for (int l = 0; l < 2; ++l)
    {
        float* p = v.data() + wuln::layerBase[l];
        p[wuln::L::sourceType] = (float) quelle;
        p[wuln::L::modelAlgorithm] = l == 0 ? 3.0f : 1.0f; // waveguide on A, modal bank on B
        p[wuln::L::ampRelease] = 4;
        p[wuln::L::sampleMode] = 2;
    }
    std::vector<float> ton(96000);
    for (size_t i = 0; i < ton.size(); ++i)
        ton[i] = 0.4f * std::sin(0.05f * (float) i);
    for (int k = 0; k < 2; ++k)
        e->media[k] = wuln::MediaView{ton.data(), nullptr, (int64_t) ton.size(), 48000.0};
    e->setAudioRate(48000);
    e->setParameters(v.data());
    e->loadProgram(0);
    for (int n = 0; n < 16; ++n)
    {
        const uint8_t m[3] = {0x90, (uint8_t) (40 + 3 * n), 100};
        e->midiIn(m, 3);
    }
    float l = 0, r = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 480000 / 512; ++b)
        {
            e->setParameters(v.data());
            for (int i = 0; i < 512; ++i)
                e->renderSample(l, r);
            e->endBlock();
        }
        benchmark::DoNotOptimize(l);
    }
    state.counters["stimmen"] = e->activeVoices(0) + e->activeVoices(1);
    state.counters["xEchtzeit"] = benchmark::Counter(10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShorrinQuelle)->ArgName("quelle")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);

// The sampler's windowed-sinc reads alone: 16 voices' reads of a mono sample a call, all at one
// playback speed (in hundredths; 96 and below unwidened, above it 16 w + 1 taps with w the
// speed / 0.96), each voice a little further on, moving by its speed every call. Speed 0 gives
// the voices the speeds of the source row's keys (40 to 85 over a root of 60), each read then
// of another width.
static void BM_ShorrinSincLesen(benchmark::State& state)
{
    std::vector<float> ton(96000);
    for (size_t i = 0; i < ton.size(); ++i)
        ton[i] = 0.4f * std::sin(0.05f * (float) i);
    wuln::SincReader leser[16];
    double speeds[16];
    wuln::SincLesung lesungen[16];
    for (int i = 0; i < 16; ++i)
    {
        speeds[i] = state.range(0) > 0 ? (double) state.range(0) / 100.0 : std::exp2((40 + 3 * i - 60) / 12.0);
        leser[i] = wuln::sincReaderFor(speeds[i], (int) ton.size() - 1);
        lesungen[i] = wuln::SincLesung{&leser[i], 1000.0 + 997.31 * i};
    }
    float l[16], r[16];
    for (auto _ : state)
    {
        wuln::sincReadLanes(lesungen, 16, ton.data(), ton.data(), l, r);
        benchmark::DoNotOptimize(l);
        for (int i = 0; i < 16; ++i)
            lesungen[i].position = lesungen[i].position + speeds[i] > 90000.0 ? 1000.0 : lesungen[i].position + speeds[i];
    }
    state.counters["lesungen"] = benchmark::Counter(16.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShorrinSincLesen)->ArgName("hundertstel")->Arg(0)->Arg(90)->Arg(126)->Arg(200)->Arg(424)->Arg(1200)->MeasureProcessCPUTime();
