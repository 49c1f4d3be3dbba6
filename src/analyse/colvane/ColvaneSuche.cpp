// The fit search: six start recipes from the target's spectrum and envelope, a separable
// CMA evolution over 51 coordinates scored on threads of its own, and a greedy polish. The
// random stream lives on the calling thread and a candidate's loss depends on it alone, so
// the result is the same for any number of threads.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

#include "ColvaneFit.h"
#include "ColvaneMotor.h"

namespace colvane
{
namespace
{
// Coordinates 0 to 26 belong to the searched parameters and 27 to 50 to the 24 lattice gains, all
// scaled to the range 0 to 1.
constexpr int N = 51;

// Relaxed order is enough, since the flag announces no other data.
bool abgebrochen(const FitOptionen& o) { return o.abbruch != nullptr && o.abbruch->load(std::memory_order_relaxed) != 0; }

struct StartWert
{
    int zeile;
    float wert;
};
// Used twice: as fixed values in all start recipes, and in the polish, which tries to put these
// rows back one by one. zeile is both the parameter row and the coordinate.
constexpr StartWert startWerte[11] = {{11, 58}, {12, 76}, {13, 80}, {14, 1}, {15, 0}, {16, 0},
                                      {17, 0}, {18, 46}, {19, 2}, {24, 0}, {25, 42}};

// The inverse of the curve in kandidatDekodieren, and the two must stay so. With a skew of 2, a
// quarter of the range encodes as 0.5, and 0.5 decodes to a quarter.
float kodieren(int zeile, float v)
{
    const auto& p = colvaneParameter[zeile];
    const float s = p.skew <= 0 ? 1.0f : p.skew;
    return std::pow(std::clamp((v - p.min) / (p.max - p.min), 0.0f, 1.0f), 1.0f / s);
}

// z is the raw normal draw and x the coordinate after clamping; the evolution needs both. A loss
// of 1e9 means not scored yet.
struct Kandidat
{
    float x[N];
    float z[N];
    float verlust = 1e9f;
};

// What all candidates are measured against. The pointers are borrowed from fitSuche, and the
// threads share one object that they only read.
struct Bewertung
{
    const FitAnalysator* analysator;
    const FitMerkmale* ziel;
    int laenge;
    int note;
    float fein;
};

// Decodes, renders, extracts the features and compares them with the target. The motor is the one
// argument that is changed, which is why every thread needs its own.
float kandidatBewerten(const Bewertung& b, ColvaneMotor& motor, const float* x)
{
    float werte[paramZahl], gitter[24];
    kandidatDekodieren(x, werte, gitter);
    std::vector<float> aus;
    kandidatRendern(motor, werte, gitter, b.note, b.fein, b.laenge, aus);
    const auto m = merkmaleBerechnen(*b.analysator, aus);
    return verlust(*b.ziel, m, gitter);
}

float spitzeBei(const std::vector<std::complex<float>>& X, float hz)
{
    if (hz >= 22560.0f) return 0.0f;
    const int c = (int) std::lround(8192.0f * hz / 48000.0f);
    float m = 0;
    for (int k = std::max(1, c - 3); k <= std::min(c + 3, 4095); ++k) m = std::max(m, std::abs(X[(size_t) k]));
    return m;
}

// The standard normal stream of the search: MT19937 and the polar method.
class Normal
{
public:
    // The seed is fixed, so equal input draws the same numbers. std::normal_distribution would
    // leave the sequence to the library in use.
    Normal() : mt(1511505647u) {}
    float operator()()
    {
        // Each accepted pair yields two values, and the second waits here for the next call.
        if (hatCache)
        {
            hatCache = false;
            return cache;
        }
        float u1, u2, s;
        do
        {
            u1 = gleich();
            u2 = gleich();
            s = u1 * u1 + u2 * u2;
        } while (!(s < 1.0f && u1 != 0.0f && u2 != 0.0f));
        float L;
        if (s > 1e-4f)
            L = std::log(s);
        else
        {
            // For tiny s both values are scaled up by a power of two before squaring, and the
            // logarithm gets e * log 4 back. With u1 = u2 = 2^-10, e is -9, both become 0.5 and s
            // 0.5. The ratio of u to the root of s is unchanged, so the formula below still holds.
            int e = 0;
            std::frexp(std::max(std::abs(u1), std::abs(u2)), &e);
            u1 = std::ldexp(u1, -e);
            u2 = std::ldexp(u2, -e);
            s = u1 * u1 + u2 * u2;
            L = std::log(s) + (float) e * std::log(4.0f);
        }
        const float faktor = std::sqrt(-2.0f * L / s);
        cache = faktor * u2;
        hatCache = true;
        return faktor * u1;
    }

private:
    // Takes the top 24 bits, which a float holds exactly, and maps them to -1 inclusive up to 1
    // exclusive.
    float gleich() { return (float) (mt() >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f; }
    std::mt19937 mt;
    bool hatCache = false;
    float cache = 0;
};

std::unique_ptr<ColvaneMotor> privatMotor()
{
    auto m = std::make_unique<ColvaneMotor>(nullptr);
    m->setzeFaktor(1.0f);
    return m;
}
} // namespace

void kandidatDekodieren(const float* x, float* werte, float* gitterDb)
{
    for (int i = 0; i < paramZahl; ++i)
    {
        const auto* p = ColvaneMotor::paramInfo(i);
        if (i >= gesuchteParameter)
        {
            werte[i] = p->standard;
            continue;
        }
        const float s = p->skew <= 0 ? 1.0f : p->skew;
        float v = p->min + std::pow(std::clamp(x[i], 0.0f, 1.0f), s) * (p->max - p->min);
        // Switches are searched as continuous coordinates but reach the motor as whole numbers.
        if (i == pRouting || i == pLoopPoly || i == pKeySnap || i == pCasSync || i == pMono) v = std::round(v);
        werte[i] = v;
    }
    // Maps 0 to 1 onto -18 to +12 dB in steps of a tenth: 0.6 gives 0 dB, 0.5 gives -3 dB.
    for (int k = 0; k < 24; ++k) gitterDb[k] = (float) std::lround((30.0f * x[27 + k] - 18.0f) * 10.0f) * 0.1f;
}

// Prepares the target, derives start points from it, evolves the best one and polishes the result.
// gueltig is set on the last path alone; a cancelled run returns earlier with what it has so far,
// so callers must check it.
FitErgebnis fitSuche(const float* signal, int laenge, const FitOptionen& opt)
{
    const auto beginn = std::chrono::steady_clock::now();
    FitErgebnis e;
    auto dauer = [&] { e.dauerMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - beginn).count(); };
    if (signal == nullptr || laenge < 2048 || !std::isfinite(opt.sekunden) || opt.sekunden <= 0.0) return e;

    // first phase: cut, normalise, pitch
    float peak = 0;
    for (int i = 0; i < laenge; ++i)
        if (std::isfinite(signal[i])) peak = std::max(peak, std::abs(signal[i]));
    if (peak < 1e-5f) return e;
    // The onset is the first finite sample at 4 % of the peak. The cut starts 48 samples, one
    // millisecond, before it: an onset at 1000 starts at 952.
    int einsatz = 0;
    while (einsatz < laenge && !(std::isfinite(signal[einsatz]) && std::abs(signal[einsatz]) >= 0.04f * peak)) ++einsatz;
    const int start = einsatz >= 49 ? einsatz - 48 : 0;
    int n = (int) std::min(opt.sekunden * 48000.0, (double) laenge);
    n = std::min(n, laenge - start);
    if (n < 2048) return e;
    e.zielSignal.resize((size_t) n);
    double q = 0;
    for (int i = 0; i < n; ++i)
    {
        const float x = std::isfinite(signal[start + i]) ? signal[start + i] : 0.0f;
        e.zielSignal[(size_t) i] = x;
        q += (double) x * x;
    }
    const float rms = (float) std::sqrt(q / n);
    float p = 0;
    for (float x : e.zielSignal) p = std::max(p, std::abs(x));
    if (p < 1e-5f) return e;
    // Aims at an RMS of 0.19 unless the peak would pass 0.92. An RMS of 0.05 with a peak of 0.5
    // allows 3.8 and 1.84, so 1.84 is used.
    const float g = std::min(0.19f / std::max(1e-5f, rms), 0.92f / p);
    for (float& x : e.zielSignal) x *= g;
    e.f0Hz = grundtonSchaetzen(e.zielSignal);
    const float m = 69.0f + 12.0f * std::log2(e.f0Hz / 440.0f);
    // 450 Hz gives m = 69.39, hence note 69 and a fine tuning of 0.39 semitones.
    e.midiNote = std::clamp((int) std::lround(m), 0, 127);
    e.feinHalbtoene = std::clamp(m - (float) e.midiNote, -0.5f, 0.5f);

    // target analysis
    const FitAnalysator analysator;
    const FitMerkmale ziel = merkmaleBerechnen(analysator, e.zielSignal);
    std::vector<std::complex<float>> X(8192);
    // The window starts an eighth into the sound, or earlier if it would run past the end: 48000
    // samples start at 6000, 9000 at 808. Under 8192 samples it starts at 0 and is filled up with
    // zeros.
    const int s0 = std::min(std::max(0, n - 8192), std::max(0, n / 8));
    for (int i = 0; i < 8192; ++i)
    {
        const float w = 0.5f - 0.5f * (float) std::cos(2.0 * 3.141592653589793 * i / 8192.0);
        X[(size_t) i] = {s0 + i < n ? e.zielSignal[(size_t) (s0 + i)] * w : 0.0f, 0.0f};
    }
    fftRadix2(X);
    const float f0 = e.f0Hz;
    // Partials 1 and 2 stay exact multiples, higher ones are stretched by B. With B = 0.0035
    // partial 10 lies at about 11.56 times f0.
    auto teilFreq = [&](int k, float B) { return (float) k * f0 * std::sqrt(1.0f + B * std::max(0.0f, (float) (k * k - 4))); };
    float bestB = 0, bestS = -1;
    // Tries 13 stretches from 0 to 0.0042 and keeps the one whose partials 3 to 24 hit the most
    // energy. On a tie the smaller one stays.
    for (int j = 0; j <= 12; ++j)
    {
        const float B = (float) j * 0.00035f;
        float S = 0;
        for (int k = 3; k <= 24; ++k) S += spitzeBei(X, teilFreq(k, B));
        if (S > bestS)
        {
            bestS = S;
            bestB = B;
        }
    }
    e.inharmonizitaet = bestB;
    float a[25] {};
    float top = 1e-6f;
    for (int k = 1; k <= 24; ++k)
    {
        a[k] = spitzeBei(X, teilFreq(k, bestB));
        if (k >= 3) top = std::max(top, a[k]);
    }
    const float subPegel = spitzeBei(X, f0 / 2.0f);
    const float o = a[3] + a[5] + a[7] + a[9] + a[11] + a[13] + 1e-6f;
    const float ev = a[4] + a[6] + a[8] + a[10] + a[12] + a[14] + 1e-6f;
    // Excess of odd over even partials: 0 when they balance or the even ones lead, close to 1 when
    // the even ones are missing.
    const float qq = std::clamp((o - ev) / (o + ev), 0.0f, 1.0f);
    const auto& h = ziel.huelle;
    const int hl = (int) h.size();
    int imax = 0;
    for (int i = 1; i < hl; ++i)
        if (h[(size_t) i] > h[(size_t) imax]) imax = i;
    const float attackMs = std::clamp((float) std::max(imax, 1) * 7.5f, 1.5f, 650.0f);
    // Mean of the envelope at two thirds and at the end, relative to its maximum. A value of 0.5
    // gives a sustain of 44 and a decay of 1020.
    const float r = hl > 0 ? (h[(size_t) (2 * hl / 3)] + h[(size_t) (hl - 1)]) / 2.0f / std::max(0.01f, h[(size_t) imax]) : 0.0f;
    const float sustainPct = std::clamp(88.0f * r, 5.0f, 95.0f);
    const float decayMs = std::clamp(1600.0f * r + 220.0f, 80.0f, 4200.0f);
    float L[24];
    const float ref = std::max(a[1], 0.6f * top);
    for (int k = 1; k <= 24; ++k)
        L[k - 1] = std::clamp(0.65f * 20.0f * std::log10(std::max(0.02f, a[k] / ref) * std::pow((float) k, 0.9f)), -15.0f, 10.0f);
    const float bronzePct = std::clamp(bestB / 0.0038f * 100.0f, 0.0f, 95.0f);
    const float combPct = std::clamp(95.0f * qq, 0.0f, 92.0f);
    auto motor = privatMotor();
    const Bewertung bew {&analysator, &ziel, n, e.midiNote, e.feinHalbtoene};

    auto startKandidat = [&](float* x, const float (&r9)[9]) {
        // Has no initial values, so the lines below must together fill every searched row. Later
        // lines overwrite earlier ones.
        float w[gesuchteParameter];
        for (int i = 0; i < 9; ++i) w[i] = r9[i];
        w[pSub] = std::clamp(subPegel / std::max(1e-4f, a[1]) * 110.0f + (e.midiNote >= 48 ? 18.0f : 55.0f), 0.0f, 95.0f);
        w[pDrive] = std::clamp(a[2] / std::max(1e-4f, a[1]) * 75.0f, 10.0f, 88.0f);
        for (const auto& sw : startWerte) w[sw.zeile] = sw.wert;
        w[pAttack] = attackMs;
        w[pDecay] = decayMs;
        w[pSustain] = sustainPct;
        w[pDamp] = std::clamp(45.0f - 0.35f * sustainPct, 8.0f, 75.0f);
        w[pVol] = 0;
        for (int i = 0; i < gesuchteParameter; ++i) x[i] = kodieren(i, w[i]);
        for (int k = 0; k < 24; ++k) x[27 + k] = std::clamp((L[k] + 18.0f) / 30.0f, 0.0f, 1.0f);
    };
    const float rezepte[6][9] = {
        {0, bronzePct, combPct, 0, 28, 62, 15, 48, 62},
        {1, bronzePct, combPct, 0, 22, 55, 45, 52, 55},
        {0, std::max(65.0f, bronzePct), 15, 18, 42, 30, 35, 68, 58},
        {0, 0, std::max(72.0f, combPct), 0, 18, 76, 10, 36, 72},
        {0, 0, 0, 0, 0, 0, 0, 35, 25},
        {1, bronzePct, 0, 0, 0, 0, 0, 65, 40},
    };
    float best[N];
    float bestV = 1e9f;
    // Fills best before any scoring, so it is defined even if no recipe gets below 1e9.
    startKandidat(best, rezepte[0]);
    for (const auto& rz : rezepte)
    {
        if (abgebrochen(opt))
        {
            dauer();
            return e;
        }
        float x[N];
        startKandidat(x, rz);
        const float v = kandidatBewerten(bew, *motor, x);
        ++e.bewertungen;
        if (v < bestV)
        {
            bestV = v;
            std::copy(x, x + N, best);
        }
    }
    e.anfangsVerlust = bestV;

    // evolution
    const int lambda = std::clamp(opt.population, 6, 128);
    const int mu = lambda / 2;
    std::vector<float> w((size_t) mu);
    float summe = 0;
    // The better half is weighted by falling logarithms, then scaled to a sum of 1. As lambda is
    // at least 6, mu is at least 3 and every weight is positive.
    for (int i = 1; i <= mu; ++i) summe += w[(size_t) i - 1] = std::log(mu + 0.5f) - std::log((float) i);
    float q2 = 0;
    for (float& x : w)
    {
        x /= summe;
        q2 += x * x;
    }
    const float mueff = 1.0f / q2;
    const float cs = (mueff + 2.0f) / (mueff + 54.0f);
    const float damps = 1.0f + 2.0f * std::max(0.0f, std::sqrt((mueff - 1.0f) / 52.0f) - 1.0f) + cs;
    // The dimension is built into these constants: 2735.29 is 52.3 squared, 2809 is 53 squared,
    // and chiN uses the root of 51. They have to follow any change of N.
    const float c1 = 2.0f / (mueff + 2735.29f);
    const float cmu = std::min(1.0f - c1, 2.0f * (mueff - 2.0f + 1.0f / mueff) / (mueff + 2809.0f));
    const float chiN = std::sqrt(51.0f) * 0.99511635f;
    float sigma = 0.14f;
    // C holds one variance per coordinate instead of a full matrix, so dependencies between
    // coordinates are not learned.
    float mw[N], C[N], ps[N] {}, pc[N] {};
    std::copy(best, best + N, mw);
    std::fill(C, C + N, 1.0f);
    int T;
    if (opt.faeden > 0) T = std::min(lambda, (int) opt.faeden);
    else T = std::min(lambda, std::clamp((int) std::thread::hardware_concurrency() / 2, 2, 8));
    std::vector<std::unique_ptr<ColvaneMotor>> motoren;
    for (int t = 0; t < T; ++t) motoren.push_back(privatMotor());
    Normal normal;
    std::vector<Kandidat> pop((size_t) lambda);
    for (int gen = 0; gen < opt.generationen; ++gen)
    {
        if (abgebrochen(opt))
        {
            dauer();
            return e;
        }
        for (auto& k : pop)
        {
            for (int i = 0; i < N; ++i)
            {
                // All draws happen here, before the threads start, so their number and timing
                // cannot change the sequence.
                const float z = normal();
                k.z[i] = z;
                k.x[i] = std::clamp(mw[i] + sigma * std::sqrt(C[i]) * z, 0.0f, 1.0f);
            }
            k.verlust = 1e9f;
        }
        std::atomic<int> zaehler {0};
        std::vector<std::thread> faeden;
        for (int t = 0; t < T; ++t)
            faeden.emplace_back([&, t] {
                for (;;)
                {
                    // The counter gives each index to one thread, so no two write the same
                    // candidate. The results are read after the join.
                    const int i = zaehler.fetch_add(1);
                    if (i >= lambda || abgebrochen(opt)) return;
                    pop[(size_t) i].verlust = kandidatBewerten(bew, *motoren[(size_t) t], pop[(size_t) i].x);
                }
            });
        for (auto& f : faeden) f.join();
        // Candidates skipped on cancelling still hold 1e9, so the generation is dropped before it
        // can shift the mean.
        if (abgebrochen(opt))
        {
            dauer();
            return e;
        }
        e.bewertungen += lambda;
        // equal losses keep their sampling order, so the order never depends on the threads
        std::stable_sort(pop.begin(), pop.end(), [](const Kandidat& a, const Kandidat& b) { return a.verlust < b.verlust; });
        if (pop[0].verlust < bestV)
        {
            bestV = pop[0].verlust;
            std::copy(pop[0].x, pop[0].x + N, best);
        }
        float alt[N], zw[N] {};
        // The old mean is kept because the paths and variances below measure the move from it, in
        // units of the old sigma.
        std::copy(mw, mw + N, alt);
        for (int i = 0; i < N; ++i)
        {
            float s = 0, sz = 0;
            for (int k = 0; k < mu; ++k)
            {
                s += w[(size_t) k] * pop[(size_t) k].x[i];
                sz += w[(size_t) k] * pop[(size_t) k].z[i];
            }
            mw[i] = s;
            zw[i] = sz;
        }
        float P2 = 0;
        for (int i = 0; i < N; ++i)
        {
            ps[i] = (1.0f - cs) * ps[i] + std::sqrt(cs * (2.0f - cs) * mueff) * zw[i];
            P2 += ps[i] * ps[i];
        }
        const float P = std::sqrt(P2);
        // Pauses the update of pc while the step path is unusually long, so the variances do not
        // blow up during fast moves. The root corrects for ps having started at zero.
        const float hsig = P / std::sqrt(1.0f - std::pow(1.0f - cs, 2.0f * (float) gen + 2.0f)) < 1.4384615f * chiN ? 1.0f : 0.0f;
        const float sg = std::max(1e-6f, sigma);
        for (int i = 0; i < N; ++i)
        {
            // 0.14016528 is c * (2 - c) for c = 1 - 0.92727274, so the two numbers must change
            // together.
            pc[i] = 0.92727274f * pc[i] + hsig * std::sqrt(0.14016528f * mueff) * (mw[i] - alt[i]) / sg;
            float r2 = 0;
            for (int k = 0; k < mu; ++k)
            {
                const float d = (pop[(size_t) k].x[i] - alt[i]) / sg;
                r2 += w[(size_t) k] * d * d;
            }
            C[i] = std::clamp(c1 * pc[i] * pc[i] + (1.0f - c1 - cmu) * C[i] + cmu * r2, 0.05f, 6.0f);
        }
        // A path longer than chiN widens the search and a shorter one narrows it; P equal to chiN
        // leaves sigma as it was.
        sigma = std::clamp(sigma * std::exp((P / chiN - 1.0f) * cs / damps), 0.015f, 0.35f);
    }

    // polish
    for (const auto& sw : startWerte)
    {
        if (abgebrochen(opt))
        {
            dauer();
            return e;
        }
        float x[N];
        std::copy(best, best + N, x);
        x[sw.zeile] = kodieren(sw.zeile, sw.wert);
        const float v = kandidatBewerten(bew, *motor, x);
        ++e.bewertungen;
        // An equal loss is accepted too, so a row without audible effect on the loss ends at its
        // table value. Each success is the base for the next row.
        if (v <= bestV)
        {
            bestV = v;
            std::copy(x, x + N, best);
        }
    }
    kandidatDekodieren(best, e.werte, e.latticeDb);
    // Pins are not part of the search, so the result carries none.
    std::fill(std::begin(e.latticePin), std::end(e.latticePin), (uint8_t) 0);
    e.endVerlust = bestV;
    e.gueltig = true;
    dauer();
    return e;
}

} // namespace colvane
