// Renders every factory preset of one module for 6 s at 48 kHz in blocks of 128, each
// preset in a fresh kernel with the transport running at 120 bpm: an instrument plays the
// benchmarks' dense chords (a three-note chord every eighth note), an effect hears those
// chords as decaying sine tones with a few partials. Every kernel is told it renders
// offline, as in a bounce, so what it loads in the background is waited for; purlo reads
// the factory sets this build generated.
//
//   vyx-abgleich <module> schreiben <folder>     writes <folder>/<module>-<row>.f32 (left, right interleaved)
//   vyx-abgleich <module> vergleichen <folder>   renders again and prints, per preset, the
//                                                largest difference in dB re the render's RMS
// The comparison exits 1 when a file is missing or of another length.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "RenderAbgleich.h"
#include "gemeinsam/DichteAkkorde.h"
#include "host/Kern.h"
#include "host/ModulBeschreibung.h"
#include "host/ModulKatalog.h"

namespace
{
constexpr int rate = 48000, block = 128, sekunden = 6;

// The chords as an effect's input: each note a sine with three partials, decaying over
// about half a second; held notes are not tracked (the decay ends them).
class Toene
{
public:
    void ereignis(const vyxquib::NotenEreignis& e, int)
    {
        if (e.typ != 1 || e.b == 0) return;
        auto& t = toene[naechster++ % toene.size()];
        t.schritt = 440.0 * std::pow(2.0, (e.a - 69) / 12.0) / rate;
        t.phase = 0.0;
        t.pegel = 0.08 * e.b / 127.0;
    }

    void rechne(float* l, float* r, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            double s = 0.0;
            for (auto& t : toene)
            {
                if (t.pegel < 1e-6) continue;
                const double w = 2.0 * 3.14159265358979323846 * t.phase;
                s += t.pegel * (std::sin(w) + 0.5 * std::sin(2.0 * w) + 0.25 * std::sin(3.0 * w));
                t.phase += t.schritt;
                t.phase -= std::floor(t.phase);
                t.pegel *= 0.99986;
            }
            l[i] = (float) s;
            r[i] = (float) (0.9 * s);
        }
    }

private:
    struct Ton
    {
        double phase = 0, schritt = 0, pegel = 0;
    };
    std::vector<Ton> toene = std::vector<Ton>(24);
    size_t naechster = 0;
};

// Hands the dense chords to a kernel, whose events carry no offset.
struct KernEingang
{
    vyxvst::Kern& k;
    void ereignis(const vyxquib::NotenEreignis& e, int) { k.ereignis(e); }
};

std::unique_ptr<vyxvst::Kern> kernVon(const std::string& modul)
{
    const auto b = vyxvst::modulBeschreibung(modul);
    if (!b || !b->kernFabrik) return nullptr;
    return b->kernFabrik();
}

std::vector<float> rendern(const std::string& modul, int preset)
{
    auto k = kernVon(modul);
    k->vorbereiten(block);
    k->setzeOffline(true);
    int anzahl = 0;
    if (const float* werte = k->presetWerte(preset, &anzahl))
        for (int i = 0; i < std::min(anzahl, k->paramAnzahl()); ++i)
            if (std::isfinite(werte[i])) k->setzeParam(i, werte[i]);
    k->presetGewaehlt(preset);
    const bool instrument = k->istInstrument();
    vyxbench::DichteAkkorde noten(rate);
    Toene toene;
    KernEingang eingang{*k};
    std::vector<float> l(block), r(block), aus;
    aus.reserve(2 * rate * sekunden);
    for (long t = 0; t < (long) rate * sekunden; t += block)
    {
        k->transport(true, 120.0, (double) t / rate * 2.0, 4.0);
        if (instrument) noten.block(t, block, eingang);
        else
        {
            noten.block(t, block, toene);
            toene.rechne(l.data(), r.data(), block);
        }
        k->rechne(l.data(), r.data(), block);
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
    const std::string art = argc == 4 ? argv[2] : "";
    if (art != "schreiben" && art != "vergleichen")
    {
        std::fprintf(stderr, "usage: vyx-abgleich <module> schreiben|vergleichen <folder>\n");
        return 2;
    }
    // Only when not set already, so a render can be pointed at other sets.
    setenv("VYXPURLO_WERKSATZ", VYX_BINARY_DIR "/purlo/werksatz", 0);
    vyxvst::zandrupModuleRegistrieren();
    const std::string modul = argv[1];
    auto probe = kernVon(modul);
    if (!probe) return std::fprintf(stderr, "no kernel module %s\n", modul.c_str()), 2;
    const int zahl = std::max(probe->presetZahl(), 1);
    vyxabgleich::RenderAbgleich abgleich(art);
    for (int p = 0; p < zahl; ++p)
    {
        const auto neu = rendern(modul, p);
        const std::string datei = std::string(argv[3]) + "/" + modul + "-" + std::to_string(p) + ".f32";
        if (!abgleich.preset(datei, neu, modul + " " + std::to_string(p) + " " + probe->presetName(p))) return 1;
    }
    abgleich.abschluss(modul, zahl);
    return abgleich.fehler();
}
