/*
 * Computes two-second tones for eight sketched instruments and turns their analysis into the text
 * that HarlunePresets.cpp compiles in. harluneTon sums sine harmonics, each with its own attack
 * and decay, and adds vibrato and noise where the sketch has them. harluneResynthText passes each
 * tone to resynAnalyse and writes octave, gain and 14 table families as named rows. The noise
 * starts from a fixed state, so a tone comes out the same on each call.
 */
#include "HarluneTon.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include "HarluneAnalyse.h"
#include "HarluneParameter.h"

namespace vyxquib
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr int laenge = 96000;

// One harmonic: linear attack, then an exponential fall towards rest * amp.
struct Teil
{
    // With rest 1 the level holds after the attack whatever abfallS is. The brass, with 0.5 and
    // 0.8, stands at 0.8 + 0.2 * 0.368, about 0.874, half a second after its attack.
    double amp, anstiegMs, abfallS, rest;
};

// A sketched instrument; each harmonic n gets teil(n).
struct Skizze
{
    const char* name;
    double hz;
    int harmonische;
    double vibratoHz, vibratoTiefe, rauschen;
    // A plain function pointer takes only lambdas without captures, so the voice repeats its 220
    // Hz inside. n counts from 1, and harmonische must not exceed the length of a sketch's
    // amplitude array.
    Teil (*teil)(int n);
};

double formant(double hz, double f1, double f2, double f3)
{
    // Each peak falls to about 37 % at a distance of b. The voice's harmonic at 880 Hz gets 0.05 +
    // 0.472 + 0.046, about 0.57.
    const auto g = [hz](double f, double b) { return std::exp(-std::pow((hz - f) / b, 2)); };
    return 0.05 + g(f1, 150) + 0.6 * g(f2, 200) + 0.35 * g(f3, 300);
}

// Designed for this build: each sketch is a plausible textbook spectrum and envelope.
const Skizze skizzen[] = {
    {"Resyn Bell", 261.6255653005986, 10, 0, 0, 0, [](int n) {
         static const double a[10] = {0.5, 1, 0.7, 0.4, 0.5, 0.25, 0.1, 0.2, 0.08, 0.05};
         return Teil{a[n - 1], 2, 1.6 / std::sqrt((double) n), 0};
     }},
    {"Resyn Chime", 523.2511306011972, 6, 0, 0, 0, [](int n) {
         static const double a[6] = {1, 0.3, 0.5, 0.2, 0.05, 0.15};
         return Teil{a[n - 1], 1, 0.7 / std::sqrt((double) n), 0};
     }},
    {"Resyn Pipe Organ", 130.8127826502993, 16, 0, 0, 0, [](int n) {
         const bool fuss = n == 2 || n == 4 || n == 8;
         return Teil{(fuss ? 1.6 : 1.0) * std::pow(n, -0.9), 40 + 3.0 * n, 1e9, 1};
     }},
    {"Resyn Aah Voice", 220, 40, 5, 0.004, 0, [](int n) {
         return Teil{formant(220.0 * n, 750, 1200, 2600) / std::sqrt((double) n), 80, 1e9, 1};
     }},
    {"Resyn Strings", 195.99771799087463, 48, 5.5, 0.003, 0, [](int n) {
         return Teil{1.0 / n, 150 + 20 * std::sqrt((double) n), 1e9, 1};
     }},
    {"Resyn Brass", 233.08188075904496, 30, 0, 0, 0, [](int n) {
         return Teil{std::pow(n, -0.7), 20 * std::pow(n, 0.7), 0.5, 0.8};
     }},
    {"Resyn Pad", 174.61411571650194, 24, 0, 0, 0, [](int n) {
         return Teil{std::exp(-n / 6.0) / n, 600, 1e9, 1};
     }},
    {"Resyn Flute", 523.2511306011972, 3, 4.5, 0.002, 0.02, [](int n) {
         static const double a[3] = {1, 0.12, 0.05};
         return Teil{a[n - 1], 60, 1e9, 1};
     }},
};
constexpr int tonZahl = (int) (sizeof skizzen / sizeof skizzen[0]);

void zahlAnhaengen(std::string& s, double v)
{
    char puffer[32];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, (float) v);   // reads back to the same float
    // to_chars writes no terminator, so r.ptr marks the end.
    s.append(puffer, r.ptr);
}
} // namespace

int harluneTonZahl() { return tonZahl; }

const char* harluneTonName(int i) { return i >= 0 && i < tonZahl ? skizzen[i].name : ""; }

std::vector<float> harluneTon(int i)
{
    std::vector<float> x((size_t) laenge, 0.0f);
    // An index outside the list gives two seconds of silence.
    if (i < 0 || i >= tonZahl) return x;
    const Skizze& s = skizzen[i];
    std::vector<double> phase((size_t) s.harmonische + 1, 0.0);
    // The state must not be 0, since the shifts and exclusive ors below would keep it there.
    uint32_t rausch = 0x2545f491u;
    for (int t = 0; t < laenge; ++t)
    {
        const double zeit = t / rate;
        const double hz = s.hz * (1 + s.vibratoTiefe * std::sin(2 * pi * s.vibratoHz * zeit));
        double y = 0;
        for (int n = 1; n <= s.harmonische; ++n)
        {
            const Teil p = s.teil(n);
            // Stops at 21600 Hz, below half the sample rate; later harmonics would lie higher
            // still.
            if (hz * n >= 0.45 * rate) break;
            const double anstieg = p.anstiegMs / 1000;
            // With an attack of 0 the first branch is never taken, so nothing divides by zero.
            double g = zeit < anstieg ? zeit / anstieg : p.rest + (1 - p.rest) * std::exp(-(zeit - anstieg) / p.abfallS);
            // The phase is summed step by step: with vibrato, a sine of hz * zeit would swing in
            // pitch ever more widely as time goes on.
            phase[(size_t) n] += 2 * pi * hz * n / rate;
            y += p.amp * g * std::sin(phase[(size_t) n]);
        }
        rausch ^= rausch << 13;
        rausch ^= rausch >> 17;
        rausch ^= rausch << 5;
        y += s.rauschen * (rausch / 4294967296.0 * 2 - 1);
        x[(size_t) t] = (float) (0.25 * y);
    }
    return x;
}

std::string harluneResynthText()
{
    std::string s = "R\"HR(\n"
                    "# The measured rows of the \"Resynth\" presets (designed for this build): the sample\n"
                    "# analysis of the tones sketched in HarluneTon.cpp, written by vyx-harlune-resynth.\n"
                    "# name | octave, gain or a table family | values in table order\n";
    for (int i = 0; i < tonZahl; ++i)
    {
        const std::vector<float> ton = harluneTon(i);
        const std::vector<double> x(ton.begin(), ton.end());
        const ResynErgebnis e = resynAnalyse(x.data(), (int) x.size(), rate);
        const std::string name = skizzen[i].name;
        // A failed analysis leaves only a # line, which the preset reader skips, so a preset of
        // that name finds no measured table.
        if (!e.ok)
        {
            s += "# " + name + ": " + e.text + "\n";
            continue;
        }
        s += "# " + name + ": " + resynStatusText(e) + "\n";
        s += name + " | octave | " + std::to_string(e.oktave) + "\n";
        s += name + " | gain | ";
        zahlAnhaengen(s, e.pegelDb);
        s += "\n";
        for (int f = 0; f < harluneFamilien; ++f)
        {
            s += name + " | " + harluneFamilienName(f) + " |";
            for (int k = 0; k < harluneFamilienLaenge(f); ++k)
            {
                s += ' ';
                zahlAnhaengen(s, e.werte[(size_t) (harluneFamilienAnfang(f) + k)]);
            }
            s += "\n";
        }
    }
    // The closing HR must match the one that opens the raw string.
    s += ")HR\"\n";
    return s;
}

} // namespace vyxquib
