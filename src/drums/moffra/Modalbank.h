#pragma once
// A bank of damped modes, each a rotation of (displacement, velocity) per sample, driven
// by a strike force, an axisymmetric force and a coupling input, read at a pickup.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace moffra
{

// Places of a bank's per-mode arrays, each `platz` floats, one after the other from y.
namespace bankFeld
{
enum : int { y, v, a11, a12, a21, a22, w, r, gS, g0, gC, gP };
}
// One step of n modes (n a multiple of 8) with the strike, axisymmetric and coupling
// forces already scaled by T; felder is the bank's first array (see bankFeld), each array
// 128 or 40 floats long. Returns the pickup sum and writes Ds, D0 and V0 to aus[0..2] (D0
// and V0 only with mitNull). Built for AVX and for the baseline, chosen at load time; both
// give the same samples.
float bankSchritt128(float* felder, int n, float TA, float TB, float TC, float gd, bool mitNull, float* aus);
float bankSchritt40(float* felder, int n, float TA, float TB, float TC, float gd, bool mitNull, float* aus);
// The rotation of n modes of angular frequency w and radius r for pitch factor x and
// step T: a11 = r cos(w T x), a12 = r sin(w T x) / (w x), a21 = -r sin(w T x) w x, all modes
// at once as vector steps (the kit's sine, within a few units in the last place of the
// library's in double precision, so the float coefficients are the same but for a rare last bit).
void bankDrehungen(const float* w, const float* r, float T, float x, int n, float* a11, float* a12, float* a21);
// 0.5 x sum of w^2 y^2 + v^2 over n modes (n a multiple of 8).
float bankEnergieMehrfach(const float* w, const float* y, const float* v, int n);

template <int Kap>
struct Modalbank
{
    static_assert(Kap % 4 == 0, "capacities are whole groups of four modes");
    static constexpr int kapazitaet = Kap;
    // Arrays are padded to whole groups of eight; modes past the count stay zero.
    static constexpr int platz = (Kap + 7) & ~7;

    int anzahl = 0;
    float T = 0;
    alignas(32) float y[platz], v[platz], a11[platz], a12[platz], a21[platz], a22[platz], w[platz], r[platz], gS[platz],
        g0[platz], gC[platz], gP[platz];
    float tonFaktor = 1, tonFaktorAngewandt = -1;
    float f = 0;                  // extra damping 0..1
    float kopplung = 0, skala = 0;   // neighbour coupling strength and scale
    float Ds = 0, D0 = 0;         // strike-point and axisymmetric displacement of the last step
    bool mitNull = false;         // D0 and V0 are read (two-headed snare), so the step sums them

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
        bankDrehungen(w, r, T, x, anzahl, a11, a12, a21);
        std::memcpy(a22, a11, sizeof(float) * (size_t) anzahl);
        tonFaktor = tonFaktorAngewandt = x;
    }

    // One sample with strike force A, axisymmetric force B, coupling C; the pickup output.
    float schritt(float A, float B, float C, float* V0aus = nullptr)
    {
        if (kopplung != 0.0f)
            return schrittGekoppelt(A, B, C, V0aus);
        static_assert(sizeof(float) * platz * bankFeld::gP + offsetof(Modalbank, y) == offsetof(Modalbank, gP),
                      "the arrays follow one another");
        // a22 equals a11 (both r cos theta), so the kernel reads only a11.
        float aus[3];
        static_assert(platz == 128 || platz == 40, "a capacity the step is built for");
        const auto schrittFuer = platz == 128 ? bankSchritt128 : bankSchritt40;
        const float P = schrittFuer(y, (anzahl + 7) & ~7, T * A, T * B, T * C, 1.0f - f, mitNull || V0aus, aus);
        Ds = aus[0];
        D0 = aus[1];
        if (V0aus)
            *V0aus = aus[2];
        return P;
    }

    // 0.5 x sum of w^2 y^2 + v^2, for the pitch glide.
    float energie() const { return bankEnergieMehrfach(w, y, v, (anzahl + 7) & ~7); }

private:
    // The step with neighbour coupling, mode by mode.
    [[gnu::noinline]] float schrittGekoppelt(float A, float B, float C, float* V0aus)
    {
        const float gd = 1.0f - f;
        float P = 0, S = 0, Z = 0, V = 0;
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
            P += v[i] * gP[i];
            S += y[i] * gS[i];
            Z += y[i] * g0[i];
            V += v[i] * g0[i];
        }
        Ds = S;
        D0 = Z;
        if (V0aus)
            *V0aus = V;
        return P;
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
