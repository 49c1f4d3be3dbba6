// Sample library loads: one minute of audio decoded and converted to 48 kHz, and a tonal
// and a rhythmic query over a large index. Times are per minute of audio or per query.
#include <benchmark/benchmark.h>

#include "AudioDatei.h"
#include "NolmIndex.h"
#include "SincResampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{

// One minute of a stereo chord at the given rate, written once per process.
std::string minuteDatei(double rate)
{
    // The rate is part of the name, so each benchmark argument gets its own file, such as
    // vyx-bench-minute-44100.wav.
    const auto datei = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("vyx-bench-minute-" + juce::String(int(rate)) + ".wav");
    // An existing file is reused as it is, even from an earlier run, so after a change to the
    // signal below the old file must be deleted for it to take effect.
    if (!datei.existsAsFile())
    {
        const int n = int(rate * 60);
        juce::AudioBuffer<float> b(2, n);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            // Three sines at 0.2 each peak at 0.6 at most, which leaves the 16-bit file unclipped.
            const float v = float(0.2 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277 * t) + std::sin(2 * M_PI * 330 * t)));
            b.setSample(0, i, v);
            b.setSample(1, i, -v);
        }
        juce::WavAudioFormat wav;
        auto* strom = new juce::FileOutputStream(datei);
        // The writer takes over the stream and deletes it; its own destruction at the end of this
        // block completes the file before the path is returned.
        std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(strom, rate, 2, 16, {}, 0));
        w->writeFromAudioSampleBuffer(b, 0, n);
    }
    return datei.getFullPathName().toStdString();
}

void BM_MinuteLaden(benchmark::State& state)
{
    // Runs before the timed loop, so synthesis and writing stay out of the result.
    const std::string pfad = minuteDatei(double(state.range(0)));
    for (auto _ : state)
    {
        vyxbib::GeladeneDatei d;
        benchmark::DoNotOptimize(vyxbib::audioDateiLaden(d, pfad, false));
    }
    state.SetLabel("per minute of stereo audio");
}
BENCHMARK(BM_MinuteLaden)->Arg(48000)->Arg(44100)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_ResamplerSekunde(benchmark::State& state)
{
    std::vector<float> ein(44100, 0.5f), aus(48000 + 8);
    for (auto _ : state)
    {
        vyxbib::SincResampler r;
        // The ratio is input samples per output sample: 0.91875 x 48000 = 44100, so one call uses
        // up exactly the second of input.
        r.verarbeite(44100.0 / 48000.0, ein.data(), int(ein.size()), aus.data(), 48000);
        benchmark::DoNotOptimize(aus.data());
    }
    state.SetItemsProcessed(state.iterations() * 48000);
}
BENCHMARK(BM_ResamplerSekunde)->Unit(benchmark::kMillisecond);

// 20,000 records of pads and hits with varied profiles, written once.
std::shared_ptr<nolm::Index> grosserIndex()
{
    // The static initialiser runs once, on the first call; the benchmarks here share its result
    // and call it ahead of their timed loops.
    static std::shared_ptr<nolm::Index> ix = [] {
        const auto ordner = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("vyx-bench-index");
        std::vector<nolm::Eintrag> e;
        uint32_t z = 1;
        for (int i = 0; i < 20000; ++i)
        {
            nolm::Eintrag x;
            x.pfad = "/bench/" + std::to_string(i) + ".wav";
            x.satz.assign(404, 0);
            const bool pad = i % 2 == 0;
            x.satz[nolm::O_KLASSE] = pad ? 3 : 0;
            for (int b = 0; b < 240; ++b)
            {
                // A fixed seed and wrapping 32-bit arithmetic give the same profiles on every run;
                // the top byte is taken because the low bits of such a generator repeat quickly.
                z = z * 1664525u + 1013904223u;
                x.satz[size_t(b)] = uint8_t(z >> 24);
            }
            // Copies the float bytewise, as an offset into the byte record need not be aligned for
            // a float.
            auto f = [&](int o, float v) { std::memcpy(&x.satz[size_t(o)], &v, 4); };
            for (int j = 0; j < 24; ++j)
                f(nolm::O_GROB + 4 * j, 1.0f / 24);
            f(nolm::O_LAGE, 60);
            f(nolm::O_DAUER, pad ? 8.0f : 0.5f);
            // Runs from 80 to 159 and repeats every 80 records, so exactly 120, the value both
            // queries pass, occurs in 250 records, all with even i and therefore pads.
            f(nolm::O_TEMPO, float(80 + i % 80));
            f(nolm::O_SPITZE, -float(i % 20));
            x.satz[nolm::O_TQUELLE] = nolm::Q_NAME;
            e.push_back(std::move(x));
        }
        std::string fehler;
        nolm::Index::schreiben(ordner.getFullPathName().toStdString(), e, {}, 0, fehler);
        return nolm::Index::laden(ordner.getFullPathName().toStdString(), true, fehler);
    }();
    return ix;
}

void BM_AuswahlTonal(benchmark::State& state)
{
    auto ix = grosserIndex();
    const nolm::Skala skala{ 2, 1200, { 0, 200, 300, 500, 700, 800, 1000 } };
    for (auto _ : state)
        benchmark::DoNotOptimize(ix->auswahl(nolm::flaeche, &skala, 120, {}));
    state.SetLabel("10,000 pads");
}
BENCHMARK(BM_AuswahlTonal)->Unit(benchmark::kMillisecond);

void BM_AuswahlRhythmisch(benchmark::State& state)
{
    auto ix = grosserIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(ix->auswahl(nolm::hit, nullptr, 120, {}));
    state.SetLabel("10,000 hits");
}
BENCHMARK(BM_AuswahlRhythmisch)->Unit(benchmark::kMillisecond);

void BM_IndexLaden(benchmark::State& state)
{
    // Called for its side effect: the index must be on disk before the loop loads it. The folder
    // name below has to match the one used there.
    grosserIndex();
    const auto ordner = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("vyx-bench-index");
    for (auto _ : state)
    {
        std::string fehler;
        // The returned pointer is a temporary, so letting go of the loaded index is timed along
        // with loading it.
        benchmark::DoNotOptimize(nolm::Index::laden(ordner.getFullPathName().toStdString(), true, fehler));
    }
    state.SetLabel("20,000 records");
}
BENCHMARK(BM_IndexLaden)->Unit(benchmark::kMillisecond);

} // namespace
