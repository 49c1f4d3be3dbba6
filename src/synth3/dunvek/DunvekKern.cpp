/*
 * Computes one stereo sample per call at a fixed 48000 Hz. Changes in notenNummer and presetStand
 * are turned into one-sample triggers, the LFOs fill the modulation sums in m, and pitch,
 * envelopes, oscillators, filters, saturation and width follow in that order, each using the
 * results before it. State lives in the DunvekKern object between calls, so samples must be
 * computed strictly in sequence.
 */
#include "DunvekKern.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double zweiPi = 2.0 * pi;
// The natural logarithm of 100. A factor of exp(-db40 / (ms * 48)) per sample thus falls by 40 dB
// in ms milliseconds: 100 ms are 4800 samples, after which 1 has become 0.01.
constexpr double db40 = 4.605170186;

// NaN fails both comparisons and passes through, which is why schritt tests its output with
// isfinite.
double klemm(double x, double a, double b) { return x < a ? a : x > b ? b : x; }
double frac(double x) { return x - std::floor(x); }
int rund(double x) { return static_cast<int>(std::floor(x + 0.5)); }

double dreieck(double v) { return v < 0.25 ? 4.0 * v : v < 0.75 ? 2.0 - 4.0 * v : 4.0 * v - 4.0; }

// The two-sample polynomial step correction at phase t with increment u.
double blep(double t, double u)
{
    // Just after the jump the value rises from -1 to 0, just before it from 0 to 1. Subtracted
    // from the saw, it brings both sides of the jump to 0 and so softens the aliasing.
    if (t < u)
    {
        const double x = t / u;
        return 2.0 * x - x * x - 1.0;
    }
    if (t > 1.0 - u)
    {
        const double x = (t - 1.0) / u;
        return x * x + 2.0 * x + 1.0;
    }
    return 0.0;
}

// One step of the topology-preserving state-variable filter; returns hp, bp, lp.
struct Svf
{
    double hp, bp, lp;
};
// The division solves the feedback within the sample, without a delay. g is the tangent of the
// cutoff angle, k the damping, and s the two integrator states, which belong to one filter alone.
Svf svf(double x, double g, double k, double* s)
{
    Svf r;
    r.hp = (x - (k + g) * s[0] - s[1]) / (1.0 + g * (k + g));
    r.bp = g * r.hp + s[0];
    s[0] = r.bp + g * r.hp;
    r.lp = g * r.bp + s[1];
    s[1] = r.lp + g * r.bp;
    return r;
}
} // namespace

double DunvekKern::ziehen()
{
    saat = 1664525u * saat + 1013904223u;
    // Maps 0 to -1 and 2147483648 to 0. The LFOs and the noise draw from the same sequence.
    return static_cast<double>(saat) * (1.0 / 4294967296.0) * 2.0 - 1.0;
}

void DunvekKern::schritt(DunvekAusgabe& aus)
{
    if (bereit == 0)
    {
        // Lengths in beats for the synced LFOs: at tempo 120 an entry of 4 gives 120 / 60 / 4 =
        // 0.5 Hz.
        static const double t[20] = {32, 16, 8, 4, 2, 1, 0.5, 0.25, 0.125, 1.333333333, 0.6666666667, 0.3333333333,
                                     0.1666666667, 3, 1.5, 0.75, 64, 128, 256, 512};
        std::copy(t, t + 20, teilung);
        for (auto& l : lfo)
        {
            l.vorher = ziehen();
            l.jetzt = ziehen();
            for (double& v : l.verlauf)
                v = ziehen();
        }
        bereit = 1;
    }
    bool noteAn = false, presetNeu = false;
    // The counters are compared for a difference, not for growth, so a wrap to 0 also triggers.
    // Velocity is latched here and holds until the next trigger.
    if (std::fabs(notenNummer - nummerGesehen) > 0.5)
    {
        noteAn = true;
        nummerGesehen = notenNummer;
        anschlagFest = klemm(anschlag / 127.0, 0.0, 1.0);
    }
    if (std::fabs(presetStand - standGesehen) > 0.5)
    {
        standGesehen = presetStand;
        presetNeu = true;
    }

    double m[12] = {};
    // A time constant of 96 samples, or 2 ms, rounds off the jumps of the stepped LFO shapes.
    const double glattung = 1.0 - std::exp(-1.0 / 96.0);
    for (int n = 0; n < 6; ++n)
    {
        DunvekLfo& l = lfo[n];
        // Seven values per LFO: free rate, sync switch, division, shape, amount, target and
        // restart on a note.
        const double* q = p + dLfo1 + 7 * n;
        const double rate = q[1] > 0.5 ? std::max(tempo, 20.0) / 60.0 / teilung[std::clamp(rund(q[2]), 0, 19)] : q[0];
        if ((noteAn && q[6] > 0.5) || presetNeu)
            l.phase = 0;
        l.phase += rate / 48000.0;
        if (l.phase >= 1.0)
        {
            l.phase -= std::floor(l.phase);
            // The old end point becomes the new start point, so the gliding random shapes stay
            // continuous across the wrap.
            l.vorher = l.jetzt;
            l.verlauf[0] = l.verlauf[1];
            l.verlauf[1] = l.verlauf[2];
            l.verlauf[2] = l.verlauf[3];
            l.jetzt = ziehen();
            l.verlauf[3] = ziehen();
        }
        const double f = l.phase;
        double w;
        switch (rund(q[3]))
        {
        case 1: w = dreieck(f); break;
        case 2: w = 2.0 * f - 1.0; break;
        case 3: w = f < 0.5 ? 1.0 : -1.0; break;
        case 4: w = l.jetzt; break;
        case 5: w = l.vorher + (l.jetzt - l.vorher) * (0.5 - 0.5 * std::cos(pi * f)); break;
        case 6:
        {
            const double y0 = l.verlauf[0], y1 = l.verlauf[1], y2 = l.verlauf[2], y3 = l.verlauf[3];
            // A Catmull-Rom curve from y1 at f = 0 to y2 at f = 1; it can overshoot its points,
            // hence the clamp.
            w = klemm(0.5 * (2.0 * y1 + (y2 - y0) * f + (2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3) * f * f +
                             (3.0 * (y1 - y2) + y3 - y0) * f * f * f),
                      -1.0, 1.0);
            break;
        }
        default: w = std::sin(zweiPi * f); break;
        }
        l.glatt += (w - l.glatt) * glattung;
        const int ziel = rund(q[5]);
        // LFOs with the same target add up, and a target outside 0 to 11 modulates nothing.
        if (ziel >= 0 && ziel <= 11)
            m[ziel] += l.glatt * q[4];
        aus.lfo[n] = l.glatt;
    }

    // Velocity as -1 to 1, so the velocity amounts work in both directions and nearly vanish at
    // 64.
    const double e = 2.0 * anschlagFest - 1.0;

    // Pitch: key tracking pivots on note 36.
    const double ziel = (tonhoehe - 36.0) * p[dKeytrk] + 36.0 + p[dPitch];
    if (tonBereit == 0)
    {
        tonAktuell = ziel;
        tonBereit = 1;
    }
    // A legato change takes at least 15 ms. The factor below leaves exp(-3), about 5 percent of
    // the distance, after the glide time.
    const double gleitZeit = gleiten > 0.5 ? std::max(p[dGlide], 15.0) : std::max(p[dGlide], 1.5);
    const double b = std::exp(-3.0 / (gleitZeit * 48.0));
    if (noteAn && p[dGlide] < 0.05 && gleiten < 0.5)
        tonAktuell = ziel;
    else
        tonAktuell += (ziel - tonAktuell) * (1.0 - b);

    if (noteAn)
        tonHuelle = 1;
    else
        tonHuelle *= std::exp(-db40 / (std::max(p[dBendt], 1.0) * 48.0));
    const double tiefe = e * p[dvBend] * 24.0 + p[dBend];
    // The usual note formula with 69 as 440 Hz: note 36 gives 65.41 Hz. One full unit in m[0] is
    // an octave.
    const double f = klemm(440.0 * std::pow(2.0, (tonHuelle * tiefe + tonAktuell + 12.0 * m[0] - 69.0) / 12.0), 2.0, 21600.0);
    const double u = f / 48000.0;

    // Amplitude envelope.
    const double D = std::exp(-db40 / (std::max(std::pow(2.0, 2.0 * e * p[dvDecay]) * p[dDecay], 1.0) * 48.0));
    const double R = std::exp(-db40 / (std::max(p[dRelease], 1.0) * 48.0));
    const double S = klemm(p[dSustain], 0.0, 1.0);
    // Stages are 0 off, 1 attack, 2 decay to sustain, 3 release. The level is not reset, so a
    // retrigger climbs from where it stands instead of jumping to 0.
    if (noteAn)
        ampStufe = 1;
    if (gate < 0.5 && (ampStufe == 1 || ampStufe == 2))
        ampStufe = 3;
    else if (ampStufe == 1)
    {
        // From silence the attack takes 48 samples, which is 1 ms.
        ampWert += 1.0 / 48.0;
        if (ampWert >= 1.0)
        {
            ampWert = 1.0;
            ampStufe = 2;
        }
    }
    if (ampStufe == 2)
        ampWert = (ampWert - S) * D + S;
    else if (ampStufe == 3)
    {
        ampWert *= R;
        if (ampWert < 1e-5)
        {
            ampWert = 0;
            ampStufe = 0;
        }
    }

    if (noteAn)
        filterHuelle = 1;
    else
        filterHuelle *= std::exp(-db40 / (std::max(p[dFDec], 1.0) * 48.0));

    // Rises, then falls towards 0 whether or not the key is held; like the amplitude, it starts
    // again from its present level.
    auto huelle = [&](double& wert, double& stufe, double atk, double dec) {
        if (noteAn)
            stufe = 1;
        if (stufe == 1)
        {
            wert += 1.0 / (std::max(atk, 0.05) * 48.0);
            if (wert >= 1.0)
            {
                wert = 1.0;
                stufe = 2;
            }
        }
        else if (stufe == 2)
            wert *= std::exp(-db40 / (std::max(dec, 1.0) * 48.0));
    };
    huelle(fmWert, fmStufe, p[dFmAtk], p[dFmDec]);
    huelle(rauschWert, rauschStufe, p[dNAtk], p[dNDec]);

    if (noteAn)
    {
        klickWert = 1;
        klickPhase = 0;
    }
    else
        klickWert *= std::exp(-db40 / (std::max(p[dCLen], 0.05) * 48.0));
    klickPhase = frac(klickPhase + 1.0 / 32.0);

    // FM modulator, with its ratio on the note or on a fixed 65.4 Hz.
    const double w = p[dFmKeytrk] > 0.5 ? u : 65.40639132514966 / 48000.0;
    fmPhase = frac(fmPhase + std::pow(2.0, 2.0 * klemm(m[4], -1.0, 1.0)) * std::max(p[dFmFreq], 0.05) * w);
    const double mod = std::sin(klemm(p[dFmFb], 0.0, 1.0) * 2.2 * fmAus + zweiPi * fmPhase);
    fmAus = mod;

    phase = frac(phase + u);
    // The squared amount gives fine control at the low end: 1 shifts the phase by up to 1.5
    // cycles, 0.5 by only 0.375.
    const double a = klemm(e * p[dvFmAmt] + p[dFmAmt] + m[3], 0.0, 1.0);
    const double v = frac(phase + 1.5 * a * a * fmWert * mod);

    const double s = klemm(e * p[dvShape] + p[dShape] + m[5], 0.0, 1.0) * 3.0;
    // The limit of 2 lets the top setting reach the pure square, with k = 2 and r = 1. A shape of
    // 0.5 gives s = 1.5, halfway between triangle and saw.
    const int k = std::min(static_cast<int>(std::floor(s)), 2);
    const double r = s - k;
    const double sinus = std::sin(zweiPi * v);
    const double dr = dreieck(v);
    const double saege = 2.0 * v - 1.0 - blep(v, u);
    // The square jumps at 0 and at 0.5, so it needs two corrections of opposite sign.
    const double quadrat = (v < 0.5 ? 1.0 : -1.0) + blep(v, u) - blep(frac(v + 0.5), u);
    double welle;
    if (k == 0)
        welle = sinus + (dr - sinus) * r;
    else if (k == 1)
        welle = dr + (saege - dr) * r;
    else
        welle = saege + (quadrat - saege) * r;

    subPhase = frac(subPhase + u / 2.0);
    const double sub = std::sin(zweiPi * subPhase) * klemm(p[dSub] + m[10], 0.0, 1.0);

    const double n = ziehen();
    const double nfc = klemm(p[dNFilt] * std::pow(2.0, 6.0 * klemm(m[9], -1.0, 1.0)), 20.0, 21600.0);
    const Svf ns = svf(n, std::tan(pi * nfc / 48000.0), 2.0 - 1.96 * klemm(p[dNReso], 0.0, 1.0), rauschFilter);
    const int nm = rund(p[dNMode]);
    const double rauschen = nm == 0 ? ns.lp : nm == 1 ? ns.bp * 1.6 : ns.hp;

    const double x = klemm(p[dBody], 0.0, 1.0) * welle + sub +
                     rauschen * rauschWert * klemm(e * p[dvNLvl] + p[dNLvl] + m[8], 0.0, 1.0) * 0.7 +
                     std::cos(zweiPi * klickPhase) * klickWert * klemm(e * p[dvCLvl] + p[dCLvl], 0.0, 1.0);

    // The upper limit stays below half the sample rate, where the tangent in the next step would
    // grow without bound.
    const double fc = klemm(p[dCut] * std::pow(2.0, 6.0 * filterHuelle * p[dFEnv] + 6.0 * klemm(m[1], -1.0, 1.0) + 4.0 * e * p[dvCut]),
                            20.0, 20000.0);
    const double g = std::tan(pi * fc / 48000.0);
    const double kd = 2.0 - 1.96 * klemm(p[dRes] + m[2], 0.0, 1.0);
    const double y1 = svf(x, g, kd, filter1).lp;
    // Runs even when the 12 dB output is chosen, so its state follows the signal and a switch of
    // slope does not start from old values.
    const double y2 = svf(y1, g, 1.414214, filter2).lp;
    const bool steil = p[dSlope] > 0.5;
    double y = steil ? y2 : y1;

    const double d = klemm(e * p[dvDrive] + p[dDrive] + m[6], 0.0, 1.0);
    // The blend is complete from d = 0.05 upwards, and d = 0 leaves the signal untouched. The
    // amplitude comes after the saturation, so a fading note keeps its degree of drive.
    y = ((std::tanh((24.0 * d * d + 1.0) * y) * (1.0 - 0.6 * d) - y) * std::min(20.0 * d, 1.0) + y) * ampWert;
    const double c = klemm(p[dConsole] + m[7], 0.0, 1.0);
    y = (std::tanh((0.35 * c * y * y + y) * (3.0 * c + 1.0)) / (3.0 * c + 1.0) * (0.8 * c + 1.0) - y) * std::min(20.0 * c, 1.0) + y;

    // Removes the constant offset that the squared term in the console stage adds; the corner lies
    // near 10 Hz.
    const double z = y - dcEin + 0.9986910416666667 * dcAus;
    dcEin = y;
    dcAus = z;

    const double q = p[dvOut];
    // With q = 1 the level follows velocity, with q = -1 its inverse, with 0 it is constant. For q
    // = 0.5 and velocity 0.5 the gain is 0.25 + 0.5 = 0.75.
    const double velGain = std::fabs(q) * (q < 0 ? 1.0 - anschlagFest : anschlagFest) + (1.0 - std::fabs(q));
    double mono = klemm(z * velGain * std::pow(10.0, p[dOut] / 20.0) * klemm(1.0 + m[11], 0.0, 2.0), -1.0, 1.0);
    if (!std::isfinite(mono))
    {
        // A non-finite value never stays in the filters, the modulator or the DC blocker.
        mono = 0.0;
        filter1[0] = filter1[1] = filter2[0] = filter2[1] = rauschFilter[0] = rauschFilter[1] = 0.0;
        dcEin = dcAus = fmAus = 0.0;
    }

    const double P = std::exp(-zweiPi * 160.0 / 48000.0);
    const double h = (mono - breitEin + breitAus) * P;
    breitEin = mono;
    breitAus = h;
    breitTief += (h - breitTief) * (1.0 - P);
    breitPuffer[breitPos] = h - breitTief;
    // Reads 431 samples back, about 9 ms. Adding 4096 keeps the index positive before the mask:
    // position 0 reads entry 3665.
    const double spaet = breitPuffer[(breitPos - 431 + 4096) & 4095];
    breitPos = (breitPos + 1) & 4095;
    const double seite = klemm(p[dWidth], 0.0, 1.0) * 0.7 * spaet;
    // The side signal enters with opposite signs, so it cancels in a mono sum unless one channel
    // was clamped.
    aus.links = klemm(mono + seite, -1.0, 1.0);
    aus.rechts = klemm(mono - seite, -1.0, 1.0);
    aus.cutoff = fc;
    aus.daempfung = kd;
    aus.steil = steil ? 1.0 : 0.0;
}

} // namespace vyxquib
