// The sample analysis per minute of audio: the whole record of a file (the analysis core
// with the key model), and the key model alone, in one analysis engine.
#include <benchmark/benchmark.h>

#include "NolmAnalyse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{

// One minute of mono chords (I IV V I in C, a second each) at 44.1 kHz, written once per process.
std::string kadenzMinute()
{
    const auto datei =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("vyx-bench-kadenz-minute.wav");
    if (!datei.existsAsFile())
    {
        const double rate = 44100;
        const int n = int(rate * 60);
        const double akkorde[4][3] = {{261.63, 329.63, 392.0}, {349.23, 440.0, 523.25}, {392.0, 493.88, 587.33},
                                      {261.63, 329.63, 392.0}};
        juce::AudioBuffer<float> b(1, n);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate, im = std::fmod(t, 1.0);
            const auto& a = akkorde[int(t) % 4];
            double v = 0;
            for (double hz : a)
                for (int h = 1; h <= 4; ++h)
                    v += std::sin(2 * M_PI * hz * h * t) / h;
            b.setSample(0, i, float(0.1 * v * std::exp(-2 * im)));
        }
        juce::WavAudioFormat wav;
        auto* strom = new juce::FileOutputStream(datei);
        std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(strom, rate, 1, 16, {}, 0));
        w->writeFromAudioSampleBuffer(b, 0, n);
    }
    return datei.getFullPathName().toStdString();
}

void BM_AnalyseMinute(benchmark::State& state)
{
    const std::string pfad = kadenzMinute();
    nolm::Analyse a(nullptr);
    std::vector<uint8_t> satz;
    std::string grund;
    for (auto _ : state)
        benchmark::DoNotOptimize(a.datei(pfad, satz, grund));
    state.SetLabel("record per minute of audio, key model included");
}
BENCHMARK(BM_AnalyseMinute)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TonartModellMinute(benchmark::State& state)
{
    const std::string pfad = kadenzMinute();
    nolm::Analyse a(nullptr);
    const std::string code = "require('ml_kern.js').posterior(" +
                             juce::JSON::toString(juce::var(juce::String(pfad))).toStdString() + ").length";
    for (auto _ : state)
        benchmark::DoNotOptimize(a.auswerten(code));
    state.SetLabel("key model per minute of audio");
}
BENCHMARK(BM_TonartModellMinute)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
