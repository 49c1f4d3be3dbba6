/*
 * Processes the engine's stereo output in place, with all time constants written for 48 kHz.
 * Gewichtsstufe::rechne splits the signal, treats the highs, adds the lows back with a matching
 * delay, then applies the compressor, ducking and limiter gains and blends the result with the
 * input through mischung. NachFilter::rechne can follow it with a filter driven by per-sample
 * values. Both sleep in the same way: ruht is set once the fade-out has reached 0, and the next
 * activation calls leeren before its first sample. Signal state runs on from call to call, so
 * blocks must arrive in order.
 */
#include "Gewichtsstufe.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;

bool endlichAlle(double a, double b) { return std::isfinite(a) && std::isfinite(b); }
} // namespace

// Builds the 23-tap low-pass shared by both directions of the 2x clipper: a sinc cut at 0.46 of
// half the doubled rate, 22080 Hz, under a Blackman window. At the centre a is 0 and the formula
// would divide by zero, so its limit 0.46 is used. Dividing by the sum gives gain 1 at 0 Hz. The
// taps are symmetric, which fixes the delay at 11 samples of the doubled rate per pass.
Gewichtsstufe::Gewichtsstufe()
{
    double summe = 0;
    for (int i = 0; i < 23; ++i)
    {
        const double a = i - 11;
        const double h = a == 0 ? 0.46 : std::sin(0.46 * pi * a) / (pi * a);
        fir[i] = h * (0.42 - 0.5 * std::cos(2 * pi * i / 22) + 0.08 * std::cos(4 * pi * i / 22));
        summe += fir[i];
    }
    for (double& f : fir)
        f /= summe;
    setzeSplit(120);
}

// Computes Butterworth sections and uses each of them twice in series, low and high. Each section
// is 3 dB down at the split, so a pair is 6 dB down and the two bands add up evenly there. hz must
// lie above 0 and below 24000, where the tangent is usable; rechne clamps to 60 to 250. The early
// return spares the tangent in blocks where the split has not moved.
void Gewichtsstufe::setzeSplit(double hz)
{
    if (hz == split)
        return;
    split = hz;
    const double K = std::tan(pi * hz / 48000.0), Q = 0.70710678;
    const double norm = 1.0 / (1.0 + K / Q + K * K);
    const double a1 = 2.0 * (K * K - 1.0) * norm, a2 = (1.0 - K / Q + K * K) * norm;
    for (Biquad* b : {&tief1, &tief2})
    {
        b->b0 = K * K * norm;
        b->b1 = 2 * b->b0;
        b->b2 = b->b0;
        b->a1 = a1;
        b->a2 = a2;
    }
    for (Biquad* b : {&hochL1, &hochL2, &hochR1, &hochR2})
    {
        b->b0 = norm;
        b->b1 = -2 * norm;
        b->b2 = norm;
        b->a1 = a1;
        b->a2 = a2;
    }
}

void Gewichtsstufe::leeren()
{
    for (Biquad* b : {&tief1, &tief2, &hochL1, &hochL2, &hochR1, &hochR2})
        b->s1 = b->s2 = 0;
    satL = {};
    satR = {};
    std::fill(ketteL, ketteL + 256, 0.0);
    std::fill(ketteR, ketteR + 256, 0.0);
    ketteZaehler = 0;
    std::fill(tiefVerzoegerung, tiefVerzoegerung + 16, 0.0);
    tiefZaehler = 0;
    lfoPhase = 0;
    kompHuelle = 0;
    // These two are gains, so their rest value is 1; at 0 the stage would fade in from silence
    // after each clear.
    begrenzer = pumpe = 1;
}

// Doubles the rate, shapes both samples, filters and keeps one of them. The inserted zeros are
// never stored: even taps give the first sample and odd taps the second, and the factor 2 restores
// the level the zeros would cost. The two filter passes delay by 22 doubled samples, that is 11
// input samples.
double Gewichtsstufe::saettigen(Saettiger& s, double x, double drive, double menge)
{
    s.ein[s.einZaehler & 31] = x;
    const int neu = s.einZaehler;
    ++s.einZaehler;
    double u[2];
    for (int p = 0; p < 2; ++p)
    {
        double summe = 0;
        for (int m = 0; p + 2 * m <= 22; ++m)
            summe += s.ein[(neu - m) & 31] * fir[p + 2 * m];
        u[p] = 2.0 * summe;
    }
    const double wurzel = std::sqrt(drive);
    // menge blends between the plain and the clipped sample. With drive 4 the clipped path has
    // gain 2 for small values and levels off at 0.5.
    for (double& v : u)
        v = v + (std::tanh(v * drive) / wurzel - v) * menge;
    s.aus[s.ausZaehler & 31] = u[0];
    const int neuAus = s.ausZaehler;
    ++s.ausZaehler;
    double y = 0;
    for (int j = 0; j <= 22; ++j)
        y += s.aus[(neuAus - j) & 31] * fir[j];
    // The second sample is stored after y has been computed; it enters the output through the next
    // call's history.
    s.aus[s.ausZaehler & 31] = u[1];
    ++s.ausZaehler;
    // Keeps the counters from overflowing. The mask leaves the low five bits alone, so the ring
    // positions carry on without a jump.
    s.einZaehler &= 0x3fffffff;
    s.ausZaehler &= 0x3fffffff;
    return y;
}

void Gewichtsstufe::rechne(float* L, float* R, int n, const float w[6], double ppq, double bpm, bool laeuft)
{
    auto roh = [&](int i) { return std::isfinite(w[i]) ? static_cast<double>(w[i]) : 0.0; };
    const double wReese = roh(1), wGrit = roh(2), wComp = roh(3), wPunch = roh(4), wPump = roh(5);
    // punch is left out because it only shapes the compressor's attack; its default of 30 alone
    // must not wake the stage.
    const bool aktiv = wReese > 0 || wGrit > 0 || wComp > 0 || wPump > 0;
    // On waking, the smoothed values jump straight to their targets. The mix starts at 0 and hides
    // the jump, so no glide from old settings is heard.
    if (aktiv && ruht)
    {
        leeren();
        ruht = 0;
        reese = wReese / 100;
        grit = wGrit / 100;
        comp = wComp / 100;
        pump = wPump / 100;
        punch = wPunch / 100;
    }
    if (!aktiv && mischung <= 0)
    {
        ruht = 1;
        return;
    }
    setzeSplit(std::clamp(std::isfinite(w[0]) ? static_cast<double>(w[0]) : 120.0, 60.0, 250.0));
    // One-pole coefficients in samples at 48 kHz: 10 ms for the parameters, 110 ms for the
    // compressor's release, 50 ms for the limiter's release and 2 ms for the ducking gain.
    const double a = 1 - std::exp(-1.0 / 480), r = 1 - std::exp(-1.0 / 5280), lr = 1 - std::exp(-1.0 / 2400),
                 d = 1 - std::exp(-1.0 / 96);
    const bool zeitGueltig = std::isfinite(ppq) && std::isfinite(bpm);
    for (int i = 0; i < n; ++i)
    {
        const double x = L[i], y = R[i];
        reese += (wReese / 100 - reese) * a;
        grit += (wGrit / 100 - grit) * a;
        comp += (wComp / 100 - comp) * a;
        pump += (wPump / 100 - pump) * a;
        punch += (wPunch / 100 - punch) * a;
        mischung = aktiv ? std::min(1.0, mischung + 1.0 / 480) : std::max(0.0, mischung - 1.0 / 480);

        const double tief = tief2.schritt(tief1.schritt((x + y) / 2));
        const double hL = hochL2.schritt(hochL1.schritt(x));
        const double hR = hochR2.schritt(hochR1.schritt(y));

        // 9.375e-6 per sample is 0.45 Hz at 48 kHz.
        lfoPhase += 9.375e-6;
        if (lfoPhase >= 1)
            lfoPhase -= 1;
        const int k = ketteZaehler & 255;
        ketteL[k] = hL;
        ketteR[k] = hR;
        // Reads between two stored samples. A delay of 50.25 takes three quarters of the sample 50
        // back and one quarter of the one 51 back. The delays used run from 8 to 88, well inside
        // the 256 entries, and the counter may only advance after both reads.
        auto lesen = [&](const double* kette, double dl) {
            const int ganz = static_cast<int>(std::floor(dl));
            const double frac = dl - ganz;
            const double a0 = kette[(ketteZaehler - ganz) & 255], a1 = kette[(ketteZaehler - ganz - 1) & 255];
            return a0 + (a1 - a0) * frac;
        };
        const double dL = 48 + 40 * std::sin(2 * pi * lfoPhase), dR = 48 + 40 * std::sin(2 * pi * lfoPhase + 2.5);
        const double spaetL = lesen(ketteL, dL), spaetR = lesen(ketteR, dR);
        ketteZaehler = (ketteZaehler + 1) & 0xffff;
        const double J = reese * 0.5;
        const double cL = J * spaetL + (1 - J) * hL, cR = J * spaetR + (1 - J) * hR;

        // grit 0.1 gives drive 1.19 and a 40 percent blend; from grit 0.25 on the blend is full
        // and only the drive still grows. The clipper also runs at grit 0, so the delay of the
        // highs stays constant.
        const double drive = 1 + 19 * grit * grit, menge = std::min(4 * grit, 1.0);
        const double gL = saettigen(satL, cL, drive, menge), gR = saettigen(satR, cR, drive, menge);

        // Holds the lows back by the 11 samples the clipper costs the highs. Without this the
        // bands would no longer line up around the split.
        tiefVerzoegerung[tiefZaehler & 15] = tief;
        const double tiefSpaet = tiefVerzoegerung[(tiefZaehler - 11) & 15];
        tiefZaehler = (tiefZaehler + 1) & 0xffff;
        double outL = tiefSpaet + gL, outR = tiefSpaet + gR;

        if (comp > 0.0005)
        {
            // One envelope follows the louder channel and one gain serves both, so the stereo
            // image does not shift. The attack runs from 0.8 ms at punch 0 to 29.8 ms at punch 1.
            const double s = std::max(std::fabs(outL), std::fabs(outR));
            if (s > kompHuelle)
                kompHuelle += (s - kompHuelle) * (1 - std::exp(-1.0 / ((std::pow(punch, 1.5) * 0.029 + 0.0008) * 48000)));
            else
                kompHuelle += (s - kompHuelle) * r;
            // V is the level above threshold T in dB, P the share of it taken away, and X the
            // reduction with a knee 8 dB wide. Full comp gives T = -24, ratio 8, P = 0.875 and
            // 10.5 dB of make-up gain; an envelope at 0 dB then has V = 24, X = 21 and ends at
            // -10.5 dB.
            const double T = -3 - 21 * comp;
            const double V = 20 * std::log10(std::max(1e-6, kompHuelle)) - T;
            const double P = 1 - 1 / (6.5 * comp + 1.5);
            const double X = 2 * V < -8 ? 0 : 2 * V > 8 ? P * V : P * (V + 4) * (V + 4) / 16;
            const double g = std::pow(10.0, (-P * T / 2 - X) / 20);
            outL *= g;
            outR *= g;
        }

        double S = 1;
        if (laeuft && pump > 0.0005 && bpm > 0 && zeitGueltig)
        {
            const double schlaege = ppq + i * bpm / 60 / 48000;
            // Seconds since the last beat; floor also handles positions before zero, so -0.25
            // counts as 0.75 of a beat. The gain falls to U within 4 ms and returns along a smooth
            // curve over 0.45 of a beat, 225 ms at 120 bpm.
            const double t = (schlaege - std::floor(schlaege)) * 60 / bpm;
            const double U = 1 - 0.9 * pump;
            if (t < 0.004)
                S = 1 - (1 - U) * t / 0.004;
            else
            {
                const double q = std::min((t - 0.004) / (27 / bpm), 1.0);
                S = U + (1 - U) * q * q * (3 - 2 * q);
            }
        }
        pumpe += (S - pumpe) * d;

        // The limiter gain drops at once and recovers slowly. A peak of 1.64 asks for 0.82 / 1.64
        // = 0.5 in that same sample.
        const double spitze = std::max(std::fabs(outL * pumpe), std::fabs(outR * pumpe));
        const double gewollt = spitze > 0.82 ? 0.82 / spitze : 1;
        if (gewollt < begrenzer)
            begrenzer = gewollt;
        else
            begrenzer += (1 - begrenzer) * lr;

        double zl = x + (outL * pumpe * begrenzer - x) * mischung;
        double zr = y + (outR * pumpe * begrenzer - y) * mischung;
        if (!endlichAlle(zl, zr))
        {
            // A non-finite input never stays in the stage's memory.
            leeren();
            zl = zr = 0;
        }
        L[i] = static_cast<float>(zl);
        R[i] = static_cast<float>(zr);
    }
    if (!aktiv && mischung <= 0)
        ruht = 1;
}

void NachFilter::leeren()
{
    std::fill(ic1, ic1 + 4, 0.0);
    std::fill(ic2, ic2 + 4, 0.0);
    spitze = 0;
}

// Fades towards z over 480 samples and keeps filtering during the fade-out, so the three arrays
// must hold valid values for all n samples even when an is false, as long as mischung is above 0.
void NachFilter::rechne(float* L, float* R, int n, bool an, const float* frequenz, const float* daempfung, const float* steil)
{
    const double z = an ? 1 : 0;
    if (!an && mischung <= 0)
    {
        ruht = 1;
        return;
    }
    if (an && ruht)
    {
        leeren();
        ruht = 0;
    }
    const double c = std::exp(-1.0 / 24000);
    // A state-variable low-pass that solves its feedback within the sample, which lets the cutoff
    // change at every step. bp has to be computed before s1 is overwritten, and lp before s2.
    auto stufe = [](double x, double g, double k, double& s1, double& s2) {
        const double hp = (x - (k + g) * s1 - s2) / (1 + g * (k + g));
        const double bp = g * hp + s1;
        s1 = bp + g * hp;
        const double lp = g * bp + s2;
        s2 = g * bp + lp;
        return lp;
    };
    for (int i = 0; i < n; ++i)
    {
        const double xL = L[i], xR = R[i];
        mischung = z > mischung ? std::min(z, mischung + 1.0 / 480) : std::max(z, mischung - 1.0 / 480);
        // A non-finite cutoff counts as fully open. The upper limit of 20000 keeps the tangent
        // away from its pole at 24000.
        const double fc = std::clamp(std::isfinite(frequenz[i]) ? static_cast<double>(frequenz[i]) : 20000.0, 20.0, 20000.0);
        const double g = std::tan(3.14159265358979323846 * fc / 48000);
        // Moves the damping halfway towards 2: an engine value of 1 becomes 1.5, and 0.04 becomes
        // 1.02.
        const double kp = 2 - (2 - std::clamp(std::isfinite(daempfung[i]) ? static_cast<double>(daempfung[i]) : 2.0, 0.04, 2.0)) / 2;
        const double t = std::max(std::fabs(xL), std::fabs(xR));
        // The peak follower rises at once and falls with a time constant of half a second; both
        // channels share it.
        spitze = t > spitze ? t : t * (1 - c) + spitze * c;
        double y[2] = {xL, xR};
        for (int ch = 0; ch < 2; ++ch)
        {
            double v = stufe(y[ch], g, kp, ic1[2 * ch], ic2[2 * ch]);
            // The second section has its own integrators at the odd positions and a fixed damping,
            // so the resonance comes from the first section alone.
            if (steil[i] > 0.5)
                v = stufe(v, g, 1.414214, ic1[2 * ch + 1], ic2[2 * ch + 1]);
            // Up to 1.25 times the recent peak the output passes unchanged; above that it bends
            // towards twice the peak. For a peak of 0.5 the bend starts at 0.625, and a value of
            // 1.0 comes out as about 0.91.
            const double lim = std::max(1e-4, 1.25 * spitze), w = 0.6 * lim;
            if (std::fabs(v) > lim)
                v = (v < 0 ? -1 : 1) * (lim + w * std::tanh((std::fabs(v) - lim) / w));
            y[ch] = v;
        }
        double zl = xL + (y[0] - xL) * mischung, zr = xR + (y[1] - xR) * mischung;
        if (!endlichAlle(zl, zr))
        {
            leeren();
            zl = zr = 0;
        }
        L[i] = static_cast<float>(zl);
        R[i] = static_cast<float>(zr);
    }
    if (!an && mischung <= 0)
        ruht = 1;
}

} // namespace vyxquib
