// One voice-rate sample of each drum model.
#include <algorithm>
#include "Stimme.h"

namespace moffra
{
namespace
{
float klick(Stimme& v, float X)
{
    v.klickM = (1 - v.ks) * X + v.ks * v.klickM;
    const float h = X - v.klickM;
    v.z1 += (h - v.z1) * v.kc;
    v.z2 += (v.z1 - v.z2) * v.kc;
    v.z3 += (v.z2 - v.z3) * v.kc;
    return v.z3;
}

// Impulse envelope and pitch glide of the membrane models (kick, membrane, snare).
void gleiten(Stimme& v, float X, bool zweiKoepfe)
{
    if (v.evMenge > 0)
        v.ev = (std::fabs(X) * v.T * v.evGain + v.ev) * v.evAbfall;
    if ((v.glideZaehler++ & 7) != 0)
        return;
    const float E = v.A.energie() + (zweiKoepfe ? v.B.energie() : 0.0f);
    const float pf = std::sqrt(std::max(2 * v.glide * E + 1 + v.evMenge * v.ev, 0.0f));
    if (std::fabs(pf - v.A.tonFaktorAngewandt) > 3e-5f)
    {
        v.A.koeffizienten(pf);
        if (zweiKoepfe)
            v.B.koeffizienten(pf);
    }
}

float rauschen(Stimme& v) { return v.nl * (2 * ziehen(v.zufall) - 1); }

float kick(Stimme& v, float X, float c)
{
    gleiten(v, X, false);
    const float P = v.A.schritt(X, 0, c);
    float y = 0.6f * v.cl * klick(v, X) + P;
    if (v.rauschMenge > 0 && v.schlaegel.aktiv)
        y += std::min(0.002f * X, 1.0f) * v.rauschMenge * v.rauschBp(rauschen(v));
    return tanhSchnell((std::fabs(y) * y * 0.12f + y) * v.antrieb) / v.antriebPot;
}

float membran(Stimme& v, float X, float c)
{
    gleiten(v, X, false);
    const float P = v.A.schritt(X, 0, c);
    float y = 0.6f * v.cl * klick(v, X) + P;
    if (v.rauschMenge > 0)
        y += std::min(0.001f * std::fabs(X), 2.0f) * 0.006f * v.rauschMenge * v.rauschBp(rauschen(v));
    return y;
}

float snare(Stimme& v, float X, float c)
{
    gleiten(v, X, true);
    const float a = (v.B.D0 - v.A.D0) * v.luft;
    const float PA = v.A.schritt(X, a, 0.2f * c);
    float V0B = 0;
    const float PB = v.B.schritt(0, -a, c, &V0B);
    float o = std::max(std::fabs(V0B) / v.drahtNorm - v.drahtSchwelle, 0.0f);
    o = o / (0.2f * o + 1);
    v.drahtHuelle += (o - v.drahtHuelle) * (o > v.drahtHuelle ? 1.0f : v.drahtRelease);
    const float we = v.drahtHuelle;
    v.B.f = we * v.drahtDaempf;
    float h = 0;
    if (we > 1e-4f)
    {
        float k = 0;
        const float u = ziehen(v.zufall);
        if (std::min(we * v.knisterRate * v.T, 0.5f) > u)
            k = (2 * ziehen(v.zufall) - 1) * (we + 0.4f) * v.cs;
        const float n = (2 * ziehen(v.zufall) - 1) * v.nl * we * 0.2f;
        const float e = (n - v.drahtVorher) * 1.5f + 8 * k;
        v.drahtVorher = n;
        float draht = v.drahtBp.gewichtet(e, v.drahtGain, 5);
        draht *= v.drahtPegel * 0.6f * 0.47f;
        const float bw = 2 * (float) pi * v.T * (1000 + 9000 * std::min(4 * we, 1.0f));
        const float kb = bw / (bw + 1);
        v.hellLp1 += (draht - v.hellLp1) * kb;
        v.hellLp2 += (v.hellLp1 - v.hellLp2) * kb;
        h = v.hellLp2;
    }
    float y = 8.2f * PB + 9 * PA + 0.3f * h + 0.075f * v.cl * klick(v, X);
    if (v.rauschMenge > 0)
        y += std::min(0.001f * std::fabs(X), 2.0f) * 0.004f * v.rauschMenge * v.rauschBp(rauschen(v));
    return y;
}

float polyBlep(float t, float dt)
{
    if (t < dt)
    {
        t /= dt;
        return 2 * t - t * t - 1;
    }
    if (t > 1 - dt)
    {
        t = (t - 1) / dt;
        return t * t + 2 * t + 1;
    }
    return 0;
}

float metall(Stimme& v, float X, float c)
{
    float b = 0;
    if (v.trieb > 0)
    {
        const float q = v.yVorher * v.yVorher;
        v.mittel += (q - v.mittel) * 0.002f;
        b = tanhSchnell((q - v.mittel) * 0.5f) * v.trieb;
    }
    float wb = 0;
    if (v.burstMenge > 0 && v.burstHuelle > 1e-5f)
    {
        v.rauschLp += ((2 * ziehen(v.zufall) - 1) - v.rauschLp) * 0.25f;
        wb = v.rauschLp * v.nl * v.burstMenge * v.burstHuelle;
        v.burstHuelle *= v.burstAbfall;
    }
    float y = v.A.schritt(X + wb, b, c);
    v.yVorher = y;
    if (v.betonung > 0)
    {
        v.betonungLp += (y - v.betonungLp) * v.kc;
        y += (y - v.betonungLp) * v.betonung;
    }
    float aus = (1 - v.glanz) * 4 * y + 0.4f * v.cl * klick(v, X);
    if (v.glanz > 0.001f)
    {
        float sq = 0;
        for (int k = 0; k < 6; ++k)
        {
            float& p = v.phase[k];
            const float dt = v.phasenSchritt[k];
            p += dt;
            if (p >= 1)
                p -= 1;
            float w = (p < 0.5f ? 1.0f : -1.0f) + polyBlep(p, dt);
            float p2 = p + 0.5f;
            if (p2 >= 1)
                p2 -= 1;
            w -= polyBlep(p2, dt);
            sq += w;
        }
        v.quadratHuelle *= v.quadratAbfall;
        aus += (v.quadratBp[0](0.17f * sq) + v.quadratBp[1](0.12f * sq)) * v.glanz * v.quadratHuelle * 1.4f;
    }
    return aus;
}

float klatsch(Stimme& v)
{
    while (v.naechsterStoss < v.stossZahl && v.uhr >= v.stossZeit[v.naechsterStoss])
    {
        v.stossAmp = v.stossGain[v.naechsterStoss];
        if (v.naechsterStoss == v.stossZahl - 1)
            v.schweifAmp = v.stossGain[v.naechsterStoss] * v.schweifFaktor;
        ++v.naechsterStoss;
    }
    v.uhr += 1;
    const float a = ziehen(v.zufall), b = ziehen(v.zufall);
    const float t = v.schweifBp(2 * b - 1);
    const float x = (2 * a - 1) * v.stossAmp + v.schweifAmp * t;
    v.stossAmp *= v.stossAbfall;
    v.schweifAmp *= v.schweifAbfall;
    const float k = 0.6f * v.koerperBp[1](x) + v.koerperBp[0](x) + 0.5f * v.koerperBp[2](x);
    return tanhSchnell(k * 1.8f * v.dk) / v.dk * 0.8f;
}

float schuettler(Stimme& v)
{
    if (v.zweiterSchuettler > 0 && --v.zweiterSchuettler == 0)
        v.energie += 0.55f * v.energieStart;
    v.energie *= v.energieAbfall;
    const float rt = 70 * v.kornRate * v.energie;
    if (std::min(rt * v.T, 0.4f) > ziehen(v.zufall))
    {
        const float o2 = std::max(rt * v.kornZeit, 1.0f);
        const float a = ziehen(v.zufall), b = ziehen(v.zufall);
        v.kornHuelle += (3 * v.streuung * b + 1) * 2 * a * a * v.energie / std::sqrt(o2);
    }
    const float x = (2 * ziehen(v.zufall) - 1) * v.kornHuelle;
    v.kornHuelle *= v.kornAbfall;
    return 3.5f * (v.schuettelBp[0](x) + 0.7f * v.schuettelBp[1](x) + 0.5f * v.schuettelBp[2](x));
}
} // namespace

void stimmenSchritt(Stimme* const* stimmen, const float* c, float* aus, int zahl)
{
    for (int z = 0; z < zahl; ++z)
    {
        Stimme& v = *stimmen[z];
        // The mallet strikes bank A of the membrane and metal models first in each sample.
        const auto schlag = [&v] { return (float) v.schlaegel.schritt(v.A.Ds, v.T); };
        switch (v.modell)
        {
            case 0: aus[2 * z] = kick(v, schlag(), c[z]); break;
            case 1: aus[2 * z] = membran(v, schlag(), c[z]); break;
            case 2: aus[2 * z] = snare(v, schlag(), c[z]); break;
            case 3: aus[2 * z] = metall(v, schlag(), c[z]); break;
            case 4: aus[2 * z] = klatsch(v); break;
            case 5: aus[2 * z] = schuettler(v); break;
            default: aus[2 * z] = 0; break;
        }
    }
}

} // namespace moffra
