/*
 * Synthesises singing, hisses and silence as float vectors and writes them as WAV files for the
 * import tests. A tone starts as a pulse train at the note's frequency with a trace of noise,
 * passes through three resonators in series, and is then centred, scaled and faded. Callers build
 * a recording by appending pieces to one vector and write it out last. The vectors carry no sample
 * rate, so the pieces and the file header must be given the same one. Noise comes from a seeded
 * generator, so equal arguments give equal samples.
 */
#include "EinleseFixturen.h"

#include <cmath>
#include <fstream>

namespace vyxtest
{

Formanten vokalFormanten(int vokal, bool hoch)
{
    // Both tables are indexed directly by vokal, which must be 0 to 4.
    static const Formanten tief[5] = { { 378, 997 }, { 500, 880 }, { 768, 1333 }, { 500, 1900 }, { 342, 2322 } };
    static const Formanten hochT[5] = { { 459, 1105 }, { 580, 1000 }, { 936, 1551 }, { 560, 2250 }, { 437, 2761 } };
    return (hoch ? hochT : tief)[vokal];
}

namespace
{
// Linear congruential step, wrapping modulo 2^32. The noise code drops the low 8 bits, which
// repeat soonest, and divides the other 24 by 2^24.
uint32_t weiter(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s;
}

// Two-pole resonator with unity gain at its centre.
struct Resonator
{
    double a1 = 0, a2 = 0, g = 1, y1 = 0, y2 = 0;
    Resonator(double f, double b, double rate)
    {
        // The pole radius stays below 1 for a positive bandwidth, so the ringing dies away; 70 Hz
        // at 48 kHz gives about 0.9954.
        const double r = std::exp(-M_PI * b / rate);
        a1 = 2 * r * std::cos(2 * M_PI * f / rate);
        a2 = -r * r;
        g = 1 - r;
    }
    double operator()(double x)
    {
        const double y = g * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};
} // namespace

std::vector<float> gesungenerTon(int note, int vokal, double sekunden, uint32_t seed, double rate)
{
    const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    // Note 57 (220 Hz) takes the high table, note 45 (110 Hz) the low one.
    const Formanten F = vokalFormanten(vokal, f0 > 180.0);
    Resonator r1(F.f1, 70, rate), r2(F.f2, 90, rate), r3(2700, 150, rate);
    const size_t n = (size_t) (sekunden * rate);
    std::vector<double> y(n);
    double phase = (weiter(seed) % 1000) / 1000.0, spitze = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // Rosenberg pulse: open 60 %, closing 25 %, derivative drives the tract.
        const double p = phase;
        double g = 0.0;
        // Rises from 0 to 1 over the first 40 % of the period, is back at 0 by 56 % (cos(pi/2))
        // and stays there for the rest.
        if (p < 0.4) g = 0.5 * (1 - std::cos(M_PI * p / 0.4));
        else if (p < 0.56) g = std::cos(M_PI * (p - 0.4) / 0.32);
        const double breath = ((double) (weiter(seed) >> 8) / 16777216.0 - 0.5) * 0.002;
        const double v = r3(r2(r1(g + breath)));
        y[i] = v;
        phase += f0 / rate;
        // Subtracting instead of resetting to 0 keeps the fraction, so periods that are not whole
        // samples still average to the exact pitch.
        if (phase >= 1.0) phase -= 1.0;
    }
    // Remove the offset the pulse brings, then scale.
    double mittel = 0.0;
    for (double v : y) mittel += v;
    mittel /= (double) n;
    for (double& v : y)
    {
        v -= mittel;
        spitze = std::max(spitze, std::fabs(v));
    }
    std::vector<float> aus(n);
    const size_t fade = (size_t) (0.01 * rate);
    for (size_t i = 0; i < n; ++i)
    {
        double w = 1.0;
        if (i < fade) w = (double) i / fade;
        // Replaces the opening ramp where the two overlap, which happens only in tones shorter
        // than about 20 ms.
        if (n - 1 - i < fade) w = (double) (n - 1 - i) / fade;
        aus[i] = (float) (0.5 * y[i] / spitze * w);
    }
    return aus;
}

std::vector<float> rauschStoss(double sekunden, double pegel, bool hoch, uint32_t seed, double rate)
{
    const size_t n = (size_t) (sekunden * rate);
    std::vector<float> aus(n);
    double vor = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = (double) (weiter(seed) >> 8) / 16777216.0 * 2.0 - 1.0;
        const double v = hoch ? w - vor : w;   // a first difference tilts the noise upwards
        vor = w;
        // Decays from 1 to about 0.05 (e^-3) at the end of the burst.
        const double huelle = std::exp(-3.0 * (double) i / n);
        aus[i] = (float) (pegel * v * huelle);
    }
    return aus;
}

std::vector<float> stille(double sekunden, double rate) { return std::vector<float>((size_t) (sekunden * rate), 0.0f); }

void anhaengen(std::vector<float>& a, const std::vector<float>& b) { a.insert(a.end(), b.begin(), b.end()); }

void wavDateiSchreiben(const std::filesystem::path& p, const std::vector<float>& x, uint32_t rate, int kanaele, bool gegenphasig)
{
    std::ofstream o(p, std::ios::binary);
    const auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t daten = (uint32_t) (x.size() * 2 * (size_t) kanaele);
    o.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    u32(36 + daten);
    o.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16((uint16_t) kanaele);
    u32(rate);
    u32(rate * 2u * (uint32_t) kanaele);
    u16((uint16_t) (2 * kanaele));
    u16(16);
    o.write("data", 4);
    u32(daten);
    for (float v : x)
        for (int c = 0; c < kanaele; ++c)
        {
            const float s = (c == 1 && gegenphasig) ? -v : v;
            // Clamping comes before scaling so the cast cannot overflow. The range is symmetric,
            // so an inverted channel is the exact negative of the first.
            const int16_t q = (int16_t) std::lround(std::max(-1.0f, std::min(1.0f, s)) * 32767.0f);
            o.write(reinterpret_cast<const char*>(&q), 2);
        }
}

void gesungenerOrdner(const std::filesystem::path& ordner)
{
    std::filesystem::create_directories(ordner);
    std::vector<float> alt, tenor, chor;
    // Counts up with each tone and burst, so no two share their noise or starting phase.
    int seed = 3;
    for (int note : { 57, 60, 64 })
    {
        anhaengen(alt, stille(0.3));
        anhaengen(alt, gesungenerTon(note, 2, 1.2, (uint32_t) seed++));
        // A hiss, a short gap, then the vowel: a consonant for the consonant search.
        anhaengen(tenor, stille(0.3));
        anhaengen(tenor, rauschStoss(0.08, 0.05, true, (uint32_t) seed++));
        anhaengen(tenor, gesungenerTon(note, 4, 1.2, (uint32_t) seed++));
    }
    anhaengen(alt, stille(0.3));
    anhaengen(tenor, stille(0.3));
    for (int note : { 57, 64 })
    {
        anhaengen(chor, stille(0.3, 44100.0));
        anhaengen(chor, gesungenerTon(note, 0, 1.0, (uint32_t) seed++, 44100.0));
    }
    anhaengen(chor, stille(0.3, 44100.0));
    wavDateiSchreiben(ordner / "Alt.wav", alt, 48000);
    wavDateiSchreiben(ordner / "Tenor.wav", tenor, 48000);
    wavDateiSchreiben(ordner / "chor stereo.wav", chor, 44100, 2);
}

} // namespace vyxtest
