// shorrin has a processor of its own rather than a kernel, so vyx-abgleich cannot render it.
// This renders every factory preset through the engine alone, 5 s in blocks of 128 with the
// transport running at 120 bpm and the benchmarks' dense chords on top, each preset in a fresh
// engine. Both sampler slots hold the same synthetic stereo tone (the factory samples are
// decoded by the processor's media, which this leaves out).
//
//   vyx-shorrin-abgleich schreiben <folder> [rate]     writes <folder>/shorrin-<rate>-<row>.f32
//   vyx-shorrin-abgleich vergleichen <folder> [rate]   renders again and prints, per preset, the
//                                                      largest difference in dB re the render's RMS
// The comparison exits 1 when a file is missing or of another length.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "RenderAbgleich.h"
#include "gemeinsam/DichteAkkorde.h"
#include "shorrin/engine/Engine.h"
#include "shorrin/engine/Presets.h"

namespace
{
constexpr int block = 128, sekunden = 5;

struct MidiEingang
{
    wuln::Engine& e;
    void ereignis(const vyxquib::NotenEreignis& n, int)
    {
        const uint8_t m[3] = {(uint8_t) (n.typ == 1 ? 0x90 : 0x80), n.a, (uint8_t) (n.typ == 1 ? n.b : 64)};
        e.midiIn(m, 3);
    }
};

std::vector<float> rendern(int preset, int rate, const std::vector<float>& links, const std::vector<float>& rechts)
{
    auto e = std::make_unique<wuln::Engine>();
    for (int k = 0; k < 2; ++k)
        e->media[k] = wuln::MediaView{links.data(), rechts.data(), (int64_t) links.size(), 44100.0};
    const wuln::PresetValues v = wuln::presetValues(preset);
    e->setAudioRate(rate);
    e->setParameters(v.data());
    e->loadProgram(preset);
    vyxbench::DichteAkkorde noten(rate);
    MidiEingang eingang{*e};
    std::vector<float> aus;
    aus.reserve(2 * (size_t) rate * sekunden);
    for (long t = 0; t < (long) rate * sekunden; t += block)
    {
        wuln::Transport tr;
        tr.valid = tr.playing = 1;
        tr.tempo = 120;
        tr.ppq = (double) t / rate * 2.0;
        tr.hostSample = t;
        tr.hasHostSample = 1;
        e->setParameters(v.data());
        e->setTransport(tr, block);
        noten.block(t, block, eingang);
        for (int i = 0; i < block; ++i)
        {
            float l = 0, r = 0;
            e->renderSample(l, r);
            aus.push_back(l);
            aus.push_back(r);
        }
        e->endBlock();
    }
    return aus;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string art = argc >= 3 ? argv[1] : "";
    if (art != "schreiben" && art != "vergleichen")
    {
        std::fprintf(stderr, "usage: vyx-shorrin-abgleich schreiben|vergleichen <folder> [rate]\n");
        return 2;
    }
    const int rate = argc >= 4 ? std::atoi(argv[3]) : 48000;
    std::vector<float> links(3 * 44100), rechts(links.size());
    for (size_t i = 0; i < links.size(); ++i)
    {
        const double t = (double) i / 44100.0;
        links[i] = (float) (0.5 * std::sin(2 * M_PI * 220 * t) * std::exp(-0.8 * t) + 0.2 * std::sin(2 * M_PI * 1375 * t));
        rechts[i] = (float) (0.4 * std::sin(2 * M_PI * 330 * t + 0.4) + 0.1 * std::sin(2 * M_PI * 2890 * t));
    }
    vyxabgleich::RenderAbgleich abgleich(art);
    for (int p = 0; p < wuln::presetCount; ++p)
    {
        const auto neu = rendern(p, rate, links, rechts);
        const std::string datei = std::string(argv[2]) + "/shorrin-" + std::to_string(rate) + "-" + std::to_string(p) + ".f32";
        if (!abgleich.preset(datei, neu, std::to_string(p) + " " + wuln::presetName(p))) return 1;
    }
    abgleich.abschluss("shorrin at " + std::to_string(rate) + " Hz", wuln::presetCount);
    return abgleich.fehler();
}
