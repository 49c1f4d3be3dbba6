#include "EinleseSignal.h"

#include "bibliothek/AudioDatei.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include <sys/stat.h>

namespace vyxquib
{
namespace fs = std::filesystem;

thread_local const std::atomic<bool>* laufAbbruch = nullptr;

void abbruchPruefen()
{
    if (laufAbbruch != nullptr && laufAbbruch->load(std::memory_order_relaxed)) throw Abbruch {};
}

std::string pfadText(const fs::path& p)
{
    // Linux paths are bytes already; the page cleans what is not UTF-8 when it shows it.
    return p.string();
}

namespace
{
const std::set<std::string>& endungen()
{
    static const std::set<std::string> e { ".wav", ".mp3", ".m4a", ".aac", ".aif", ".aiff", ".aifc", ".flac", ".caf", ".mp4" };
    return e;
}

std::string endung(const std::string& name)
{
    if (name == "." || name == "..") return {};
    const size_t p = name.find_last_of('.');
    if (p == std::string::npos || p == 0) return {};
    std::string e = name.substr(p);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return e;
}

void sammeln(const fs::path& ordner, std::vector<std::string>& dateien, std::set<std::pair<dev_t, ino_t>>& besucht)
{
    struct stat st {};
    if (::stat(ordner.c_str(), &st) != 0 || !besucht.insert({ st.st_dev, st.st_ino }).second) return;
    std::error_code f;
    fs::directory_iterator it(ordner, f);
    if (f) return;
    std::vector<std::pair<std::string, fs::path>> eintraege;
    for (const fs::directory_iterator ende; it != ende;)
    {
        eintraege.push_back({ pfadText(it->path().filename()), it->path() });
        it.increment(f);
        if (f) break;
    }
    std::sort(eintraege.begin(), eintraege.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, pfad] : eintraege)
    {
        abbruchPruefen();
        if (name.empty() || name[0] == '.' || name == "__MACOSX") continue;
        std::error_code g;
        const auto s = fs::status(pfad, g);
        if (g) continue;
        if (fs::is_directory(s)) sammeln(pfad, dateien, besucht);
        else if (fs::is_regular_file(s) && endungen().count(endung(name)) > 0) dateien.push_back(pfadText(pfad));
    }
}
} // namespace

void audioDateienSammeln(const fs::path& ordner, std::vector<std::string>& dateien)
{
    std::set<std::pair<dev_t, ino_t>> besucht;
    sammeln(ordner, dateien, besucht);
}

std::vector<float> dateiMonoLesen(juce::AudioFormatManager& formate, const std::string& pfad)
{
    std::error_code f;
    const auto bytes = fs::file_size(fs::path(pfad), f);
    if (f || bytes > (uintmax_t) einleseHoechstBytes) throw std::runtime_error("unreadable");
    std::unique_ptr<juce::AudioFormatReader> leser = vyxbib::leserOeffnen(formate, pfad);
    if (!leser) throw std::runtime_error("unreadable");
    const int64_t F = leser->lengthInSamples;
    const int C = (int) leser->numChannels;
    if (!(F > 0 && F <= (int64_t(1) << 28) && C > 0)) throw std::runtime_error("no audio frames");
    std::vector<double> mono((size_t) F, 0.0);
    juce::AudioBuffer<float> puffer(C, 32768);
    for (int64_t p = 0; p < F; p += 32768)
    {
        abbruchPruefen();
        puffer.clear();
        const int n = (int) std::min<int64_t>(32768, F - p);
        if (!leser->read(&puffer, 0, n, p, true, true)) throw std::runtime_error("unreadable");
        for (int i = 0; i < n; ++i)
        {
            double s = 0.0;
            for (int c = 0; c < C; ++c) s += puffer.getSample(c, i);
            mono[(size_t) (p + i)] = C == 1 ? (double) puffer.getSample(0, i) : s / C;
        }
    }
    const double rate = leser->sampleRate;
    leser.reset();
    const int64_t r = std::isfinite(rate) ? (int64_t) std::floor(rate + 0.5) : 0;
    std::vector<double> ergebnis = (r == 48000 || r <= 0) ? std::move(mono)
                                                          : rateWandeln(mono.data(), F, 48000, r, 16, 8.6, 0.95);
    return std::vector<float>(ergebnis.begin(), ergebnis.end());
}

// ---- Resampling -------------------------------------------------------------------------

namespace
{
using FilterSchluessel = std::tuple<int64_t, int64_t, int32_t, double, double>;
thread_local std::map<FilterSchluessel, std::vector<double>> filterCache;

template <typename T>
std::vector<double> wandeln(const T* ein, int64_t anzahl, int64_t ziel, int64_t quelle, int32_t halbe, double beta, double grenze)
{
    if (ziel == quelle || anzahl <= 0) return std::vector<double>(ein, ein + std::max<int64_t>(anzahl, 0));
    const int64_t g = std::gcd(ziel, quelle);
    const int64_t L = ziel / g, M = quelle / g;
    const std::vector<double> h = wandlerFilter(L, M, halbe, beta, grenze);
    const int64_t N = (int64_t) h.size(), K = (N - 1) / 2;
    const int64_t aus = (anzahl * L + M - 1) / M;
    std::vector<double> y((size_t) aus, 0.0);
    for (int64_t i = 0; i < aus; ++i)
    {
        // u[m] is non-zero only for m = L q: taps j with i M + K - j = L q.
        const int64_t mitte = i * M + K;
        // Largest q with j = mitte - L q >= 0, smallest with j <= N - 1.
        int64_t qHoch = mitte / L;
        const int64_t ueber = mitte - (N - 1);
        const int64_t qTief = ueber > 0 ? (ueber + L - 1) / L : 0;
        qHoch = std::min<int64_t>(qHoch, anzahl - 1);
        double s = 0.0;
        for (int64_t q = qTief; q <= qHoch; ++q) s += h[(size_t) (mitte - L * q)] * (double) ein[q];
        y[(size_t) i] = s;
    }
    return y;
}
} // namespace

std::vector<double> rateWandeln(const double* ein, int64_t anzahl, int64_t zielRate, int64_t quellRate, int32_t halbeLaenge,
                                double beta, double grenze)
{
    return wandeln(ein, anzahl, zielRate, quellRate, halbeLaenge, beta, grenze);
}

std::vector<double> rateWandeln(const float* ein, int64_t anzahl, int64_t zielRate, int64_t quellRate, int32_t halbeLaenge,
                                double beta, double grenze)
{
    return wandeln(ein, anzahl, zielRate, quellRate, halbeLaenge, beta, grenze);
}

const std::vector<double>& wandlerFilter(int64_t L, int64_t M, int32_t halbeLaenge, double beta, double grenze)
{
    const FilterSchluessel k { L, M, halbeLaenge, beta, grenze };
    if (auto it = filterCache.find(k); it != filterCache.end()) return it->second;
    const int64_t m = std::max(L, M), K = (int64_t) halbeLaenge * m, N = 2 * K + 1;
    const double I = besselI0(beta);
    std::vector<double> h((size_t) N);
    double S = 0.0;
    for (int64_t i = 0; i < N; ++i)
    {
        const double F = K > 0 ? 2.0 * (double) i / (2.0 * (double) K) - 1.0 : 0.0;
        const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - F * F))) / I;
        const double t = (double) (i - K) * grenze / (double) m;
        const double s = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
        h[(size_t) i] = w * s * grenze / (double) m * (double) L;
        S += h[(size_t) i] / (double) L;
    }
    for (double& x : h) x /= S;
    if (filterCache.size() > 6) filterCache.clear();
    return filterCache.emplace(k, std::move(h)).first->second;
}

size_t wandlerFilterAnzahl() { return filterCache.size(); }

double besselI0(double x)
{
    double summe = 1.0, term = 1.0;
    for (int k = 1; k <= 59; ++k)
    {
        const double q = x / (2.0 * k);
        term *= q * q;
        summe += term;
        if (term < 1e-17 * summe) break;
    }
    return summe;
}

// ---- FFT and median -----------------------------------------------------------------------

namespace
{
struct Radix2Plan
{
    int32_t n = 0;
    std::vector<int32_t> bitUmkehr;
    std::vector<double> kosinus, minusSinus;
};

thread_local std::map<int32_t, Radix2Plan> plaene;

const Radix2Plan& plan(int32_t n)
{
    auto it = plaene.find(n);
    if (it != plaene.end()) return it->second;
    Radix2Plan p;
    p.n = n;
    const int b = (int) std::lround(std::log2((double) n));
    p.bitUmkehr.resize((size_t) n);
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t r = 0;
        for (int j = 0; j < b; ++j)
            if (i & (1 << j)) r |= 1 << (b - 1 - j);
        p.bitUmkehr[(size_t) i] = r;
    }
    p.kosinus.resize((size_t) n / 2);
    p.minusSinus.resize((size_t) n / 2);
    for (int32_t k = 0; k < n / 2; ++k)
    {
        p.kosinus[(size_t) k] = std::cos(2.0 * M_PI * k / n);
        p.minusSinus[(size_t) k] = -std::sin(2.0 * M_PI * k / n);
    }
    return plaene.emplace(n, std::move(p)).first->second;
}
} // namespace

void fftRadix2(double* re, double* im, int32_t n)
{
    if (n < 2) return;
    const Radix2Plan& p = plan(n);
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t j = p.bitUmkehr[(size_t) i];
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int32_t s = 2; s <= n; s *= 2)
    {
        const int32_t h = s / 2, schritt = n / s;
        for (int32_t b = 0; b < n; b += s)
            for (int32_t k = 0; k < h; ++k)
            {
                const double wr = p.kosinus[(size_t) (k * schritt)], wi = p.minusSinus[(size_t) (k * schritt)];
                const int32_t o = b + k + h, u = b + k;
                const double tr = wr * re[o] - wi * im[o], ti = wr * im[o] + wi * re[o];
                re[o] = re[u] - tr;
                im[o] = im[u] - ti;
                re[u] += tr;
                im[u] += ti;
            }
    }
}

void fftInvers(double* re, double* im, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) im[i] = -im[i];
    fftRadix2(re, im, n);
    const double k = 1.0 / n;
    for (int32_t i = 0; i < n; ++i)
    {
        re[i] *= k;
        im[i] *= -k;
    }
}

double median(std::vector<double> werte)
{
    if (werte.empty()) return std::nan("");
    std::sort(werte.begin(), werte.end());
    const size_t n = werte.size();
    return n % 2 == 1 ? werte[n / 2] : 0.5 * (werte[n / 2 - 1] + werte[n / 2]);
}

} // namespace vyxquib
