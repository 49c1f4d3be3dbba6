/*
 * Runs one of several guitar-style effects on one channel, a sample per call, at a fixed 48 kHz.
 * Each call of verarbeite is in one of three states: clearing memory, idle with dry input passed
 * on, or running with a fade gain. Programs 1 to 12 go to kern (and from there to hall for 1 and
 * 2), while 13 and up go to one configurable chain whose settings are derived when program or
 * knobs change. The programs share the delay memory, phases, z slots and coefficient slots, so a
 * change must fade out, clear and reset before the next one starts. binde has to supply the memory
 * before a program runs.
 */
#include "VeskEffekt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "VeskKlang.h"
#include "VeskResiduen.h"

namespace vyxquib
{
namespace
{
using namespace vesk;
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
// 576 samples at 48 kHz make a fade of 12 ms.
constexpr int fadeSchritte = 576;

// Delay line lengths of each program, in the order they take the channel memory.
constexpr int hallLinien[] = {1770, 2090, 2440, 2905, 26394, 15722, 6020, 17662, 6990, 7960, 7960, 0};
constexpr int bankLinien[] = {292229, 7960, 7960, 5050, 6505, 6505, 6505, 6505, 2333, 2721, 0};

// Each list ends in 0, which stops the loops in speicherBedarf and linien. A length edited here
// also moves the start of every later line in the same list.
const int* linienVon(int prog)
{
    static constexpr int echo[] = {122444, 0}, rewind[] = {127295, 0}, swirl[] = {4079, 0}, jet[] = {3109, 0},
                         oktave[] = {7960, 7960, 0}, saiten[] = {4467, 4467, 4467, 4467, 0}, keine[] = {0};
    switch (prog)
    {
        case 1: case 2: return hallLinien;
        case 3: return echo;
        case 4: return rewind;
        case 5: return swirl;
        case 8: return jet;
        case 10: return oktave;
        case 12: return saiten;
        default: return prog >= 13 ? bankLinien : keine;
    }
}

// Raised cosine, 0 at phase 0 and 1 at phase 0.5. Two values half a cycle apart sum to 1, so a
// pair of read heads keeps constant weight and each is silent when its delay jumps.
double fenster(double phase) { return 0.5 - 0.5 * std::cos(2 * pi * phase); }
double frac(double x) { return wickel(x); }
} // namespace

// Tells verarbeite how much to wipe when a program leaves. It must cover whatever that program
// wrote, because the next one starts on the same memory without checking it.
int VeskEffekt::speicherBedarf(int prog)
{
    if (prog >= 13) return speicherZahl;
    int s = 0;
    for (const int* n = linienVon(prog); *n; ++n) s += *n;
    return prog == 6 || prog == 7 || prog == 9 || prog == 11 ? 1 : s;
}

double VeskEffekt::Linie::lies(double d) const
{
    // Keeps both interpolation points inside the line, and a single wrap by n is then enough for
    // each index. A delay of 2.25 gives 0.75 of the sample 2 back plus 0.25 of the one 3 back.
    d = std::clamp(d, 1.0, (double) n - 3);
    const int ganz = (int) d;
    const double f = d - ganz;
    int a = w - ganz;
    if (a < 0) a += n;
    int b = a - 1;
    if (b < 0) b += n;
    return b[this->b] * f + a[this->b] * (1 - f);
}

// Slots are reused with different formulas: mk[2] serves onePole in programs 3 and 4 but svf in
// the bank chain. They are therefore emptied at each program start, and bankProg = -1 makes bank
// derive its settings again.
void VeskEffekt::merkerLeeren()
{
    for (auto& m : mk) m = Merker{};
    bankProg = -1;
}

// Stores the pointer without clearing the memory. The channel number also scales the detuning:
// channel 1 gets delay times 2.9 % longer and LFO rates 3.7 % faster, which sets the two sides
// apart.
void VeskEffekt::binde(double* speicher, int kanal)
{
    mem = speicher;
    seite = kanal;
}

// Cuts the memory into consecutive lines, so program 10 gets l[0] at offset 0 and l[1] at 7960. It
// leaves the contents alone and relies on them being silent already.
void VeskEffekt::linien(int prog)
{
    int start = 0, k = 0;
    for (const int* n = linienVon(prog); *n && k < 12; ++n, ++k)
    {
        l[k].b = mem + start;
        l[k].n = *n;
        l[k].w = 0;
        start += *n;
    }
}

double VeskEffekt::onePole(double& y, double x, double hz, Merker& m)
{
    y += (x - y) * m(hz, [](double f) { return 1 - std::exp(-2 * pi * f / rate); });
    return y;
}

double VeskEffekt::svf(Svf& f, double x, double hz, double dampf, double& band, Merker& m)
{
    // The upper clamp of 21600 Hz keeps the tangent away from its pole at half the sample rate,
    // 24000 Hz.
    const double g = m(hz, [](double h) { return std::tan(pi * std::clamp(h, 20.0, 21600.0) / rate); });
    // Solves the feedback loop for the highpass value within the same sample, so tuning holds up
    // at high cutoffs without a delay in the loop.
    const double h = (x - (2 * dampf + g) * f.s - f.t) / (1 + 2 * dampf * g + g * g);
    const double q = g * h;
    band = f.s + q;
    // The tanh bounds the band state, which limits the resonance when damping is small. Callers
    // get the band output through the reference and build notch and highpass from it.
    f.s = std::tanh(band + q);
    const double lp = g * band + f.t;
    f.t = g * band + lp;
    return lp;
}

double VeskEffekt::verarbeite(double i, int r, const double* P, double level, double mix, VeskRauschen& rauschen)
{
    if (loeschen >= 0)
    {
        const int bedarf = speicherBedarf(loeschen);
        // Wiping at most 512 values per call spreads the cost over many samples. Program 3 with
        // 122444 values takes 240 calls, or 5 ms, during which the input passes dry.
        const int bis = std::min(bedarf, loeschPos + 512);
        std::memset(mem + loeschPos, 0, sizeof(double) * (size_t) (bis - loeschPos));
        loeschPos = bis;
        if (loeschPos >= bedarf)
        {
            loeschen = -1;
            for (auto& x : l) x = Linie{};
            ph[0] = ph[1] = ph[2] = ph[3] = ph[4] = ph[5] = 0;
            for (double& x : z) x = 0;
            f1 = f2 = f3 = Svf{};
            vf = Verfolger{};
            oszPhase = oszLfoPhase = lfoSinus = 0;
            zeitIst = -1; halter = 0; zaehler = 0; shimmer = 0;
            // The request is read here, after the wipe, so a program chosen meanwhile wins over
            // the one that started the change. A request of 0 leads to the idle state and needs no
            // lines.
            p = r;
            g = 0;
            // The second channel starts its LFO 0.27 of a cycle ahead, which gives the modulation
            // its stereo width.
            lfoPhase = seite ? 0.27 : 0.0;
            if (p > 0) linien(p);
            merkerLeeren();
        }
        return i;
    }
    if (p == 0)
    {
        if (r > 0)
        {
            // Starting from idle skips the wipe, so the memory must be silent here: programs
            // return to 0 through the wipe, and freshly bound memory has to arrive zeroed.
            p = r;
            g = 0;
            lfoPhase = seite ? 0.27 : 0.0;
            linien(p);
            merkerLeeren();
        }
        return i;
    }
    if (r != p)
    {
        // The old program keeps running while it fades out. If the request returns to p before g
        // reaches 0, the other branch fades it back in and nothing is wiped.
        g -= 1.0 / fadeSchritte;
        if (g <= 0)
        {
            g = 0;
            loeschen = p;
            loeschPos = 0;
        }
    }
    else g = std::min(1.0, g + 1.0 / fadeSchritte);
    const double m = p >= 13 ? bank(p, i, P, rauschen) : kern(i, P, rauschen);
    if (!std::isfinite(m))
    {
        // A program that ran away starts over on silent memory rather than poison the output.
        loeschen = p;
        loeschPos = 0;
        g = 0;
        return i;
    }
    // g scales the wet part and the dry reduction together, so at g = 0 the result equals i and
    // the switch to the dry return is seamless. At g = 1, level 1 and mix 0.5 it is half of each.
    return m * g * level * mix + (1 - g * mix) * i;
}

double VeskEffekt::hall(int art, double i, const double* P)
{
    const bool halo = art == 1;
    const double a = halo ? 0.5 : 1.0;
    const double T = halo ? 0.3 * hoch(0, 30.0, P[0]) : hoch(0, 40.0, P[0]);
    const double T2 = (1 + 0.35 * P[0]) * T;
    const double q = hoch(1, 10.0, -0.645 * a / T2);
    const double fd = halo ? 5000.0 : 1500.0 * hoch(2, 8.0, P[1]);
    double x = i;
    if (!halo)
    {
        // Pre-delay for art 2: P[2] moves the read point from 1 ms up to 221 ms, with 26391 as the
        // bound for l[4] (its length less 3).
        l[4].schreibe(i);
        x = l[4].lies(std::min((0.22 * P[2] + 0.001) * rate, 26391.0));
    }
    x += shimmer;
    static constexpr double ad[4] = {297.6, 456, 628.8, 859.2}, ak[4] = {0.75, 0.75, 0.625, 0.625};
    // Four allpasses in series smear the input into dense echoes without colouring the spectrum.
    // Each line is read before it is written, since w depends on the old value.
    for (int k = 0; k < 4; ++k)
    {
        const double dl = l[k].lies(ad[k]);
        const double w = x - ak[k] * dl;
        l[k].schreibe(w);
        x = dl + ak[k] * w;
    }
    ph[0] = frac(ph[0] + 0.6 / rate);
    const double mod = 0.0004 * std::sin(2 * pi * ph[0]);
    // half 1: allpass l[6], delay l[5]; half 2: allpass l[8], delay l[7]
    const double e1 = 2 * std::tanh((x + z[1]) / 2), e2 = 2 * std::tanh((x + z[0]) / 2);
    // One half of a loop in which each half is fed by the other's last output. e1 and e2 are both
    // taken before z[0] and z[1] change, so the crossing delay is the same both ways, and their
    // tanh holds the loop within bounds.
    auto halbe = [&](double ein, Linie& ap, double apZeit, Linie& dl, double dlZeit, double& damp) {
        const double v = ap.lies(std::min(apZeit * rate, 6017.0));
        const double w = ein - 0.7 * v;
        ap.schreibe(w);
        const double o = v + 0.7 * w;
        dl.schreibe(o);
        return onePole(damp, dl.lies(dlZeit * rate), fd, mk[3]) * q;
    };
    // The modulation is added in one half and subtracted in the other, so the pitch drift of the
    // two halves is opposite. It reaches 0.4 ms, about 19 samples.
    z[0] = halbe(e1, l[6], mod + 0.04 * a, l[5], 0.15 * a, z[2]);
    z[1] = halbe(e2, l[8], 0.048 * a - mod, l[7], 0.17 * a, z[3]);
    const double K = halo ? 1.6 : 7.0;
    // Taps with opposite signs from both halves form the output. The fifth root of K / T2 turns
    // long decays down: with K = 7, T2 = 28 gives about 0.76, and short decays stop at 1.3.
    const double m = (l[5].lies(0.0087 * a * rate) + l[5].lies(0.0937 * a * rate) - l[7].lies(0.0121 * a * rate)
                      - l[7].lies(0.1053 * a * rate)) * 0.5 * std::min(1.3, mk[4](K / T2, [](double x) { return std::pow(x, 0.2); }));
    if (halo)
    {
        l[9].schreibe(m);
        l[10].schreibe(m);
        // A delay that shrinks by nearly one sample per sample reads at double speed, an octave
        // up; ph[2] makes it grow by nearly half a sample, an octave down. The sum is kept in
        // shimmer and enters the reverb on the next call.
        ph[1] = frac(ph[1] - 1.0 / 2880);
        ph[2] = frac(ph[2] + 1.0 / 5760);
        auto schieber = [&](const Linie& li, double phase) {
            const double p2 = frac(phase + 0.5);
            return li.lies(2 + 2878 * phase) * fenster(phase) + li.lies(2 + 2878 * p2) * fenster(p2);
        };
        const double oben = schieber(l[9], ph[1]), unten = schieber(l[10], ph[2]);
        shimmer = (unten * P[2] + oben * P[1]) * 0.16 / std::max(1.0, P[1] + P[2]);
    }
    return m;
}

double VeskEffekt::kern(double i, const double* P, VeskRauschen&)
{
    const double c = seite, tw = 1 + 0.029 * c, zf = 1 + 0.037 * c;
    // A time constant of 7200 samples, 0.15 s, for delay time changes in programs 3 and 4.
    const double kZeit = 1 - std::exp(-1.0 / 7200);
    switch (p)
    {
        case 1: case 2: return hall(p, i, P);
        case 3:
        {
            const double ziel = 0.05 * hoch(0, 20.0, P[1]) * tw;
            // A negative zeitIst means no time has been set since the reset, so the first call
            // jumps to the target. Later changes glide, which bends the pitch instead of clicking.
            zeitIst = zeitIst < 0 ? ziel : zeitIst + (ziel - zeitIst) * kZeit;
            const double dl = l[0].lies(zeitIst * rate);
            const double lp = onePole(z[0], dl, 700 * hoch(1, 18.0, P[2]), mk[2]);
            // A slow average, about 44 Hz, is subtracted from the repeats to keep offset and
            // rumble from building up in the loop.
            z[1] += 0.0057 * (lp - z[1]);
            const double h = lp - z[1];
            // tanh(1.2 h) / 1.2 has slope 1 for small signals, so the loop gain stays at 0.985
            // times P[0] or less.
            l[0].schreibe(std::tanh(1.2 * h) * 0.985 * P[0] / 1.2 + i);
            return (1 - 0.4 * P[0] * P[0]) * dl;
        }
        case 4:
        {
            const double ziel = 0.12 * hoch(0, 5.0, P[1]) * tw;
            zeitIst = zeitIst < 0 ? ziel : zeitIst + (ziel - zeitIst) * kZeit;
            ph[0] = frac(ph[0] + 1 / (zeitIst * rate));
            // The delay sweeps through about 2 * zeitIst * rate samples in zeitIst * rate steps,
            // growing by 2 per sample, so the heads move backwards at normal speed. The window
            // hides each head's jump.
            const double span = 2 * zeitIst * rate - 2, p2 = frac(ph[0] + 0.5);
            const double m = l[0].lies(2 + span * ph[0]) * fenster(ph[0]) + l[0].lies(2 + span * p2) * fenster(p2);
            const double lp = onePole(z[0], m, 600 * hoch(1, 20.0, P[2]), mk[2]);
            l[0].schreibe(std::tanh(1.2 * lp) * 0.97 * P[0] / 1.2 + i);
            return m;
        }
        case 5:
        {
            lfoPhase = frac(lfoPhase + 0.1 * hoch(0, 60.0, P[1]) * zf / rate);
            l[0].schreibe(i);
            // Both voices stay above zero delay: at full depth the first swings from 1.5 to 12.5
            // ms and the second, a third of a cycle later, from 4 to 15 ms.
            const double a = l[0].lies((0.0055 * P[0] * std::sin(2 * pi * lfoPhase) + 0.007) * rate);
            const double b = l[0].lies((0.0055 * P[0] * std::sin(2 * pi * (lfoPhase + 0.3333)) + 0.0095) * rate);
            return (1 - 0.5 * P[2]) * a + 0.5 * P[2] * b;
        }
        case 6:
        {
            lfoPhase = frac(lfoPhase + 0.4 * hoch(0, 40.0, P[1]) * zf / rate);
            // Shapes the tremolo from near sine (s = 0.1) to near square (s = 6.1). Dividing by
            // tanh(s) restores the peak to 1, and the 0.1 keeps that divisor off zero.
            const double s = 6 * P[2] * P[2] + 0.1;
            const double v = std::tanh(s * std::sin(2 * pi * lfoPhase)) / std::tanh(s);
            return (1 - (0.5 * v + 0.5) * 0.98 * P[0]) * i;
        }
        case 7:
        {
            lfoPhase = frac(lfoPhase + 0.05 * hoch(0, 100.0, P[1]) * zf / rate);
            const double f = std::min(21600.0, 700 * std::exp2(2.5 * P[0] * std::sin(2 * pi * lfoPhase)));
            // Coefficient for six equal first-order allpasses, one z slot each. Their phase shift
            // cancels against the input in the average below and makes the notches, which sweep
            // from about 124 to 3960 Hz at P[0] = 1.
            const double t = std::tan(pi * f / rate), k = (t - 1) / (t + 1);
            double u = i + 0.9 * P[2] * z[6];
            for (int s = 0; s < 6; ++s)
            {
                const double y = k * u + z[s];
                z[s] = u - k * y;
                u = y;
            }
            z[6] = std::tanh(u);
            return (u + i) / 2;
        }
        case 8:
        {
            lfoPhase = frac(lfoPhase + 0.05 * hoch(0, 100.0, P[1]) * zf / rate);
            // The sweep is exponential, from 0.35 ms to 5.95 ms at full depth, which is 16.8 to
            // 285.6 samples after the factor 48.
            const double ms = 0.35 * std::pow(17.0, (0.5 * std::sin(2 * pi * lfoPhase) + 0.5) * P[0]);
            const double dl = l[0].lies(ms * 48);
            l[0].schreibe(std::tanh(dl) * 0.9 * P[2] + i);
            return (dl + i) / 2;
        }
        case 9:
        {
            // This step amounts to 3.1 Hz, the vibrato rate of the carrier.
            ph[1] = frac(ph[1] + 0.0000645833);
            const double f = 20 * hoch(0, 250.0, P[0]) * zf * (1 + 0.4 * P[2] * std::sin(2 * pi * ph[1]));
            ph[0] = frac(ph[0] + f / rate);
            const double tr = (std::sin(2 * pi * ph[0]) + 0.33 * P[1] * std::sin(6 * pi * ph[0])) / (1 + 0.33 * P[1]);
            return tr * i;
        }
        case 10:
        {
            l[0].schreibe(i);
            l[1].schreibe(i);
            // Same two-head shifter as in hall, over 2160 samples: the falling phase reads l[0] an
            // octave up, the rising one reads l[1] an octave down.
            ph[0] = frac(ph[0] - 1.0 / 2160);
            ph[1] = frac(ph[1] + 1.0 / 4320);
            auto schieber = [&](const Linie& li, double phase) {
                const double p2 = frac(phase + 0.5);
                return li.lies(2 + 2158 * phase) * fenster(phase) + li.lies(2 + 2158 * p2) * fenster(p2);
            };
            return schieber(l[1], ph[1]) * P[0] + i * P[2] + schieber(l[0], ph[0]) * P[1];
        }
        case 11:
        {
            // The bit depth follows B = 2^(15 - 14 P2): at P2 = 1 two steps per unit remain.
            const double H = (std::exp2(5.9 * P[0]) - 1) * zf + 1;
            zaehler += 1;
            if (zaehler >= H)
            {
                // Subtracting H rather than zeroing keeps the fraction, so the mean rate is right
                // for uneven H. With H = 2.5 new values come after 3, 2, 3, 2 samples.
                zaehler -= H;
                const double B = std::exp2(15 - 14 * P[1]);
                halter = std::round(std::clamp((3 * P[2] + 1) * i, -1.0, 1.0) * B) / B;
            }
            return halter * 0.5 / (1 + 0.7 * P[2]);
        }
        case 12:
        {
            static constexpr int akkorde[5][4] = {{0, 7, 12, 19}, {0, 4, 7, 12}, {0, 3, 7, 12}, {0, 5, 7, 12}, {0, 7, 14, 19}};
            const double grund = 440 * std::exp2((std::round(24 * P[0]) + 28 - 69) / 12) * (1 + 0.003 * c);
            // The factor 4.999 lets P[2] = 1 land on the last chord, index 4, instead of one past
            // it.
            const int ak = std::clamp((int) std::floor(4.999 * P[2]), 0, 4);
            // A higher f lengthens the ring, while the input share (1 - f) drops with it and holds
            // the level in check.
            const double f = 0.8 + 0.195 * P[1];
            double summe = 0;
            for (int k = 0; k < 4; ++k)
            {
                // The 0.667 is the low-frequency delay of the loop lowpass with factor 0.6, (1 -
                // 0.6) / 0.6 samples. Without it the strings would sound flat. 4464 is the longest
                // delay the lines can read.
                const double ziel = std::min(4464.0, rate / (grund * std::exp2(akkorde[ak][k] / 12.0)) - 0.667);
                double& lang = z[8 + k];
                // z[8 + k] holds the current string length, and 0 after a reset means unset, so
                // the string starts in tune. Chord changes then slide with a time constant of 40
                // ms.
                lang = lang <= 0 ? ziel : lang + (ziel - lang) * (1 - std::exp(-1.0 / 1920));
                const double dl = l[k].lies(lang);
                z[12 + k] += 0.6 * (dl - z[12 + k]);
                const double w = std::tanh(z[12 + k]) * f + (1 - f) * 2 * i;
                l[k].schreibe(w);
                summe += w;
            }
            return 0.55 * summe;
        }
        default: return i;
    }
}

// Tracker tone of the bank chain: mode 4 adds the sub to the input, modes 1 to 3 replace the
// input by the tone through a lowpass that opens with the follower.
double VeskEffekt::verfolge(const Bank& b, int gruppe, double i, double c, double e)
{
    Verfolger& v = vf;
    const double vorher = v.lp;
    // The lowpass takes off overtones that would add extra zero crossings to the period count.
    onePole(v.lp, i, 800, mk[0]);
    v.zaehler += 1;
    if (vorher < 0 && v.lp >= 0)
    {
        // Accepts periods of 24 to 2400 samples, 2000 down to 20 Hz, and moves the pitch 30 % of
        // the way at each rising crossing. Others are ignored, but still restart the count.
        if (v.zaehler >= 24 && v.zaehler <= 2400) v.hz += 0.3 * (rate / v.zaehler - v.hz);
        v.zaehler = 0;
    }
    else if (v.zaehler > 1e6) v.zaehler = 1e6;   // no crossing for long: stays out of range without growing
    double hz = std::max(v.hz, 20.0);
    if (b.verfolger == 1) hz *= 1 + 0.02 * lfoSinus;
    const double u = std::min(hz / rate, 0.5), u2 = u / 2;
    v.phase = frac(v.phase + u);
    v.sub = frac(v.sub + u2);
    // A square one octave below the tracked pitch, with blep terms smoothing its two edges against
    // aliasing.
    const double sub = (v.sub < 0.5 ? 1 : -1) + blep(v.sub, u2) - blep(bei(v.sub, 0.5), u2);
    if (b.verfolger == 4) return gruppe == 8 ? c + 2 * b.vMix * e * sub : c + 1.6 * e * sub;
    const double ton = b.verfolger == 3 ? (v.phase < 0.5 ? 1 : -1) + blep(v.phase, u) - blep(bei(v.phase, 0.5), u)
                                         : 2 * v.phase - 1 - blep(v.phase, u);
    // The follower opens the cutoff by up to five octaves, from 120 to 3840 Hz, and gets there
    // once e reaches one third.
    const double hzFilter = std::min(19200.0, std::exp2(5 * std::min(1.0, 3 * e)) * (b.verfolger == 3 ? b.ff : 120.0));
    double band;
    const double lp = svf(f3, b.vMix * sub + ton, hzFilter, std::max(b.vDampf, 0.02), band, mk[1]);
    return std::min(1.0, 4 * e) * 0.7 * lp;
}

// The bank's own oscillator, sounding as long as the follower hears the input.
double VeskEffekt::oszillator(const Bank& b, double e)
{
    oszLfoPhase = frac(oszLfoPhase + b.oszLfo / rate);
    double hz = b.oszF;
    if (b.osz == 1) hz *= 1 + 0.25 * b.oszMod * std::sin(2 * pi * oszLfoPhase);
    else if (b.osz == 2) hz *= std::exp2((2 * lfoPhase - 1) * b.oszMod);
    const double u = std::clamp(hz / rate, 0.0, 0.5);
    oszPhase = frac(oszPhase + u);
    const double welle = b.osz == 1 ? std::sin(2 * pi * oszPhase) : 2 * oszPhase - 1 - blep(oszPhase, std::max(u, 1e-7));
    return std::min(1.0, 8 * e) * welle * 0.7;
}

// The configurable chain behind programs 13 to 51: group g = (prog - 13) / 3, variant k.
void VeskEffekt::bankEinstellen(int prog, const double* P)
{
    const double c = seite, tw = 1 + 0.029 * c, zf = 1 + 0.037 * c;
    const int gr = (prog - 13) / 3, k = (prog - 13) % 3;
    Bank& b = bankWerte;
    // Starting from defaults means a setting left by an earlier program or knob position can't
    // survive; the cases below set what differs.
    b = Bank{};
    switch (gr)
    {
        case 0:
            // quelle 1 feeds the shifters from the reverb's own output z[14], so the octaves up
            // and down build up as the tail recirculates.
            if (k == 0) { b.hallZeit = 0.8 * hoch(5, 15.0, P[2]); b.hallSend = 1; b.quelle = 1; b.r1 = 2; b.r2 = 0.5; b.m1 = P[0]; b.m2 = P[1]; }
            else if (k == 1) { b.delay = true; b.zeit = 0.05 * hoch(6, 16.0, P[1]) * tw; b.fb = 0.9 * P[0]; b.quelle = 0; b.hallZeit = 3; b.hallSend = P[2]; b.ersetzt = false; }
            else { b.delay = true; b.zeit = 0.06 * hoch(7, 16.0, P[1]) * tw; b.fb = 0.92 * P[0]; b.quelle = 2; b.fbLp = 3500; b.hallZeit = 6; b.hallSend = 0.7 * P[2] + 0.3; b.ersetzt = false; }
            break;
        case 1:
            // With quelle 0 the shifter sits inside the echo loop, so each repeat is shifted again
            // by r1. P[2] = 0.5 gives a ratio of 1, the ends one octave either way.
            b.delay = true; b.fb = 0.9 * P[0]; b.quelle = 0; b.r1 = std::exp2((24 * P[2] - 12) / 12);
            b.zeit = 0.05 * hoch(5, 16.0, P[1]) * tw;
            if (k == 1) { b.delayArt = 2; b.zeit = 1.1 * P[1] + 0.1; }
            if (k == 2) { b.r1 = std::exp2(2 * P[2]); b.ring = 900 * zf; b.ringAmt = 0.5; }
            break;
        case 2:
            b.delay = true; b.zeit = 0.05 * hoch(5, 16.0, P[1]) * tw; b.fb = 0.9 * P[0]; b.quelle = 2;
            if (k == 0) { b.hallZeit = 3; b.hallSend = P[2]; b.ersetzt = false; }
            else if (k == 1) { b.chMix = 0.5; b.chTiefe = 0.006 * P[2]; b.lfo = 0.7 * zf; }
            else { b.zeit = 0.28 * tw; b.chMix = 1; b.chTiefe = 0.005 * P[2]; b.lfo = 0.1 * hoch(6, 80.0, P[1]) * zf; }
            break;
        case 3:
            b.lfo = 0.1 * hoch(5, 80.0, P[1]) * zf; b.hallZeit = 2.5; b.hallSend = P[2]; b.ersetzt = false;
            if (k == 0) { b.tremRate = 0.2 * hoch(6, 100.0, P[0]) * zf; b.tremTiefe = P[0]; }
            else if (k == 1) { b.chMix = 1; b.chTiefe = 0.006 * P[0]; }
            else { b.chMix = 0.5; b.chTiefe = 0.006 * P[0]; b.chZwei = true; }
            break;
        case 4:
            // In variants 1 and 2 the damping formula falls to -0.03 at P[2] = 1; bank raises it
            // to 0.02 before use, and group 8 relies on the same floor.
            if (k == 0) { b.filterArt = 4; b.ff = 180; b.fd = 0.15; b.envAmt = P[1]; b.blend = 0.7 * P[0] + 0.3; b.hallZeit = 2; b.hallSend = P[2]; b.ersetzt = false; }
            else if (k == 1) { b.filterArt = 2; b.ff = 20 * hoch(5, 400.0, P[0]); b.ff2 = 40 * hoch(6, 450.0, P[1]); b.fd = (1 - P[2]) * 0.74 - 0.03; }
            else { b.filterArt = 3; b.ff = 60 * hoch(7, 150.0, P[0]); b.ff2 = 60 * hoch(8, 150.0, P[1]); b.fd = (1 - P[2]) * 0.74 - 0.03; }
            break;
        case 5:
        {
            const double rt = 0.05 * hoch(5, 100.0, P[1]) * zf;
            b.hallZeit = 2.5; b.hallSend = P[2]; b.ersetzt = false; b.lfo = rt;
            if (k == 0) { b.phaser = true; b.phaserRate = rt; }
            else if (k == 1) { b.chMix = 0.5; b.chBasis = 0.0015; b.chTiefe = 0.0035 * P[0] + 0.0005; b.chFb = 0.75; }
            else { b.chMix = 0.5; b.chBasis = 0.0015; b.chTiefe = 0.0045 * P[2]; b.chFb = 0.95 * P[0]; b.hallSend = 0; }
            break;
        }
        case 6:
            b.quelle = 2; b.r1 = 0.5; b.r2 = 2; b.m1 = P[0]; b.m2 = P[1]; b.trocken = P[2];
            if (k == 0) b.verfolger = 4;
            if (k == 2)
            {
                // The floor gives whole semitones from -12 to 12: a knob at 0.5 yields
                // floor(0.4995) = 0, at 1 it yields floor(12.999) = 12.
                b.r1 = std::exp2(std::floor(24.999 * P[0] - 12) / 12); b.r2 = std::exp2(std::floor(24.999 * P[1] - 12) / 12);
                b.m1 = P[2]; b.m2 = P[2]; b.trocken = 1 - 0.7 * P[2];
            }
            break;
        case 7:
            // Variant 1 lets the feedback reach 1.05, above unity, so the repeats can swell by
            // themselves. The tanh in bank's loop is what limits them.
            b.delay = true; b.quelle = 2;
            if (k == 0) { b.zeit = 0.4 * P[0] + 0.001; b.fbLp = 18000; b.chMix = 1; b.chTiefe = 0.008 * P[1]; b.lfo = 0.8; b.hallZeit = 0.8 * hoch(5, 15.0, P[2]); b.hallSend = 1; }
            else if (k == 1) { b.zeit = 0.05 * hoch(6, 16.0, P[1]) * tw; b.fb = 1.05 * P[0]; b.quelle = 0; b.r1 = std::exp2(2 * P[2] - 1); b.fbLp = 1800; b.bits = 6; b.fbBits = 6; }
            else { b.zeit = 0.001 * hoch(7, 40.0, P[1]) * tw; b.fb = 0.98 * P[0]; b.quelle = 0; b.r1 = std::exp2(2 * P[2] - 1); }
            break;
        case 8:
            b.ringAmt = 1;
            if (k == 0) { b.ring = 40 * hoch(5, 100.0, P[0]) * zf; b.verfolger = 4; b.vMix = P[2]; b.filterArt = 1; b.ff = 120 * hoch(6, 100.0, P[0]); b.fd = (1 - P[1]) * 0.74 - 0.03; }
            else if (k == 1) { b.ring = 40 * hoch(7, 100.0, P[0]) * zf; b.glide = 0.15; b.lfo = 0.1 * hoch(8, 80.0, P[1]) * zf; b.hallZeit = 3; b.hallSend = P[2]; b.ersetzt = false; }
            else { b.ringZufall = true; b.ring = 80 * hoch(9, 40.0, P[2]); b.glide = P[0]; b.lfo = 0.2 * hoch(10, 100.0, P[1]) * zf; }
            break;
        case 9:
            b.verfolger = k + 1; b.vMix = P[2]; b.vDampf = (1 - P[1]) * 0.72 - 0.02;
            if (k == 0) b.lfo = 0.5 * hoch(5, 30.0, P[0]);
            else if (k == 1) { b.tremRate = 0.5 * hoch(6, 40.0, P[0]) * zf; b.tremTiefe = 0.9; }
            else b.ff = 80 * hoch(7, 80.0, P[0]);
            break;
        case 10:
            // At P[0] = 0 this gives hold 1 and 16 bits, and bank then skips the crusher stage
            // completely, drive included.
            b.hold = (std::exp2(6.5 * P[0]) - 1) * zf + 1; b.bits = 16 - 12 * P[0];
            if (k == 0) { b.filterArt = 1; b.ff = 80 * hoch(5, 200.0, P[1]); b.fd = 0.4; b.drive = 3 * P[2] + 1; }
            else if (k == 1) { b.lfo = 0.1 * hoch(6, 200.0, P[1]) * zf; b.crushMod = P[2]; }
            else { b.crushMod = -P[1]; b.drive = 3 * P[2] + 1; }
            break;
        case 11:
            b.oszMod = 4 * P[2];
            if (k == 0) { b.osz = 1; b.oszF = 40 * hoch(5, 100.0, P[0]); b.oszLfo = 40 * hoch(6, 100.0, P[1]); }
            else if (k == 1)
            {
                b.osz = 2; b.oszF = 40 * hoch(7, 100.0, P[1]); b.lfo = 0.1 * hoch(8, 80.0, P[0]) * zf;
                b.oszMod = 4 * P[2] - 2;
                if (std::fabs(b.oszMod) < 0.25) b.oszMod = 0.25;   // the glide never flattens to a still tone
            }
            else { b.osz = 3; b.oszF = 40 * hoch(9, 50.0, P[1]); b.filterArt = 4; b.ff = 80 * hoch(10, 100.0, P[0]); b.fd = 0.4; b.lpAnteil = 1 - P[2]; }
            break;
        default:
            b.delay = true; b.fb = 0.85 * P[1]; b.quelle = 2;
            if (k == 0) { b.delayArt = 1; b.zeit = 1.1 * P[0] + 0.3; b.schwelle = 0.5 * P[2] + 0.02; }
            else if (k == 1) { b.delayArt = 1; b.zeit = 0.3 * P[0] + 0.05; b.schwelle = 0.5 * P[2] + 0.02; }
            else { b.delayArt = 2; b.zeit = 0.9 * P[0] + 0.1; b.tempoMod = 2 * P[2] - 1; b.lfo = 0.6; }
            break;
    }
    // Loop gain of each comb for a 60 dB drop after hallZeit seconds, so longer combs get a
    // smaller gain. The floor of 0.1 avoids dividing by a zero time.
    for (int n = 0; n < 4; ++n) b.kamm[n] = hoch(18 + n, 10.0, -3 * (0.0297 + 0.0073 * n) / std::max(b.hallZeit, 0.1));
    b.fbGewicht = 1 - 0.3 * mk[17](std::min(1.0, b.fb), [](double x) { return std::pow(x, 2); });
    b.ringK = mk[16](b.glide, [](double g) { return 1 - std::exp(-1 / ((0.4 * g + 0.002) * rate)); });
}

double VeskEffekt::bank(int prog, double i, const double* P, VeskRauschen& rauschen)
{
    // The settings cost many powers, so they are derived only when the program or a knob differs
    // from the last call; between changes the cached Bank is used.
    if (prog != bankProg || P[0] != bankP[0] || P[1] != bankP[1] || P[2] != bankP[2])
    {
        bankEinstellen(prog, P);
        bankProg = prog;
        for (int n = 0; n < 3; ++n) bankP[n] = P[n];
    }
    const Bank& b = bankWerte;
    const int gr = (prog - 13) / 3;

    // z: 0 follower, 1 ring carrier, 2 ring target, 3 held, 4..9 phaser, 10 phaser fb, 11 fb lowpass,
    // 12 fb highpass, 13 burst ramp, 14 reverb fb, 15..18 comb lowpasses, 19 reverb follower, 20 tremolo phase
    const double ai = std::fabs(i);
    // The follower rises with a time constant of about 1 ms and falls with about 42 ms, so it
    // catches attacks yet rides over single cycles.
    z[0] += (ai - z[0]) * (ai > z[0] ? 0.02 : 0.0005);
    const double E = std::min(1.0, 4 * z[0]);
    double s = i;
    // The tracker and the oscillator read the shared LFO as it stood before this sample's step.
    if (b.verfolger > 0) s = verfolge(b, gr, i, s, z[0]);
    if (b.osz > 0) s = oszillator(b, z[0]);

    lfoPhase += b.lfo / rate;
    const bool wrap = lfoPhase >= 1;
    lfoPhase = frac(lfoPhase);
    const double sn = std::sin(2 * pi * lfoPhase);
    lfoSinus = sn;

    if (b.ringAmt > 0)
    {
        double traeger;
        if (b.ringZufall)
        {
            // A new random carrier target is drawn once per LFO cycle, or when z[2] is still 0
            // after a reset. ringK then glides towards it.
            if (wrap || z[2] <= 0) z[2] = b.ring * std::exp2(3 * rauschen());
            z[1] += (z[2] - z[1]) * b.ringK;
            traeger = z[1];
        }
        else traeger = b.glide > 0.001 ? b.ring * std::exp2(b.glide * sn) : b.ring;
        ph[0] = frac(ph[0] + traeger / rate);
        s *= 1 - b.ringAmt + b.ringAmt * std::sin(2 * pi * ph[0]);
    }
    if (b.hold > 1.001 || b.bits < 15.9)
    {
        // A positive crushMod lets the LFO stretch the hold time, a negative one stretches it as
        // the input gets quieter: at -0.5 and E = 0 the factor is 5.
        const double kf = b.crushMod > 0 ? (0.5 * sn + 0.5) * 4 * b.crushMod + 1 : 1 - 8 * b.crushMod * (1 - E);
        zaehler += 1;
        const double h = std::max(1.0, kf * b.hold);
        if (zaehler >= h)
        {
            zaehler -= h;
            const double B = std::exp2(b.bits);
            z[3] = std::round(std::clamp(b.drive * s, -1.0, 1.0) * B) / B;
        }
        s = z[3] * 0.7;
    }
    if (b.filterArt > 0)
    {
        double f = b.ff;
        if (b.filterArt == 4) f *= std::exp2(5 * std::min(1.0, (8 * b.envAmt + 1) * z[0]));
        f = std::clamp(f, 20.0, 21600.0);
        const double kd = std::max(b.fd, 0.02);
        double band, band2;
        const double lp = svf(f1, s, f, kd, band, mk[2]);
        const double g = mk[2].y;   // the tangent svf just took at f
        switch (b.filterArt)
        {
            case 1: s = lp; break;
            case 2: s = svf(f2, s - (g + 2 * kd) * band - lp, b.ff2, kd, band2, mk[3]); break;
            // Taking out the damped band leaves a notch. The second svf runs only to get band2 for
            // a second notch at ff2, so its return value is ignored.
            case 3: { const double rn = s - 2 * kd * band; svf(f2, rn, b.ff2, kd, band2, mk[3]); s = rn - 2 * kd * band2; break; }
            default:
            {
                // With the oscillator running, lpAnteil blends highpass and lowpass. Otherwise the
                // band is scaled by twice the damping, which offsets the gain of its resonance
                // peak.
                const double u = b.osz > 0 ? (s - 2 * kd * band - lp) * (1 - b.lpAnteil) + lp * b.lpAnteil
                                           : 2 * std::max(kd, 0.1) * band;
                s = b.blend * u + (1 - b.blend) * s;
                break;
            }
        }
    }
    if (b.phaser)
    {
        ph[1] = frac(ph[1] + b.phaserRate / rate);
        const double f = std::min(21600.0, 700 * std::exp2(2.5 * P[0] * std::sin(2 * pi * ph[1])));
        const double t = std::tan(pi * f / rate), kk = (t - 1) / (t + 1);
        double u = s + 0.7 * z[10];
        for (int n = 0; n < 6; ++n)
        {
            const double y = kk * u + z[4 + n];
            z[4 + n] = u - kk * y;
            u = y;
        }
        z[10] = std::tanh(u);
        s = (u + s) / 2;
    }
    double w = 0;
    if (b.delay)
    {
        zeitIst = zeitIst < 0 ? b.zeit : zeitIst + (b.zeit - zeitIst) * (1 - std::exp(-1.0 / 7200));
        const double t = zeitIst * rate;
        if (b.delayArt == 1)
        {
            // z[13] = 0 means idle, so the tiny start value marks a running burst. A loud input
            // can't restart it until the ramp is done.
            if (z[13] <= 0 && ai > b.schwelle) z[13] = 1e-9;
            if (z[13] > 0)
            {
                // The delay grows by 2 samples per sample, so the burst plays the recent input
                // backwards for t samples under a half-sine fade.
                w = l[0].lies(2 * t * z[13] + 2) * std::sin(pi * z[13]);
                z[13] += 1 / std::max(t, 1.0);
                if (z[13] >= 1) z[13] = 0;
            }
        }
        else if (b.delayArt == 2)
        {
            // Negative tempoMod lets the LFO vary the speed of the reversed playback, positive
            // lets noise do it.
            const double rr = b.tempoMod < 0 ? 0.25 * b.tempoMod * sn : 0.25 * b.tempoMod * (0.5 * rauschen() + 0.5);
            ph[2] = frac(ph[2] + (1 + rr) / std::max(t, 1.0));
            const double span = 2 * t - 2, p2 = frac(ph[2] + 0.5);
            w = l[0].lies(2 + span * ph[2]) * fenster(ph[2]) + l[0].lies(2 + span * p2) * fenster(p2);
        }
        else w = l[0].lies(t);
    }
    double m = s, sch1 = 0;
    // quelle 0 needs the shifter even with m1 at 0, because its output sch1 feeds the echo loop
    // below.
    if (b.quelle == 0 || b.m1 > 0 || b.m2 > 0)
    {
        const double q = b.quelle == 0 ? (b.delay ? w : s) : (b.quelle == 1 ? z[14] : s);
        l[1].schreibe(q);
        auto schieber = [&](const Linie& li, double& phase, double r) {
            // The delay changes by about 1 - r samples per sample, so the heads read at speed r.
            // For r = 2 the phase falls by 1/2400, for r = 1 it stands still.
            phase = frac(phase + (1 - r) / 2400);
            const double p2 = frac(phase + 0.5);
            return li.lies(2 + 2398 * phase) * fenster(phase) + li.lies(2 + 2398 * p2) * fenster(p2);
        };
        sch1 = schieber(l[1], ph[3], b.r1);
        double sch2 = 0;
        if (b.m2 > 0) { l[2].schreibe(q); sch2 = schieber(l[2], ph[4], b.r2); }
        m = sch1 * b.m1 + b.trocken * s + sch2 * b.m2;
    }
    if (b.delay)
    {
        double y = onePole(z[11], b.quelle == 0 ? sch1 : w, b.fbLp, mk[4]);
        z[12] += 0.0057 * (y - z[12]);
        y = std::tanh(1.2 * (y - z[12])) / 1.2;
        if (b.fbBits > 0) y = std::round(y * std::exp2(b.fbBits)) / std::exp2(b.fbBits);
        // The current signal must enter the line before m is replaced by the echo; the stages
        // after this hear the echo alone.
        l[0].schreibe(y * b.fb + m);
        m = b.fbGewicht * w;
    }
    if (b.chMix > 0)
    {
        // Adding chTiefe to the swing keeps the delay at or above chBasis plus 0.5 ms. The second
        // voice moves the opposite way.
        const double t1 = l[3].lies((sn * b.chTiefe + b.chBasis + b.chTiefe + 0.0005) * rate);
        const double t2 = b.chZwei ? l[3].lies(((1 - sn) * b.chTiefe + 1.37 * b.chBasis + 0.0005) * rate) : t1;
        l[3].schreibe(std::tanh(t1) * b.chFb + m);
        m = b.chMix * (t1 + t2) / 2 + (1 - b.chMix) * m;
    }
    if (b.tremTiefe > 0)
    {
        z[20] = frac(z[20] + b.tremRate / rate);
        m *= 1 - (0.5 - 0.5 * std::sin(2 * pi * z[20])) * b.tremTiefe;
    }
    if (b.hallSend > 0)
    {
        // With ersetzt set, hallSend merely switches the reverb on and the tail replaces the
        // signal. Without it, hallSend is the send level and the tail is added.
        double x = (b.ersetzt ? 1 : b.hallSend) * m;
        static constexpr double apZeit[2] = {321.6, 484.8};
        for (int n = 0; n < 2; ++n)
        {
            const double dl = l[8 + n].lies(apZeit[n]);
            const double v = x - 0.6 * dl;
            l[8 + n].schreibe(v);
            x = dl + 0.6 * v;
        }
        double summe = 0;
        // Four parallel combs, each with a lowpass in its loop so that highs die away sooner than
        // lows.
        for (int n = 0; n < 4; ++n)
        {
            const double zeit = 0.0297 + 0.0073 * n;
            const double dl = l[4 + n].lies(zeit * rate);
            z[15 + n] += 0.55 * (dl - z[15 + n]);
            l[4 + n].schreibe(x + z[15 + n] * b.kamm[n]);
            summe += dl;
        }
        const double h = 2 * std::tanh(summe * 0.125);
        z[19] += 0.002 * (h - z[19]);
        const double hall = h - z[19];
        // Kept for the next call as the shifter source of quelle 1; the scaled tanh holds that
        // loop's feed below 0.2.
        z[14] = 0.2 * std::tanh(hall);
        m = b.ersetzt ? hall : m + hall;
    }
    return m;
}

} // namespace vyxquib
