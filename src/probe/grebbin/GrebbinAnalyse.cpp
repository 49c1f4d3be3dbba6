/*
 * Turns a sample into a coarse envelope and derives all further results from that envelope, not
 * from the frames. analysieren fixes the order: the envelope sets the hop length, RMS and peak
 * values, then the length in milliseconds is stored, and the onset search follows. The automatic
 * positions come after these because they read the onsets, the RMS values and the length. The
 * overview is drawn from the peaks.
 */
#include "GrebbinAnalyse.h"

#include <algorithm>
#include <cmath>

namespace grebbin
{
namespace
{
int rundeAb(double x) { return std::max(1, int(std::lround(x))); }

void huellkurve(SampleAnalyse& a, const SampleDaten& d)
{
    const bool stereo = d.kanaele >= 2 && d.rechts != nullptr;
    // 240 frames, which is 5 ms at the fixed rate of 48000.
    const int64_t hop = std::max<int64_t>(1, int64_t(std::floor(0.005 * 48000.0 + 0.5)));
    a.hopMs = double(hop) / 48000.0 * 1000.0;
    // Rounded up so that a partial last hop gets an entry: 500 frames give 3 hops, the last with
    // 20 frames.
    const int64_t n = (d.frames + hop - 1) / hop;
    a.rms.assign(size_t(n), 0.0f);
    a.spitze.assign(size_t(n), 0.0f);
    for (int64_t k = 0; k < n; ++k)
    {
        const int64_t von = k * hop, bis = std::min((k + 1) * hop, d.frames);
        double summe = 0.0, spitze = 0.0;
        for (int64_t i = von; i < bis; ++i)
        {
            const double x = stereo ? (double(d.links[i]) + double(d.rechts[i])) / 2.0 : double(d.links[i]);
            summe += x * x;
            spitze = std::max(spitze, std::fabs(x));
        }
        // Divides by the frames really in the hop, so a short last one does not read too quiet.
        a.rms[size_t(k)] = float(std::sqrt(summe / double(std::max<int64_t>(1, bis - von))));
        a.spitze[size_t(k)] = float(spitze);
    }
}

void einsaetzeFinden(SampleAnalyse& a)
{
    const int n = int(a.rms.size());
    // With 5 ms hops the look-back is 40 hops and the smallest gap between onsets 30.
    const int w = rundeAb(200.0 / a.hopMs), g = rundeAb(150.0 / a.hopMs);
    float groesste = 0.0f;
    for (float v : a.rms)
        groesste = std::max(groesste, v);
    const double schwelle = 0.05 * groesste;
    // Far enough back that the gap test cannot block the first onset.
    int letzter = -1000000000;
    for (int i = 1; i < n && n >= 2; ++i)
    {
        if (i - letzter < g)
            continue;
        const int von = std::max(0, i - w);
        double m = 0.0;
        for (int k = von; k < i; ++k)
            m += a.rms[size_t(k)];
        m = i > von ? m / double(i - von) : 0.0;
        const double r = a.rms[size_t(i)];
        // An onset must exceed 5 % of the loudest hop and 1.8 times the mean before it, and must
        // not be falling: after a mean of 0.1 it needs more than 0.18. The strict comparison
        // leaves silence without onsets.
        if (r > schwelle && r > 1.8 * m && r >= a.rms[size_t(i - 1)])
        {
            a.einsaetze.push_back(i);
            letzter = i;
        }
    }
}

void autoOrte(const SampleAnalyse& a, int art, double* aus)
{
    // An even grid from 0 to 87.5 percent is the fallback; a section without a usable find keeps
    // its grid value.
    for (int i = 0; i < 8; ++i)
        aus[i] = i * 12.5;
    if (a.rms.empty() || !(a.laengeMs > 0.0))
        return;
    const int n = int(a.rms.size());
    const int w = rundeAb(500.0 / a.hopMs);
    for (int i = 0; i < 8; ++i)
    {
        const int b = int(std::floor(n * i * 0.125)), c = int(std::floor(n * (i + 1) * 0.125));
        if (art == 1)
        {
            // The first onset in the section wins. In 1000 hops of 5 ms, an onset at hop 300 lies
            // in section 2 (250..374) and gives 30 percent.
            for (int o : a.einsaetze)
                if (o >= b && o < c)
                {
                    aus[i] = o * a.hopMs / a.laengeMs * 100.0;
                    break;
                }
        }
        else if (c - b >= w)
        {
            double fenster = 0.0, gesamt = 0.0;
            for (int k = b; k < c; ++k)
                gesamt += a.rms[size_t(k)];
            for (int k = b; k < b + w; ++k)
                fenster += a.rms[size_t(k)];
            double best = fenster;
            int start = b;
            for (int s = b + 1; s <= c - w; ++s)
            {
                // Moves the 500 ms window one hop by adding the new value and dropping the old.
                // Strict comparison below lets the earliest window win a tie.
                fenster += a.rms[size_t(s + w - 1)] - a.rms[size_t(s - 1)];
                if ((art == 2 && fenster > best) || (art == 3 && fenster < best))
                {
                    best = fenster;
                    start = s;
                }
            }
            if (gesamt > 0.0)
                aus[i] = start * a.hopMs / a.laengeMs * 100.0;
        }
        aus[i] = std::clamp(aus[i], 0.0, 100.0);
    }
}
} // namespace

std::vector<float> uebersichtBilden(const std::vector<float>& werte, int m0)
{
    const size_t n = werte.size();
    const size_t m = std::min(n, size_t(m0));
    std::vector<float> p(m, 0.0f);
    float c = 0.0f;
    for (size_t i = 0; i < m; ++i)
    {
        // Neighbouring ranges meet without gaps, so no peak is lost: 1000 values on 400 points
        // give point 0 the values 0..1 and point 1 the values 2..4.
        const size_t von = i * n / m, bis = std::max(von + 1, (i + 1) * n / m);
        for (size_t k = von; k < bis && k < n; ++k)
            p[i] = std::max(p[i], werte[k]);
        c = std::max(c, p[i]);
    }
    if (c > 0.0f)
        for (float& v : p)
            v = float(std::floor(double(v) / double(c) * 1000.0 + 0.5) / 1000.0);
    return p;
}

std::unique_ptr<SampleAnalyse> analysieren(const SampleDaten* d)
{
    if (d == nullptr || d->frames <= 0 || d->links == nullptr)
        return nullptr;
    auto a = std::make_unique<SampleAnalyse>();
    huellkurve(*a, *d);
    a->laengeMs = double(d->frames) / 48000.0 * 1000.0;
    einsaetzeFinden(*a);
    for (int k = 0; k < 3; ++k)
        autoOrte(*a, k + 1, a->autoOrte[k]);
    a->uebersicht = uebersichtBilden(a->spitze, 400);
    return a;
}

} // namespace grebbin
