// Features of a prepared drum sample and the forest's vote over them.
#include "KlangAnalyse.h"

#include <algorithm>
#include <cmath>
#include "bibliothek/AudioDatei.h"

namespace moffra
{

bool sampleAufbereiten(const vyxbib::GeladeneDatei& datei, double rate, std::vector<float>& aus, double& laenge,
                       double quellSekunden)
{
    const int64_t frames = (int64_t) datei.links.size();
    // Set before any early return, and from the whole file, so the length is not shortened by the
    // 5.9 s cut or the trimmed start.
    laenge = quellSekunden >= 0 ? quellSekunden : (double) frames / rate;
    const int64_t n = std::min<int64_t>((int64_t) std::floor(rate * 5.9), frames);
    if (n < 1)
        return false;
    const float* x = datei.links.data();
    float peak = 0;
    for (int64_t i = 0; i < n; ++i)
        if (std::isfinite(x[i]))
            peak = std::max(peak, std::fabs(x[i]));
    // Peaks below 0.00001 count as silence, which also keeps the gain 1 / peak from growing
    // without bound.
    if (!(peak >= 0.00001f))
        return false;
    int64_t onset = 0;
    // Skips to the first sample above 0.5 % of the peak. A NaN fails the comparison and is skipped
    // too; the peak sample itself guarantees a stop.
    while (onset < n && !(std::fabs(x[onset]) > 0.005f * peak))
        ++onset;
    const float g = 1.0f / peak;
    aus.resize((size_t) (n - onset));
    for (int64_t k = 0; k < n - onset; ++k)
    {
        const float v = x[onset + k] * g;
        aus[(size_t) k] = std::isfinite(v) ? v : 0.0f;
    }
    return true;
}

void fftBerechnen(std::vector<double>& re, std::vector<double>& im)
{
    const size_t L = re.size();
    // Puts the values in bit-reversed order, with j counting in reversed bits. For L = 8, index 1
    // (001) trades places with 4 (100); i < j makes each pair swap only once.
    for (size_t i = 1, j = 0; i < L; ++i)
    {
        size_t bit = L >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    const double pi = 3.14159265358979323846;
    // Merges transforms of half the size into larger ones, doubling up to L. The factor cr, ci is
    // turned step by step by multiplication, which saves a sine and cosine per step.
    for (size_t groesse = 2; groesse <= L; groesse <<= 1)
    {
        const double w = -2 * pi / (double) groesse;
        const double wr = std::cos(w), wi = std::sin(w);
        for (size_t a = 0; a < L; a += groesse)
        {
            double cr = 1, ci = 0;
            for (size_t k = 0; k < groesse / 2; ++k)
            {
                const size_t p = a + k, q = p + groesse / 2;
                const double tr = re[q] * cr - im[q] * ci, ti = re[q] * ci + im[q] * cr;
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] += tr;
                im[p] += ti;
                const double nr = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = nr;
            }
        }
    }
}

FensterWerte fensterMerkmale(const float* x, int64_t n, double rate, int64_t s, int L)
{
    std::vector<double> re((size_t) L), im((size_t) L, 0.0);
    double quadrate = 0;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < L; ++i)
    {
        const double v = s + i < n ? x[s + i] : 0.0;
        // The level is summed before the Hann window is applied, so w[7] is the RMS of the plain
        // samples.
        quadrate += v * v;
        re[(size_t) i] = v * (0.5 - 0.5 * std::cos(2 * pi * i / (L - 1)));
    }
    fftBerechnen(re, im);
    double baender[5] = {}, gesamt = 0, schwer = 0, logSumme = 0, linSumme = 0;
    int zahl = 0;
    // Starts at 1 to leave out the constant offset. At 48 kHz and L = 1024 the bins lie 46.875 Hz
    // apart, so bin 3 (140.6 Hz) falls in the first band and bin 4 (187.5 Hz) in the second.
    for (int k = 1; k < L / 2; ++k)
    {
        const double f = k * rate / L;
        const double P = re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k];
        baender[f < 150 ? 0 : f < 500 ? 1 : f < 3000 ? 2 : f < 8000 ? 3 : 4] += P;
        gesamt += P;
        schwer += P * f;
        if (f >= 500 && f < 12000)
        {
            // The small addend keeps the logarithm finite for an empty bin.
            logSumme += std::log(P + 1e-12);
            linSumme += P;
            ++zahl;
        }
    }
    FensterWerte w {};
    if (gesamt > 0)
    {
        for (int b = 0; b < 5; ++b)
            w[(size_t) b] = baender[b] / gesamt;
        w[5] = schwer / gesamt;
    }
    // Geometric mean over arithmetic mean of the power from 500 Hz to 12 kHz: near 1 for an even
    // spectrum, near 0 when a few bins dominate.
    w[6] = linSumme > 0 ? std::exp(logSumme / zahl) / (linSumme / zahl) : 0.0;
    w[7] = std::sqrt(quadrate / L);
    return w;
}

KlangMerkmale klangMerkmale(const float* x, int64_t n, double rate, int64_t s)
{
    KlangMerkmale F {};
    const FensterWerte a = fensterMerkmale(x, n, rate, s, 1024);
    // The second window starts 50 ms in, 2400 samples at 48 kHz, and describes the sound after its
    // attack.
    const FensterWerte b = fensterMerkmale(x, n, rate, s + (int64_t) std::lround(0.05 * rate), 2048);
    for (int i = 0; i < 7; ++i)
    {
        F[(size_t) i] = a[(size_t) i];
        F[(size_t) i + 7] = b[(size_t) i];
    }
    // Level change between the windows in dB; a later level a tenth of the first gives about -20.
    // The addends keep silence from dividing by zero.
    F[14] = 20 * std::log10((b[7] + 0.000001) / (a[7] + 0.000001));
    const int64_t hop = std::lround(0.01 * rate);
    // Only whole 10 ms steps count, so a shorter remainder at the end is ignored.
    const int64_t m = std::max<int64_t>(0, (n - s) / hop);
    std::vector<float> spitzen((size_t) m, 0.0f);
    float M = 0;
    for (int64_t k = 0; k < m; ++k)
    {
        float p = 0;
        for (int64_t i = s + k * hop; i < s + (k + 1) * hop; ++i)
            p = std::max(p, std::fabs(x[i]));
        spitzen[(size_t) k] = p;
        M = std::max(M, p);
    }
    int64_t letzter = 0;
    // Searches backwards for the last step above 3 % of the loudest. Step 41 gives 0.42 s, because
    // the end of the step counts.
    for (int64_t k = m - 1; k >= 0; --k)
        if (spitzen[(size_t) k] > 0.03f * M)
        {
            letzter = k;
            break;
        }
    F[15] = (double) (letzter + 1) * 0.01;
    // The first step after the opening one that drops below 10 % of the loudest; the full number
    // of steps if none does.
    int64_t fall = m;
    for (int64_t k = 1; k < m; ++k)
        if (spitzen[(size_t) k] < 0.1f * M)
        {
            fall = k;
            break;
        }
    F[16] = (double) fall * 0.01;
    // One less than the samples available, because each comparison also reads the next sample.
    const int64_t C = std::min<int64_t>(n - s - 1, 1024);
    int64_t wechsel = 0;
    for (int64_t k = 0; k < C; ++k)
        wechsel += (x[s + k] < 0) != (x[s + k + 1] < 0) ? 1 : 0;
    F[17] = C >= 1 ? (double) wechsel / (double) C : 0.0;
    F[18] = (double) (n - s) / rate;
    return F;
}

int baumKlasse(const Baumknoten* baum, const KlangMerkmale& f)
{
    int i = 0;
    while (baum[i].merkmal >= 0)
    {
        const double v = f[(size_t) baum[i].merkmal];
        // The left child directly follows its parent, while the right one is an index counted from
        // this tree's root.
        i = v <= baum[i].schwelle ? i + 1 : baum[i].rechts;   // NaN goes right
    }
    return baum[i].rechts;
}

int stimmenSieger(const std::array<int, 9>& stimmen)
{
    int sieger = 0;
    for (int k = 1; k < 9; ++k)
        if (stimmen[(size_t) k] > stimmen[(size_t) sieger])
            sieger = k;
    return sieger;
}

int merkmalKlasse(const KlangMerkmale& f)
{
    // F15 ends at the last step above 3 % of the peak, so a long faint tail alone does not make a
    // sound long.
    if (f[15] > 2.0)
        return 10;
    std::array<int, 9> stimmen {};
    const auto& knoten = waldKnoten();
    size_t anfang = 0;
    for (int groesse : waldGroessen())
    {
        const int k = baumKlasse(knoten.data() + anfang, f);
        if (k >= 0 && k < 9)
            ++stimmen[(size_t) k];
        // Must advance even when the vote was discarded, or the next tree would start at the wrong
        // node.
        anfang += (size_t) groesse;
    }
    return stimmenSieger(stimmen);
}

} // namespace moffra
