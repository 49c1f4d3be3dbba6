// Renders every factory preset of glimmet for 6 s under the benchmarks' dense chords (a
// three-note chord every eighth note), in blocks of 256, each preset in a fresh kernel.
//
//   vyx-glimmet-abgleich schreiben <folder>     writes <folder>/<row>.f32 (left, right interleaved)
//   vyx-glimmet-abgleich vergleichen <folder>   renders again and prints, per preset, the
//                                               largest difference in dB re the render's RMS
// The comparison exits 1 when a file is missing or of another length.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "gemeinsam/DichteAkkorde.h"
#include "synth3/glimmet/K_glimmet.h"

namespace
{
constexpr int rate = 48000, block = 256, sekunden = 6;

std::vector<float> rendern(int preset)
{
    vyxvst::K_glimmet k;
    k.vorbereiten(block);
    int anzahl = 0;
    const float* werte = k.presetWerte(preset, &anzahl);
    for (int i = 0; i < anzahl; ++i) k.setzeParam(i, werte[i]);
    k.presetGewaehlt(preset);
    vyxbench::DichteAkkorde noten(rate);
    std::vector<float> l(block), r(block), aus;
    aus.reserve(2 * rate * sekunden);
    for (long t = 0; t < (long) rate * sekunden; t += block)
    {
        noten.block(t, block, *k.dsp);
        k.rechne(l.data(), r.data(), block);
        for (int j = 0; j < block; ++j)
        {
            aus.push_back(l[j]);
            aus.push_back(r[j]);
        }
    }
    return aus;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string art = argc == 3 ? argv[1] : "";
    if (art != "schreiben" && art != "vergleichen")
    {
        std::fprintf(stderr, "usage: vyx-glimmet-abgleich schreiben|vergleichen <folder>\n");
        return 2;
    }
    const int zahl = vyxvst::K_glimmet().presetZahl();
    double schlechteste = -1e9;
    int fehler = 0;
    for (int p = 0; p < zahl; ++p)
    {
        const auto neu = rendern(p);
        const std::string datei = std::string(argv[2]) + "/" + std::to_string(p) + ".f32";
        if (art == "schreiben")
        {
            std::ofstream o(datei, std::ios::binary);
            o.write((const char*) neu.data(), (std::streamsize) (neu.size() * sizeof(float)));
            if (!o) return std::fprintf(stderr, "cannot write %s\n", datei.c_str()), 1;
            continue;
        }
        std::vector<float> alt(neu.size());
        std::ifstream i(datei, std::ios::binary);
        i.read((char*) alt.data(), (std::streamsize) (alt.size() * sizeof(float)));
        if (!i || i.peek() != EOF)
        {
            std::fprintf(stderr, "%s: missing or of another length\n", datei.c_str());
            fehler = 1;
            continue;
        }
        double quadrate = 0.0, spitze = 0.0;
        for (size_t j = 0; j < alt.size(); ++j)
        {
            quadrate += (double) alt[j] * alt[j];
            spitze = std::fmax(spitze, std::fabs((double) neu[j] - alt[j]));
        }
        const double rms = std::sqrt(quadrate / (double) alt.size());
        const double db = spitze == 0.0 ? -1e9 : 20.0 * std::log10(spitze / std::fmax(rms, 1e-30));
        schlechteste = std::fmax(schlechteste, db);
        if (spitze == 0.0) std::printf("same      %s\n", vyxvst::K_glimmet().presetName(p));
        else std::printf("%6.1f dB  %s\n", db, vyxvst::K_glimmet().presetName(p));
    }
    if (art == "vergleichen")
    {
        if (schlechteste < -1e8) std::printf("all %d presets the same to the bit\n", zahl);
        else std::printf("worst difference %.1f dB re RMS over %d presets\n", schlechteste, zahl);
    }
    return fehler;
}
