// shorrin's factory media, designed: "wood" five knocks of a small three-mode bar, "water"
// droplets whose pitch rises as they fall silent, "teeth" a run of short clicks slowing down
// (mono, 16 bit, 48 kHz, of fixed lengths), and "film", 96 frames of 96 x 64 luma in which two
// soft lights circle over a slowly drifting gradient. Fixed seeds: every build writes the
// same bytes.
//
//   vyx-shorrin-medien <folder>   writes wood.wav water.wav teeth.wav film.luma
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr double rate = 48000;
constexpr double pi = 3.14159265358979323846;

uint32_t schritt(uint32_t& z)
{
    z ^= z << 13;
    z ^= z >> 17;
    z ^= z << 5;
    return z;
}

// Scales to a peak of 0.7 and fades the last 5 ms, so the cut end does not click.
void fertig(std::vector<double>& d)
{
    double spitze = 1e-9;
    for (double x : d)
        spitze = std::max(spitze, std::fabs(x));
    const size_t aus = 240;
    for (size_t i = 0; i < d.size(); ++i)
    {
        d[i] *= 0.7 / spitze;
        if (i + aus > d.size())
            d[i] *= (double) (d.size() - i) / aus;
    }
}

std::vector<double> holz()
{
    std::vector<double> d(21600, 0.0);
    const double moden[3][3] = {{420, 1.0, 18}, {1130, 0.5, 30}, {2210, 0.3, 55}};
    for (int k = 0; k < 5; ++k)
    {
        const size_t start = (size_t) (k * 0.085 * rate);
        const double tief = 1.0 - 0.06 * k;
        for (size_t i = start; i < d.size(); ++i)
        {
            const double t = (double) (i - start) / rate;
            for (const auto& m : moden)
                d[i] += m[1] * std::sin(2 * pi * m[0] * tief * t) * std::exp(-m[2] * 2.5 * t);
        }
    }
    fertig(d);
    return d;
}

std::vector<double> wasser()
{
    std::vector<double> d(39360, 0.0);
    uint32_t z = 0x5EED1234u;
    for (int k = 0; k < 9; ++k)
    {
        const size_t start = (size_t) ((schritt(z) % 1000) / 1000.0 * 0.7 * rate);
        const double f0 = 500 + (schritt(z) % 900);
        const double dauer = 0.03 + (schritt(z) % 60) / 1000.0;
        double phase = 0;
        for (size_t i = start; i < d.size() && (double) (i - start) / rate < 6 * dauer; ++i)
        {
            const double t = (double) (i - start) / rate;
            phase += 2 * pi * f0 * (1 + 2.5 * t / dauer) / rate;
            d[i] += std::sin(phase) * std::exp(-t / dauer);
        }
    }
    fertig(d);
    return d;
}

std::vector<double> zaehne()
{
    std::vector<double> d(23040, 0.0);
    uint32_t z = 0x7EE7u;
    double t = 0, abstand = 0.008;
    while (t < 0.46)
    {
        const size_t start = (size_t) (t * rate);
        for (size_t i = 0; i < 240 && start + i < d.size(); ++i)
        {
            const double rauschen = (double) (schritt(z) >> 8) / 16777216.0 * 2 - 1;
            d[start + i] += rauschen * std::exp(-(double) i / 30.0);
        }
        t += abstand;
        abstand *= 1.08;
    }
    fertig(d);
    return d;
}

void le(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back((uint8_t) (v >> (8 * i)));
}

std::vector<uint8_t> wav(const std::vector<double>& d)
{
    std::vector<uint8_t> b;
    const uint32_t daten = (uint32_t) d.size() * 2;
    for (char c : std::string("RIFF"))
        b.push_back((uint8_t) c);
    le(b, 36 + daten, 4);
    for (char c : std::string("WAVEfmt "))
        b.push_back((uint8_t) c);
    le(b, 16, 4);
    le(b, 1, 2);
    le(b, 1, 2);
    le(b, 48000, 4);
    le(b, 96000, 4);
    le(b, 2, 2);
    le(b, 16, 2);
    for (char c : std::string("data"))
        b.push_back((uint8_t) c);
    le(b, daten, 4);
    for (double x : d)
        le(b, (uint32_t) (uint16_t) (int16_t) std::lround(std::clamp(x, -1.0, 1.0) * 32767.0), 2);
    return b;
}

std::vector<uint8_t> film()
{
    std::vector<uint8_t> b;
    b.reserve(96 * 6144);
    for (int j = 0; j < 96; ++j)
    {
        const double t = j / 24.0;
        const double ax = 48 + 30 * std::cos(2 * pi * t / 4), ay = 32 + 20 * std::sin(2 * pi * t / 4);
        const double bx = 48 + 36 * std::sin(2 * pi * t / 2), by = 32 + 14 * std::cos(2 * pi * t / 1.333);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
            {
                double v = 40 + 30 * std::sin(2 * pi * (x / 96.0 + y / 128.0 + t / 4));
                v += 170 * std::exp(-((x - ax) * (x - ax) + (y - ay) * (y - ay)) / 60.0);
                v += 120 * std::exp(-((x - bx) * (x - bx) + (y - by) * (y - by)) / 25.0);
                b.push_back((uint8_t) std::clamp(std::lround(v), 0l, 255l));
            }
    }
    return b;
}

bool schreiben(const std::string& pfad, const std::vector<uint8_t>& b)
{
    FILE* f = std::fopen(pfad.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool gut = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && gut;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: vyx-shorrin-medien <folder>\n");
        return 2;
    }
    const std::string o = argv[1];
    if (!schreiben(o + "/wood.wav", wav(holz())) || !schreiben(o + "/water.wav", wav(wasser())) ||
        !schreiben(o + "/teeth.wav", wav(zaehne())) || !schreiben(o + "/film.luma", film()))
    {
        std::fprintf(stderr, "vyx-shorrin-medien: cannot write into %s\n", o.c_str());
        return 1;
    }
    return 0;
}
