// pyrrel's drive stage: both channels 4x oversampled through two half-band stages, the
// shaper as the difference quotient of its antiderivative.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "PyrrelMotor.h"
#include "PyrrelNaeherung.h"
#include "PyrrelVektor.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

// The channels' pair type stays inside this file; its ABI does not cross it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyxpyrrel
{
namespace
{
constexpr double zweiPi = 2.0 * M_PI;

// Half-band FIR taps at odd offsets 1, 3, 5, 7 (centre 0.5, even offsets 0).
constexpr float h1 = 0.312596f, h3 = -0.091021f, h5 = 0.035162f, h7 = -0.006737f;

// Two samples at twice the rate from the newest input x (oldest first). Each ring holds
// its samples twice, so a read from the newest back is one unbroken run.
VYX_INLINE void hoch(AntriebKanaele::Stufe& s, F2 x, F2& a, F2& b)
{
    s.ringPos = (s.ringPos + 1) & 15;
    paarAblegen(s.ring[s.ringPos], x);
    paarAblegen(s.ring[s.ringPos + 16], x);
    const auto r = [&](int i) { return paar(s.ring[s.ringPos + 16 + i]); };
    a = 2.0f * (h1 * (r(-3) + r(-4)) + h3 * (r(-2) + r(-5)) + h5 * (r(-1) + r(-6)) + h7 * (r(0) + r(-7)));
    b = r(-3);
}

// One sample at half the rate from two inputs (older first).
VYX_INLINE F2 runter(AntriebKanaele::Stufe& s, F2 a, F2 b)
{
    s.dezimPos = (s.dezimPos + 1) & 31;
    paarAblegen(s.dezimRing[s.dezimPos], a);
    paarAblegen(s.dezimRing[s.dezimPos + 32], a);
    s.dezimPos = (s.dezimPos + 1) & 31;
    paarAblegen(s.dezimRing[s.dezimPos], b);
    paarAblegen(s.dezimRing[s.dezimPos + 32], b);
    const auto d = [&](int i) { return paar(s.dezimRing[s.dezimPos + 32 + i]); };
    return 0.5f * d(-7) + h1 * (d(-6) + d(-8)) + h3 * (d(-4) + d(-10)) + h5 * (d(-2) + d(-12)) + h7 * (d(0) + d(-14));
}

// ln(1 + y) for 0 <= y <= 1 as 2 atanh(y / (2 + y)), whose series in z = y / (2 + y) <= 1/3
// is below 1e-14 after its term z^25: the difference quotients below divide the
// antiderivative's error by at least 1e-4, which leaves them within 1e-9.
VYX_INLINE double log1pBisEins(double y)
{
    const double z = y / (2.0 + y), w = z * z;
    double p = 1.0 / 25;
    p = p * w + 1.0 / 23;
    p = p * w + 1.0 / 21;
    p = p * w + 1.0 / 19;
    p = p * w + 1.0 / 17;
    p = p * w + 1.0 / 15;
    p = p * w + 1.0 / 13;
    p = p * w + 1.0 / 11;
    p = p * w + 1.0 / 9;
    p = p * w + 1.0 / 7;
    p = p * w + 1.0 / 5;
    p = p * w + 1.0 / 3;
    p = p * w + 1.0;
    return 2.0 * z * p;
}

// The shaper's antiderivative at an oversampled input G (already within +-4.5):
// (ln cosh H) / k1 - F cos(2.2 H) / (2.2 k1), H = k1 G clamped to +-9.
VYX_INLINE double stammfunktion(double G, double k1, double F)
{
    using N = vyxquib::Naeherung;
    constexpr double proUmlauf = 1.0 / (2.0 * M_PI);
    const double h = k1 * G;
    const double H = h < -9.0 ? -9.0 : (h > 9.0 ? 9.0 : h);
    const double aH = std::fabs(H);
    return (log1pBisEins(N::expNegativ(-2.0 * aH)) + aH - 0.6931471805599453) / k1 - F * N::sinZweiPi(2.2 * H * proUmlauf + 0.25) / (2.2 * k1);
}

// The shape of one sample's drive, its amounts widened as the shaper's double steps take them.
struct AntriebForm
{
    double k1, F, k2, beta;
    float c, tanhBeta;
};

// The drive of P samples in order, each sample's pair (left, right) in x in place: the
// oversampling of each, the shaper of all P samples' eight lanes at once (sample j's
// channel c at 8 j + 4 c), then the decimation of each. Each lane takes the steps a sample
// on its own would take; the rings of the two oversampling directions are apart, so every
// stage still sees its samples in order.
template <int P>
VYX_INLINE void antriebProben(AntriebKanaele& a, float* x, const AntriebForm* form)
{
    constexpr int L = 8 * P;
    F2 q[P][4];
    for (int j = 0; j < P; ++j)
    {
        F2 u0, u1;
        hoch(a.stufe[0], paar(x + 2 * j), u0, u1);
        hoch(a.stufe[1], u0, q[j][0], q[j][1]);
        hoch(a.stufe[1], u1, q[j][2], q[j][3]);
    }
    // The antiderivative of every lane in one vector pass, then the difference quotients
    // against the samples before (the shaper itself where the two nearly meet).
    double G[L], phi[L], gVor[L], phiVor[L], M[L], arg[L], th[L], k1[L], F[L], k2[L], beta[L];
    for (int j = 0; j < P; ++j)
        for (int l = 0; l < 8; ++l)
        {
            k1[8 * j + l] = form[j].k1;
            F[8 * j + l] = form[j].F;
            k2[8 * j + l] = form[j].k2;
            beta[8 * j + l] = form[j].beta;
        }
    for (int j = 0; j < P; ++j)
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 2; ++k) G[8 * j + 4 * k + i] = std::clamp(q[j][i][k], -4.5f, 4.5f);
    for (int i = 0; i < L; ++i) phi[i] = stammfunktion(G[i], k1[i], F[i]);
    for (int j = 0; j < P; ++j)
        for (int k = 0; k < 2; ++k)
        {
            const int o = 8 * j + 4 * k;
            gVor[o] = a.xVorher[k];
            phiVor[o] = a.phiVorher[k];
            for (int i = 1; i < 4; ++i)
            {
                gVor[o + i] = G[o + i - 1];
                phiVor[o + i] = phi[o + i - 1];
            }
            a.xVorher[k] = (float) G[o + 3];
            a.phiVorher[k] = phi[o + 3];
        }
    for (int i = 0; i < L; ++i) M[i] = (phi[i] - phiVor[i]) / (G[i] - gVor[i]);
    for (int i = 0; i < L; ++i)
        if (!(std::abs(G[i] - gVor[i]) > 1e-4))
        {
            const double n = std::clamp(k1[i] * (G[i] + gVor[i]) * 0.5, -9.0, 9.0);
            M[i] = vyxquib::Naeherung::tanh(n) + F[i] * vyxquib::Naeherung::sinZweiPi(2.2 * n / zweiPi);
        }
    for (int i = 0; i < L; ++i) arg[i] = k2[i] * M[i] + beta[i];
    for (int i = 0; i < L; ++i) th[i] = tanhKurz(arg[i]);
    for (int j = 0; j < P; ++j)
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 2; ++k)
            {
                const float g = (float) G[8 * j + 4 * k + i];
                q[j][i][k] = g + form[j].c * ((float) th[8 * j + 4 * k + i] - form[j].tanhBeta - g);
            }
    for (int j = 0; j < P; ++j)
    {
        const F2 d0 = runter(a.stufe[1], q[j][0], q[j][1]);
        const F2 d1 = runter(a.stufe[1], q[j][2], q[j][3]);
        paarAblegen(x + 2 * j, runter(a.stufe[0], d0, d1));
    }
}
} // namespace

VYX_KLONE void PyrrelMotor::antriebStufe(float* x, const float* menge, const float* tiefsteTonhoehe, int proben)
{
    AntriebForm form[4];
    bool alle = true;
    for (int j = 0; j < proben; ++j)
    {
        const float c = menge[j], tiefste = tiefsteTonhoehe[j];
        if (c <= 0.005f)
        {
            alle = false;
            continue;
        }
        AntriebWerte& aw = antriebWerte;
        if (c != aw.c || tiefste != aw.tiefste)
        {
            aw.c = c;
            aw.tiefste = tiefste;
            const float v = std::max((tiefste - 500.0f) / 1400.0f, 0.0f);
            aw.k1 = 3.4f * c * std::clamp(1.0f - 0.65f * v, 0.3f, 1.0f) + 1.0f;
            aw.F = 0.58f * c * c * std::clamp(1.0f - std::max((tiefste - 320.0f) / 580.0f, 0.0f), 0.0f, 1.0f);
            aw.k2 = 2.0f * c * std::clamp(1.0f - 0.55f * v, 0.35f, 1.0f) + 1.0f;
            // The bias stays put below 320 Hz and above 800 Hz, where the lowest pitch glides
            // without moving it.
            const float beta = 0.22f * c * std::clamp(1.0f - std::max((tiefste - 320.0f) / 480.0f, 0.0f), 0.0f, 1.0f);
            if (beta != aw.beta) aw.tanhBeta = (float) tanhKurz((double) beta);
            aw.beta = beta;
        }
        form[j] = {aw.k1, aw.F, aw.k2, aw.beta, c, aw.tanhBeta};
    }
    if (alle)
        switch (proben)
        {
            case 4: antriebProben<4>(antrieb, x, form); return;
            case 3: antriebProben<3>(antrieb, x, form); return;
            case 2: antriebProben<2>(antrieb, x, form); return;
            default: break;
        }
    // A sample without drive passes as it is and leaves the stage's state alone.
    for (int j = 0; j < proben; ++j)
        if (menge[j] > 0.005f) antriebProben<1>(antrieb, x + 2 * j, form + j);
}

} // namespace vyxpyrrel
