// Setting a voice up for one strike: the variation of the hit, then each model's modes,
// mallet, noise and filters.
#include <algorithm>
#include "Stimme.h"

namespace moffra
{
namespace
{
const Stimme& ruhendeStimme()
{
    static const Stimme leer = [] {
        Stimme v {};
        v.A.leeren();
        v.B.leeren();
        return v;
    }();
    return leer;
}

struct Einsatz
{
    float F, L, P, dv, dc, j, lv, e, vg, amp, f0, k, Bd, H, G, S;
};

void kickBauen(Stimme& v, const KlangSatz& ks, const Einsatz& z)
{
    const float F = z.F, T = v.T;
    v.ausgabeGain = 1.6f / (0.35f * F + 1);
    const float dt = 0.14f * std::pow(15.714286f, z.Bd) * (3 * F * F + 1);
    auto& A = v.A;
    for (int n = 0; n < 8; ++n)
    {
        float ratio = (n + 1) + (membranVerhaeltnis(n) - (n + 1)) * z.G;
        ratio = formVerbiegen(ratio, n, F, ks.saat);
        const float g = gaussRauschen(v.zufall);
        const float f = std::exp2((g * 3 * z.L + z.dc) / 1200.0f) * ratio * z.f0;
        const float u = ziehen(v.zufall);
        const float c = 1.0f / (0.12f * n + 1);
        const float D = n == 0 ? 1.0f : (F > 0 ? c + (0.1f * n + 1 - c) * F : c);
        A.r[n] = std::exp(-T * (6.9078f / (D * dt) + 0.4f) * ((2 * u - 1) * z.j + 1));
        A.w[n] = (float) (2 * pi * f);
        float a = n == 0 ? 1.0f : (1.0f / n) * (0.5f * z.G + 0.2f) * (z.H + 0.4f) * (1.5f * F + 1);
        if (F > 0 && f > 0.45 * v.rate2)
            a = 0;
        A.gS[n] = A.gP[n] = a;
    }
    A.anzahl = 8;
    A.koeffizienten(1.0f);
    v.schlaegel.start(0.00012 * std::pow(29.166668, 1 - z.H) * z.dv, 0.35, z.amp * z.k);
    v.glide = 0.5f * z.H + 0.55f;
    v.evMenge = 0.5f;
    v.evGain = 12;
    v.evAbfall = std::exp(-T / 0.014f);
    v.antrieb = 3 * z.G + 0.7f + 1.2f * z.vg;
    v.antriebPot = std::pow(v.antrieb, 0.6f);
    v.cl = std::pow(z.S, 1.3f) * 0.0035f * (z.H + 0.4f) * 8;
    v.ks = std::exp(-2 * (float) pi * 1800 * T);
    v.rauschMenge = 0.02f * z.S;
    bandpassEntwurf(v.rauschBp, 2600, 0.9, v.rate2);
}

void membranBauen(Stimme& v, const Einsatz& z, uint32_t saat)
{
    const float F = z.F, T = v.T;
    v.ausgabeGain = 1.1f / (0.6f * F * F * F * F + 0.3f * F * F + 1);
    modenSatzBauen(v.A, Membran { 32, z.f0, 0.1f * std::pow(24.0f, z.Bd), 1.1f * std::sin((float) pi * z.G) + 0.5f,
                                  0.6f * z.G * z.G, 0.88f * z.P + 0.02f, z.e, 0.55f, 2.1f, z.L, z.dc, 4369, z.j },
                   v.zufall, saat, F, v.rate2);
    if (v.A.anzahl > 0)
    {
        v.A.r[0] = std::pow(v.A.r[0], 0.65f);   // the coefficients take it at the glide's next recomputation
        v.A.gP[0] *= 1.7f;
    }
    v.schlaegel.start(0.0002 * std::pow(25.0, 1 - z.H) * z.dv, 0.35 * (1 - z.H) + 0.25, z.amp * z.k);
    v.glide = 0.16f * (1 - 0.6f * z.G);
    v.evMenge = 0.12f;
    v.evGain = 6;
    v.evAbfall = std::exp(-T / 0.02f);
    v.rauschMenge = 0.9f * z.S * z.S;
    bandpassEntwurf(v.rauschBp, 3000 * z.H + 1800, 0.8, v.rate2);
    v.cl = z.S * 0.002f * (z.H + 0.3f) * 8;
    v.ks = std::exp(-2 * (float) pi * 2500 * T);
}

void snareBauen(Stimme& v, const Einsatz& z, uint32_t saat)
{
    const float F = z.F, T = v.T, S = z.S;
    v.ausgabeGain = 0.65f / (1.5f * std::pow(F, 6.0f) + 1);
    const float db = 0.16f * std::pow(9.375f, z.Bd);
    const float b = 0.96f * std::sin((float) pi * z.G) + 1.1f;
    const float c = 0.25f * z.G * z.G;
    v.A.mitNull = v.B.mitNull = true;
    modenSatzBauen(v.A, Membran { 28, z.f0, db, b, c, 0.6f * z.P + 0.02f, z.e, 0.5f, 2.1f, z.L, z.dc, 8738, z.j }, v.zufall,
                   saat, F, v.rate2);
    modenSatzBauen(v.B, Membran { 24, 1.12f * z.f0, 0.8f * db, b, c, 0.1f, 0.4f, 0.5f, 1.3f, z.L, z.dc, 13107, z.j }, v.zufall,
                   saat, F, v.rate2);
    v.luft = 240000;
    v.drahtPegel = 1.4f * std::pow(S, 1.2f) + 0.9f;
    v.drahtSchwelle = 0.25f - 0.22f * S;
    v.drahtRelease = 1 - std::exp(-T / (0.03f - 0.016f * S));
    v.knisterRate = 7500 * S + 1500;
    v.drahtDaempf = 0.0004f * S;
    v.drahtNorm = 0.001f * z.Bd + 0.0005f;
    const float I = 0.5f * z.G + 0.8f;
    const float mitten[5] = { 1500, 3400, 6000, 9500, 13500 };
    const float gains[5] = { 0.8f, 1, 0.9f, 0.7f, 0.5f };
    for (int k = 0; k < 5; ++k)
    {
        Bandpass f;
        bandpassEntwurf(f, I * mitten[k], k == 0 ? 0.7 : 0.8, v.rate2);
        v.drahtBp.setzen(k, f);
        v.drahtGain[k] = gains[k];
    }
    v.rauschMenge = 0.5f * S;
    bandpassEntwurf(v.rauschBp, 2400, 0.7, v.rate2);
    v.cl = (z.H + 0.3f) * 0.002f * 8;
    v.ks = std::exp(-2 * (float) pi * 2500 * T);
    v.schlaegel.start(0.00025 * std::pow(14.0, 1 - z.H) * z.dv, 0.3, z.amp * z.k);
    v.glide = 0.26f;
    v.evMenge = 0.16f;
    v.evGain = 5;
    v.evAbfall = 1;
}

void metallBauen(Stimme& v, const KlangSatz& ks, const Einsatz& z)
{
    const float F = z.F, T = v.T, f0 = z.f0;
    const float sh = klemme01(1 - z.G / 0.18f);
    const float Bm = klemme01((z.G - 0.18f) / 0.82f);
    const float C = 1 - 0.85f * sh;
    v.glanz = sh;
    v.ausgabeGain = 0.28f / ((12 * F * F * F + 3.5f * F) * std::min(0.05f / (0.04f * std::pow(100.0f, z.Bd)), 1.0f) * C
                             + (3 * F * F + 1.5f * F) * 0.4f * C + 1);
    const float dm = 0.04f * std::pow(100.0f, z.Bd) * (3 * F * F + 1);
    uint32_t klang = saatFinal(ks.saat * 0x9E3779B1u ^ 0x14C1DCBEu);
    const float fmax = (float) std::min(0.45 * v.rate2, 20000.0);
    const float sp = std::min(std::max((fmax - f0) / (84 * f0), 0.03f), 0.9f * klemme01(ks.metallAbstand) + 0.12f);
    const float sc = klemme01(ks.metallStreuung);
    auto& A = v.A;
    float q = f0;
    int n = 0;
    while (fmax > q && n < 128)
    {
        const float g = gaussRauschen(v.zufall);
        float f = std::exp2(g * 3 * z.L / 1200.0f) * q;
        float x = f / f0;
        if (F > 0)
        {
            x = formVerbiegen(x, n, F, ks.saat);
            f = x * f0;
            if (f > fmax)
                break;
        }
        const float u = ziehen(v.zufall);
        A.r[n] = std::exp(-std::pow(x, 0.15f - 0.65f * F) * (6.9078f / dm) * ((2 * u - 1) * z.j + 1) * T);
        A.w[n] = (float) (2 * pi * f);
        const float a = ziehen(klang), b = ziehen(klang), c = ziehen(klang), d = ziehen(klang), e5 = ziehen(klang);
        const auto vz = [](float w) { return w < 0 ? -1.0f : 1.0f; };
        A.gS[n] = (1 - 0.4f * std::fabs(z.P - 0.5f)) * ((2 * std::pow(x / 40, 0.3f) - 1) * std::max(z.P - 0.3f, 0.0f) + 1)
                  * (0.65f * std::fabs(2 * a - 1) + 0.35f) * vz(2 * a - 1);
        A.gP[n] = std::pow(x, 0.8f * Bm) * (0.65f * std::fabs(2 * b - 1) + 0.35f) * vz(2 * b - 1);
        A.g0[n] = std::sqrt(x) * (2 * c - 1);
        A.gC[n] = 2 * d - 1;
        q += std::max(0.03f * f0, (1 - sc - sc * std::log(1 - 0.999f * e5)) * sp * f0);
        ++n;
    }
    A.anzahl = n;
    einheitsNorm(A.gS, n);
    einheitsNorm(A.gP, n);
    einheitsNorm(A.g0, n);
    einheitsNorm(A.gC, n);
    A.koeffizienten(1.0f);
    v.schlaegel.start(0.00002 * std::pow(20.0, 1 - z.H) * z.dv, 0.2 * (1 - z.H) + 0.18, z.amp * z.k);
    v.trieb = klemme01(ks.metallTrieb) * 6000 / (3 * F * F + 1);
    v.burstMenge = (1 - F) * (0.5f * z.S + 0.5f) * 2400;
    v.burstHuelle = z.vg;
    v.burstAbfall = std::exp(-6.9f * T / (0.45f * dm));
    v.betonung = 2.5f * klemme01((ks.tune - 0.5f) / 0.4f);
    v.cl = 0.0032f * z.S;
    v.ks = std::exp(-2 * (float) pi * 4000 * T);
    v.rauschMenge = 0;
    if (sh > 0.001f)
    {
        const float hz[6] = { 205.3f, 304.4f, 369.6f, 522.7f, 540, 800 };
        for (int k = 0; k < 6; ++k)
        {
            v.phase[k] = 0.1f * k;
            v.phasenSchritt[k] = (float) ((f0 / 420.0f) * hz[k] / v.rate2);
        }
        v.quadratHuelle = z.amp;
        v.quadratAbfall = std::exp(-6.9078f / (dm * (float) v.rate2));
        bandpassEntwurf(v.quadratBp[0], 7200, 1.2, v.rate2);
        bandpassEntwurf(v.quadratBp[1], 10500, 0.8, v.rate2);
    }
}

void klatschBauen(Stimme& v, const Einsatz& z, float lv)
{
    const float T = v.T, H = z.H;
    v.ausgabeGain = 2.2f;
    const int N = (int) (4 * H + 0.5f) + 3;
    const float gb = 0.02f - 0.008f * H;
    v.stossZahl = N;
    double s = 0;
    for (int i = 0; i < N; ++i)
    {
        v.stossZeit[i] = s * v.rate2;
        v.stossGain[i] = (i == N - 1 ? 1.0f : 0.55f + 0.35f * ziehen(v.zufall)) * z.vg * lv;
        const float w = ziehen(v.zufall), zz = ziehen(v.zufall);
        s += (1.3f * zz + 0.35f) * gb * (i == N - 2 ? 1.4f : 1.0f) * ((2 * w - 1) * 0.3f * z.L + 1);
    }
    v.stossAbfall = std::exp(-T / (0.0032f - 0.0023f * z.S));
    v.schweifAbfall = std::exp(-6.9078f * T / (0.06f * std::pow(20.000002f, z.Bd)));
    v.schweifFaktor = (1 - 0.5f * z.S) * 0.45f;
    v.dk = 1.8f * z.vg + 1.2f;
    const double q = 1.9 * z.G + 1.3;
    bandpassEntwurf(v.koerperBp[0], z.f0, q, v.rate2);
    bandpassEntwurf(v.koerperBp[1], 1.65 * z.f0, q, v.rate2);
    bandpassEntwurf(v.koerperBp[2], 0.62 * z.f0, 0.8 * q, v.rate2);
    bandpassEntwurf(v.schweifBp, 0.8 * z.f0, 0.6, v.rate2);
}

void schuettlerBauen(Stimme& v, const Einsatz& z, float lv)
{
    const float T = v.T;
    v.ausgabeGain = 0.12f;
    const float ds = 0.05f * std::pow(40.0f, z.Bd);
    v.energie = v.energieStart = (1.3f * z.H + 0.35f) * z.vg * lv;
    v.energieAbfall = std::exp(-T / ds);
    v.kornRate = 8 * std::pow(25.0f, z.G);
    v.kornZeit = (1 - z.G) * 0.0048f + 0.0012f;
    v.kornAbfall = std::exp(-T / v.kornZeit);
    v.streuung = z.S;
    bandpassEntwurf(v.schuettelBp[0], z.f0, 6 * (1 - z.S) + 5, v.rate2);
    bandpassEntwurf(v.schuettelBp[1], 1.47 * z.f0, 4, v.rate2);
    bandpassEntwurf(v.schuettelBp[2], 0.71 * z.f0, 3, v.rate2);
    v.zweiterSchuettler = (int) ((0.05f * ds + 0.045f) * v.rate2);
}
} // namespace

void stimmeLeeren(Stimme& v) { v = ruhendeStimme(); }

void stimmeStarten(Stimme& v, const KlangSatz& k0, const GlobalSatz& g, const Anschlag& a, double ausgabeRate)
{
    KlangSatz k = k0;
    if (const SchlagWerte* X = a.werte)
    {
        k.body = klemme01(k.body + X->bd);
        k.hit = klemme01(k.hit + X->ht);
        k.material = klemme01(k.material + X->mt);
        k.snap = klemme01(k.snap + X->sn);
        k.form = klemme01(k.form + X->fm);
        if (X->tn != 0)
            k.frequenz = std::exp2(X->tn / 12.0f) * (k.frequenz > 0 ? k.frequenz : modellGrundfrequenz(k.modell, k.tune));
    }
    v.aktiv = true;
    v.spur = a.spur;
    v.modell = k.modell;
    v.rate2 = 2 * ausgabeRate;
    v.T = (float) (1.0 / v.rate2);
    v.A.T = v.B.T = v.T;
    v.panVersatz = a.werte ? a.werte->pn : 0.0f;
    v.panPos = 2;

    Einsatz z {};
    z.F = klemme01(k.form);
    z.L = g.life;
    uint32_t s = (0xAEF9DFE2u - (uint32_t) a.spur * 0x57257C1Bu) ^ ((z.L > 0 ? a.saat : 1u) * 0x9E3779B1u);
    v.zufall = saatFinal(s);
    v.einLaenge = std::max(8, (int) (0.001 * ausgabeRate));
    const float L = z.L;
    const float g1 = gaussRauschen(v.zufall), g2 = gaussRauschen(v.zufall), g3 = gaussRauschen(v.zufall),
                g4 = gaussRauschen(v.zufall), u = ziehen(v.zufall);
    z.P = std::clamp(a.platz + g1 * 0.1f * L, 0.02f, 0.98f);
    z.dv = std::exp(g2 * 0.25f * L);
    z.dc = g3 * 6 * L;
    z.j = 0.06f * L;
    z.lv = std::pow(10.0f, g4 * 0.4f * L / 20);
    z.e = u * 2 * (float) pi * L + 0.7f;
    z.vg = std::pow(klemme01(a.staerke), 0.75f);
    z.amp = z.vg * z.lv;
    z.f0 = k.frequenz > 0 ? k.frequenz : modellGrundfrequenz(k.modell, k.tune);
    z.k = 1 - klemme01(k.anregungsAbzug);
    z.Bd = klemme01(k.body);
    z.H = klemme01(k.hit);
    z.G = klemme01(k.material);
    z.S = klemme01(k.snap);
    v.nl = (float) std::sqrt(96000.0 / v.rate2);
    v.cs = (float) (v.rate2 / 96000.0);
    v.kc = 1 - std::exp(-2 * (float) pi * 5000 * v.T);

    switch (k.modell)
    {
        case 0: kickBauen(v, k, z); break;
        case 1: membranBauen(v, z, k.saat); break;
        case 2: snareBauen(v, z, k.saat); break;
        case 3: metallBauen(v, k, z); break;
        case 4: klatschBauen(v, z, z.lv); break;
        case 5: schuettlerBauen(v, z, z.lv); break;
        default: v.ausgabeGain = 0; break;
    }
    if (!(v.schlaegel.aktiv && z.k > 0.001f))
        v.schlaegel.aktiv = false;
}

bool stimmeHaeltAn(const Stimme& v)
{
    if (v.modell == 4)
        return v.naechsterStoss < v.stossZahl;
    if (v.modell == 5)
        return v.kornHuelle > 1e-4f;
    return false;
}

} // namespace moffra
