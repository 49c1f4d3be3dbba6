#include "TonartCqt.h"

#include "Bytes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace tonart
{

namespace
{

constexpr double pi = 3.14159265358979323846;

// In-place radix-2 forward transform, kernel exp(-i 2 pi k t / n).
void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w1 = std::polar(1.0, -2.0 * pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k, w *= w1)
            {
                const auto t = x[i + k + len / 2] * w;
                x[i + k + len / 2] = x[i + k] - t;
                x[i + k] += t;
            }
        }
    }
}

void zahl(std::string& aus, double v)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    aus.append(buf, r.ptr);
}

} // namespace

double cqtFrequenz(int b) { return 32.703195662574829 * std::pow(2.0, b / 36.0); }

double cqtLaenge(int b)
{
    const double alpha = (std::pow(2.0, 2.0 / 36.0) - 1.0) / (std::pow(2.0, 2.0 / 36.0) + 1.0);
    return (1.0 / alpha) * cqtRate / cqtFrequenz(b);
}

void cqtOberOktave(std::vector<double>& re, std::vector<double>& im)
{
    re.assign(static_cast<size_t>(cqtBpo * cqtSpalten), 0.0);
    im.assign(re.size(), 0.0);
    std::vector<std::complex<double>> x(cqtNfft);
    for (int zeile = 0; zeile < cqtBpo; ++zeile)
    {
        const int b = cqtBins - cqtBpo + zeile;
        const double f = cqtFrequenz(b), l = cqtLaenge(b);
        const long von = static_cast<long>(std::floor(-l / 2)), bis = static_cast<long>(std::floor(l / 2));
        const long n = bis - von;
        std::fill(x.begin(), x.end(), 0.0);
        double summe = 0;
        std::vector<std::complex<double>> filter(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(n));
            filter[static_cast<size_t>(i)] = w * std::polar(1.0, 2 * pi * f * static_cast<double>(von + i) / cqtRate);
            summe += std::abs(filter[static_cast<size_t>(i)]);
        }
        const long vor = (cqtNfft - n) / 2;
        for (long i = 0; i < n; ++i)
            x[static_cast<size_t>(vor + i)] = filter[static_cast<size_t>(i)] / summe * (l / cqtNfft);
        fft(x);

        // Drop the smallest entries that together hold less than 1 % of the row's magnitude.
        std::vector<double> mag(cqtSpalten);
        for (int j = 0; j < cqtSpalten; ++j)
            mag[static_cast<size_t>(j)] = std::abs(x[static_cast<size_t>(j)]);
        std::vector<int> ordnung(cqtSpalten);
        std::iota(ordnung.begin(), ordnung.end(), 0);
        std::stable_sort(ordnung.begin(), ordnung.end(),
                         [&](int a, int c) { return mag[static_cast<size_t>(a)] < mag[static_cast<size_t>(c)]; });
        const double gesamt = std::accumulate(mag.begin(), mag.end(), 0.0);
        double lauf = 0;
        std::vector<bool> weg(cqtSpalten, false);
        for (int j : ordnung)
        {
            lauf += mag[static_cast<size_t>(j)];
            if (lauf >= 0.01 * gesamt)
                break;
            weg[static_cast<size_t>(j)] = true;
        }
        for (int j = 0; j < cqtSpalten; ++j)
        {
            const size_t o = static_cast<size_t>(zeile * cqtSpalten + j);
            re[o] = weg[static_cast<size_t>(j)] ? 0.0 : x[static_cast<size_t>(j)].real();
            im[o] = weg[static_cast<size_t>(j)] ? 0.0 : x[static_cast<size_t>(j)].imag();
        }
    }
}

std::string cqtDatei()
{
    std::string kopf = "{\"sr\":22050,\"bpo\":36,\"nokt\":7,\"hop\":2048,\"oct\":[";
    for (int i = 0; i < cqtOktaven; ++i)
    {
        const int div = 1 << i;
        kopf += (i ? ",{\"div\":" : "{\"div\":") + std::to_string(div) + ",\"n_fft\":1024,\"hop\":" +
                std::to_string(2048 / div) + ",\"rows\":36,\"cols\":513}";
    }
    kopf += "],\"lengths\":[";
    for (int b = 0; b < cqtBins; ++b)
    {
        if (b)
            kopf += ',';
        zahl(kopf, cqtLaenge(b));
    }
    kopf += "]}";
    // The header has a fixed length; the compact text is padded with blanks, which JSON allows.
    if (kopf.size() > static_cast<size_t>(cqtKopfLaenge))
        throw std::runtime_error("CQT header longer than its fixed length");
    kopf.resize(static_cast<size_t>(cqtKopfLaenge), ' ');

    std::vector<double> re, im;
    cqtOberOktave(re, im);
    std::string aus;
    u32Anhaengen(aus, cqtKopfLaenge);
    aus += kopf;
    for (int i = 0; i < cqtOktaven; ++i)
    {
        const double faktor = std::sqrt(static_cast<double>(1 << i));
        for (double v : re)
            floatAnhaengen(aus, v * faktor);
        for (double v : im)
            floatAnhaengen(aus, v * faktor);
    }
    return aus;
}

} // namespace tonart
