// The hits of a pattern inside one window of beats and samples: loops per track, the
// global cycle, and the expansion of events with per-hit values (flam, ratchets, jitter,
// chance, spreads).
#include <algorithm>
#include <cmath>
#include "Planer.h"

namespace moffra
{
using namespace moffraseq;

namespace
{
int64_t sampleBei(const Planer& pl, double beat, double msVersatz)
{
    return (int64_t) std::ceil(msVersatz * 0.001 * pl.rate + pl.samplesBis(beat - pl.ankerPpq) - 1e-6);
}

void ereignisPlanen(Planer& pl, const Event& ev, int spur, int64_t zyklus, int64_t wdh, double beat, double position,
                    int64_t s0, int64_t s1)
{
    GeplanterSchlag s;
    s.spur = spur;
    s.id = ev.id;
    s.zyklus = zyklus;
    s.wiederholung = wdh;
    s.position = position;
    s.platz = ev.place;
    if (!ev.x || ev.x->isPlain())
    {
        s.sample = sampleBei(pl, beat, 0);
        if (s.sample >= s0 && s.sample < s1)
        {
            s.staerke = ev.vel;
            s.saat = ev.seed;
            s.teil = 1;
            pl.anhaengen(s);
        }
        return;
    }
    const HitVals& x = *ev.x;
    const uint64_t f = x.ws != 0 ? x.ws : ev.seed;
    const uint64_t g = x.lk ? 0 : mix64((uint64_t) zyklus * phi - (uint64_t) wdh * 0x3D4D51C2D82B14B1ull - 0x61C886466A5F1C3Aull);
    const uint64_t l = mix64((f ^ g) + phi);
    if (x.ch < 1 && !(x.ch > gleich(l + 0x01635F5558FF5C2Eull)))
        return;
    const double o = x.jt > 0 ? (2 * gleich(l + 0x648F44F132B43C47ull) - 1) * x.jt : 0.0;
    s.hatWerte = x.sound(l, s.werte);
    float v = ev.vel;
    if (x.wb[10] > 0)
        v = (float) std::clamp(v + (2 * gleich(l - 0x588DDD5C728622A6ull) - 1) * x.wb[10], 0.0, 1.0);
    if (x.wb[11] > 0)
        s.platz = (float) std::clamp(ev.place + (2 * gleich(l + 0x0A9E083F672EBD73ull) - 1) * x.wb[11], 0.0, 1.0);
    const auto eintrag = [&](double versatzMs, float staerke, uint32_t saat, int teil) {
        s.sample = sampleBei(pl, beat, o + versatzMs);
        if (s.sample >= s0 && s.sample < s1)
        {
            s.staerke = staerke;
            s.saat = saat;
            s.teil = teil;
            pl.anhaengen(s);
        }
    };
    if (x.fl > 0)
        eintrag(-x.fl, 0.55f * v, saatAus(((uint64_t) ev.seed ^ 0xF1A30000ull) + phi), 0);
    eintrag(0, v, ev.seed, 1);
    uint64_t G = (uint64_t) ev.seed - 0x61C88645E27E0A3Aull;
    for (int k = 1; k < x.ra; ++k)
    {
        eintrag((double) k * x.rt, (float) (v * std::pow(1.0 - x.rd, k)), saatAus(G), k + 1);
        G += 0x9E3779B1ull;
    }
}
} // namespace

void schlaegeImFenster(Planer& pl, const Pattern& p, double a, double b, int64_t s0, int64_t s1)
{
    a = std::max(a, 0.0);
    if (!(b > a))
        return;
    const double G = p.globalLen;
    int64_t ersterZyklus = 0, letzterZyklus = 0;
    if (G > 0)
    {
        ersterZyklus = (int64_t) std::floor(a / G);
        letzterZyklus = (int64_t) std::floor(b / G);
    }
    for (int64_t i = ersterZyklus; i <= letzterZyklus; ++i)
    {
        const double c = G > 0 ? (double) i * G : 0.0;
        const double e = G > 0 ? std::min(G, b - c) : b;
        const double w = G > 0 ? std::max(0.0, a - c) : a;
        if (e <= w)
            continue;
        for (int t = 0; t < spurZahl; ++t)
        {
            const Track& spur = p.tracks[t];
            if (spur.events.empty())
                continue;
            const double L = spur.loopLen;
            if (L < 1.0 / 64 || (e - w) / L > 100000)
                continue;
            for (int64_t r = (int64_t) std::floor(w / L); (double) r * L < e; ++r)
            {
                const double D = (double) r * L;
                const double hi = std::min(L, e - D), lo = std::max(0.0, w - D);
                if (!(hi > lo))
                    continue;
                auto it = std::lower_bound(spur.events.begin(), spur.events.end(), lo,
                                           [](const Event& ev, double t0) { return ev.t < t0; });
                for (; it != spur.events.end() && it->t < hi; ++it)
                {
                    if (G > 0 && D + it->t >= G)
                        continue;
                    ereignisPlanen(pl, *it, t, i, r, c + D + it->t, D + it->t, s0, s1);
                }
            }
        }
    }
}

} // namespace moffra
