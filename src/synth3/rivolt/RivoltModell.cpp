#include "RivoltModell.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxquib::rivolt
{
namespace
{
constexpr double pi = std::numbers::pi;

double klemme01(double x) { return std::clamp(x, 0.0, 1.0); }
int runden(double x) { return (int) std::floor(x + 0.5); }

// A distance along the chain; the ring wraps it into [-32, 32).
double abstand(bool ring, double d) { return ring ? d + 32.0 - 64.0 * std::floor((d + 32.0) / 64.0) - 32.0 : d; }

// A Gaussian window over the masses around mitte.
void fenster(double* w, bool ring, double mitte, double breite)
{
    for (int j = 0; j < massen; ++j)
    {
        const double d = abstand(ring, j - mitte) / breite;
        w[j] = std::exp(-0.5 * d * d);
    }
}

// Spring energy 1/2 sum k (dx)^2 over the chain's springs, or the cross term with b.
double federSumme(const double* k, const double* a, const double* b, bool ring)
{
    double s = 0;
    if (ring)
        for (int j = 0; j < massen; ++j) s += k[j] * (a[(j + 1) & 63] - a[j]) * (b[(j + 1) & 63] - b[j]);
    else
        for (int j = 0; j <= massen; ++j)
        {
            const double da = (j < massen ? a[j] : 0.0) - (j > 0 ? a[j - 1] : 0.0);
            const double db = (j < massen ? b[j] : 0.0) - (j > 0 ? b[j - 1] : 0.0);
            s += k[j] * da * db;
        }
    return s;
}

// Returns the pull position of this tick; sets pull strength and target.
double gesteSchritt(RivoltModell& m, double fraktion)
{
    const auto& p = m.p;
    const int n = std::clamp(runden(p.glen), 0, 4);
    const double L = std::ldexp(1.0, n - 2) * std::max(p.taktViertel, 0.25);
    double q = m.freiPos + std::max(p.bpm, 1.0) / 60.0 * m.T / 48000.0;
    q -= L * std::floor(q / L);
    m.freiPos = q;
    const double P = p.spielt > 0.5 ? fraktion + m.schlag : q;
    const double y = P / L;
    const double yf = y - std::floor(y);
    const double s = yf * gesteSchritte;
    const int u = std::clamp((int) std::floor(s), 0, gesteSchritte - 1);
    const int nx = (u + 1) % gesteSchritte;
    const double t = s - u;
    float* g = m.geste;
    if (p.grec > 0.5 && p.pullon > 1.5)
    {
        const float neu[3] = {1.0f, (float) p.pullpos, (float) p.pullamt};
        if (std::memcmp(g + 3 * u, neu, sizeof neu) != 0)
        {
            std::memcpy(g + 3 * u, neu, sizeof neu);
            m.gesteGeaendert = true;
        }
    }
    double ort, ziel;
    const double anU = g[3 * u], anN = g[3 * nx];
    if (anU > 0.5)
    {
        ort = g[3 * u + 1];
        ziel = g[3 * u + 2];
        if (anN > 0.5)
        {
            const double ortN = g[3 * nx + 1], zielN = g[3 * nx + 2];
            if (std::fabs(ortN - ort) > 0.5)
            {
                // A jump across the chain is not swept through the masses between.
                if (t >= 0.5) { ort = ortN; ziel = zielN; }
            }
            else
            {
                ort += (ortN - ort) * t;
                ziel += (zielN - ziel) * t;
            }
        }
    }
    else
    {
        ort = g[3 * nx + 1];
        ziel = g[3 * nx + 2];
    }
    const double staerke = (anU + (anN - anU) * t) * std::clamp(p.gamt, 0.0, 100.0) * 0.01;
    double zugOrt = p.pullpos;
    if (p.pullon > 1.5) { m.zugStaerke = 1; m.zugZiel = p.pullamt; }
    else if (staerke > 0.001) { m.zugStaerke = staerke; zugOrt = ort; m.zugZiel = ziel; }
    else if (p.pullon > 0.5) { m.zugStaerke = 1; m.zugZiel = p.pullamt; }
    else { m.zugStaerke = 0; m.zugZiel = p.pullamt; }
    m.anzeige[92] = (float) yf;
    m.anzeige[93] = (float) staerke;
    m.anzeige[94] = (float) ort;
    m.anzeige[95] = (float) ziel;
    return zugOrt;
}

void steuerTick(RivoltModell& m, double fraktion)
{
    const auto& p = m.p;
    const double R = m.R;
    m.ring = p.path < 0.5;
    m.N = m.ring ? massen : massen + 1;
    const auto k = ketteRechnen(p.speed, p.flow, p.tilt, p.damp, p.tone, m.ring, m.federn[0]);
    m.omega = k.omega; m.kc = k.kc; m.H = k.H; m.dt = k.dt; m.c0 = k.c0; m.c1 = k.c1;
    m.glaettung = std::min(1.0, std::max(p.speed, 0.01) * 6.0 * pi / R);
    const double key = klemme01(p.key);
    m.kd = std::exp(-key * key * 27.64 / R);
    m.kr = std::exp(-27.64 / R);
    m.kp = std::clamp(16.0 * m.omega * m.omega, 0.002, 0.25);
    m.aa = 1.0 - std::exp(-1.0 / (std::max(p.att, 0.5) * 48.0));
    m.ar = 1.0 - std::exp(-1.0 / (std::max(p.rel, 1.0) * 48.0));
    m.gleiten = 1.0 - std::exp(-1.0 / 1440.0);
    m.omegaP = std::max(p.prate, 0.01) * 2.0 * pi / R;
    m.kappa = 0.3 * m.omegaP * m.omegaP;
    m.dp = std::exp(-13.82 / (std::max(p.pdecay, 0.05) * R));
    m.A = std::clamp(p.pmenge, 0.0, 100.0) * 0.01;
    m.pendelZiel = runden(p.pziel);
    for (int s = 0; s < stimmen; ++s)
    {
        const double K = 0.5 + ((s & 1) ? 1.0 : -1.0) * p.spread * 0.5;
        m.panL[s] = std::sqrt(1.0 - K);
        m.panR[s] = std::sqrt(K);
    }
    const double zugOrt = gesteSchritt(m, fraktion);
    fenster(m.Wa, m.ring, p.pos * 63.0, std::max(p.width, 0.3));
    fenster(m.Wz, m.ring, zugOrt * 63.0, 3.0);
}

void notenStart(RivoltModell& m, int s)
{
    const float* z = m.zeilen[s];
    auto& v = m.st[s];
    if ((double) z[zZaehler] == v.zaehler) return;
    v.zaehler = z[zZaehler];
    const double vel = klemme01(z[zStaerke]);
    v.ton = z[zTon];
    v.staerke = vel;
    v.versatz = z[zVersatz];
    if (v.aktiv < 0.5)
    {
        v.neuBauen = 1;
        v.huelle = 0;
        v.haltGewinn = 1;
        v.rauschen = 0;
        std::fill(m.x[s], m.x[s] + massen, 0.0);
        std::fill(m.v[s], m.v[s] + massen, 0.0);
        std::fill(&m.tabelle[s][0][0], &m.tabelle[s][0][0] + 2 * halbe, 0.0);
        v.y1 = v.w1 = v.y2 = v.w2 = 0;
        if (m.vorigeKlingend == 0) m.freiPos = 0;
    }
    v.w1 += vel * m.omegaP;
    m.pegel[s] = 0.25 + 0.75 * std::pow(vel, 1.5);
    m.lesart[s].summe = NAN;   // the audio takes the new pitch
    v.aktiv = 1;
    v.schlagRest = 3;
    std::fill(m.harmonisch[s], m.harmonisch[s] + 16, 1.0);
    // Louder notes strike narrower; the height makes the three strike ticks displace the
    // chain by a standard deviation of 0.35 whatever the width.
    const double w = std::max((1.3 - 0.6 * vel) * m.p.width, 0.3);
    const double c = m.p.pos * 63.0;
    double g[massen];
    fenster(g, m.ring, c, w);
    double summe = 0, quadrate = 0;
    for (double x : g) { summe += x; quadrate += x * x; }
    const double mittel = summe / massen;
    const double sigma = std::sqrt(std::max(0.0, quadrate / massen - mittel * mittel));
    v.schlagHoehe = 0.35 / std::max(sigma, 1e-6) / 3.0;
    v.schlagMitte = c;
    v.schlagBreite = w;
    m.anzeigeStimme = s;
}

// Adds height times the voice's strike shape; on a first tick the keep gain is baked in.
void anschlagen(RivoltModell& m, int s, double rest, double hoehe, double* gauss)
{
    auto& v = m.st[s];
    double* x = m.x[s];
    double* ve = m.v[s];
    if (rest > 2.5 && std::fabs(v.haltGewinn - 1.0) > 1e-6)
    {
        for (int j = 0; j < massen; ++j) { x[j] *= v.haltGewinn; ve[j] *= v.haltGewinn; }
        v.haltGewinn = 1;
    }
    fenster(gauss, m.ring, v.schlagMitte, v.schlagBreite);
    for (int j = 0; j < massen; ++j) x[j] += hoehe * gauss[j];
}

// The drive and pull on each mass for this tick.
VYX_KLONE void kraefte(double* __restrict F, const double* __restrict x, const double* __restrict Wz, const double* __restrict W,
                       double zugZiel, double kp, double zugStaerke, double antrieb)
{
    for (int j = 0; j < massen; ++j) F[j] = (zugZiel - x[j]) * kp * zugStaerke * Wz[j] + antrieb * W[j];
}

// The chain's substeps with the masses as vector lanes. The end masses, whose neighbours wrap
// (ring) or are fixed (string), are taken one by one in their own form; every mass gets the
// same operations in the same order on every build.
VYX_KLONE void unterschritte(double* __restrict x, double* __restrict ve, const double* __restrict feder, const double* __restrict Fj,
                             double kc, double dt, double c0, double c1, int schritte, bool ring)
{
    alignas(64) double nv[massen];
    for (int sub = 0; sub < schritte; ++sub)
    {
        if (ring)
        {
            nv[0] = (ve[0] + dt * (feder[0] * (x[1] - x[0]) + feder[63] * (x[63] - x[0]) - kc * x[0] + Fj[0])) * c0;
            for (int j = 1; j < massen - 1; ++j)
                nv[j] = (ve[j] + dt * (feder[j] * (x[j + 1] - x[j]) + feder[j - 1] * (x[j - 1] - x[j]) - kc * x[j] + Fj[j])) * c0;
            nv[63] = (ve[63] + dt * (feder[63] * (x[0] - x[63]) + feder[62] * (x[62] - x[63]) - kc * x[63] + Fj[63])) * c0;
            ve[0] = nv[0] + c1 * (nv[63] - 2.0 * nv[0] + nv[1]);
            for (int j = 1; j < massen - 1; ++j) ve[j] = nv[j] + c1 * (nv[j - 1] - 2.0 * nv[j] + nv[j + 1]);
            ve[63] = nv[63] + c1 * (nv[62] - 2.0 * nv[63] + nv[0]);
        }
        else
        {
            nv[0] = (ve[0] + dt * (feder[1] * (x[1] - x[0]) - feder[0] * x[0] - kc * x[0] + Fj[0])) * c0;
            for (int j = 1; j < massen - 1; ++j)
                nv[j] = (ve[j] + dt * (feder[j + 1] * (x[j + 1] - x[j]) + feder[j] * (x[j - 1] - x[j]) - kc * x[j] + Fj[j])) * c0;
            nv[63] = (ve[63] + dt * (-feder[64] * x[63] + feder[63] * (x[62] - x[63]) - kc * x[63] + Fj[63])) * c0;
            ve[0] = nv[0] + c1 * (-2.0 * nv[0] + nv[1]);
            for (int j = 1; j < massen - 1; ++j) ve[j] = nv[j] + c1 * (nv[j - 1] - 2.0 * nv[j] + nv[j + 1]);
            ve[63] = nv[63] + c1 * (nv[62] - 2.0 * nv[63]);
        }
        int ueber = 0;
        for (int j = 0; j < massen; ++j)
        {
            const double xj = x[j] + dt * ve[j];
            ueber |= std::fabs(xj) > 3.0;
            x[j] = xj;
        }
        // The soft limit, only for the few masses beyond it; the kit's tanh has no branches
        // and lies within a few units in the last place of the library's.
        if (ueber)
            for (int j = 0; j < massen; ++j)
            {
                const double xj = x[j];
                if (std::fabs(xj) > 3.0) x[j] = std::copysign(3.0 + Naeherung::tanh(std::fabs(xj) - 3.0), xj);
            }
    }
}

// The sums of the chain's energy: velocities, displacements and their cross term squared,
// and the springs over x and over x with ve, each as eight running sums.
VYX_KLONE void energieSummen(const double* __restrict x, const double* __restrict ve, const double* __restrict k, bool ring,
                             double& vv, double& xx, double& xv, double& xFedern, double& xvFedern)
{
    alignas(64) double pvv[massen], pxx[massen], pxv[massen], px[massen + 1], pxve[massen + 1];
    for (int j = 0; j < massen; ++j)
    {
        pvv[j] = ve[j] * ve[j];
        pxx[j] = x[j] * x[j];
        pxv[j] = x[j] * ve[j];
    }
    int n = massen;
    if (ring)
        for (int j = 0; j < massen; ++j)
        {
            const double dx = x[(j + 1) & 63] - x[j], dv = ve[(j + 1) & 63] - ve[j];
            px[j] = k[j] * dx * dx;
            pxve[j] = k[j] * dx * dv;
        }
    else
    {
        // The string's ends are held at rest: the outer springs pull against 0.
        alignas(64) double xa[massen + 2], va[massen + 2];
        xa[0] = va[0] = xa[massen + 1] = va[massen + 1] = 0.0;
        for (int j = 0; j < massen; ++j)
        {
            xa[j + 1] = x[j];
            va[j + 1] = ve[j];
        }
        for (int j = 0; j <= massen; ++j)
        {
            const double dx = xa[j + 1] - xa[j], dv = va[j + 1] - va[j];
            px[j] = k[j] * dx * dx;
            pxve[j] = k[j] * dx * dv;
        }
        n = massen + 1;
    }
    // The 65th spring of the string joins the first lane at the end.
    vv = achtSummen(pvv);
    xx = achtSummen(pxx);
    xv = achtSummen(pxv);
    xFedern = achtSummen(px) + (n > massen ? px[massen] : 0.0);
    xvFedern = achtSummen(pxve) + (n > massen ? pxve[massen] : 0.0);
}

void stimmeTick(RivoltModell& m, int s)
{
    auto& v = m.st[s];
    const auto& p = m.p;
    double* x = m.x[s];
    double* ve = m.v[s];

    const double wp2 = m.omegaP * m.omegaP;
    const double w1 = (v.w1 - wp2 * v.y1 - m.kappa * (v.y1 - v.y2)) * m.dp;
    const double w2 = (v.w2 - wp2 * v.y2 - m.kappa * (v.y2 - v.y1)) * m.dp;
    v.w1 = w1; v.w2 = w2;
    v.y1 += w1; v.y2 += w2;

    const double* feder = m.federn[0];
    double omega = m.omega, kc = m.kc, H = m.H, dt = m.dt, c0 = m.c0, c1 = m.c1, e = 0;
    const double* W = m.Wa;
    if (m.A > 0)
    {
        const double d = std::clamp(m.A * v.y1, -1.0, 1.0);
        double speed = p.speed, tilt = p.tilt, flow = p.flow;
        bool neu = false;
        switch (m.pendelZiel)
        {
        case 0: speed = std::clamp(p.speed * std::exp2(2.0 * d), 0.01, 100.0); neu = true; break;
        case 1: tilt = std::clamp(p.tilt + d, -1.0, 1.0); neu = true; break;
        case 4: flow = std::clamp(klemme01(p.flow) + d / 2.0, 0.0, 1.0); neu = true; break;
        case 2:
            fenster(m.Wp, m.ring, std::clamp(p.pos * 63.0 + 31.5 * d, 0.0, 63.0), std::max(p.width, 0.3));
            W = m.Wp;
            e = std::clamp(v.w1 / m.omegaP, -3.0, 3.0) * m.A * omega * omega * 2.0;
            break;
        case 3: { const double t = 1.0 - std::clamp(d / 2.0 + klemme01(p.tone), 0.0, 1.0); c1 = t * t * 0.05 / H; } break;
        default: break;
        }
        if (neu)
        {
            const auto k = ketteRechnen(speed, flow, tilt, p.damp, p.tone, m.ring, m.federn[1 + s]);
            feder = m.federn[1 + s];
            omega = k.omega; kc = k.kc; H = k.H; dt = k.dt; c0 = k.c0; c1 = k.c1;
        }
    }

    double gauss[massen];
    if (v.schlagRest > 0.5)
    {
        anschlagen(m, s, v.schlagRest, v.schlagHoehe, gauss);
        if (v.schlagRest > 2.5)
        {
            // The energy of the whole three-tick displacement, the level keep holds on to.
            double D[massen], q = 0;
            for (int j = 0; j < massen; ++j) { D[j] = 3.0 * v.schlagHoehe * gauss[j]; q += D[j] * D[j]; }
            v.bezugEnergie = std::max(1e-9, 0.5 * (kc * q + federSumme(feder, D, D, m.ring)));
        }
        v.schlagRest -= 1;
    }
    if (v.stossRest > 0.5)
    {
        anschlagen(m, s, v.stossRest, v.schlagHoehe * p.nudge, gauss);
        v.stossRest -= 1;
    }

    const double ew = std::clamp(std::max(p.anregung, (double) m.zeilen[s][zDruck]) * (1.0 - p.drive) + p.drive, 0.0, 1.0);
    if (ew > 0)
    {
        uint64_t& z = m.zufall;
        z ^= z >> 12; z ^= z << 25; z ^= z >> 27;
        const uint64_t r = z * 0x2545F4914F6CDD1DULL;
        const double u = (double) (r >> 11) * 0x1.0p-53;
        const double weiss = (2.0 * u - 1.0) * std::sqrt(3.0);
        v.rauschen += (weiss - v.rauschen) * m.glaettung;
    }
    const double antrieb = 4.0 * omega * omega * ew * v.rauschen + e;
    kraefte(m.F, x, m.Wz, W, m.zugZiel, m.kp, m.zugStaerke, antrieb);
    unterschritte(x, ve, feder, m.F, kc, dt, c0, c1, (int) H, m.ring);

    double E = 0;
    if (v.aktiv > 0.5)
    {
        double vv = 0, xx = 0, xv = 0, xFedern = 0, xvFedern = 0;
        energieSummen(x, ve, feder, m.ring, vv, xx, xv, xFedern, xvFedern);
        E = 0.5 * (vv + kc * xx + xFedern - dt * (kc * xv + xvFedern));
        if (!std::isfinite(E))
        {
            std::fill(x, x + massen, 0.0);
            std::fill(ve, ve + massen, 0.0);
            v.haltGewinn = 1;
            E = 0;
        }
        if (v.schlagRest < 0.5)
        {
            const double ziel = p.keep > 0 ? std::min(30.0, std::pow(v.bezugEnergie / std::max(E, 1e-12), p.keep / 2.0)) : 1.0;
            v.haltGewinn += (ziel - v.haltGewinn) * 0.2;
        }
        tabelleBauen(m, s);
    }

    if (s == m.anzeigeStimme)
    {
        for (int k = 0; k < massen; ++k) m.anzeige[k] = (float) (v.haltGewinn * x[k]);
        m.anzeige[64] = (float) v.huelle;
        m.anzeige[65] = m.ring ? 1.0f : 0.0f;
        m.anzeige[66] = (float) m.vorigeKlingend;
        m.anzeige[67] = (float) m.H;
        const double bezug = std::max(v.bezugEnergie, 1e-9);
        m.anzeige[85] = v.aktiv > 0.5 ? (float) (v.haltGewinn * v.haltGewinn * E / bezug) : 0.0f;
        m.anzeige[86] = v.aktiv > 0.5 ? (float) (E / bezug) : 0.0f;
        m.anzeige[90] = (float) v.y1;
        m.anzeige[91] = (float) v.y2;
    }
}
} // namespace

KettenWerte ketteRechnen(double speed, double flow, double tilt, double damp, double tone, bool ring, double* feder)
{
    const int N = ring ? massen : massen + 1;
    KettenWerte k{};
    k.omega = std::max(speed, 0.01) * 2.0 * pi / tickRate;
    const double f = klemme01(flow);
    const double S = ring ? std::sin(pi / 64.0) : std::sin(pi / 130.0);
    const double w2 = k.omega * k.omega;
    k.kc = std::max(1.0 - f, 0.02) * w2;
    // With tilt 0 the springs give the first mode f w^2 and the centring the rest.
    const double ks = w2 * f / (4.0 * S * S);
    // ks 4^((j / (N - 1) - 0.5) tilt), as a geometric series.
    const double q = std::pow(4.0, tilt / (N - 1));
    double kj = ks * std::pow(4.0, -0.5 * tilt), G = 0;
    for (int j = 0; j < N; ++j, kj *= q)
    {
        feder[j] = kj;
        G = std::max(G, kj);
    }
    // The fastest mode stays at 1.5 radians per substep or below.
    const double lambda = std::sqrt(4.0 * G + k.kc);
    k.H = std::clamp(std::ceil(lambda / 1.5), 1.0, 6.0);
    k.skal = 1;
    if (lambda / k.H > 1.5)
    {
        k.skal = std::max(0.0, ((1.5 * k.H) * (1.5 * k.H) - k.kc) / (4.0 * std::max(G, 1e-12)));
        for (int j = 0; j < N; ++j) feder[j] *= k.skal;
    }
    k.dt = 1.0 / k.H;
    k.c0 = std::exp(-13.82 / (std::max(damp, 0.05) * tickRate * k.H));
    const double t = 1.0 - klemme01(tone);
    k.c1 = t * t * 0.05 / k.H;
    return k;
}

void modellLeeren(RivoltModell& m)
{
    float geste[gesteWerte];
    std::memcpy(geste, m.geste, sizeof geste);
    const ModellParameter p = m.p;
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    std::memcpy(m.geste, geste, sizeof geste);
    m.p = p;
    m.zufall = 0x9E3779B97F4A7C15ULL;
    m.letzterSchlag = -1;
    m.T = std::max(1, (int) std::floor(24.5));
    m.R = 48000.0 / m.T;
}

Probe modellSchritt(RivoltModell& m, double fraktion)
{
    if (!m.ersterLauf)
    {
        for (auto& v : m.st) { v.haltGewinn = 1; v.tabelleRing = 1; }
        for (auto& h : m.harmonisch) std::fill(h, h + 16, 1.0);
        for (int i = 0; i < 256; ++i) m.cosTab[i] = std::cos(2.0 * pi * i / 256.0);
        for (int n = 1; n <= 16; ++n)
            for (int k = 0; k < massen; ++k)
            {
                m.ringCos[n - 1][k] = m.cosTab[(4 * n * k) & 255];
                m.ringSin[n - 1][k] = m.cosTab[(4 * n * k + 192) & 255];
                m.saiteCos[n - 1][k] = m.cosTab[(2 * n * k + n) & 255];
            }
        m.ersterLauf = true;
    }
    if (m.vorigeFraktion - fraktion > 0.5) m.schlag += 1;
    if (m.p.songGanz != m.letzterSchlag && fraktion > 0.2 && fraktion < 0.8) m.schlag = m.letzterSchlag = m.p.songGanz;
    m.vorigeFraktion = fraktion;

    if (m.zaehler == 0) steuerTick(m, fraktion);
    else m.gleiten = 0;

    double links = 0, rechts = 0;
    for (int s = 0; s < stimmen; ++s)
    {
        notenStart(m, s);
        auto& v = m.st[s];
        v.gate = m.zeilen[s][zGate] > 0.5f ? 1 : 0;
        if (m.p.kick != v.stossGesehen)
        {
            v.stossGesehen = m.p.kick;
            if (v.aktiv > 0.5) v.stossRest = 3;
        }
        if (m.zaehler == 3 * s && (v.aktiv > 0.5 || s == m.anzeigeStimme)) stimmeTick(m, s);
    }
    // A voice's sound reads only its own state, which its tick above has already moved on.
    const int klingend = stimmenKlingen(m, links, rechts);
    const Probe aus = ausgabe(m, links, rechts);
    m.vorigeKlingend = klingend;
    if (++m.zaehler >= m.T) m.zaehler = 0;
    return aus;
}

} // namespace vyxquib::rivolt
