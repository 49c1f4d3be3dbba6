/*
 * Renders the kit one 48 kHz sample at a time. Each step moves the playhead, turns due slots of
 * the hit ring into voices, sums the sounding voices into left, right and a reverb send, and
 * passes these through the reverb, a look-ahead limiter and a soft clipper. A voice is a flat
 * array of doubles holding copied hit fields, envelopes, phases and filter memory. The playhead
 * follows the position given to eingaben, which has to be called before a step to act on it.
 */
#include "cyrrel/CyrrelKlang.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vyxquib
{
namespace
{
constexpr double sr = 48000.0;
constexpr double zweiPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// Voice record layout: hit field f lives at 10 + f.
enum : int
{
    V_AN = 0, V_ALTER = 1, V_LAENGE = 2, V_RAMPE = 3, V_DRIVENORM = 4,
    // The names from here to V_CODE count up in the order of the hit's fields, starting with field
    // 1, so inserting one shifts all behind it. Head values come in pairs, one per head.
    V_FE = 11, V_SW, V_TP, V_TA, V_BL, V_IX, V_TI, V_RT, V_FB, V_SF, V_FB2, V_BB, V_TB,
    V_NL, V_NF, V_NQ, V_NH, V_ND, V_CB, V_CS, V_CN, V_SN, V_MT, V_MD, V_KL, V_KD, V_KF,
    V_DRIVE, V_OG, V_PAN, V_SEND, V_PV, V_VEL, V_SEK, V_CODE,
    V_KOPFPEGEL = 46, V_KOPFSTART = 48, V_KOPFRATE = 50, V_KOPFENDE = 54, V_KOPFAUS = 58,
    V_DKA = 62, V_DKB = 63, V_DKSWEEP = 64, V_DKFM = 65, V_DKRAUSCH = 66, V_DKMETALL = 67, V_DKBURST = 68,
    V_PHC = 70, V_PHM = 71, V_PHB = 72,
    V_ENVSWEEP = 73, V_ENVFM = 74, V_ENVA = 75, V_ENVB = 76, V_M1 = 77, V_M2 = 78,
    V_ENVRAUSCH = 79, V_BURSTENV = 80, V_BURSTNR = 81, V_SCHWANZ = 82, V_LETZTERBURST = 83,
    V_ENVMETALL = 84, V_DCEIN = 85, V_DCZ = 86, V_PHMETALL = 88,
    V_BURSTOFF = 94, V_BURSTGAIN = 102, V_PANL = 110, V_PANR = 111,
    V_F_RBAND = 112, V_F_RHOCH = 118, V_F_MB1 = 124, V_F_MB2 = 130, V_F_MHOCH = 136, V_F_KLICK = 142,
    V_KOPFPOS = 148
};

constexpr double metallHz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};

// Hit fields are bounded so a corrupt record gives wrong sound, never an overflow.
double feld(float x)
{
    const double d = x;
    // std::clamp would let a NaN through, since its comparisons are all false.
    if (!std::isfinite(d))
        return 0.0;
    return std::clamp(d, -1.0e6, 1.0e6);
}

// Factor per sample that falls to a thousandth (60 dB) after sek seconds; 0.1 s gives about
// 0.99856. A time of zero gives a factor of 0, so the envelope is gone after its first sample.
double dekay60(double sek) { return std::exp(-6.9078 / std::max(1.0e-4, sek * sr)); }
double zeitKonst(double sek) { return std::exp(-1.0 / std::max(1.0e-4, sek * sr)); }

// Trapezoidal state-variable filter at v[0..5] = a1, a2, a3, k, s1, s2.
void filterSetzen(double* f, double fc, double q)
{
    // The upper bound stays below 24000 Hz, where the tangent has its pole. The last two cells are
    // the filter's memory, so setting a filter also silences it.
    const double g = std::tan(pi * std::clamp(fc, 20.0, 21600.0) / sr);
    const double k = 1.0 / std::max(0.05, q);
    f[0] = 1.0 / (1.0 + g * (g + k));
    f[1] = g * f[0];
    f[2] = g * g * f[0];
    f[3] = k;
    f[4] = 0.0;
    f[5] = 0.0;
}

// One step; band output in b, high-pass returned.
inline double filterSchritt(double* f, double x, double& b)
{
    const double e = x - f[5];
    b = f[0] * f[4] + f[1] * e;
    const double l = f[5] + f[1] * f[4] + f[2] * e;
    f[4] = 2.0 * b - f[4];
    f[5] = 2.0 * l - f[5];
    return x - f[3] * b - l;
}

// Rounds off a step within one sample on either side of the edge; dt is the phase per sample.
// Exactly on the edge it returns -1, which puts the square's first value at 0 instead of 1.
inline double blepRest(double t, double dt)
{
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt)
    {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

inline double blepRechteck(double& ph, double dt)
{
    double h = ph + 0.5;
    if (h >= 1.0)
        h -= 1.0;
    const double y = (ph < 0.5 ? 1.0 : -1.0) + blepRest(ph, dt) - blepRest(h, dt);
    ph += dt;
    if (ph >= 1.0)
        ph -= std::floor(ph);
    return y;
}

// Frequency modulation can make the step negative; floor wraps that too, as -0.2 becomes 0.8.
inline void phaseWeiter(double& ph, double d)
{
    ph += d;
    if (ph > 1.0 || ph < 0.0)
        ph -= std::floor(ph);
}

// State indices are computed as reals, floored and clamped into the array.
inline int index(double x, int n)
{
    // Written as a negation so that NaN also lands on 0. Bounding before the cast keeps the
    // conversion to int defined.
    if (!(x > 0.0))
        return 0;
    if (x >= n - 1)
        return n - 1;
    return static_cast<int>(x);
}
}

void CyrrelKlang::zuruecksetzen()
{
    // The noise generator must not start at zero, because its shifts would then yield zero
    // forever.
    rauschZustand = 2463534242u;
    for (auto& p : puffer)
        p = {};
    vol = -2.0;
    rev = 0.35;
    run = 0.0;
    tempo = 120.0;
    pos = 0.0;
    rpset = 0.0;
    spielkopf = 0.0;
    // Differs from the position 0 set above, so the next step takes over the position as new.
    letztePos = -999.0;
    letztesRpset = 0.0;
    leseSlot = 0.0;
    raubIndex = 0.0;
    hallPos = 0.0;
    eingerichtet = 0.0;
    dcKoeff = 0.997;
    hallTief = 0.0;
    hallTiefKoeff = 0.6;
    limZaehler = 0.0;
    limGain = 1.0;
    limWinkel = 1.0;
    limSpitze = -1.0;
    limRate = 1.0;
    limZiel = 1.0;
    ausPos = 0.0;
    // Lies outside the range eingaben allows, which forces the volume factor to be worked out on
    // the next step.
    volFuer = 1e300;
}

// A value that isn't finite is ignored and the last good one stays in force.
void CyrrelKlang::eingaben(double v, double r, double l, double t, double p, double rp)
{
    if (std::isfinite(v))
        vol = std::clamp(v, -120.0, 24.0);
    if (std::isfinite(r))
        rev = std::clamp(r, 0.0, 1.0);
    if (std::isfinite(l))
        run = l;
    if (std::isfinite(t))
        tempo = std::clamp(t, 0.0, 1000.0);
    if (std::isfinite(p))
        pos = p;
    if (std::isfinite(rp))
        rpset = rp;
}

void CyrrelKlang::stimmenLeeren()
{
    for (auto& s : stimmen)
        std::fill(std::begin(s), std::end(s), 0.0);
}

int CyrrelKlang::klingend() const
{
    int n = 0;
    for (const auto& s : stimmen)
        n += s[V_AN] > 0.5 ? 1 : 0;
    return n;
}

double CyrrelKlang::gleich()
{
    uint32_t x = rauschZustand;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rauschZustand = x;
    // The factor is 2^-32, so results lie above 0 and below 1. Noise, burst spacing and burst
    // levels draw from this one sequence, so an extra draw changes everything after it.
    return x * 2.3283064365386963e-10;
}

double CyrrelKlang::rauschen() { return 2.0 * gleich() - 1.0; }

void CyrrelKlang::einrichten()
{
    dcKoeff = std::exp(-zweiPi * 20.0 / sr);
    constexpr double kammLaengen[8] = {1214.6938775510205, 1293.0612244897961, 1389.9319727891157, 1475.918367346939,
                                      1239.7278911564626, 1318.0952380952383, 1414.965986394558, 1500.9523809523812};
    constexpr double apLaengen[4] = {605.170068027211, 480.00000000000006, 630.2040816326531, 505.0340136054422};
    for (int k = 0; k < 8; ++k)
    {
        kammLaenge[k] = std::floor(kammLaengen[k]);
        // Gives every comb the same decay of 60 dB in 127200 samples (2.65 s), whatever its
        // length; 1214 samples give a gain of about 0.936 per pass.
        kammGain[k] = std::pow(10.0, -3.0 * kammLaenge[k] / 127200.0);
    }
    for (int k = 0; k < 4; ++k)
        allpassLaenge[k] = std::floor(apLaengen[k]);
    hallTiefKoeff = std::pow(0.65, 0.91875);
    eingerichtet = 1.0;
}

void CyrrelKlang::spielkopfFolgen()
{
    if (pos != letztePos)
    {
        letztePos = pos;
        // While running, small differences are closed by 15 percent per new position, so uneven
        // updates cause no jumps: playhead 4.00 and position 4.10 give 4.015. A gap above a
        // quarter beat, or a stopped transport, jumps at once.
        if (run < 0.5 || std::fabs(pos - spielkopf) > 0.25)
            spielkopf = pos;
        else
            spielkopf += 0.15 * (pos - spielkopf);
    }
    // 2880000 is 60 seconds times 48000 samples, so the playhead counts beats; 120 bpm advances it
    // by two per second.
    spielkopf += tempo * run / 2880000.0;
    if (rpset != letztesRpset)
    {
        letztesRpset = rpset;
        leseSlot = 0.0;
    }
}

// Reads on from leseSlot and stops at the first slot that is negative or still ahead, so slots
// must be in time order. With the playhead at 8.0, a hit at 7.9 sounds, one at 7.6 is passed over
// silently and one at 8.1 waits. At most four slots are handled per sample.
void CyrrelKlang::treffenAufnehmen()
{
    for (int i = 0; i < 4; ++i)
    {
        const int slot = index(leseSlot, ringSlots);
        const int basis = slot * slotWerte;
        const double t = (ring.daten != nullptr && basis < ring.frames) ? static_cast<double>(ring.daten[basis]) : 0.0;
        if (t < 0.0 || t > spielkopf)
            return;
        if (t > spielkopf - 0.25 && run > 0.5)
            stimmeStarten(slot);
        leseSlot = static_cast<double>((slot + 1) % ringSlots);
    }
}

void CyrrelKlang::stimmeStarten(int slot)
{
    int frei = -1;
    for (int i = 0; i < stimmenAnzahl; ++i)
        if (stimmen[i][V_AN] < 0.5)
        {
            frei = i;
            break;
        }
    // With no voice free, voices are taken over in turn, regardless of age or loudness.
    if (frei < 0)
    {
        frei = index(raubIndex, stimmenAnzahl);
        raubIndex = static_cast<double>((frei + 1) % stimmenAnzahl);
    }
    double* v = stimmen[frei];
    std::fill(v, v + stimmWerte, 0.0);
    const int basis = slot * slotWerte;
    // Field 0 is the hit's time, which has done its work once the voice starts.
    for (int f = 1; f < slotWerte; ++f)
    {
        const int i = basis + f;
        v[10 + f] = (ring.daten != nullptr && i < ring.frames) ? feld(ring.daten[i]) : 0.0;
    }
    const double zone = v[52], staerke = v[53];
    // Zones 1 to 4 are logged as 0 to 3 with a strength of 1 to 127. Once the log is full, hits
    // still sound but are not listed.
    if (zone >= 1.0 && zone < 5.0 && anschlagZahl < anschlagPlatz)
    {
        anschlagSchritt[anschlagZahl] = schritte;
        anschlagZone[anschlagZahl] = static_cast<int32_t>(zone) - 1;
        anschlagStaerke[anschlagZahl] = static_cast<int32_t>(std::clamp(std::lround(staerke), 1L, 127L));
        ++anschlagZahl;
    }
    v[V_AN] = 1.0;
    v[V_ALTER] = 0.0;
    v[V_LAENGE] = std::clamp(std::ceil(v[V_SEK] * sr), 0.0, 288000.0);
    v[V_RAMPE] = 72.0;
    // Scales the saturation so that an input of 1 comes out as 1 again at any drive from 1 up.
    v[V_DRIVENORM] = 1.0 / std::tanh(std::max(1.0, v[V_DRIVE]));
    v[V_DKA] = dekay60(v[V_TA]);
    v[V_DKB] = dekay60(v[V_TB]);
    v[V_DKSWEEP] = zeitKonst(v[V_TP]);
    v[V_DKFM] = zeitKonst(v[V_TI]);
    v[V_DKRAUSCH] = dekay60(v[V_ND]);
    v[V_DKMETALL] = dekay60(v[V_MD]);
    v[V_DKBURST] = std::exp(-0.022486328125);
    v[V_ENVSWEEP] = v[V_ENVFM] = v[V_ENVA] = v[V_ENVB] = 1.0;
    v[V_ENVRAUSCH] = v[V_ENVMETALL] = 1.0;
    v[V_KOPFPOS] = v[V_KOPFSTART];
    v[V_KOPFPOS + 1] = v[V_KOPFSTART + 1];

    const int n = std::clamp(static_cast<int>(std::lround(std::clamp(v[V_CN], 1.0, 8.0))), 1, 8);
    const double s = v[V_CS];
    v[V_BURSTOFF] = 0.0;
    v[V_BURSTGAIN] = 1.0;
    // Bursts follow at the spacing s, varied by up to 15 percent: 0.01 s gives gaps of 408 to 552
    // samples. The first is at sample 0 with full gain.
    double t = s * (0.85 + 0.3 * gleich());
    for (int k = 1; k < n; ++k)
    {
        // Rounded to whole samples because stimmeRechnen compares the voice's age with the last
        // offset for equality.
        v[V_BURSTOFF + k] = std::round(t * sr);
        v[V_BURSTGAIN + k] = 0.7 + 0.3 * gleich();
        t += s * (0.85 + 0.3 * gleich());
    }
    v[V_LETZTERBURST] = v[V_BURSTOFF + n - 1];

    const double pv = v[V_PV];
    filterSetzen(v + V_F_RBAND, v[V_NF], v[V_NQ]);
    filterSetzen(v + V_F_RHOCH, v[V_NH], 0.707);
    filterSetzen(v + V_F_MB1, 3440.0 * pv, 1.4);
    filterSetzen(v + V_F_MB2, 7100.0 * pv, 1.4);
    filterSetzen(v + V_F_MHOCH, 8000.0 * pv, 0.707);
    filterSetzen(v + V_F_KLICK, v[V_KF], 0.707);

    // Equal-power panning: the centre gives both sides 0.707, and -1 gives the left side
    // everything.
    const double th = (std::clamp(v[V_PAN], -1.0, 1.0) + 1.0) * pi / 4.0;
    v[V_PANL] = std::cos(th);
    v[V_PANR] = std::sin(th);
}

void CyrrelKlang::stimmeRechnen(double* v, double& links, double& rechts, double& hall)
{
    double o = v[V_ALTER];
    const double laenge = v[V_LAENGE];
    // Taken before the envelope decays below, so every part of this sample uses the same value.
    const double e = v[V_ENVA];
    const double a = o < v[V_RAMPE] ? o / v[V_RAMPE] : 1.0;
    double y = 0.0;
    double b = 0.0;

    const double bl = v[V_BL], bB = v[V_BB];
    if (bl > 0.002 || bB > 0.002)
    {
        // The pitch starts at V_FE times V_SW and falls to V_FE as the sweep envelope dies: 50 Hz
        // with a sweep of 4 starts at 200 Hz.
        const double f = v[V_FE] * ((v[V_SW] - 1.0) * v[V_ENVSWEEP] + 1.0);
        if (bl > 0.002)
        {
            // The modulator feeds back the mean of its last two outputs.
            const double m = std::sin(zweiPi * v[V_PHM] + v[V_FB] * 0.5 * (v[V_M1] + v[V_M2]));
            const double c = std::sin(zweiPi * v[V_PHC] + v[V_IX] * v[V_ENVFM] * m);
            phaseWeiter(v[V_PHC], (e * v[V_SF] + 1.0) * f / sr);
            phaseWeiter(v[V_PHM], v[V_RT] * f / sr);
            v[V_M2] = v[V_M1];
            v[V_M1] = m;
            y = c * bl * e * a;
        }
        if (bB > 0.002)
        {
            y += std::sin(zweiPi * v[V_PHB]) * bB * v[V_ENVB] * a;
            // This oscillator takes only 30 percent of the sweep, so a sweep of 4 starts it at 1.9
            // times its frequency.
            phaseWeiter(v[V_PHB], ((v[V_SW] - 1.0) * 0.3 * v[V_ENVSWEEP] + 1.0) * v[V_FB2] / sr);
            v[V_ENVB] *= v[V_DKB];
        }
        v[V_ENVSWEEP] *= v[V_DKSWEEP];
        v[V_ENVFM] *= v[V_DKFM];
        v[V_ENVA] *= v[V_DKA];
    }

    const double nl = v[V_NL], sn = v[V_SN];
    if (nl > 0.002 || sn > 0.01)
    {
        // Must be rounded as in stimmeStarten, or bursts would be read that were never set.
        const int n = std::clamp(static_cast<int>(std::lround(std::clamp(v[V_CN], 1.0, 8.0))), 1, 8);
        const int naechster = index(v[V_BURSTNR], 9);
        if (naechster < n && o >= v[V_BURSTOFF + naechster])
        {
            v[V_BURSTENV] = v[V_BURSTGAIN + naechster];
            v[V_BURSTNR] = naechster + 1;
        }
        double g;
        if (n > 1)
        {
            if (o == v[V_LETZTERBURST])
                v[V_SCHWANZ] = 1.0;
            else if (o > v[V_LETZTERBURST])
                v[V_SCHWANZ] *= v[V_DKRAUSCH];
            v[V_BURSTENV] *= v[V_DKBURST];
            const double cb = v[V_CB];
            // V_CB blends the plain decay with the burst train. From the last burst on, the train
            // is replaced by a tail that starts at 1 and decays like the noise.
            g = (1.0 - cb) * v[V_ENVRAUSCH] + cb * (o < v[V_LETZTERBURST] ? v[V_BURSTENV] : v[V_SCHWANZ]);
        }
        else
            g = v[V_ENVRAUSCH];
        v[V_ENVRAUSCH] *= v[V_DKRAUSCH];
        const double w = rauschen();
        filterSchritt(v + V_F_RBAND, w, b);
        double b2;
        const double h = filterSchritt(v + V_F_RHOCH, 1.6 * b, b2);
        // The noise starts at a fifth of its level and is full after 31 samples.
        y += (std::min(1.0, o / 38.4 + 0.2) * nl * g + 0.8 * sn * e * e) * h;
    }

    const double mt = v[V_MT];
    if (mt > 0.002)
    {
        const double pv = v[V_PV];
        double x = 0.0;
        for (int k = 0; k < 6; ++k)
            x += blepRechteck(v[V_PHMETALL + k], std::clamp(pv * metallHz[k] / sr, 1.0e-6, 0.5));
        x /= 6.0;
        double b1, b2, bx;
        filterSchritt(v + V_F_MB1, x, b1);
        filterSchritt(v + V_F_MB2, x, b2);
        const double h = filterSchritt(v + V_F_MHOCH, 0.6 * b1 + b2, bx);
        y += 2.2 * mt * h * v[V_ENVMETALL];
        v[V_ENVMETALL] *= v[V_DKMETALL];
    }

    const double kl = v[V_KL];
    if (kl > 0.0)
    {
        const double c = std::max(2.0, std::round(v[V_KD] * sr));
        if (o < c)
        {
            double bx;
            y += filterSchritt(v + V_F_KLICK, rauschen(), bx) * kl * (1.0 - o / c);
        }
    }

    y *= v[V_DRIVE];
    // The negative half saturates at 1.33 and the positive at 1, which adds even harmonics and an
    // offset. The high-pass below, set to 20 Hz by dcKoeff, takes the offset out.
    y = y >= 0.0 ? std::tanh(y) : std::tanh(0.75 * y) / 0.75;
    const double x = y * v[V_DRIVENORM];
    v[V_DCZ] = dcKoeff * v[V_DCZ] + (x - v[V_DCEIN]);
    v[V_DCEIN] = x;
    const double d = v[V_DCZ];
    // Fades the last 480 samples (10 ms) to zero, so the voice ends without a click.
    const double q = o > laenge - 1.0 - 480.0 ? std::max((laenge - 1.0 - o) / 480.0, 0.0) : 1.0;
    o += 1.0;

    double koepfe = 0.0;
    const double code = std::max(0.0, v[V_CODE]);
    for (int h = 0; h < 2; ++h)
    {
        const double pegel = v[V_KOPFPEGEL + h];
        double& p = v[V_KOPFPOS + h];
        const double ende = v[V_KOPFENDE + h];
        if (!(pegel > 0.0) || !(p < ende))
            continue;
        // The code packs two buffer numbers, the low four bits for head 0 and the next four for
        // head 1: 35 means buffers 3 and 2.
        const double nr = h == 0 ? std::fmod(std::floor(code), 16.0) : std::fmod(std::floor(code / 16.0), 16.0);
        const KlangPuffer& buf = puffer[index(nr, 16)];
        double s = 0.0;
        if (buf.daten != nullptr && buf.frames > 0 && p >= 0.0)
        {
            const double fl = std::floor(p);
            if (fl < buf.frames)
            {
                const auto i0 = static_cast<int32_t>(fl);
                const double fr = p - fl;
                const double s0 = buf.daten[i0];
                // Past the last frame the interpolation runs towards zero, so no frame beyond the
                // buffer is read.
                const double s1 = i0 + 1 < buf.frames ? static_cast<double>(buf.daten[i0 + 1]) : 0.0;
                s = s0 + (s1 - s0) * fr;
            }
        }
        const double aus = v[V_KOPFAUS + h];
        const double rest = ende - p;
        // Cosine fade over the last aus frames before the head's end, at half level midway. Since
        // rest is above zero here, aus is too and the division holds.
        if (aus > rest)
            s *= 0.5 + 0.5 * std::cos((1.0 - rest / aus) * pi);
        p += v[V_KOPFRATE + h] / sr;
        koepfe += std::min(1.0, o / 19.0) * s * pegel;
    }

    const double aus = d * q * v[V_OG] + koepfe * q;
    v[V_ALTER] = o;
    links += aus * v[V_PANL];
    rechts += aus * v[V_PANR];
    hall += aus * v[V_SEND];
    // Frees the record for stimmeStarten.
    if (o >= laenge)
        v[V_AN] = 0.0;
}

void CyrrelKlang::hallUndAusgang(double links, double rechts, double hall, double out[2])
{
    const double c = hallTiefKoeff;
    const double ein = hall * 0.18112781864162147 * (1.0 - c) + c * hallTief;
    hallTief = ein;
    const int hp = index(hallPos, 8192);
    double r[8];
    for (int k = 0; k < 8; ++k)
    {
        // Adding the buffer length before masking keeps the index positive. The old value is read
        // before the new one is written.
        const int lesen = (hp - static_cast<int>(kammLaenge[k]) + 8192) & 8191;
        r[k] = kamm[k][lesen];
        kamm[k][hp] = kammGain[k] * r[k] + ein;
    }
    const int n = hp & 4095;
    auto ap = [&](int k, double x) {
        const double z = allpass[k][(n - static_cast<int>(allpassLaenge[k]) + 4096) & 4095];
        allpass[k][n] = 0.5 * z + x;
        return z - x;
    };
    const double hl = ap(1, ap(0, r[0] + r[1] + r[2] + r[3]));
    const double hr = ap(3, ap(2, r[4] + r[5] + r[6] + r[7]));
    hallPos = static_cast<double>((hp + 1) & 8191);
    const double mixL = rev * hl + 0.7 * links;
    const double mixR = rev * hr + 0.7 * rechts;

    // Every 32 samples a new target and rate are chosen. The gain is handled as an angle whose
    // sine is the gain, so limGain goes through asin here and limWinkel through sin below.
    if (limZaehler < 0.5)
    {
        const double z = std::max(std::asin(std::clamp(limGain, -1.0, 1.0)) / (pi / 2.0), 1.0e-6);
        limZiel = z;
        const double d = 20.0 * std::log10(std::max(limWinkel, 1.0e-12) / z);
        if (z > limWinkel)
        {
            limSpitze = -1.0;
            const double x = (std::clamp(d, -12.0, 0.0) + 12.0) * 0.25;
            const double p = (((0.0009463194037350395 * x + 0.012655416910923124) * x + 0.050409513441085324) * x
                              + 0.005988750244256685) * x + 0.09;
            // A rate above 1 marks a release. It is faster the further the gain is down: 5 dB take
            // 648 samples at 12 dB or more, but 7056 close to the target.
            limRate = std::pow(10.0, 5.0 / (p * 0.15 * sr) / 20.0);
        }
        else
        {
            // Keeps the largest gap of this attack, so that the rate doesn't slow down as the gap
            // closes.
            limSpitze = std::max(limSpitze, d);
            limRate = 1.0 - std::pow(0.25 / std::max(0.5, limSpitze), 1.0 / 144.0);
        }
    }
    const int ap2 = index(ausPos, 2048);
    ausVerzoegerung[0][ap2] = mixL;
    ausVerzoegerung[1][ap2] = mixR;

    // Both channels share the louder peak, so limiting doesn't shift the stereo image.
    const double spitze = std::max(std::fabs(mixL), std::fabs(mixR));
    double g = 1.0;
    if (spitze > 1.0e-4)
    {
        constexpr double schwelle = 0.19952623149688797;
        constexpr double knie = 0.37080060484347066;
        double y;
        // Unchanged up to -14 dB, then a soft bend up to +16 dB, then 1 dB out for 4 dB in. A peak
        // of 1.0 becomes about 0.892.
        if (spitze < schwelle)
            y = spitze;
        else if (spitze <= 6.309573444801933)
            y = schwelle + (1.0 - std::exp(-knie * (spitze - schwelle))) / knie;
        else
            y = std::pow(10.0, (8.354574714698275 + (20.0 * std::log10(spitze) - 16.0) / 4.0) / 20.0);
        g = y / spitze;
    }
    // A falling gain applies at once; a rising one creeps up, faster the deeper the reduction.
    if (g > limGain)
    {
        const double r = -20.0 * std::log10(g);
        g = limGain + (g - limGain) * (std::pow(10.0, std::max(2.0, r) / 2400.0) - 1.0);
    }
    limGain = std::min(g, 1.0);
    // Without this, one bad value would stay in the gain for good.
    if (!std::isfinite(limGain))
        limGain = 1.0;

    if (limRate < 1.0)
        limWinkel += limRate * (limZiel - limWinkel);
    else
        limWinkel = std::min(1.0, limWinkel * limRate);
    const double gain = std::sin(limWinkel * pi / 2.0) * 1.070882819874416;

    // The sound leaves vorlauf samples after it was measured, which gives the gain time to fall
    // before a peak arrives.
    const int lesen = (ap2 - vorlauf + 2048) & 2047;
    const double dl = ausVerzoegerung[0][lesen];
    const double dr = ausVerzoegerung[1][lesen];
    ausPos = static_cast<double>((ap2 + 1) & 2047);
    limZaehler = static_cast<double>((static_cast<int>(limZaehler) + 1) & 31);

    if (vol != volFuer)
    {
        volFuer = vol;
        volFaktor = std::pow(10.0, vol / 20.0);
    }
    const double ch[2] = {dl, dr};
    for (int k = 0; k < 2; ++k)
    {
        double x = gain * ch[k] * volFaktor;
        // Bends everything above 0.8 so the output never passes 1: 1.0 becomes about 0.952.
        if (std::fabs(x) > 0.8)
            x = std::copysign(0.8 + 0.2 * std::tanh((std::fabs(x) - 0.8) / 0.2), x);
        out[k] = std::isfinite(x) ? x : 0.0;
    }
}

void CyrrelKlang::schritt(double out[2])
{
    if (eingerichtet < 0.5)
        einrichten();
    // The playhead moves before the ring is read, and voices are rendered after it, so a hit
    // sounds in the very sample it falls due.
    spielkopfFolgen();
    treffenAufnehmen();
    double links = 0.0, rechts = 0.0, hall = 0.0;
    for (auto& s : stimmen)
        if (s[V_AN] > 0.5)
            stimmeRechnen(s, links, rechts, hall);
    hallUndAusgang(links, rechts, hall, out);
    // Counted last, so the start log holds the index of the sample in which the hit began.
    ++schritte;
}

}
