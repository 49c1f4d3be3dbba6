#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <juce_audio_formats/juce_audio_formats.h>

#include "bibliothek/AudioDatei.h"
#include "drums/moffra/KlangAnalyse.h"

namespace fs = std::filesystem;

// The pool's sound analysis of unnamed files, in files per second: decode the start of each
// file (mono, 48 kHz), prepare, measure the features and let the forest vote. Twelve 16-bit
// WAVs at 44.1 kHz from 0.3 to 8 s (decaying noise and tones; the long ones are cut at
// 5.9 s), so the rate conversion is part of the cost, as for most user samples: the pool's
// 32-tap conversion ("kurz") beside the playback's 201-tap sinc ("sinc").
static void BM_MoffraPoolAnalyse(benchmark::State& state, vyxbib::Wandlung wandlung)
{
    const fs::path ordner = fs::temp_directory_path() / ("vyx-moffra-bench-" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    std::vector<std::string> dateien;
    juce::WavAudioFormat wav;
    for (int i = 0; i < 12; ++i)
    {
        const int n = (int) (44100 * (0.3 + 0.7 * i));
        std::vector<float> x((size_t) n);
        uint32_t z = 1234u + (uint32_t) i;
        for (int j = 0; j < n; ++j)
        {
            z = z * 1664525u + 1013904223u;
            const double t = j / 44100.0;
            const double rausch = (double) (z >> 8) / 8388608.0 - 1.0;
            x[(size_t) j] = (float) (0.5 * std::exp(-t * (2.0 + i)) * (i % 2 ? rausch : std::sin(2 * M_PI * (60 + 40 * i) * t)));
        }
        const std::string pfad = (ordner / ("Sample " + std::to_string(i) + ".wav")).string();
        const juce::File f(pfad);
        std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(f.createOutputStream().release(), 44100, 1, 16, {}, 0));
        const float* k[1] = { x.data() };
        w->writeFromFloatArrays(k, 1, n);
        dateien.push_back(pfad);
    }
    int klassen = 0;
    for (auto _ : state)
        for (const auto& pfad : dateien)
        {
            vyxbib::GeladeneDatei d;
            double quelle = 0, laenge = 0;
            std::vector<float> p;
            if (vyxbib::audioDateiLaden(d, pfad, true, moffra::maxSampleLaenge, &quelle, wandlung)
                && moffra::sampleAufbereiten(d, 48000, p, laenge, quelle))
                klassen += moffra::merkmalKlasse(moffra::klangMerkmale(p.data(), (int64_t) p.size(), 48000, 0));
        }
    benchmark::DoNotOptimize(klassen);
    state.counters["dateienProSekunde"] = benchmark::Counter((double) dateien.size() * (double) state.iterations(), benchmark::Counter::kIsRate);
    std::error_code f;
    fs::remove_all(ordner, f);
}
BENCHMARK_CAPTURE(BM_MoffraPoolAnalyse, kurz, vyxbib::Wandlung::kurz)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_MoffraPoolAnalyse, sinc, vyxbib::Wandlung::sinc)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
