#pragma once
// A bank of damped modes, each a rotation of (displacement, velocity) per sample, driven
// by a strike force, an axisymmetric force and a coupling input, read at a pickup.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace moffra
{

template <int Kap>
struct Modalbank
{
    static_assert(Kap % 4 == 0, "the step runs four modes at a time");
    static constexpr int kapazitaet = Kap;

    int anzahl = 0;
    float T = 0;
    float y[Kap], v[Kap], a11[Kap], a12[Kap], a21[Kap], a22[Kap], w[Kap], r[Kap], gS[Kap], g0[Kap], gC[Kap], gP[Kap];
    float tonFaktor = 1, tonFaktorAngewandt = -1;
    float f = 0;                  // extra damping 0..1
    float kopplung = 0, skala = 0;   // neighbour coupling strength and scale
    float Ds = 0, D0 = 0;         // strike-point and axisymmetric displacement of the last step

    // Empties the bank: no modes, all states and gains zero.
    void leeren()
    {
        std::memset(this, 0, sizeof(*this));
        tonFaktor = 1;
        tonFaktorAngewandt = -1;
    }

    // Recomputes the step coefficients for pitch factor x.
    void koeffizienten(float x)
    {
        for (int i = 0; i < anzahl; ++i)
        {
            const double th = (double) w[i] * T * x;
            const double c = r[i] * std::cos(th), s = r[i] * std::sin(th);
            const double wx = (double) w[i] * x;
            a11[i] = a22[i] = (float) c;
            a12[i] = wx > 0 ? (float) (s / wx) : 0.0f;
            a21[i] = (float) (-s * wx);
        }
        tonFaktor = tonFaktorAngewandt = x;
    }

    // One sample with strike force A, axisymmetric force B, coupling C; the pickup output.
    float schritt(float A, float B, float C, float* V0aus = nullptr)
    {
        const int n = (anzahl + 3) & ~3;
        float P[4] = {}, S[4] = {}, Z[4] = {}, V[4] = {};
        const float gd = 1.0f - f;
        if (kopplung != 0.0f)
        {
            for (int i = 0; i < anzahl; ++i)
            {
                float vin = T * (A * gS[i] + B * g0[i] + C * gC[i]) + v[i];
                if (i > 0)
                {
                    const float z = y[i - 1] * w[i - 1] * skala;
                    vin += z / (std::fabs(z) + 1.0f) * kopplung * T * v[i];
                }
                const float ya = y[i];
                y[i] = a12[i] * vin + a11[i] * ya;
                v[i] = (a22[i] * vin + a21[i] * ya) * gd;
                P[0] += v[i] * gP[i];
                S[0] += y[i] * gS[i];
                Z[0] += y[i] * g0[i];
                V[0] += v[i] * g0[i];
            }
        }
        else
        {
            for (int i = 0; i < n; i += 4)
                for (int k = 0; k < 4; ++k)
                {
                    const int j = i + k;
                    const float vin = T * (A * gS[j] + B * g0[j] + C * gC[j]) + v[j];
                    const float ya = y[j];
                    y[j] = a12[j] * vin + a11[j] * ya;
                    v[j] = (a22[j] * vin + a21[j] * ya) * gd;
                    P[k] += v[j] * gP[j];
                    S[k] += y[j] * gS[j];
                    Z[k] += y[j] * g0[j];
                    V[k] += v[j] * g0[j];
                }
        }
        Ds = (S[0] + S[1]) + (S[2] + S[3]);
        D0 = (Z[0] + Z[1]) + (Z[2] + Z[3]);
        if (V0aus)
            *V0aus = (V[0] + V[1]) + (V[2] + V[3]);
        return (P[0] + P[1]) + (P[2] + P[3]);
    }

    // 0.5 x sum of w^2 y^2 + v^2, for the pitch glide.
    float energie() const
    {
        float e = 0;
        for (int i = 0; i < anzahl; ++i)
            e += w[i] * w[i] * y[i] * y[i] + v[i] * v[i];
        return 0.5f * e;
    }
};

// Ratio of membrane mode i (0..35) to the fundamental.
float membranVerhaeltnis(int i);

// Bessel function J_n(x) by its power series.
double besselJ(int n, double x);

// Bends mode ratio a of mode i towards harmonics, stretches them and pulls to a pentatonic
// set, by form F 0..1; the parity of saat chooses the stretch direction.
float formVerbiegen(float a, int i, float F, uint32_t saat);

// Parameters of one membrane fill (see modenSatzBauen).
struct Membran
{
    int maxZahl;
    float f0, a, b, c, d, e, p, q, h, o;
    uint32_t salz;
    float j;
};

// Fills the bank with up to min(maxZahl, 36) modes of an ideal circular membrane under
// stiffness, damping tilt, detune and form; the voice state gives the random terms.
template <int Kap>
void modenSatzBauen(Modalbank<Kap>& bank, const Membran& m, uint32_t& zufall, uint32_t saat, float F, double rate2);

} // namespace moffra
