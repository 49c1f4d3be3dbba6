#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "vokal/purlo/PurloEinlesen.h"
#include "vokal/purlo/SatzOrdner.h"

// Import time per minute of sung audio: one 60 s file at 48 kHz of twenty notes (2.5 s of a
// harmonic tone, 0.5 s of silence each) imported into a fresh folder per iteration.
static void BM_PurloEinlesenJeMinute(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path o = fs::temp_directory_path() / ("purlo_bench_" + std::to_string(::getpid()));
    fs::remove_all(o);
    fs::create_directories(o / "quelle");
    std::vector<float> x;
    for (int i = 0; i < 20; ++i)
    {
        const double f = 440.0 * std::pow(2.0, (45 + (i * 7) % 36 - 69) / 12.0);
        for (int j = 0; j < 120000; ++j)
        {
            double s = 0.0;
            for (int h = 1; h <= 8; ++h) s += std::sin(2 * M_PI * f * h * j / 48000.0) / h;
            x.push_back((float) (0.3 * s * std::min(1.0, std::min(j, 120000 - j) / 480.0)));
        }
        x.resize(x.size() + 24000, 0.0f);
    }
    const std::string wav = vyxquib::wavKodieren(x, 48000);
    std::ofstream(o / "quelle" / "minute.wav", std::ios::binary).write(wav.data(), (std::streamsize) wav.size());
    int lauf = 0;
    for (auto _ : state)
    {
        vyxquib::PurloEinleseLauf l;
        std::string fehler;
        const bool ok = vyxquib::purloEinlesen((o / "quelle").string(), (o / ("ziel" + std::to_string(lauf++))).string(), l,
                                               fehler, {});
        if (!ok) state.SkipWithError(fehler.c_str());
    }
    fs::remove_all(o);
}
BENCHMARK(BM_PurloEinlesenJeMinute)->Unit(benchmark::kSecond)->Iterations(2);
