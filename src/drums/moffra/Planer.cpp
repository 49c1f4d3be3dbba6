/*
 * Cuts each render block at the host's loop end, places every piece on a timeline of samples since
 * an anchor, and delivers the hits that fall into it. planeBlock settles the start position and
 * the cuts, planeAbschnitt keeps or renews the anchor, collects hits in the buffer, sorts them and
 * calls the target. gesamt counts samples without a break, also while stopped, so the distance to
 * ankerSample is the place on the timeline. Pieces have to be planned in order, since each one
 * continues from the state the last one left.
 */
#include "Planer.h"

#include <algorithm>
#include <cmath>

namespace moffra
{

Planer::Planer(moffraseq::PatternHolder* h) : holder(h), puffer((size_t) pufferGroesse) {}

// Beats are the integral of a linear tempo, steigung being half the tempo change per sample. A
// ramp from 120 to 240 over 480 samples at 48000 has steigung 0.125, so k = 480 gives (28800 +
// 57600) / 2880000 = 0.03 beats past the anchor.
double Planer::ppq(int64_t k) const
{
    const double kk = (double) k;
    if (steigung == 0)
        return ankerPpq + kk / samplesProBeat;
    return (steigung * kk * kk + ankerBpm * kk) / (rate * 60.0) + ankerPpq;
}

double Planer::samplesBis(double x) const
{
    if (steigung == 0)
        return x * samplesProBeat;
    const double K = 60.0 * rate * x;
    // Solves ppq's quadratic for k in the form without a difference of near-equal numbers, so it
    // stays accurate for tiny slopes. For the 0.03 beats above: K = 86400, the root is 240, and
    // 172800 / 360 gives 480. The max keeps the root real where a falling ramp never reaches x.
    return 2.0 * K / (std::sqrt(std::max(0.0, 4.0 * steigung * K + ankerBpm * ankerBpm)) + ankerBpm);
}

void Planer::anhaengen(const GeplanterSchlag& s)
{
    if (anzahl < pufferGroesse)
        puffer[(size_t) anzahl++] = s;
    else
        ++verworfen;
}

// Needs b0 > 0, and n >= 1 when the tempo changes; planeAbschnitt checks both before it calls.
void Planer::neuVerankern(double p, double b0, double b1, int n, double r)
{
    ankerSample = gesamt;
    rate = r;
    ankerPpq = p;
    ankerBpm = b0;
    samplesProBeat = r * 60.0 / b0;
    steigung = b1 != b0 ? (b1 - b0) / (2.0 * n) : 0.0;
    endBpm = b1;
}

double Planer::blockPosition(double p, double b0, double r, double anfang, double ende) const
{
    if (!laeuft || r != rate || !(b0 > 0) || !std::isfinite(b0) || !std::isfinite(p))
        return p;
    const double g = ppq(gesamt - ankerSample);
    const double L = ende - anfang;
    const bool schleife = L > 0 && anfang <= p && p < ende;
    // k is the number of whole loops between the two positions. With loop 0..4, g = 4.0005 and p =
    // 0, k is 1 and the distance 0.0005 beats, or 0.25 ms at 120 bpm, so the run continues at
    // 0.0005.
    const double k = schleife ? std::round((g - p) / L) : 0.0;
    // Written as a negated <= so that a NaN distance also falls back to the host position.
    if (!(std::fabs(g - k * L - p) * (60.0 / b0) <= spielraumSekunden))
        return p;
    // A block that ended on the loop's end leaves the own timeline there: it goes on at the
    // loop's start, whether the host has wrapped yet or not.
    if (schleife && g >= ende)
    {
        const double q = anfang + std::fmod(g - anfang, L);
        return q < ende ? q : anfang;
    }
    return g;
}

void Planer::planeBlock(double position, double bpmStart, double bpmEnd, int n, double r, bool spielt, double anfang,
                        double ende, PlanerZiel& ziel)
{
    const double b1 = bpmEnd > 0 ? bpmEnd : bpmStart;
    const bool schleife = spielt && ende > anfang && bpmStart > 0 && r > 0 && std::isfinite(position) && std::isfinite(anfang)
                          && std::isfinite(ende) && std::isfinite(b1) && anfang <= position && position < ende;
    if (spielt)
        position = blockPosition(position, bpmStart, r, schleife ? anfang : 0.0, schleife ? ende : 0.0);
    if (!schleife)
    {
        planeAbschnitt(position, bpmStart, b1, n, r, spielt, 0, ziel);
        return;
    }
    if (n < 1)
        return;
    int fertig = 0;
    double h = bpmStart, p = position;
    while (fertig < n)
    {
        const int rest = n - fertig;
        const double D = (b1 - h) / (2.0 * rest);
        const double E = (ende - p) * r * 60.0;
        const double s = 2.0 * E / (h + std::sqrt(std::max(0.0, 4.0 * D * E + h * h)));
        // At least one sample, so the loop always advances. The 1e-6 keeps rounding noise from
        // adding a sample: from beat 3.99 to a loop end at 4, 120 bpm and 48000 Hz give s = 240,
        // and a block of 512 is cut into 240 and 272.
        const double m = std::max(1.0, std::ceil(s - 1e-6));
        if (m >= rest)
        {
            planeAbschnitt(p, h, b1, rest, r, true, fertig, ziel);
            return;
        }
        const int mi = (int) m;
        const double h2 = h + mi * (b1 - h) / rest;
        planeAbschnitt(p, h, h2, mi, r, true, fertig, ziel);
        p = p + (D * mi * mi + h * mi) / (r * 60.0) - ende + anfang;
        // A loop shorter than one sample can be overshot by more than its length; the position
        // then restarts at the loop's start.
        if (!(p >= anfang && p < ende))
            p = anfang;
        fertig += mi;
        h = h2;
    }
}

void Planer::planeAbschnitt(double p, double b0, double b1, int n, double r, bool spielt, int versatz, PlanerZiel& ziel)
{
    if (n < 1)
        return;
    if (!spielt || !(b0 > 0) || !(r > 0) || !std::isfinite(b0) || !std::isfinite(b1) || !std::isfinite(p) || !std::isfinite(r))
    {
        laeuft = false;
        gesamt += n;
        return;
    }
    if (laeuft)
    {
        const double g = ppq(gesamt - ankerSample);
        // Within half a sample p counts as continuous. A new tempo is then anchored at g rather
        // than p, so rounding does not shift the timeline, and an unchanged constant tempo keeps
        // the old anchor.
        if (r == rate && std::fabs(p - g) * (r * 60.0 / b0) <= 0.5)
        {
            if (!(b0 == ankerBpm && steigung == 0 && b0 == b1))
                neuVerankern(g, b0, b1, n, r);
        }
        else
            neuVerankern(p, b0, b1, n, r);
    }
    else
    {
        neuVerankern(p, b0, b1, n, r);
        laeuft = true;
    }

    const moffraseq::Pattern* q = holder ? holder->lesen() : nullptr;
    const int64_t k0 = gesamt - ankerSample;
    anzahl = 0;
    if (q != nullptr)
    {
        double spaet = 0, frueh = 0;
        if (q->vorlaufMs > 0 || q->nachlaufMs > 0)
        {
            // Milliseconds become beats at the fastest tempo involved, so the window is wide
            // enough for the whole piece. Early shifts widen its end and late shifts its
            // beginning; hits outside [k0, k0 + n) are left out by sample.
            const double B = std::max({ ankerBpm, endBpm, b0, b1 }) * 1.001 / 60.0;
            spaet = (q->vorlaufMs + 5) * 0.001 * B;
            frueh = (q->nachlaufMs + 5) * 0.001 * B;
        }
        schlaegeImFenster(*this, *q, ppq(k0 - 2) - frueh, ppq(k0 + n + 2) + spaet, k0, k0 + n);
    }
    if (holder)
        holder->freigeben();

    auto* a = puffer.data();
    std::sort(a, a + anzahl, [](const GeplanterSchlag& x, const GeplanterSchlag& y) {
        if (x.sample != y.sample) return x.sample < y.sample;
        if (x.spur != y.spur) return x.spur < y.spur;
        if (x.position != y.position) return x.position < y.position;
        if (x.id != y.id) return x.id < y.id;
        return x.teil < y.teil;
    });
    int behalten = 0;
    for (int i = 0; i < anzahl; ++i)
    {
        bool doppelt = false;
        // Sorting has put equal samples side by side, so only kept hits on the same sample need
        // comparing.
        for (int j = behalten - 1; j >= 0 && a[j].sample == a[i].sample; --j)
            if (a[j].spur == a[i].spur && a[j].id == a[i].id && a[j].zyklus == a[i].zyklus
                && a[j].wiederholung == a[i].wiederholung && a[j].teil == a[i].teil)
            {
                doppelt = true;
                break;
            }
        if (!doppelt)
            a[behalten++] = a[i];
    }
    anzahl = behalten;
    // The pointer to werte leads into the buffer, which the next piece overwrites, so the target
    // may use it only during the call.
    for (int i = 0; i < anzahl; ++i)
        ziel.planerSchlag(a[i].spur, (int) (a[i].sample - k0) + versatz, a[i].staerke, a[i].platz, a[i].saat,
                          a[i].hatWerte ? &a[i].werte : nullptr);
    gesamt += n;
}

} // namespace moffra
