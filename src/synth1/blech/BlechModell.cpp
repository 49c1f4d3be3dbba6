#include "BlechModell.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "modul/VektorKlone.h"

#if defined(__GNUC__)
#define VYX_R __restrict
#define VYX_IVDEP _Pragma("GCC ivdep") _Pragma("GCC unroll 1")
#else
#define VYX_R
#define VYX_IVDEP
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
    std::memset(AI, 0, sizeof(AI));
    std::memset(AJ, 0, sizeof(AJ));
    std::memset(V, 0, sizeof(V));
    std::memset(RL, 0, sizeof(RL));
    std::memset(Fv, 0, sizeof(Fv));
    std::memset(S, 0, sizeof(S));
    std::memset(Gz, 0, sizeof(Gz));
    std::memset(K, 0, sizeof(K));
    ebene = 0;
    for (auto& s : slots) s = Schlag{};
    tabellenFertig = false;
    shapeGlatt = profileGlatt = 0;
    C = Cinv = tonhoehenFaktor = 0;
    D0 = muMaxWert = profilA = 0;
    quadratEben = false;
    geometrieZaehler = 0;
    fGlatt = muWert = msGlatt = 0;
    E = kappa = 0;
    kappaOffen = false;
    ausbruchZahl = 0;
    dcXl = dcYl = dcXr = dcYr = 0;
    leerlauf = 0;
    schlafend = false;
    schrittPos = 0;
    sigma = beta = kd1 = kd2 = kd3 = kd4 = 0;
    std::memset(koeffStand, 0xff, sizeof(koeffStand));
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
    for (int n = 0; n < 4; ++n)
    {
        const double s = std::sin((n + 1) * pi / (2.0 * (N + 1)));
        modusLambda[n] = 4.0 * s * s;
    }
    for (int m = 0; m < G; ++m)
        for (int n = 0; n < 4; ++n)
            for (int k = 0; k < 8; ++k) Sbreit[m][n][k] = m <= N ? S[n][m] : 0.0;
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
    quadratEben = C == 1 && Cinv == 1 && D0 == 4 && profilA == 0;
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

VYX_INLINE void BlechModell::internerSchritt(double x)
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
    const double stand[6] = {ein[decay], ein[tone], msGlatt, profileGlatt, fGlatt, muWert};
    if (std::memcmp(stand, koeffStand, sizeof stand) != 0)
    {
        std::memcpy(koeffStand, stand, sizeof stand);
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
    }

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
        // The grid step leaves the slots as they were.
        if (slotAktiv) schlagKraft();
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
            kappaOffen = false;
        }
        else if (E > 25)
        {
            const double g = std::max(std::sqrt(25.0 / E), 0.99);
            // The stress measure belongs to F as it came out of the step.
            if (kappaOffen)
            {
                kappa = kappaAusF();
                kappaOffen = false;
            }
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
    kappaOffen = false;
    dcXl = dcYl = dcXr = dcYr = 0;
    schlafend = true;
    leerlauf = 0;
}

// The grid passes walk rows through restrict pointers with the row length a compile-time
// constant, so every inner loop is one straight vector loop over the columns (ivdep: the
// rows of different grids never overlap; unroll 1 leaves the loop to the vectoriser).

// The N + 1 blocks of a row of 2 x 2 blocks are computed over a multiple of four columns;
// the blocks past N land in the padding and are never read.
template <int N>
constexpr int blockBreite = (N + 4) / 4 * 4;

template <int N>
VYX_INLINE void BlechModell::laplace()
{
    const double (*uc)[W] = u[ebene];
    double (*L)[W] = Lg[ebene];
    const double c0 = C, c1 = Cinv, d0 = D0;
    for (int i = 1; i <= N; ++i)
    {
        const double* VYX_R o = uc[i - 1];
        const double* VYX_R c = uc[i];
        const double* VYX_R d = uc[i + 1];
        double* VYX_R l = L[i];
        VYX_IVDEP
        for (int j = 1; j <= N; ++j) l[j] = c0 * (o[j] + d[j]) + c1 * (c[j - 1] + c[j + 1]) - d0 * c[j];
    }
}

// Curvature, the self-bracket B and at once its projection onto the four row modes
// (B itself is never stored); RL = R o L for the bending term, and the curvature half
// of the energy (the update adds the motion half).
template <int N>
VYX_INLINE void BlechModell::laplaceUndKlammer()
{
    const double (*uc)[W] = u[ebene];
    double (*L)[W] = Lg[ebene];
    const double c0 = C, c1 = Cinv, d0 = D0;
    constexpr int NB = blockBreite<N>;
    // Corner cross differences of every 2 x 2 block (top-left a, b in 0..N).
    for (int a = 0; a <= N; ++a)
    {
        const double* VYX_R o = uc[a];
        const double* VYX_R d = uc[a + 1];
        double* VYX_R x = X[a];
        VYX_IVDEP
        for (int b = 0; b < NB; ++b) x[b] = (o[b] - d[b]) - (o[b + 1] - d[b + 1]);
    }
    // Sum of the squared cross differences of the two corners of a cell on block row a.
    alignas(64) double qa[N + 1], qb[N + 1];
    double* qOben = qa;
    double* qUnten = qb;
    {
        const double* VYX_R x = X[0];
        double* VYX_R qo = qOben;
        VYX_IVDEP
        for (int j = 1; j <= N; ++j) qo[j] = x[j - 1] * x[j - 1] + x[j] * x[j];
    }
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < W; ++j) T[p][j] = 0;
    alignas(64) double ep[N + 1] = {};
    for (int i = 1; i <= N; ++i)
    {
        {
            const double* VYX_R x = X[i];
            double* VYX_R qu = qUnten;
            VYX_IVDEP
            for (int j = 1; j <= N; ++j) qu[j] = x[j - 1] * x[j - 1] + x[j] * x[j];
        }
        const double* VYX_R o = uc[i - 1];
        const double* VYX_R c = uc[i];
        const double* VYX_R d = uc[i + 1];
        const double* VYX_R r = R[i];
        const double* VYX_R qo = qOben;
        const double* VYX_R qu = qUnten;
        double* VYX_R l = L[i];
        double* VYX_R rl = RL[i];
        double* VYX_R dii = Dii[i];
        double* VYX_R djj = Djj[i];
        double* VYX_R t0 = T[0];
        double* VYX_R t1 = T[1];
        double* VYX_R t2 = T[2];
        double* VYX_R t3 = T[3];
        const double s0 = S[0][i], s1 = S[1][i], s2 = S[2][i], s3 = S[3][i];
        VYX_IVDEP
        for (int j = 1; j <= N; ++j)
        {
            const double zi = o[j] + d[j], zj = c[j - 1] + c[j + 1], m = c[j];
            const double a = zi - 2.0 * m, b = zj - 2.0 * m;
            const double lv = c0 * zi + c1 * zj - d0 * m;
            const double rlv = r[j] * lv;
            dii[j] = a;
            djj[j] = b;
            l[j] = lv;
            rl[j] = rlv;
            ep[j] += lv * rlv;
            const double bz = a * b - 0.25 * (qo[j] + qu[j]);
            t0[j] += s0 * bz;
            t1[j] += s1 * bz;
            t2[j] += s2 * bz;
            t3[j] += s3 * bz;
        }
        double* tausch = qOben;
        qOben = qUnten;
        qUnten = tausch;
    }
    double e = 0;
    for (int j = 1; j <= N; ++j) e += ep[j];
    ePot = muWert * muWert * e;
}

// The bending and coupling fluxes of row i: AI along i, AJ along j, with the coupling
// strength m and the aspect weights folded in, so that the update's operator
// delta(R o L) - m Phi becomes delta_ii AI + delta_jj AJ plus the cross term of V.
template <int N>
VYX_INLINE void BlechModell::flussZeile(int i, double m)
{
    const double c0 = C, c1 = Cinv;
    const double* VYX_R f = F[i];
    const double* VYX_R rl = RL[i];
    const double* VYX_R dii = Dii[i];
    const double* VYX_R djj = Djj[i];
    double* VYX_R ai = AI[i];
    double* VYX_R aj = AJ[i];
    VYX_IVDEP
    for (int j = 1; j <= N; ++j)
    {
        const double mf = m * f[j];
        ai[j] = c0 * rl[j] - mf * djj[j];
        aj[j] = c1 * rl[j] - mf * dii[j];
    }
}

// Stress restricted to the 16 lowest modes: weight the projection by K and synthesise;
// the fluxes are formed row by row as F becomes known.
template <int N>
VYX_INLINE void BlechModell::spannungsfunktion(double m)
{
    // Four lanes per sum, so each dot product over the columns is a vector loop.
    constexpr int NV = (N + 3) / 4 * 4;
    double A[4][4];
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q)
        {
            const double* VYX_R tp = T[p] + 1;
            const double* VYX_R sq = S[q] + 1;
            double s[4] = {0, 0, 0, 0};
            for (int j = 0; j < NV; j += 4)
                for (int k = 0; k < 4; ++k) s[k] += tp[j + k] * sq[j + k];
            A[p][q] = K[p][q] * ((s[0] + s[1]) + (s[2] + s[3]));
        }
    for (int i = 1; i <= N; ++i)
    {
        double gq[4] = {0, 0, 0, 0};
        for (int p = 0; p < 4; ++p)
            for (int q = 0; q < 4; ++q) gq[q] += S[p][i] * A[p][q];
        const double g0 = gq[0], g1 = gq[1], g2 = gq[2], g3 = gq[3];
        const double* VYX_R m0 = S[0];
        const double* VYX_R m1 = S[1];
        const double* VYX_R m2 = S[2];
        const double* VYX_R m3 = S[3];
        double* VYX_R f = F[i];
        VYX_IVDEP
        for (int j = 1; j <= N; ++j) f[j] = g0 * m0[j] + g1 * m1[j] + g2 * m2[j] + g3 * m3[j];
        flussZeile<N>(i, m);
        kopplungsZeile<N>(i - 1, m);
    }
    kopplungsZeile<N>(N, m);
}

// Corner products of row a of the 2 x 2 blocks (needs F rows a and a + 1), with the
// bracket's factor -2 and the coupling strength folded in.
template <int N>
VYX_INLINE void BlechModell::kopplungsZeile(int a, double m)
{
    const double* VYX_R fo = F[a];
    const double* VYX_R fd = F[a + 1];
    const double* VYX_R x = X[a];
    double* VYX_R v = V[a];
    const double h = 0.5 * m;
    constexpr int NB = blockBreite<N>;
    VYX_IVDEP
    for (int b = 0; b < NB; ++b) v[b] = h * ((fo[b] + fd[b]) + (fo[b + 1] + fd[b + 1])) * x[b];
}

// The fluxes from the F of an earlier step (when the stress is not renewed).
template <int N>
VYX_INLINE void BlechModell::kopplungAltesF(double m)
{
    for (int i = 1; i <= N; ++i) flussZeile<N>(i, m);
    for (int a = 0; a <= N; ++a) kopplungsZeile<N>(a, m);
}

template <int N>
VYX_INLINE void BlechModell::linearerSchritt()
{
    const double (*uc)[W] = u[ebene];
    double (*un)[W] = u[ebene ^ 1];
    const double (*L)[W] = Lg[ebene];
    const double (*Lo)[W] = Lg[ebene ^ 1];
    for (int i = 1; i <= N; ++i)
    {
        const double* VYX_R r = R[i];
        const double* VYX_R l = L[i];
        double* VYX_R rl = RL[i];
        VYX_IVDEP
        for (int j = 1; j <= N; ++j) rl[j] = r[j] * l[j];
    }
    const double c0 = C, c1 = Cinv, d0 = D0, k1 = kd1, k2 = kd2, k3 = kd3, k4 = kd4;
    const double mu2 = muWert * muWert;
    // Energy summed per column first, so the row loops carry no reduction and vectorise.
    alignas(64) double ez[N + 1] = {};
    for (int i = 1; i <= N; ++i)
    {
        const double* VYX_R c = uc[i];
        double* VYX_R o = un[i];
        const double* VYX_R l = L[i];
        const double* VYX_R lo = Lo[i];
        const double* VYX_R rlO = RL[i - 1];
        const double* VYX_R rl = RL[i];
        const double* VYX_R rlD = RL[i + 1];
        VYX_IVDEP
        for (int j = 1; j <= N; ++j)
        {
            const double bend = c0 * (rlO[j] + rlD[j]) + c1 * (rl[j - 1] + rl[j + 1]) - d0 * rl[j];
            const double neu = k1 * c[j] - k2 * o[j] - k3 * bend + k4 * (l[j] - lo[j]);
            const double v = neu - c[j];
            ez[j] += v * v + mu2 * l[j] * rl[j];
            o[j] = neu;
        }
    }
    double e = 0;
    for (int j = 1; j <= N; ++j) e += ez[j];
    E = 0.5 * e;
}

template <int N>
VYX_INLINE void BlechModell::nichtlinearerSchritt()
{
    const double (*uc)[W] = u[ebene];
    double (*un)[W] = u[ebene ^ 1];
    const double (*L)[W] = Lg[ebene];
    const double (*Lo)[W] = Lg[ebene ^ 1];
    const double k1 = kd1, k2 = kd2, k3 = kd3, k4 = kd4;
    // Energy and stress measure kept per column, so the row loops vectorise.
    alignas(64) double ez[N + 1] = {}, kz[N + 1] = {};
    for (int i = 1; i <= N; ++i)
    {
        const double* VYX_R c = uc[i];
        double* VYX_R o = un[i];
        const double* VYX_R l = L[i];
        const double* VYX_R lo = Lo[i];
        const double* VYX_R aO = AI[i - 1];
        const double* VYX_R a = AI[i];
        const double* VYX_R aD = AI[i + 1];
        const double* VYX_R b = AJ[i];
        const double* VYX_R vO = V[i - 1];
        const double* VYX_R v = V[i];
        const double* VYX_R fO = F[i - 1];
        const double* VYX_R f = F[i];
        const double* VYX_R fD = F[i + 1];
        VYX_IVDEP
        for (int j = 1; j <= N; ++j)
        {
            const double op = (aO[j] + aD[j] - 2.0 * a[j]) + (b[j - 1] + b[j + 1] - 2.0 * b[j]) + ((vO[j - 1] + v[j]) - (vO[j] + v[j - 1]));
            const double neu = k1 * c[j] - k2 * o[j] - k3 * op + k4 * (l[j] - lo[j]);
            const double dv = neu - c[j];
            ez[j] += dv * dv;
            o[j] = neu;
            const double fii = std::fabs(fO[j] + fD[j] - 2.0 * f[j]);
            const double fjj = std::fabs(f[j - 1] + f[j + 1] - 2.0 * f[j]);
            const double fm = fii > fjj ? fii : fjj;
            kz[j] = kz[j] > fm ? kz[j] : fm;
        }
    }
    double e = 0, k = 0;
    for (int j = 1; j <= N; ++j)
    {
        e += ez[j];
        k = std::max(k, kz[j]);
    }
    E = 0.5 * (e + ePot);
    kappa = k;
    kappaOffen = false;
}

double BlechModell::kopplungsZaehler() const
{
    const double mm = muMaxWert * muMaxWert / std::max(muWert * muWert, 1e-300);
    return 1.5 * std::max(0.0, mm - 1.0);
}

double BlechModell::kopplung()
{
    const double bl = ein[bloom];
    const double grenze = 6.0 * bl * bl, zaehler = kopplungsZaehler();
    if (kappaOffen)
    {
        // Where even a bound of the stress measure leaves the limit above the bloom's, the
        // measure itself is not needed: the coupling is the bloom's either way.
        if (zaehler / (kappaSchrankeWert + 1e-9) >= grenze) return grenze;
        kappa = kappaAusF();
        kappaOffen = false;
    }
    return std::min(grenze, zaehler / (kappa + 1e-9));
}

double BlechModell::kappaAusF() const
{
    double k = 0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
        {
            const double fii = std::fabs(F[i - 1][j] + F[i + 1][j] - 2.0 * F[i][j]);
            const double fjj = std::fabs(F[i][j - 1] + F[i][j + 1] - 2.0 * F[i][j]);
            k = std::max(k, std::max(fii, fjj));
        }
    return k;
}



template <int N>
VYX_INLINE void BlechModell::gitterSchrittN()
{
    const double bl = ein[bloom];
    if (bl > 0)
    {
        laplaceUndKlammer<N>();
        const double m = kopplung();
        if (6.0 * bl * bl > 1e-6) spannungsfunktion<N>(m);
        else kopplungAltesF<N>(m);
        nichtlinearerSchritt<N>();
    }
    else
    {
        laplace<N>();
        kappa = 0;
        kappaOffen = false;
        linearerSchritt<N>();
    }
}

// Fixed grid sizes give the loops fixed lengths; the wider vector units are used where present.
VYX_KLONE void BlechModell::gitterSchrittZeilen()
{
    if (N == 16) gitterSchrittN<16>();
    else gitterSchrittN<11>();
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define VYX_SPALTEN 1
// The lane vectors live inside the targeted builds only; their ABI never crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

// The full grid's step with fresh stress walks columns of B lanes from the top row down,
// so the rows above and below a cell, the projection sums, the energy and the stress
// measure stay in registers: each grid value is loaded once per pass instead of up to
// three times, and the crossing term is formed where it is used. Horizontal neighbours
// are read from the stored rows, shifted by one column.
namespace
{
template <int B>
struct Lanen;
template <>
struct Lanen<4>
{
    typedef double V __attribute__((vector_size(32)));
    typedef long long I __attribute__((vector_size(32)));
};
template <>
struct Lanen<8>
{
    typedef double V __attribute__((vector_size(64)));
    typedef long long I __attribute__((vector_size(64)));
};

template <int B>
struct Spalte
{
    using V = typename Lanen<B>::V;
    using I = typename Lanen<B>::I;
    static VYX_INLINE V lade(const double* p)
    {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static VYX_INLINE void lege(double* p, const V& v) { __builtin_memcpy(p, &v, sizeof v); }
    // The same grid, unknown to the compiler: loads through it read memory after the stores
    // before them, instead of values the compiler would keep from those stores.
    template <typename T>
    static VYX_INLINE T* verdeckt(T* p)
    {
        __asm__("" : "+r"(p));
        return p;
    }
    // The product as rounded, kept from being fused into the sum it enters.
    static VYX_INLINE V gerundet(V v)
    {
        __asm__("" : "+v"(v));
        return v;
    }
    // 2 v as a sum, kept from being turned back into a product: exact, so a difference it
    // enters rounds once, as the fused multiply-add did, but on an adder, not a multiplier.
    static VYX_INLINE V doppelt(V v) { return gerundet(v + v); }
    static VYX_INLINE V betrag(const V& v) { return (V) ((I) v & 0x7fffffffffffffffLL); }
    static VYX_INLINE V groesser(const V& a, const V& b) { return a > b ? a : b; }
    static VYX_INLINE double summe(const V& v)
    {
        double s = 0;
        for (int k = 0; k < B; ++k) s += v[k];
        return s;
    }
    static VYX_INLINE double maximum(const V& v)
    {
        double s = v[0];
        for (int k = 1; k < B; ++k) s = s > v[k] ? s : v[k];
        return s;
    }
};
} // namespace

template <int B, bool eben>
VYX_INLINE void BlechModell::spaltenSchritt(double m)
{
    constexpr int N = 16;
    static_assert(N % B == 0, "whole columns of lanes");
    static_assert(G * W % 8 == 0 && W % 8 == 0, "rows and grids of whole cache lines");
    using Z = Spalte<B>;
    using V = typename Z::V;
    const double (*uc)[W] = u[ebene];
    double (*un)[W] = u[ebene ^ 1];
    double (*L)[W] = Lg[ebene];
    const double (*Lo)[W] = Lg[ebene ^ 1];
    const double c0 = C, c1 = Cinv, d0 = D0, h = 0.5 * m;

    // Pass 1: curvature, its plain second differences, R o L, the corner cross differences
    // (stored with the coupling's factor h for pass 3) and the bracket projected onto the
    // row modes. Block row a lies between grid rows a and a + 1.
    // The first column of lanes also leaves column 0 of X, the first lane of its xIl.
    const auto spalte = [&](const int j, const auto erste) {
        V o = Z::lade(uc[0] + j), ol = Z::lade(uc[0] + j - 1), orr = Z::lade(uc[0] + j + 1);
        V c = Z::lade(uc[1] + j), cl = Z::lade(uc[1] + j - 1), cr = Z::lade(uc[1] + j + 1);
        V xI = (o - c) - (orr - cr), xIl = (ol - cl) - (o - c);
        Z::lege(X[0] + j, h * xI);
        if constexpr (erste) X[0][0] = h * xIl[0];
        V qO = xIl * xIl + xI * xI;
        V t0{}, t1{}, t2{}, t3{};
        const auto zeile = [&](const int i) __attribute__((always_inline))
        {
            const V d = Z::lade(uc[i + 1] + j), dl = Z::lade(uc[i + 1] + j - 1), dr = Z::lade(uc[i + 1] + j + 1);
            const V ec = c - d;
            xI = ec - (cr - dr);
            xIl = (cl - dl) - ec;
            Z::lege(X[i] + j, h * xI);
            if constexpr (erste) X[i][0] = h * xIl[0];
            const V qU = xIl * xIl + xI * xI;
            const V zi = o + d, zj = cl + cr;
            const V c2 = Z::doppelt(c);
            const V a = zi - c2, b = zj - c2;
            Z::lege(Dii[i] + j, a);
            Z::lege(Djj[i] + j, b);
            if constexpr (eben)
            {
                // c0 * zi and c1 * zj are zi and zj, R o L is L: the same values.
                Z::lege(L[i] + j, (zi + zj) - d0 * c);
            }
            else
            {
                const V lv = c0 * zi + c1 * zj - d0 * c;
                Z::lege(L[i] + j, lv);
                Z::lege(RL[i] + j, Z::lade(R[i] + j) * lv);
            }
            const V bz = a * b - 0.25 * (qO + qU);
            t0 += Z::lade(Sbreit[i][0]) * bz;
            t1 += Z::lade(Sbreit[i][1]) * bz;
            t2 += Z::lade(Sbreit[i][2]) * bz;
            t3 += Z::lade(Sbreit[i][3]) * bz;
            qO = qU;
            o = c;
            c = d;
            cl = dl;
            cr = dr;
        };
        // The eight-lane walk's row loops run as loops: the whole walk unrolled was about 18 kB
        // of code, three times this, and ran no faster than its decoders fed it whenever the
        // loop cache was shared or went cold (between blocks, beside the other modules); the
        // rows' hand-over costs moves that the renamer takes. The four-lane walk, twice as
        // many instructions, was as fast either way and stays unrolled, its rows' hand-over a
        // renaming of registers instead of moves.
        if constexpr (B == 8)
        {
#pragma GCC unroll 1
            for (int i = 1; i <= N; ++i) zeile(i);
        }
        else
        {
#pragma GCC unroll 16
            for (int i = 1; i <= N; ++i) zeile(i);
        }
        Z::lege(T[0] + j, t0);
        Z::lege(T[1] + j, t1);
        Z::lege(T[2] + j, t2);
        Z::lege(T[3] + j, t3);
    };
    spalte(1, std::true_type{});
    for (int j = 1 + B; j <= N; j += B) spalte(j, std::false_type{});

    // Stress in the 16 lowest modes: K-weighted projection, then its row weights.
    using V4 = typename Lanen<4>::V;
    V4 A4[4];
    if constexpr (B == 4)
    {
        // The four sums of a row p at once: transposed, lane q adds its four lanes in the
        // order of a sum over one vector, as four vector additions instead of sixteen.
        for (int p = 0; p < 4; ++p)
        {
            V s[4] = {};
            for (int q = 0; q < 4; ++q)
                for (int j = 1; j <= N; j += B) s[q] += Z::lade(T[p] + j) * Z::lade(S[q] + j);
            const V u01l = __builtin_shufflevector(s[0], s[1], 0, 4, 2, 6), u01h = __builtin_shufflevector(s[0], s[1], 1, 5, 3, 7);
            const V u23l = __builtin_shufflevector(s[2], s[3], 0, 4, 2, 6), u23h = __builtin_shufflevector(s[2], s[3], 1, 5, 3, 7);
            const V r0 = __builtin_shufflevector(u01l, u23l, 0, 1, 4, 5), r2 = __builtin_shufflevector(u01l, u23l, 2, 3, 6, 7);
            const V r1 = __builtin_shufflevector(u01h, u23h, 0, 1, 4, 5), r3 = __builtin_shufflevector(u01h, u23h, 2, 3, 6, 7);
            V4 k;
            __builtin_memcpy(&k, K[p], sizeof k);
            A4[p] = k * (((r0 + r1) + r2) + r3);
        }
    }
    else
    {
        // Each sum's lanes added as Z::summe adds them (from +0, lane 0 first), eight sums
        // at a time: the sums of pairs (p, q) with p * 4 + q in 0..7 and in 8..15 each
        // transposed, so that lane p * 4 + q holds pair (p, q) and the lanes' sums are eight
        // vector additions instead of splitting every sum out of its vector.
        V s[16];
        for (int p = 0; p < 4; ++p)
            for (int q = 0; q < 4; ++q)
            {
                V x{};
                for (int j = 1; j <= N; j += B) x += Z::lade(T[p] + j) * Z::lade(S[q] + j);
                s[p * 4 + q] = x;
            }
        V summen[2];
        for (int h = 0; h < 2; ++h)
        {
            const V* r = s + 8 * h;
            V t[8], u[8];
            for (int k = 0; k < 8; k += 2)   // rows k, k + 1: even and odd lanes
            {
                t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 2, 10, 4, 12, 6, 14);
                t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 1, 9, 3, 11, 5, 13, 7, 15);
            }
            for (int g = 0; g < 8; g += 4)   // rows g to g + 3: lanes m and m + 4
            {
                u[g] = __builtin_shufflevector(t[g], t[g + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                u[g + 1] = __builtin_shufflevector(t[g + 1], t[g + 3], 0, 1, 8, 9, 4, 5, 12, 13);
                u[g + 2] = __builtin_shufflevector(t[g], t[g + 2], 2, 3, 10, 11, 6, 7, 14, 15);
                u[g + 3] = __builtin_shufflevector(t[g + 1], t[g + 3], 2, 3, 10, 11, 6, 7, 14, 15);
            }
            V spalten[8];   // lane k of all eight rows
            for (int m = 0; m < 4; ++m)
            {
                spalten[m] = __builtin_shufflevector(u[m], u[4 + m], 0, 1, 2, 3, 8, 9, 10, 11);
                spalten[m + 4] = __builtin_shufflevector(u[m], u[4 + m], 4, 5, 6, 7, 12, 13, 14, 15);
            }
            V a{};
            for (int k = 0; k < 8; ++k) a += spalten[k];
            summen[h] = Z::lade(K[2 * h]) * a;
        }
        __builtin_memcpy(A4, summen, sizeof A4);
    }
    for (int i = 1; i <= N; ++i)
    {
        // The sines as spread in memory, taken straight into the products.
        const auto s = [&](int p) { return Spalte<4>::lade(Sbreit[i][p]); };
        const V4 g = s(0) * A4[0] + s(1) * A4[1] + s(2) * A4[2] + s(3) * A4[3];
        __builtin_memcpy(Gz[i], &g, sizeof g);
    }

    // The stress measure, the largest second difference of F, is needed only where its
    // bound does not leave the coupling to the bloom: F is the sum over the column modes q
    // of Gz[i][q] S[q][j]. Along j each mode's second difference is -lambda_q times the
    // mode (the sines vanish on the ring), along i it is the modes weighted by the second
    // differences of Gz; neither exceeds the sum over the modes of its largest magnitude
    // over the rows times the largest sine, modusSkala. The last term covers every rounding
    // of F, of the differences and of this bound, each a few units of the last place of
    // 4 max |F|.
    {
        V4 mI{}, mA{};
        for (int i = 1; i <= N; ++i)
        {
            V4 o, c, d;
            __builtin_memcpy(&o, Gz[i - 1], sizeof o);
            __builtin_memcpy(&c, Gz[i], sizeof c);
            __builtin_memcpy(&d, Gz[i + 1], sizeof d);
            mI = Spalte<4>::groesser(mI, Spalte<4>::betrag(o + d - 2.0 * c));
            mA = Spalte<4>::groesser(mA, Spalte<4>::betrag(c));
        }
        V4 lam;
        __builtin_memcpy(&lam, modusLambda, sizeof lam);
        const double langI = Spalte<4>::summe(mI), langJ = Spalte<4>::summe(mA * lam), betrag = Spalte<4>::summe(mA);
        kappaSchrankeWert = (std::max(langI, langJ) + 4e-9 * betrag) * modusSkala * 1.000001;
    }

    // Passes 2 and 3: F and the bending and coupling fluxes, then the update with the
    // crossing term of the block corners and the energy. The corner products of the odd
    // block rows are rounded before they are summed and those of the even rows enter their
    // sums fused, one rounding fewer, as the column walk has always summed them; the rows
    // therefore come in pairs. Both forms below share these pieces.
    const double k1 = kd1, k2 = kd2, k3 = kd3, k4 = kd4;
    // The fluxes of one vector of row r.
    const auto fluss = [&](const int r, const int j, const V& f, V& ai, V& aj) {
        const V mf = m * f;
        if constexpr (eben)
        {
            const V rl = Z::lade(L[r] + j);
            // m f Djj rounded as in the general build, where c0 * rl is the fused product.
            ai = rl - Z::gerundet(mf * Z::lade(Djj[r] + j));
            aj = rl - Z::gerundet(mf * Z::lade(Dii[r] + j));
        }
        else
        {
            const V rl = Z::lade(RL[r] + j);
            ai = c0 * rl - Z::gerundet(mf * Z::lade(Djj[r] + j));
            aj = c1 * rl - Z::gerundet(mf * Z::lade(Dii[r] + j));
        }
    };
    // F at one vector of a row from the row's weights of the column modes, taken into
    // locals once a row: the stores into the grids would otherwise reload them every vector.
    struct Gewichte
    {
        double g0, g1, g2, g3;
    };
    const auto gewichte = [&](const int r) { return Gewichte{Gz[r][0], Gz[r][1], Gz[r][2], Gz[r][3]}; };
    const auto zeileF = [&](const Gewichte& g, const int j) {
        return g.g0 * Z::lade(S[0] + j) + g.g1 * Z::lade(S[1] + j) + g.g2 * Z::lade(S[2] + j) + g.g3 * Z::lade(S[3] + j);
    };
    // The corner products of a cell's upper and lower block rows: (p q + v) - (r s + w).
    const auto kreuzTerm = [](const V& p, const V& q, const V& v, const V& r, const V& s, const V& w) { return (p * q + v) - (r * s + w); };
    // The curvature half of the energy is summed here, in the order of pass 1 (column by
    // column, rows down): pass 1 has no register left for its sum, which spilled to the
    // stack and chained every row through a store and a load.
    V ezS{}, epS{};
    const auto energie = [&](const int i, const int j, const V& dv, const V& lv) {
        ezS += dv * dv;
        epS += lv * (eben ? lv : Z::lade(RL[i] + j));
    };
    // The new displacement of one vector of row i from its operator terms; 2 a and 2 b are
    // exact, so the fused forms round as the differences with the doubled values did.
    const auto neu = [&](const int i, const int j, const V& aO, const V& a, const V& aD, const V& bl, const V& br, const V& b, const V& kreuz, const bool mitEnergie) {
        const V op = ((aO + aD) - 2.0 * a) + ((bl + br) - 2.0 * b) + kreuz;
        const V cc = Z::lade(uc[i] + j), lv = Z::lade(L[i] + j);
        const V w = k1 * cc - k2 * Z::lade(un[i] + j) - k3 * op + k4 * (lv - Z::lade(Lo[i] + j));
        if (mitEnergie) energie(i, j, w - cc, lv);
        Z::lege(un[i] + j, w);
    };

    if constexpr (B == 8)
    {
        // Both passes together, two rows at a time: F, the fluxes and the corner sums of F
        // go from the row that forms them to the updates that read them in registers, not
        // through memory, whose loads and stores bound the walk. The neighbours along j
        // come from shifting a row's two vectors by a lane, the ring columns beyond them 0,
        // as in the stored rows (with four lanes to a vector, the form below, a shift takes
        // two instructions and the stored rows' shifted loads cost less).
        constexpr int NV = N / B;
        struct Reihe
        {
            V v[NV];
        };
        const auto links = [](const Reihe& r, int k) {   // the values one column to the left
            const V vor = k > 0 ? r.v[k - 1] : V{};
            return (V) __builtin_shufflevector(vor, r.v[k], 7, 8, 9, 10, 11, 12, 13, 14);
        };
        const auto rechts = [](const Reihe& r, int k) {   // one column to the right
            const V nach = k + 1 < NV ? r.v[k + 1] : V{};
            return (V) __builtin_shufflevector(r.v[k], nach, 1, 2, 3, 4, 5, 6, 7, 8);
        };
        // F in a pass of its own, the modes' sines held in registers: formed inside the row
        // walk, every row loaded them again beside its weights, and the walk is bound by its
        // loads; now it loads each row of F once.
        {
            // The weights broadcast from memory as loaded: taken from the registers that
            // formed them, each would be split out of its vector through the stack.
            const double (*gz)[4] = Z::verdeckt(Gz);
            V s[4][NV];
            for (int q = 0; q < 4; ++q)
                for (int k = 0; k < NV; ++k) s[q][k] = Z::lade(S[q] + 1 + k * B);
#pragma GCC unroll 1
            for (int r = 1; r <= N; ++r)
            {
                const Gewichte g{gz[r][0], gz[r][1], gz[r][2], gz[r][3]};
#pragma GCC unroll 2
                for (int k = 0; k < NV; ++k) Z::lege(F[r] + 1 + k * B, g.g0 * s[0][k] + g.g1 * s[1][k] + g.g2 * s[2][k] + g.g3 * s[3][k]);
            }
        }
        // The walk loads F again rather than keeping all of it in registers.
        const double (*fz)[W] = Z::verdeckt(F);
        // Row r of F with its fluxes ai and aj; fo holds row r - 1 of F and is left holding
        // row r; e and el become the sums of F over the four corners of blocks (r - 1, j) and
        // (r - 1, j - 1). Row N + 1 is the ring.
        const auto reiheF = [&](const int r, Reihe& fo, Reihe& ai, Reihe& aj, Reihe& e, Reihe& el) {
            Reihe fv;
#pragma GCC unroll 2
            for (int k = 0; k < NV; ++k)
            {
                if (r <= N)
                {
                    const int j = 1 + k * B;
                    const V f = Z::lade(fz[r] + j);
                    fluss(r, j, f, ai.v[k], aj.v[k]);
                    fv.v[k] = fo.v[k] + f;
                    fo.v[k] = f;
                }
                else
                {
                    ai.v[k] = aj.v[k] = V{};
                    fv.v[k] = fo.v[k] + V{};
                }
            }
#pragma GCC unroll 2
            for (int k = 0; k < NV; ++k)
            {
                e.v[k] = fv.v[k] + rechts(fv, k);
                el.v[k] = links(fv, k) + fv.v[k];
            }
        };
        // The update of row i; the energy of the first column of lanes only, the others
        // follow from the stored rows after the walk, in the column walk's order.
        const auto reihe = [&](const int i, const Reihe& aO, const Reihe& a, const Reihe& aD, const Reihe& b, const Reihe& kreuz) {
#pragma GCC unroll 2
            for (int k = 0; k < NV; ++k) neu(i, 1 + k * B, aO.v[k], a.v[k], aD.v[k], links(b, k), rechts(b, k), b.v[k], kreuz.v[k], k == 0);
        };
        Reihe fo{}, aO{}, a, b, eO, eOl;
        reiheF(1, fo, a, b, eO, eOl);
#pragma GCC unroll 1
        for (int i = 1; i <= N; i += 2)
        {
            Reihe aD, bD, eM, eMl, v, vl, kreuz;
            reiheF(i + 1, fo, aD, bD, eM, eMl);
#pragma GCC unroll 2
            for (int k = 0; k < NV; ++k)
            {
                const int j = 1 + k * B;
                v.v[k] = Z::gerundet(eM.v[k] * Z::lade(X[i] + j));
                vl.v[k] = Z::gerundet(eMl.v[k] * Z::lade(X[i] + j - 1));
                kreuz.v[k] = kreuzTerm(eOl.v[k], Z::lade(X[i - 1] + j - 1), v.v[k], eO.v[k], Z::lade(X[i - 1] + j), vl.v[k]);
            }
            reihe(i, aO, a, aD, b, kreuz);
            Reihe aDD, bDD;
            reiheF(i + 2, fo, aDD, bDD, eO, eOl);
#pragma GCC unroll 2
            for (int k = 0; k < NV; ++k)
            {
                const int j = 1 + k * B;
                kreuz.v[k] = kreuzTerm(eO.v[k], Z::lade(X[i + 1] + j), vl.v[k], eOl.v[k], Z::lade(X[i + 1] + j - 1), v.v[k]);
            }
            reihe(i + 1, a, aD, aDD, bD, kreuz);
            aO = aD;
            a = aDD;
            b = bDD;
        }
        // From the stored rows, not from copies of the walk's values kept on the stack.
        const double (*ucz)[W] = Z::verdeckt(uc);
        const double (*unz)[W] = Z::verdeckt(un);
        const double (*lz)[W] = Z::verdeckt(L);
        for (int j = 1 + B; j <= N; j += B)
            for (int i = 1; i <= N; ++i)
            {
                const V cc = Z::lade(ucz[i] + j);
                energie(i, j, Z::lade(unz[i] + j) - cc, Z::lade(lz[i] + j));
            }
    }
    else
    {
        // Pass 2, cell by cell, with each row of F its sum with the row above.
        for (int i = 1; i <= N; ++i)
        {
            const Gewichte g = gewichte(i);
            for (int j = 1; j <= N; j += B)
            {
                const V f = zeileF(g, j);
                Z::lege(F[i] + j, f);
                V ai, aj;
                fluss(i, j, f, ai, aj);
                Z::lege(AI[i] + j, ai);
                Z::lege(AJ[i] + j, aj);
                Z::lege(Fv[i - 1] + j, Z::lade(F[i - 1] + j) + f);
            }
        }
        for (int j = 1; j <= N; j += B) Z::lege(Fv[N] + j, Z::lade(F[N] + j) + Z::lade(F[N + 1] + j));
        // Pass 3, column of lanes by column, rows down.
        // F summed over the four corners of block (a, b).
        const auto ecken = [&](int a, int b) { return Z::lade(Fv[a] + b) + Z::lade(Fv[a] + b + 1); };
        for (int j = 1; j <= N; j += B)
        {
            V aO = Z::lade(AI[0] + j), a = Z::lade(AI[1] + j);
            const auto zeile = [&](int i, const V& kreuz) {
                const V aD = Z::lade(AI[i + 1] + j);
                neu(i, j, aO, a, aD, Z::lade(AJ[i] + j - 1), Z::lade(AJ[i] + j + 1), Z::lade(AJ[i] + j), kreuz, true);
                aO = a;
                a = aD;
            };
            // The corner sums of a pair's lower block row are the next pair's upper ones.
            V eO = ecken(0, j), eOl = ecken(0, j - 1);
#pragma GCC unroll 8
            for (int i = 1; i <= N; i += 2)
            {
                const V eU = ecken(i + 1, j), eUl = ecken(i + 1, j - 1);
                const V v = Z::gerundet(ecken(i, j) * Z::lade(X[i] + j));
                const V vl = Z::gerundet(ecken(i, j - 1) * Z::lade(X[i] + j - 1));
                zeile(i, kreuzTerm(eOl, Z::lade(X[i - 1] + j - 1), v, eO, Z::lade(X[i - 1] + j), vl));
                zeile(i + 1, kreuzTerm(eU, Z::lade(X[i + 1] + j), vl, eUl, Z::lade(X[i + 1] + j - 1), v));
                eO = eU;
                eOl = eUl;
            }
        }
    }
    ePot = muWert * muWert * Z::summe(epS);
    E = 0.5 * (Z::summe(ezS) + ePot);

    // The stress measure itself where its bound leaves it open, from the stored F.
    if (kopplungsZaehler() / (kappaSchrankeWert + 1e-9) >= 6.0 * ein[bloom] * ein[bloom]) kappaOffen = true;
    else
    {
        V kz{};
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= N; j += B)
            {
                const V f = Z::lade(F[i] + j);
                const V fii = Z::betrag(Z::lade(F[i - 1] + j) + Z::lade(F[i + 1] + j) - 2.0 * f);
                const V fjj = Z::betrag(Z::lade(F[i] + j - 1) + Z::lade(F[i] + j + 1) - 2.0 * f);
                kz = Z::groesser(kz, Z::groesser(fii, fjj));
            }
        kappa = Z::maximum(kz);
        kappaOffen = false;
    }
}

struct BlechSpalten
{
    // Each build in a function of its own: inlined side by side, the two walks would share
    // products between them and no longer fuse them as before.
    __attribute__((target("arch=x86-64-v4"))) static void acht(BlechModell& b, double m) { b.spaltenSchritt<8, false>(m); }
    __attribute__((target("arch=x86-64-v3"))) static void vier(BlechModell& b, double m) { b.spaltenSchritt<4, false>(m); }
    // The square plate of even rigidity (C = 1, R = 1, the default) drops its products by 1.
    __attribute__((target("arch=x86-64-v4"))) static void achtEben(BlechModell& b, double m) { b.spaltenSchritt<8, true>(m); }
    __attribute__((target("arch=x86-64-v3"))) static void vierEben(BlechModell& b, double m) { b.spaltenSchritt<4, true>(m); }
};

namespace
{
// Lanes of the column walk on this machine; 0 where only the row loops run.
const int spaltenBreite = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v4") ? 8 : (__builtin_cpu_supports("x86-64-v3") ? 4 : 0);
}();
} // namespace
#endif

void BlechModell::gitterSchritt()
{
#ifdef VYX_SPALTEN
    const double bl = ein[bloom];
    if (N == 16 && bl > 0 && 6.0 * bl * bl > 1e-6 && spaltenBreite != 0)
    {
        const double m = kopplung();
        if (istQuadratEben()) (spaltenBreite == 8 ? BlechSpalten::achtEben : BlechSpalten::vierEben)(*this, m);
        else (spaltenBreite == 8 ? BlechSpalten::acht : BlechSpalten::vier)(*this, m);
        return;
    }
#endif
    gitterSchrittZeilen();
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

VYX_INLINE void BlechModell::anschlagRegistrieren()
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
        if (ein[roll] != rollZuletzt)
        {
            rollZuletzt = ein[roll];
            rollIntervall = rate / (4.0 * std::pow(6.0, klemme(rollZuletzt, 0.0, 1.0)));
        }
        const double I = rollIntervall;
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
    double (*un)[W] = u[ebene ^ 1];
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

double BlechModell::reibKraft(double rb)
{
    const double h = (rb > 0 && halten) ? 1.0 : 0.0;
    const double v = klemme(ein[schlagStaerke], 0.0, 1.0);
    rubHuelle += (h - rubHuelle) * reibSchritt;
    if (v != staerkeZuletzt)
    {
        staerkeZuletzt = v;
        staerkeGewicht = std::pow(v, 1.6);
    }
    rubPegel += (staerkeGewicht * klemme(rb, 0.0, 1.0) * h - rubPegel) * reibSchritt;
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
    return kraft;
}

VYX_INLINE void BlechModell::reibUndEingang(double x)
{
    const double rb = ein[rub];
    if (rb == 0 && rubHuelle == 0 && x == 0) return;
    double kraft = 0;
    // A rub at rest would only take its envelope and level from +0 to +0 and give no force;
    // its noise filters stay at rest, as the full path leaves them.
    if (rb == 0 && rubHuelle == 0 && rubPegel == 0) z1 = z2 = rauschMittel = 0;
    else kraft = reibKraft(rb);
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
    if (fGlatt != stimmungZuletzt)
    {
        stimmungZuletzt = fGlatt;
        stimmungsGewicht = std::pow(std::min(fGlatt / 70.0, 1.0), 2.5);
    }
    const double menge = kraft * stimmungsGewicht / (E / 3.0 + 1.0);
    // The spreading weights follow the point, which stands still unless the rub wanders.
    Einspeisung& p = einspeisung;
    if (px != p.px || py != p.py)
    {
        p.px = px;
        p.py = py;
        p.fx = (int) std::floor(px);
        p.fy = (int) std::floor(py);
        const double tx = (px - p.fx) * pi * 0.5, ty = (py - p.fy) * pi * 0.5;
        const double sx = std::sin(tx), cx = std::cos(tx), sy = std::sin(ty), cy = std::cos(ty);
        // A sixteenth is a power of two, so mw * (w / 16) rounds as (mw * w) / 16 did: these
        // products stay far above the subnormal range for every input and setting.
        p.wx[0] = (1 - sx) / 16.0, p.wx[1] = (1 + cx) / 16.0, p.wx[2] = (1 + sx) / 16.0, p.wx[3] = (1 - cx) / 16.0;
        p.wy[0] = 1 - sy, p.wy[1] = 1 + cy, p.wy[2] = 1 + sy, p.wy[3] = 1 - cy;
        p.zelle = (p.fy - 1) * W + (p.fx - 1);
    }
    double* un = &u[ebene ^ 1][0][0] + p.zelle;
    // The weights in locals: the stores into the grid would otherwise reload them every cell.
    const double wx0 = p.wx[0], wx1 = p.wx[1], wx2 = p.wx[2], wx3 = p.wx[3];
    for (int k = 0; k < 4; ++k)
    {
        const double mw = menge * p.wy[k];
        double* VYX_R z = un + k * W;
        z[0] += mw * wx0;
        z[1] += mw * wx1;
        z[2] += mw * wx2;
        z[3] += mw * wx3;
    }
}

VYX_INLINE void BlechModell::tonAbnehmer(double& pl, double& pr)
{
    if (ein[width] != breiteZuletzt)
    {
        breiteZuletzt = ein[width];
        const double w = breiteZuletzt;
        const double n1 = N + 1;
        auto setzen = [&](Abnehmer& a, double x, double y) {
            x = klemme(x, 1.0, N - 0.001);
            y = klemme(y, 1.0, N - 0.001);
            a.j = (int) std::floor(x);
            a.i = (int) std::floor(y);
            a.fx = x - a.j;
            a.fy = y - a.i;
            a.gx = 1 - a.fx;
            a.gy = 1 - a.fy;
            a.zelle = a.i * W + a.j;
        };
        setzen(abnehmer[0], (0.37 - 0.22 * w) * n1, (0.44 - 0.14 * w) * n1);
        setzen(abnehmer[1], (0.37 + 0.22 * w) * n1, (0.44 + 0.14 * w) * n1);
    }
    const double* uc = u[ebene][0];
    const double* un = u[ebene ^ 1][0];
    auto lese = [&](const Abnehmer& a) {
        const double* VYX_R c = uc + a.zelle;
        const double* VYX_R n = un + a.zelle;
        const double fx = a.fx, fy = a.fy, gx = a.gx, gy = a.gy;
        const double v00 = n[0] - c[0], v01 = n[1] - c[1];
        const double v10 = n[W] - c[W], v11 = n[W + 1] - c[W + 1];
        return gy * (gx * v00 + fx * v01) + fy * (gx * v10 + fx * v11);
    };
    pl = lese(abnehmer[0]);
    pr = lese(abnehmer[1]);
}

} // namespace vyxquib
