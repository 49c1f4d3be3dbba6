// Trains the 25 decision trees of moffra's sample analysis and writes them as the table
// src/drums/moffra/KlangWald.inc. There is no labelled sample collection in the project, so
// the examples are moffra's own 28 built-in sounds, each rendered many times with its knobs,
// strength, place and seed varied, plus generated noises and tones (noise bursts as shakers,
// hats and cymbals, falling sines as kicks and toms, clicks as percussion). Each example is
// prepared and measured as the pool does it; the trees split on the Gini impurity over a
// random third of the features on a bootstrap draw, at most 10 levels deep. Deterministic:
// the same build writes the same table.
//
//   vyx-moffra-wald [<out file>]
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <vector>
#include "bibliothek/AudioDatei.h"
#include "drums/moffra/KlangAnalyse.h"
#include "drums/moffra/KlangTabelle.h"
#include "drums/moffra/MoffraStimmen.h"
#include "drums/moffra/PoolKlasse.h"

using namespace moffra;

namespace
{
struct Zufall
{
    uint64_t z;
    double eins()   // 0 .. 1
    {
        z ^= z << 13;
        z ^= z >> 7;
        z ^= z << 17;
        return (double) (z >> 11) * (1.0 / 9007199254740992.0);
    }
    double um(double mitte, double breite) { return mitte + (eins() * 2 - 1) * breite; }
    size_t index(size_t n) { return std::min(n - 1, (size_t) (eins() * (double) n)); }
};

struct Beispiel
{
    KlangMerkmale f;
    int klasse;
};

constexpr int merkmale = 18;   // F18 (length) takes no part in the decision
constexpr int tiefe = 10;
constexpr int baeume = 25;

bool messen(std::vector<float> mono, std::vector<Beispiel>& aus, int klasse)
{
    vyxbib::GeladeneDatei d;
    d.links = std::move(mono);
    std::vector<float> p;
    double laenge = 0;
    if (!sampleAufbereiten(d, 48000, p, laenge))
        return false;
    const KlangMerkmale f = klangMerkmale(p.data(), (int64_t) p.size(), 48000, 0);
    if (f[15] > 2.0)
        return false;   // long sounds never reach the trees
    aus.push_back({ f, klasse });
    return true;
}

std::vector<float> stimmeRendern(MoffraStimmen& m, const KlangSatz& k, float staerke, float platz, uint32_t saat, double life)
{
    m.zuruecksetzen();
    m.setzeGlobal({ 0, 0, (float) life, 0 });
    m.setzeKlang(0, k);
    m.schlag(0, 0, staerke, platz, saat, nullptr);
    std::vector<float> mono;
    float l[1024], r[1024];
    for (int b = 0; b < 75; ++b)   // 1.6 s
    {
        m.rendern(l, r, 1024);
        for (int i = 0; i < 1024; ++i)
            mono.push_back(0.5f * (l[i] + r[i]));
    }
    return mono;
}

// Generated sounds: noise through a one-pole colour with an exponential decay, or a sine
// gliding down; the kinds a drum folder holds besides what the voices make.
std::vector<float> erzeugen(Zufall& z, int klasse)
{
    const int n = 48000;
    std::vector<float> s((size_t) n, 0.0f);
    const double pi = 3.14159265358979323846;
    double abkling = 0.05, hoch = 0.5;
    switch (klasse)
    {
        case shaker: abkling = z.um(0.04, 0.02); hoch = z.um(0.7, 0.15); break;
        case hat: abkling = z.um(0.03, 0.015); hoch = z.um(0.9, 0.08); break;
        case ohat: abkling = z.um(0.25, 0.1); hoch = z.um(0.9, 0.08); break;
        case cym: abkling = z.um(0.5, 0.2); hoch = z.um(0.8, 0.1); break;
        default: break;
    }
    uint32_t r = (uint32_t) (z.eins() * 4294967295.0) | 1u;
    double lp = 0, phase = 0;
    const double f0 = klasse == kick ? z.um(55, 15) : klasse == tom ? z.um(140, 60) : z.um(900, 500);
    const double glide = klasse == kick ? z.um(6, 3) : klasse == tom ? z.um(1.5, 0.5) : 0.0;
    const double ton = klasse == kick || klasse == tom ? z.um(0.3, 0.15) : klasse == perc ? z.um(0.05, 0.03) : 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / 48000.0;
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        const double rausch = (double) r / 2147483648.0 - 1.0;
        double v;
        if (klasse == shaker || klasse == hat || klasse == ohat || klasse == cym)
        {
            const double anstieg = klasse == shaker ? std::min(1.0, t / 0.012) : 1.0;
            lp += (1 - hoch) * (rausch - lp);
            v = (rausch - lp) * std::exp(-t / abkling) * anstieg;
        }
        else
        {
            const double f = f0 * (1 + glide * std::exp(-t / 0.03));
            phase += 2 * pi * f / 48000.0;
            v = std::sin(phase) * std::exp(-t / ton) + (klasse == perc ? 0.3 * rausch * std::exp(-t / 0.004) : 0.0);
        }
        s[(size_t) i] = (float) v;
    }
    return s;
}

std::vector<Beispiel> sammeln()
{
    std::vector<Beispiel> b;
    Zufall z { 0x6D6F666672616ull };
    auto m = MoffraStimmen::erzeugen();
    m->vorbereiten(48000, 1024);
    const KlangZeile* tabelle = klangTabelle();
    for (int i = 0; i < klangZahl; ++i)
    {
        const int klasse = trommelArt(tabelle[i].id);
        for (int v = 0; v < 60; ++v)
        {
            KlangSatz k = tabelle[i].satz;
            const auto drehen = [&](float& x) { x = (float) std::clamp(z.um(x, 0.12), 0.0, 1.0); };
            drehen(k.tune), drehen(k.body), drehen(k.hit), drehen(k.material), drehen(k.snap), drehen(k.form);
            k.level = 1, k.pan = 0, k.frequenz = 0;
            k.saat = (uint32_t) (z.eins() * 4294967295.0);
            messen(stimmeRendern(*m, k, (float) z.um(0.65, 0.35), (float) z.eins(), (uint32_t) (z.eins() * 4294967295.0) | 1u,
                                 z.eins()),
                   b, klasse);
        }
    }
    const int erzeugte[] = { kick, hat, ohat, cym, tom, perc, shaker };
    for (int klasse : erzeugte)
        for (int v = 0; v < 40; ++v)
            messen(erzeugen(z, klasse), b, klasse);
    return b;
}

double gini(const std::array<int, 9>& zahl, int n)
{
    if (n == 0)
        return 0;
    double g = 1;
    for (int c : zahl)
        g -= ((double) c / n) * ((double) c / n);
    return g;
}

struct Lerner
{
    const std::vector<Beispiel>& alle;
    Zufall& z;
    std::vector<Baumknoten> knoten;

    int mehrheit(const std::vector<int>& idx) const
    {
        std::array<int, 9> zahl {};
        for (int i : idx)
            ++zahl[(size_t) alle[(size_t) i].klasse];
        return stimmenSieger(zahl);
    }

    void wachsen(std::vector<int> idx, int ebene)
    {
        std::array<int, 9> zahl {};
        for (int i : idx)
            ++zahl[(size_t) alle[(size_t) i].klasse];
        const bool rein = std::count(zahl.begin(), zahl.end(), 0) == 8;
        double besteG = gini(zahl, (int) idx.size()) - 1e-9;
        int besteF = -1;
        double besteS = 0;
        if (!rein && ebene < tiefe && idx.size() >= 4)
        {
            std::vector<int> f(merkmale);
            std::iota(f.begin(), f.end(), 0);
            for (int k = 0; k < 6; ++k)
                std::swap(f[(size_t) k], f[(size_t) k + z.index((size_t) (merkmale - k))]);
            for (int k = 0; k < 6; ++k)
            {
                const int m = f[(size_t) k];
                std::vector<int> s = idx;
                std::sort(s.begin(), s.end(), [&](int a, int b) { return alle[(size_t) a].f[(size_t) m] < alle[(size_t) b].f[(size_t) m]; });
                std::array<int, 9> links {}, rechts = zahl;
                for (size_t j = 0; j + 1 < s.size(); ++j)
                {
                    const int c = alle[(size_t) s[j]].klasse;
                    ++links[(size_t) c];
                    --rechts[(size_t) c];
                    const double a = alle[(size_t) s[j]].f[(size_t) m], b = alle[(size_t) s[j + 1]].f[(size_t) m];
                    if (!(b > a))
                        continue;
                    const int nl = (int) j + 1, nr = (int) s.size() - nl;
                    const double g = (nl * gini(links, nl) + nr * gini(rechts, nr)) / (double) s.size();
                    if (g < besteG)
                    {
                        besteG = g, besteF = m;
                        // A short threshold, still strictly between the two values.
                        char text[32];
                        double schwelle = 0.5 * (a + b);
                        for (int stellen = 3; stellen <= 17; ++stellen)
                        {
                            std::snprintf(text, sizeof text, "%.*g", stellen, schwelle);
                            const double t = std::strtod(text, nullptr);
                            if (t >= a && t < b)
                            {
                                schwelle = t;
                                break;
                            }
                        }
                        besteS = schwelle;
                    }
                }
            }
        }
        if (besteF < 0)
        {
            knoten.push_back({ -1, 0.0, (int16_t) mehrheit(idx) });
            return;
        }
        const size_t hier = knoten.size();
        knoten.push_back({ (int16_t) besteF, besteS, 0 });
        std::vector<int> l, r;
        for (int i : idx)
            (alle[(size_t) i].f[(size_t) besteF] <= besteS ? l : r).push_back(i);
        wachsen(std::move(l), ebene + 1);
        knoten[hier].rechts = (int16_t) knoten.size();
        wachsen(std::move(r), ebene + 1);
    }
};
} // namespace

int main(int argc, char** argv)
{
    const std::vector<Beispiel> alle = sammeln();
    Zufall z { 0x77616C64ull };
    std::ostringstream o;
    o << "// GENERATED by tools/moffrawald (vyx-moffra-wald) -- do not edit. Designed data: 25 trees\n"
         "// trained on moffra's own voices and generated noises and tones (" << alle.size() << " examples).\n"
         "// Node: feature, threshold, right child from the root (leaf: -1, 0, class).\n"
         "const Baumknoten waldTabelle[] = {\n";
    std::vector<int> groessen;
    int richtig = 0;
    std::vector<std::vector<Baumknoten>> wald;
    for (int b = 0; b < baeume; ++b)
    {
        std::vector<int> zug;
        for (size_t i = 0; i < alle.size(); ++i)
            zug.push_back((int) z.index(alle.size()));
        Lerner l { alle, z, {} };
        l.wachsen(zug, 0);
        groessen.push_back((int) l.knoten.size());
        for (const auto& k : l.knoten)
        {
            // The shortest text that reads back to the same double.
            char zahl[32];
            const auto r = std::to_chars(zahl, zahl + sizeof zahl, k.schwelle);
            o << "    { " << k.merkmal << ", " << std::string(zahl, r.ptr) << ", " << k.rechts << " },\n";
        }
        wald.push_back(std::move(l.knoten));
    }
    for (const auto& x : alle)
    {
        std::array<int, 9> stimmen {};
        for (const auto& baum : wald)
            ++stimmen[(size_t) baumKlasse(baum.data(), x.f)];
        richtig += stimmenSieger(stimmen) == x.klasse ? 1 : 0;
    }
    o << "};\nconst int waldBaumGroessen[] = {";
    for (size_t i = 0; i < groessen.size(); ++i)
        o << (i ? ", " : " ") << groessen[i];
    o << " };\n";
    std::cerr << "vyx-moffra-wald: " << alle.size() << " examples, " << richtig << " right on the training set\n";
    if (argc < 2)
    {
        std::cout << o.str();
        return 0;
    }
    std::ofstream aus(argv[1], std::ios::binary);
    aus << o.str();
    if (!aus)
    {
        std::cerr << "vyx-moffra-wald: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
