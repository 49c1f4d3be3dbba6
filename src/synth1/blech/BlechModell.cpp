#include "BlechModell.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define VYX_KLONE __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VYX_KLONE
#endif
#if defined(__GNUC__)
#define VYX_INLINE inline __attribute__((always_inline))
#else
#define VYX_INLINE inline
#endif

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;

inline double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Catmull-Rom between x1 (t = 0) and x2 (t = 1).
inline double kubisch(double x0, double x1, double x2, double x3, double t)
{
    return ((((x3 - x0) * 0.5 + 1.5 * (x1 - x2)) * t + (x0 - 2.5 * x1 + 2.0 * x2 - x3 * 0.5)) * t + (x2 - x0) * 0.5) * t + x1;
}

inline double knie(double y)
{
    const double a = std::fabs(y);
    if (a <= 0.6) return y;
    const double k = 0.6 + 0.2913 * std::tanh((a - 0.6) / 0.2913);
    return y < 0 ? -k : k;
}

const double eingangStandard[eingangAnzahl] = {70, 0.6, 0.5, 8000, 0.7, 0.6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
} // namespace

BlechModell::BlechModell(bool istEco)
    : eco(istEco),
      N(istEco ? 11 : 16),
      rate(istEco ? 24000.0 : 48000.0),
      schrittVerhaeltnis(istEco ? 0.5 : 1.0),
      modusSkala(istEco ? 0.408248290463863 : 0.3429971702850177),
      kNproRate(istEco ? 46.09932261661719 / 24000.0 : 92.25380413543472 / 48000.0),
      mitte(istEco ? 6.0 : 8.5),
      mitte2(istEco ? 36.0 : 72.25),
      gleitSchritt(istEco ? 1.0 / 480.0 : 1.0 / 960.0),
      betaSkala(istEco ? 2.0 : 1.0),
      dcR(istEco ? 0.9986910030610042 : 0.9993455015305022),
      reibSchritt(istEco ? 1.0 / 960.0 : 1.0 / 1920.0),
      mittelSchritt(istEco ? 0.008 : 0.004),
      wanderEps(istEco ? 9.16297857297023e-05 : 4.581489286485115e-05)
{
    std::memcpy(ein, eingangStandard, sizeof(ein));
    leeren();
}

void BlechModell::leeren()
{
    std::memset(u, 0, sizeof(u));
    std::memset(Lg, 0, sizeof(Lg));
    std::memset(F, 0, sizeof(F));
    std::memset(T, 0, sizeof(T));
    std::memset(R, 0, sizeof(R));
    std::memset(Dii, 0, sizeof(Dii));
    std::memset(Djj, 0, sizeof(Djj));
    std::memset(X, 0, sizeof(X));
    std::memset(P, 0, sizeof(P));
    std::memset(Q, 0, sizeof(Q));
    std::memset(W, 0, sizeof(W));
    std::memset(RL, 0, sizeof(RL));
    std::memset(S, 0, sizeof(S));
    std::memset(K, 0, sizeof(K));
    ebene = 0;
    for (auto& s : slots) s = Schlag{};
    tabellenFertig = false;
    shapeGlatt = profileGlatt = 0;
    C = Cinv = tonhoehenFaktor = 0;
    D0 = muMaxWert = profilA = 0;
    geometrieZaehler = 0;
    fGlatt = muWert = msGlatt = 0;
    E = kappa = 0;
    ausbruchZahl = 0;
    dcXl = dcYl = dcXr = dcYr = 0;
    leerlauf = 0;
    schlafend = false;
    schrittPos = 0;
    sigma = beta = kd1 = kd2 = kd3 = kd4 = 0;
    stepL = stepR = 0;
    naechsterSlot = 0;
    letzterZaehler = 0;
    halten = false;
    rollZaehl = rollFaktor = hand = 0;
    rauschen = 0;
    rubHuelle = rubPegel = z1 = z2 = rauschMittel = 0;
    wanderC = wanderS = 0;
    punktX = punktY = 0;
    for (double& v : einHist) v = 0;
    lpZ1 = lpZ2 = 0;
    for (int i = 0; i < 4; ++i) ausHistL[i] = ausHistR[i] = 0;
    links = rechts = 0;
    volZuletzt = 1e300;
}

void BlechModell::nennPunkt(double p, double& x, double& y) const
{
    p = klemme(p, 0.0, 1.0);
    x = (0.4 * p + 0.5) * (N + 1) + 0.35;
    y = (0.3 * p + 0.5) * (N + 1) + 0.2;
}

double BlechModell::ziehen()
{
    const double zwei24 = 16777216.0;
    double v = rauschen * 1664525.0 + 12345.0;
    v -= zwei24 * std::floor(v / zwei24);
    rauschen = v;
    return 2.0 * v / zwei24 - 1.0;
}

void BlechModell::ersterSchritt()
{
    tabellenFertig = true;
    for (int n = 0; n < 4; ++n)
        for (int m = 1; m <= N; ++m)
            S[n][m] = std::sin((n + 1) * m * pi / (N + 1)) * modusSkala;
    C = 1;
    Cinv = 1;
    D0 = 4;
    muMaxWert = 0.24490982340445228;
    tonhoehenFaktor = 1;
    profilA = 0;
    geometrieNeu();
    wanderC = 1;
    wanderS = 0;
}

// Modal weights and rigidity profile for the current geometry.
void BlechModell::geometrieNeu()
{
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q)
        {
            const double sp = std::sin((p + 1) * pi / (2.0 * (N + 1)));
            const double sq = std::sin((q + 1) * pi / (2.0 * (N + 1)));
            const double lam = 4.0 * C * sp * sp + (4.0 * Cinv) * sq * sq;
            K[p][q] = -1.0 / (lam * lam);
        }
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
            R[i][j] = 1.0 - profilA * ((i - mitte) * (i - mitte) + (j - mitte) * (j - mitte));
}

void BlechModell::schritt()
{
    double x = eingabe;
    if (!std::isfinite(x)) x = 0;   // a broken input must not poison the plate
    if (!eco)
    {
        internerSchritt(x);
        links = stepL;
        rechts = stepR;
        return;
    }
    // Eco: 10 kHz Butterworth low-pass at 48 kHz, transposed direct form II.
    static const double Kb = std::tan(5.0 * pi / 24.0);
    static const double norm = 1.0 / (1.0 + std::sqrt(2.0) * Kb + Kb * Kb);
    static const double b0 = Kb * Kb * norm, b1 = 2.0 * b0, b2 = b0;
    static const double a1 = 2.0 * (Kb * Kb - 1.0) * norm, a2 = (1.0 - std::sqrt(2.0) * Kb + Kb * Kb) * norm;
    const double xf = b0 * x + lpZ1;
    lpZ1 = b1 * x - a1 * xf + lpZ2;
    lpZ2 = b2 * x - a2 * xf;

    const double vorher = schrittPos;
    schrittPos += schrittVerhaeltnis;
    const int schritte = (int) std::floor(schrittPos);
    schrittPos -= schritte;
    for (int k = 0; k < schritte; ++k)
    {
        const double t = (k + 1 - vorher) / schrittVerhaeltnis;
        internerSchritt(kubisch(einHist[0], einHist[1], einHist[2], xf, t));
        for (int h = 0; h < 3; ++h)
        {
            ausHistL[h] = ausHistL[h + 1];
            ausHistR[h] = ausHistR[h + 1];
        }
        ausHistL[3] = stepL;
        ausHistR[3] = stepR;
    }
    einHist[0] = einHist[1];
    einHist[1] = einHist[2];
    einHist[2] = xf;
    const double t = schrittPos;
    links = klemme(kubisch(ausHistL[0], ausHistL[1], ausHistL[2], ausHistL[3], t), -0.8912, 0.8912);
    rechts = klemme(kubisch(ausHistR[0], ausHistR[1], ausHistR[2], ausHistR[3], t), -0.8912, 0.8912);
}

void BlechModell::internerSchritt(double x)
{
    if (!tabellenFertig) ersterSchritt();

    // Geometry follows shape/profile: in steps while the plate sounds, at once when silent.
    const double zielS = klemme(ein[shape], 0.0, 1.0), zielP = klemme(ein[profile], 0.0, 1.0);
    if (zielS != shapeGlatt || zielP != profileGlatt)
    {
        bool bewegen = true;
        double maxSchritt = 1.0;
        if (E > 1e-12)
        {
            bewegen = ++geometrieZaehler >= 64;
            if (bewegen) geometrieZaehler = 0;
            maxSchritt = 1.0 / 64.0;
        }
        if (bewegen)
        {
            shapeGlatt += klemme(zielS - shapeGlatt, -maxSchritt, maxSchritt);
            profileGlatt += klemme(zielP - profileGlatt, -maxSchritt, maxSchritt);
            C = 1.0 + 0.43 * shapeGlatt;
            Cinv = 1.0 / C;
            D0 = 2.0 / C + 2.0 * C;
            const double E2 = 2.0 * D0;
            muMaxWert = 0.98 * std::sqrt(4.0 / (E2 * E2) - 0.000368 / E2);
            const double w = profileGlatt;
            tonhoehenFaktor = (((0.00880719 * w + 0.00884111) * w + 0.06606337) * w + 1.0) * 4.0 / D0;
            profilA = w * 0.5 / mitte2;
            geometrieNeu();
        }
    }

    // Tuning glide.
    const double ziel = ein[tune];
    if (fGlatt == 0 || E <= 1e-12) fGlatt = ziel;
    else
    {
        fGlatt += (ziel - fGlatt) * gleitSchritt;
        if (std::fabs(ziel - fGlatt) <= ziel * 1e-6) fGlatt = ziel;
    }
    muWert = std::min(fGlatt * kNproRate * tonhoehenFaktor, muMaxWert);
    if (!(muWert >= 0)) muWert = 0;

    // Damping and coefficients.
    msGlatt += 0.002 * ((ein[tor] < 0.5 ? ein[mute] : 0.0) - msGlatt);
    sigma = 6.9078 / (std::max(ein[decay], 1.0) * 0.001 * rate) + msGlatt * 6.9078 / (0.15 * rate);
    const double tn = 1.0 - ein[tone];
    beta = (tn * tn * 3e-5 + msGlatt * 1e-5) * betaSkala;
    if (profileGlatt > 0)
    {
        const double r = std::min(1.0, 70.0 / fGlatt);
        beta = std::min(9.2e-5, beta + profileGlatt * profileGlatt * 8e-6 * r * r * betaSkala);
    }
    const double d = 1.0 / (1.0 + sigma);
    kd1 = 2.0 * d;
    kd2 = (1.0 - sigma) * d;
    kd3 = muWert * muWert * d;
    kd4 = 2.0 * beta * d;

    anschlagRegistrieren();

    bool slotAktiv = slots[0].aktiv > 0 || slots[1].aktiv > 0 || slots[2].aktiv > 0 || slots[3].aktiv > 0;
    if (schlafend)
    {
        if (std::fabs(x) > 1e-6 || rubHuelle > 0 || (ein[rub] > 0 && halten) || slotAktiv) schlafend = false;
    }

    double pl = 0, pr = 0;
    if (!schlafend)
    {
        gitterSchritt();
        schlagKraft();
        reibUndEingang(x);

        // Energy guard.
        if (!(E < 1e9))
        {
            std::memset(u, 0, sizeof(u));
            std::memset(Lg, 0, sizeof(Lg));
            std::memset(F, 0, sizeof(F));
            ++ausbruchZahl;
            E = 0;
            kappa = 0;
        }
        else if (E > 25)
        {
            const double g = std::max(std::sqrt(25.0 / E), 0.99);
            for (int l = 0; l < 2; ++l)
                for (int i = 1; i <= N; ++i)
                    for (int j = 1; j <= N; ++j)
                    {
                        u[l][i][j] *= g;
                        Lg[l][i][j] *= g;
                    }
            const double g2 = g * g;
            for (int i = 1; i <= N; ++i)
                for (int j = 1; j <= N; ++j) F[i][j] *= g2;
            E *= g2;
        }
        tonAbnehmer(pl, pr);
        ebene ^= 1;

        slotAktiv = slots[0].aktiv > 0 || slots[1].aktiv > 0 || slots[2].aktiv > 0 || slots[3].aktiv > 0;
        const bool idle = E < 1e-14 && std::fabs(x) <= 1e-6 && rubHuelle == 0 && (std::fabs(dcYl) + std::fabs(dcYr)) < 1e-7 && !slotAktiv;
        if (idle)
        {
            if (++leerlauf >= 2400)
            {
                // The grid is zero now; so are the pickups, and the blocker starts from rest.
                schlafenLegen();
                pl = pr = 0;
            }
        }
        else leerlauf = 0;
    }

    // Output stage: 5 Hz DC blocker, gain, soft knee.
    const double el = 3.0 * pl, er = 3.0 * pr;
    dcYl = el - dcXl + dcR * dcYl;
    dcXl = el;
    dcYr = er - dcXr + dcR * dcYr;
    dcXr = er;
    if (ein[vol] != volZuletzt)
    {
        volZuletzt = ein[vol];
        volGain = std::pow(10.0, volZuletzt / 20.0);
    }
    stepL = knie(volGain * dcYl);
    stepR = knie(volGain * dcYr);
}

void BlechModell::schlafenLegen()
{
    std::memset(u, 0, sizeof(u));
    std::memset(Lg, 0, sizeof(Lg));
    std::memset(F, 0, sizeof(F));
    E = 0;
    kappa = 0;
    dcXl = dcYl = dcXr = dcYr = 0;
    schlafend = true;
    leerlauf = 0;
}

template <int N>
VYX_INLINE void BlechModell::laplace()
{
    const double (*uc)[G] = u[ebene];
    double (*L)[G] = Lg[ebene];
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
            L[i][j] = C * (uc[i - 1][j] + uc[i + 1][j]) + Cinv * (uc[i][j - 1] + uc[i][j + 1]) - D0 * uc[i][j];
}

// Curvature, the self-bracket B and at once its projection onto the four row modes
// (B itself is never stored); RL = R o L for the bending term.
template <int N>
VYX_INLINE void BlechModell::laplaceUndKlammer()
{
    const double (*uc)[G] = u[ebene];
    double (*L)[G] = Lg[ebene];
    // Corner cross differences of every 2 x 2 block (top-left a, b in 0..N).
    for (int a = 0; a <= N; ++a)
        for (int b = 0; b <= N; ++b)
            X[a][b] = uc[a][b] - uc[a][b + 1] - uc[a + 1][b] + uc[a + 1][b + 1];
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < G; ++j) T[p][j] = 0;
    for (int i = 1; i <= N; ++i)
    {
        double Bz[G];
        for (int j = 1; j <= N; ++j)
        {
            const double c = uc[i][j];
            const double dii = uc[i - 1][j] - 2.0 * c + uc[i + 1][j];
            const double djj = uc[i][j - 1] - 2.0 * c + uc[i][j + 1];
            Dii[i][j] = dii;
            Djj[i][j] = djj;
            const double l = C * (uc[i - 1][j] + uc[i + 1][j]) + Cinv * (uc[i][j - 1] + uc[i][j + 1]) - D0 * c;
            L[i][j] = l;
            RL[i][j] = R[i][j] * l;
            const double x1 = X[i - 1][j - 1], x2 = X[i - 1][j], x3 = X[i][j - 1], x4 = X[i][j];
            Bz[j] = dii * djj - 0.25 * (x1 * x1 + x2 * x2 + x3 * x3 + x4 * x4);
        }
        for (int p = 0; p < 4; ++p)
        {
            const double sp = S[p][i];
            for (int j = 1; j <= N; ++j) T[p][j] += sp * Bz[j];
        }
    }
}

// Stress restricted to the 16 lowest modes: weight the projection by K and synthesise;
// the coupling products are formed row by row as F becomes known.
template <int N>
VYX_INLINE void BlechModell::spannungsfunktion()
{
    double A[4][4];
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q)
        {
            double sum = 0;
            for (int j = 1; j <= N; ++j) sum += T[p][j] * S[q][j];
            A[p][q] = K[p][q] * sum;
        }
    for (int i = 1; i <= N; ++i)
    {
        double gq[4];
        for (int q = 0; q < 4; ++q) gq[q] = S[0][i] * A[0][q] + S[1][i] * A[1][q] + S[2][i] * A[2][q] + S[3][i] * A[3][q];
        for (int j = 1; j <= N; ++j)
        {
            const double f = gq[0] * S[0][j] + gq[1] * S[1][j] + gq[2] * S[2][j] + gq[3] * S[3][j];
            F[i][j] = f;
            P[i][j] = f * Djj[i][j];
            Q[i][j] = f * Dii[i][j];
        }
        kopplungsZeile<N>(i - 1);
    }
    kopplungsZeile<N>(N);
}

// Corner products of row a of the 2 x 2 blocks (needs F rows a and a + 1).
template <int N>
VYX_INLINE void BlechModell::kopplungsZeile(int a)
{
    for (int b = 0; b <= N; ++b)
        W[a][b] = 0.25 * (F[a][b] + F[a][b + 1] + F[a + 1][b] + F[a + 1][b + 1]) * X[a][b];
}

// The coupling products from the F of an earlier step (when the stress is not renewed).
template <int N>
VYX_INLINE void BlechModell::kopplungAltesF()
{
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
        {
            P[i][j] = F[i][j] * Djj[i][j];
            Q[i][j] = F[i][j] * Dii[i][j];
        }
    for (int a = 0; a <= N; ++a) kopplungsZeile<N>(a);
}

template <int N>
VYX_INLINE void BlechModell::linearerSchritt()
{
    const double (*uc)[G] = u[ebene];
    double (*un)[G] = u[ebene ^ 1];
    const double (*L)[G] = Lg[ebene];
    const double (*Lo)[G] = Lg[ebene ^ 1];
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) RL[i][j] = R[i][j] * L[i][j];
    const double mu2 = muWert * muWert;
    // Energy summed per column first, so the row loops carry no reduction and vectorise.
    double ez[G] = {};
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
        {
            const double bend = C * (RL[i - 1][j] + RL[i + 1][j]) + Cinv * (RL[i][j - 1] + RL[i][j + 1]) - D0 * RL[i][j];
            const double neu = kd1 * uc[i][j] - kd2 * un[i][j] - kd3 * bend + kd4 * (L[i][j] - Lo[i][j]);
            const double v = neu - uc[i][j];
            ez[j] += v * v + mu2 * L[i][j] * RL[i][j];
            un[i][j] = neu;
        }
    double e = 0;
    for (int j = 1; j <= N; ++j) e += ez[j];
    E = 0.5 * e;
}

template <int N>
VYX_INLINE void BlechModell::nichtlinearerSchritt(double m)
{
    const double (*uc)[G] = u[ebene];
    double (*un)[G] = u[ebene ^ 1];
    const double (*L)[G] = Lg[ebene];
    const double (*Lo)[G] = Lg[ebene ^ 1];
    const double mu2 = muWert * muWert;
    // Energy and stress measure kept per column, so the row loops vectorise.
    double ez[G] = {}, kz[G] = {};
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
        {
            const double bend = C * (RL[i - 1][j] + RL[i + 1][j]) + Cinv * (RL[i][j - 1] + RL[i][j + 1]) - D0 * RL[i][j];
            const double phi = (P[i - 1][j] - 2.0 * P[i][j] + P[i + 1][j]) + (Q[i][j - 1] - 2.0 * Q[i][j] + Q[i][j + 1])
                               - 2.0 * (W[i - 1][j - 1] + W[i][j] - W[i - 1][j] - W[i][j - 1]);
            const double neu = kd1 * uc[i][j] - kd2 * un[i][j] - kd3 * (bend - m * phi) + kd4 * (L[i][j] - Lo[i][j]);
            const double v = neu - uc[i][j];
            ez[j] += v * v + mu2 * L[i][j] * RL[i][j];
            un[i][j] = neu;
            const double fii = std::fabs(F[i - 1][j] - 2.0 * F[i][j] + F[i + 1][j]);
            const double fjj = std::fabs(F[i][j - 1] - 2.0 * F[i][j] + F[i][j + 1]);
            const double f = fii > fjj ? fii : fjj;
            kz[j] = kz[j] > f ? kz[j] : f;
        }
    double e = 0, k = 0;
    for (int j = 1; j <= N; ++j)
    {
        e += ez[j];
        k = std::max(k, kz[j]);
    }
    E = 0.5 * e;
    kappa = k;
}

template <int N>
VYX_INLINE void BlechModell::gitterSchrittN()
{
    const double bl = ein[bloom];
    if (bl > 0) laplaceUndKlammer<N>();
    else laplace<N>();
    if (6.0 * bl * bl > 1e-6) spannungsfunktion<N>();
    else if (bl > 0) kopplungAltesF<N>();
    if (bl > 0)
    {
        const double mm = muMaxWert * muMaxWert / std::max(muWert * muWert, 1e-300);
        const double m = std::min(6.0 * bl * bl, 1.5 * std::max(0.0, mm - 1.0) / (kappa + 1e-9));
        nichtlinearerSchritt<N>(m);
    }
    else
    {
        kappa = 0;
        linearerSchritt<N>();
    }
}

// Fixed grid sizes let the loops unroll; the wider vector unit is used where present.
VYX_KLONE void BlechModell::gitterSchritt()
{
    if (N == 16) gitterSchrittN<16>();
    else gitterSchrittN<11>();
}

void BlechModell::slotFuellen(int s, double q, double dx, double dy)
{
    const double h = ein[hard];
    const double v = klemme(ein[schlagStaerke], 0.0, 1.0);
    const double Y = std::pow(std::min(fGlatt / 70.0, 1.0), 2.5);
    double X0, Y0;
    nennPunkt(ein[schlagPosition], X0, Y0);
    double T = (1.0 - h) * 200.0 + 40.0;
    if (eco) T *= 0.5;
    const double rho = (1.0 - h) * 2.2 + 1.0;
    double a = Y * std::pow(v, 1.6) * q * 0.04 * (96.0 / T) * (6.25 / (rho * rho)) / (E / 3.0 + 1.0);
    if (eco) a *= std::pow(10.0, (3.0 * h - 8.0) / 20.0);
    Schlag& z = slots[s];
    z.aktiv = 1;
    z.vergangen = 0;
    z.dauer = T;
    z.x = X0 + dx;
    z.y = Y0 + dy;
    z.rho = rho;
    z.rho2 = rho * rho;
    z.amp = std::min(0.6, a);
    if (!(z.amp > -1.0)) z.amp = 0;
}

void BlechModell::anschlagRegistrieren()
{
    if (ein[schlagZaehler] != letzterZaehler)
    {
        letzterZaehler = ein[schlagZaehler];
        const int s = naechsterSlot;
        naechsterSlot = (naechsterSlot + 1) & 3;
        slotFuellen(s, 1.0, 0.0, 0.0);
        if (ein[rub] > 0) slots[s].amp *= 1.0 - std::min(ein[rub], 1.0);
        halten = true;
        rollZaehl = 0;
        rollFaktor = 0;
    }
    if (ein[tor] < 0.5) halten = false;

    if (ein[roll] > 0 && halten)
    {
        if (rollFaktor <= 0) rollFaktor = 1.0 + 0.12 * ziehen();
        const double I = rate / (4.0 * std::pow(6.0, klemme(ein[roll], 0.0, 1.0)));
        rollZaehl += 1;
        if (rollZaehl >= rollFaktor * I)
        {
            rollFaktor = 0;
            const double r2 = ziehen();
            const double h = hand;
            hand = 1.0 - hand;
            const double q = std::sqrt(1.0 - std::exp(-2.0 * sigma * I)) * (1.0 + 0.2 * r2);
            const int s = naechsterSlot;
            naechsterSlot = (naechsterSlot + 1) & 3;
            slotFuellen(s, q, (1.0 - 2.0 * h) * 0.6, -(1.0 - 2.0 * h) * 0.4);
            rollZaehl = 0;
        }
    }
}

void BlechModell::schlagKraft()
{
    double (*un)[G] = u[ebene ^ 1];
    for (auto& z : slots)
    {
        if (z.aktiv <= 0) continue;
        if (z.vergangen >= z.dauer)
        {
            z.aktiv = 0;
            continue;
        }
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (z.vergangen + 0.5) / z.dauer);
        const double wa = w * z.amp;
        const int i0 = std::max((int) std::floor(z.y - z.rho), 1), i1 = std::min((int) std::floor(z.y + z.rho) + 1, N);
        const int j0 = std::max((int) std::floor(z.x - z.rho), 1), j1 = std::min((int) std::floor(z.x + z.rho) + 1, N);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j)
            {
                const double d2 = (j - z.x) * (j - z.x) + (i - z.y) * (i - z.y);
                if (d2 < z.rho2) un[i][j] += wa * (0.5 + 0.5 * std::cos(pi * d2 / z.rho2));
            }
        z.vergangen += 1;
    }
}

void BlechModell::reibUndEingang(double x)
{
    const double rb = ein[rub];
    if (rb == 0 && rubHuelle == 0 && x == 0) return;
    const double h = (rb > 0 && halten) ? 1.0 : 0.0;
    const double v = klemme(ein[schlagStaerke], 0.0, 1.0);
    rubHuelle += (h - rubHuelle) * reibSchritt;
    rubPegel += (std::pow(v, 1.6) * klemme(rb, 0.0, 1.0) * h - rubPegel) * reibSchritt;
    if (h == 0 && rubHuelle < 1e-6)
    {
        rubHuelle = 0;
        rubPegel = 0;
    }
    double kraft = 0;
    if (rubPegel > 0)
    {
        const double r = ziehen();
        const double k = std::min(8.0 / ((1.0 - ein[hard]) * 200.0 + 40.0) * (48000.0 / rate), 0.5);
        z1 += (r - z1) * k;
        z2 += (z1 - z2) * k;
        rauschMittel += (z2 - rauschMittel) * mittelSchritt;
        kraft = std::sqrt(sigma / 1.79890625e-5) * (z2 - rauschMittel) * rubPegel * 0.08;
    }
    else z1 = z2 = rauschMittel = 0;
    if (x != 0)
    {
        const double g = std::max(0.0, 1.0 - E / 4.0);
        kraft += g * g * klemme(x, -1.0, 1.0) * 0.02;
    }
    if (kraft == 0) return;

    double X0, Y0;
    nennPunkt(ein[schlagPosition], X0, Y0);
    if (punktX < 1)
    {
        punktX = X0;
        punktY = Y0;
    }
    else
    {
        punktX += (X0 - punktX) * 0.002;
        punktY += (Y0 - punktY) * 0.002;
    }
    wanderC += wanderS * wanderEps;
    wanderS -= wanderC * wanderEps;
    const double px = klemme(wanderC * 0.8 * rubHuelle + punktX, 2.0, N - 1.001);
    const double py = klemme(wanderS * 0.5 * rubHuelle + punktY, 2.0, N - 1.001);
    const double menge = kraft * std::pow(std::min(fGlatt / 70.0, 1.0), 2.5) / (E / 3.0 + 1.0);
    const int fx = (int) std::floor(px), fy = (int) std::floor(py);
    const double tx = (px - fx) * pi * 0.5, ty = (py - fy) * pi * 0.5;
    const double sx = std::sin(tx), cx = std::cos(tx), sy = std::sin(ty), cy = std::cos(ty);
    const double wx[4] = {1 - sx, 1 + cx, 1 + sx, 1 - cx};
    const double wy[4] = {1 - sy, 1 + cy, 1 + sy, 1 - cy};
    double (*un)[G] = u[ebene ^ 1];
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) un[fy - 1 + k][fx - 1 + l] += menge * wy[k] * wx[l] / 16.0;
}

void BlechModell::tonAbnehmer(double& pl, double& pr) const
{
    const double w = ein[width];
    const double n1 = N + 1;
    const double (*uc)[G] = u[ebene];
    const double (*un)[G] = u[ebene ^ 1];
    auto lese = [&](double x, double y) {
        x = klemme(x, 1.0, N - 0.001);
        y = klemme(y, 1.0, N - 0.001);
        const int j = (int) std::floor(x), i = (int) std::floor(y);
        const double fx = x - j, fy = y - i;
        const double v00 = un[i][j] - uc[i][j], v01 = un[i][j + 1] - uc[i][j + 1];
        const double v10 = un[i + 1][j] - uc[i + 1][j], v11 = un[i + 1][j + 1] - uc[i + 1][j + 1];
        return (1 - fy) * ((1 - fx) * v00 + fx * v01) + fy * ((1 - fx) * v10 + fx * v11);
    };
    pl = lese((0.37 - 0.22 * w) * n1, (0.44 - 0.14 * w) * n1);
    pr = lese((0.37 + 0.22 * w) * n1, (0.44 + 0.14 * w) * n1);
}

} // namespace vyxquib
