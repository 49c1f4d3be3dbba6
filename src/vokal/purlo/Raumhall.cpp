/*
 * Runs a stereo signal one sample at a time through pre-delay, diffuser, eight cross-fed delay
 * lines and band filters, then mixes it with the dry input. The ring buffers share one block of
 * doubles, reached directly or through a table view, and are addressed by whole-number write
 * positions that advance together at the end of a sample. The owner sets the inputs and then calls
 * rechneProbe, which glides private copies of them and recomputes coefficients only while those
 * copies still move. leeren restarts both signal state and glides.
 */
#include "Raumhall.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;
typedef double V4 __attribute__((vector_size(32)));
typedef int64_t L4 __attribute__((vector_size(32)));

// floor(z) lane by lane for |z| < 2^51: rounded to a whole number, one less where that rounded up.
VYX_INLINE V4 abrunden(V4 z)
{
    // The constant is 1.5 x 2^52. At that size a double has no fraction bits, so the sum rounds to
    // a whole number and the subtraction gives it back: 2.7 becomes 3, which is above 2.7, so the
    // result is 2. The two operations must stay in this order and must not be folded together.
    const V4 n = (z + 6755399441055744.0) - 6755399441055744.0;
    return n > z ? n - 1.0 : n;
}
// Line lengths in milliseconds at size 100. rechneProbe scales them, so at size 50 the first line
// is 71 x 48 x 0.5 = 1704 samples long.
constexpr double zeilenMs[8] = { 71, 111, 235, 297, 307, 347, 381, 400 };
constexpr int diffLinks[4] = { 113, 162, 240, 336 };
constexpr int diffRechts[4] = { 127, 181, 267, 361 };
// Start offsets in the shared block. The eight lines take 131072 values each from offset 0, each
// pre-delay ring takes 65536 and each diffuser stage 2048. These sizes recur as wrap lengths in
// rechneProbe, so both must change together.
constexpr double vorAnfang[2] = { 2097152.0, 2162688.0 };
constexpr double diffAnfang[2][4] = { { 2301952.0, 2304000.0, 2306048.0, 2308096.0 },
                                      { 2310144.0, 2312192.0, 2314240.0, 2316288.0 } };

// Modulation speed in Hz: 0.11 for the first line up to 0.411 for the eighth. Different rates keep
// the lines from swinging in step.
constexpr double rate(int k) { return 0.11 + 0.043 * k; }

int paritaet(int x)
{
    int n = 0;
    // x & (x - 1) clears the lowest set bit, so the loop runs once per set bit: 6 goes to 4 and
    // then 0, giving two bits and even parity.
    for (; x; x &= x - 1) ++n;
    return n & 1;
}

// Signs of the Hadamard matrix: row i, column j is negative when i & j has odd parity.
struct Vorzeichen
{
    double w[8][8];
    Vorzeichen()
    {
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) w[i][j] = paritaet(i & j) ? -1.0 : 1.0;
    }
};
const Vorzeichen hadamard;

// One smoothed input: a glide from c towards x (a non-finite x counts as 0), or x itself
// on the first sample.
VYX_INLINE double glaette(double c, double x, bool geglaettet)
{
    x = std::isfinite(x) ? x : 0.0;
    // Each sample closes a thousandth of the gap, so about 37 % of a jump is left after 1000
    // samples, or 21 ms.
    return geglaettet ? c + 0.001 * (x - c) : x;
}

// x mod n for the positions here: one step past the end wraps to the start exactly as
// fmod does; anything else goes to fmod.
VYX_INLINE double rest(double x, double n)
{
    if (x >= 0.0 && x < n) return x;
    if (x >= n && x < 2.0 * n) return x - n;
    return std::fmod(x, n);
}
} // namespace

Raumhall::Raumhall() : speicher(new double[speicherZahl]())
{
    // The table keeps a raw pointer to the block that speicher owns, so replacing the block means
    // setting the table again.
    tab.werte = speicher.get();
    tab.anzahl = speicherZahl;
    // The values follow the order of the Eingang enum; a new entry there must be inserted here at
    // the same place.
    const double standard[eingangZahl] = { 0, 50, 0, 50, 220, 220, 50, 12, 0, 100, 60, 50, 60, 10, 100, 20,
                                           0, 0, 0, 0, 1, 40, 0, 1, 0, 0, 0, 300, 0, 20, 20000 };
    std::copy(standard, standard + eingangZahl, ein);
    leeren();
}

void Raumhall::leeren()
{
    // With the flag down, the next sample takes the inputs as they are instead of gliding up from
    // the zeros set below.
    geglaettet = false;
    w = p = q = kurz = 0;
    sWet = sSize = sDecay = sTone = sPredelay = sModdepth = sDiffusion = sLowcut = sHighcut = 0;
    std::fill(std::begin(band), std::end(band), 0.0);
    for (int k = 0; k < 16; ++k)
    {
        daempfung[k] = dcEin[k] = dcAus[k] = 0.0;
        // The first eight phases are spread evenly over one cycle, 0, 1/8 and so on; the other
        // eight fall halfway between them, from 1/16 to 15/16.
        phase[k] = k < 8 ? k / 8.0 : (2.0 * k - 15.0) / 16.0;
    }
    stille = 0;
    // Far outside the input ranges, so the next sample finds a difference and computes the
    // coefficients afresh.
    merkTone = merkSize = merkDecay = merkLow = merkHigh = -1e300;
    std::memset(speicher.get(), 0, sizeof(double) * speicherZahl);
}

// Touches none of the five inputs that setzeRaum writes, so the two can be called in either order.
void Raumhall::festeWerte()
{
    ein[mode] = ein[mode2] = ein[amount] = ein[amount2] = 0;
    ein[lines] = 1;
    ein[diffusion] = 70;
    ein[width] = 100;
    ein[moddepth] = 20;
    ein[lowcut] = 100;
    ein[highcut] = 18000;
    ein[gain] = ein[limit] = ein[freeze] = ein[shimmer] = ein[duck] = ein[lfo_depth] = ein[matrix] = 0;
}

void Raumhall::setzeRaum(double sizeProzent, double dampProzent, double predelayMs, double mixProzent)
{
    // Size drives two inputs at once: 50 % gives a size of 55 and a decay of 52.5, so larger rooms
    // also ring longer. Damping is turned round into tone, where 100 is the brightest.
    const double s = std::clamp(sizeProzent / 100.0, 0.0, 1.0);
    ein[size] = 10 + 90 * s;
    ein[decay] = 25 + 55 * s;
    ein[tone] = 100 - 100 * std::clamp(dampProzent / 100.0, 0.0, 1.0);
    ein[predelay] = std::clamp(predelayMs, 0.0, 250.0);
    ein[wet] = 100 * std::clamp(mixProzent / 100.0, 0.0, 1.0);
}

VYX_KLONE void Raumhall::rechneProbe(const double e[2], double aus[2])
{
    // Read before the flag is raised below, so all nine inputs see the same first-sample state.
    const bool g = geglaettet;
    sWet = glaette(sWet, ein[wet], g);
    sSize = glaette(sSize, ein[size], g);
    sDecay = glaette(sDecay, ein[decay], g);
    sTone = glaette(sTone, ein[tone], g);
    sPredelay = glaette(sPredelay, ein[predelay], g);
    sModdepth = glaette(sModdepth, ein[moddepth], g);
    sDiffusion = glaette(sDiffusion, ein[diffusion], g);
    sLowcut = glaette(sLowcut, ein[lowcut], g);
    sHighcut = glaette(sHighcut, ein[highcut], g);
    geglaettet = true;
    // Counts as off only when the wet input is zero and its glide has practically ended. The
    // network then gets silence, but it still rings out before it is skipped.
    const bool aus_ = ein[wet] <= 0.0 && sWet < 0.001;
    const double spitze = std::max(std::fabs(e[0]), std::fabs(e[1]));
    const double lebt = aus_ ? 0.0 : spitze;
    if (lebt > 0.00001) stille = 0;
    const double r = sWet / 100.0;
    // 72000 samples outlast the longest pre-delay setzeRaum allows (12000) plus the longest line
    // at size 100 (19200), so sound still on its way is not cut off.
    if (stille >= 72000)
    {
        aus[0] = (1.0 - r) * e[0];
        aus[1] = (1.0 - r) * e[1];
        // The modulation keeps turning during the pause, while write positions, filters and memory
        // stand still until input above the threshold returns.
        for (int k = 0; k < 16; ++k)
        {
            phase[k] += rate(k) / 48000.0;
            phase[k] -= std::floor(phase[k]);
        }
        return;
    }
    // Pre-delay.
    const double g0 = aus_ ? 0.0 : 1.0;
    double x[2];
    // The limit stays below the ring length of 65536, so a negative read position needs just one
    // wrap.
    const double D = std::clamp(sPredelay * 48.0, 0.0, 60000.0);
    double lesePos = p - D;
    if (lesePos < 0) lesePos += 65536.0;
    const double li = std::floor(lesePos), lf = lesePos - li;
    for (int c = 0; c < 2; ++c)
    {
        // Written before the read, so that a delay of zero returns the current sample. Fractional
        // delays, which occur during a glide, blend two neighbours.
        tab.schreiben(e[c] * g0, vorAnfang[c] + p);
        x[c] = (1 - lf) * tab.lesen(vorAnfang[c] + li) + lf * tab.lesen(vorAnfang[c] + rest(li + 1, 65536.0));
    }
    // Diffusion.
    const double b = std::clamp(sDiffusion / 100.0, 0.0, 1.0);
    if (b > 0)
    {
        // The all-pass gain runs from 0.3 to 0.75; a diffusion of 70 gives 0.615.
        const double g = 0.3 + 0.45 * b;
        for (int c = 0; c < 2; ++c)
        {
            double a = x[c];
            for (int st = 0; st < 4; ++st)
            {
                const int n = c == 0 ? diffLinks[st] : diffRechts[st];
                double pos = q - n;
                if (pos < 0) pos += 2048.0;
                // Whole positions inside the stage's memory: the table's clamp is the identity.
                double* const stufe = speicher.get() + (int64_t) diffAnfang[c][st];
                const double z = stufe[(int64_t) pos];
                // The stored value is the input plus g times the delayed one, and the output takes
                // g times the stored value off again. This passes all frequencies at equal level
                // and only smears them in time.
                const double v = a + g * z;
                stufe[(int64_t) q] = v;
                a = z - g * v;
            }
            x[c] = x[c] + b * (a - x[c]);
        }
    }
    // Delay lines.
    double o[8];
    const double R = sModdepth / 100.0 * 144.0;
    // The smoothed inputs settle after a change; until then every sample recomputes.
    if (sTone != merkTone)
    {
        merkTone = sTone;
        // One-pole coefficient for a cutoff that rises from 400 Hz at tone 0 to 16 kHz at tone
        // 100.
        merkE = std::exp(-2.0 * pi * 400.0 * std::pow(40.0, std::clamp(sTone, 0.0, 100.0) / 100.0) / 48000.0);
    }
    if (sSize != merkSize || sDecay != merkDecay)
    {
        merkSize = sSize;
        merkDecay = sDecay;
        // Decay time in samples, from 0.3 s at 0 to 12 s at 100; 50 gives about 1.9 s.
        const double T = 0.3 * std::pow(40.0, sDecay / 100.0) * 48000.0;
        for (int k = 0; k < 8; ++k)
        {
            merkD[k] = std::clamp(zeilenMs[k] * 48.0 * sSize / 100.0, 64.0, 100000.0);
            // Loss per pass, chosen so that a line has fallen by 60 dB after T samples. A line of
            // 1704 samples with T near 91074 gets about 0.879, and longer lines lose more per
            // pass, so all fade at the same pace.
            merkG[k] = std::pow(10.0, -3.0 * merkD[k] / T);
        }
    }
    const double E = merkE;
    // The eight lines side by side as two vectors of four lanes: modulation, read positions,
    // the reads, then damping, DC block and saturation.
    double ii[8], ff[8], y8[8];
    bool direkt = true;
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h)
    {
        V4 ph, d;
        // Copied rather than cast, because the member arrays are not guaranteed the 32-byte
        // alignment of the vector type.
        std::memcpy(&ph, phase + 4 * h, sizeof ph);
        std::memcpy(&d, merkD + 4 * h, sizeof d);
        const V4 m = Naeherung::sinZweiPiBahnen(ph);
        ph += h == 0 ? V4 { rate(0), rate(1), rate(2), rate(3) } / 48000.0 : V4 { rate(4), rate(5), rate(6), rate(7) } / 48000.0;
        ph -= abrunden(ph);
        std::memcpy(phase + 4 * h, &ph, sizeof ph);
        V4 pos = w - (m * R + d);
        pos = pos < 0 ? pos + 131072.0 : pos;
        V4 i = abrunden(pos);
        // abrunden holds only below 2^51. A lane beyond that, or a NaN, fails the comparison and
        // sends the group to std::floor.
        const L4 klein = (pos > -2251799813685248.0) & (pos < 2251799813685248.0);
        if (!(klein[0] & klein[1] & klein[2] & klein[3]))
            for (int k = 0; k < 4; ++k) i[k] = std::floor(pos[k]);
        const V4 f = pos - i;
        // 131072 itself can occur: a position a hair below zero rounds up to it when the line
        // length is added. NaN fails here too and takes the table path.
        const L4 drin = (i >= 0.0) & (i <= 131072.0);
        direkt &= (drin[0] & drin[1] & drin[2] & drin[3]) != 0;
        std::memcpy(ii + 4 * h, &i, sizeof i);
        std::memcpy(ff + 4 * h, &f, sizeof f);
    }
    // Read positions from 0 to one past a line's end address its memory (or the next line's
    // first value, as the table does) directly; anything else goes through the table.
    if (direkt)
    {
        const double* const m0 = speicher.get();
        for (int k = 0; k < 8; ++k)
        {
            const double i = ii[k], f = ff[k];
            const double i1 = i + 1.0 < 131072.0 ? i + 1.0 : i + 1.0 - 131072.0;
            const int64_t basis = (int64_t) k * 131072;
            y8[k] = (1 - f) * m0[basis + (int64_t) i] + f * m0[basis + (int64_t) i1];
        }
    }
    else
        for (int k = 0; k < 8; ++k)
        {
            const double basis = k * 131072.0, i = ii[k], f = ff[k];
            y8[k] = (1 - f) * tab.lesen(basis + i) + f * tab.lesen(basis + rest(i + 1, 131072.0));
        }
    double hh[8];
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h)
    {
        V4 y, dmp, g, dcE, dcA;
        std::memcpy(&y, y8 + 4 * h, sizeof y);
        std::memcpy(&dmp, daempfung + 4 * h, sizeof dmp);
        std::memcpy(&g, merkG + 4 * h, sizeof g);
        std::memcpy(&dcE, dcEin + 4 * h, sizeof dcE);
        std::memcpy(&dcA, dcAus + 4 * h, sizeof dcA);
        // Low-pass first, then the decay gain, then a DC block with its pole at 0.995, which
        // removes what lies below roughly 38 Hz and would otherwise pile up in the loop.
        dmp = (1 - E) * y + E * dmp;
        const V4 v = g * dmp;
        const V4 hv = v - dcE + 0.995 * dcA;
        std::memcpy(daempfung + 4 * h, &dmp, sizeof dmp);
        std::memcpy(dcEin + 4 * h, &v, sizeof v);
        std::memcpy(dcAus + 4 * h, &hv, sizeof hv);
        std::memcpy(hh + 4 * h, &hv, sizeof hv);
    }
    for (int k = 0; k < 8; ++k) o[k] = Naeherung::tanh(hh[k]);
    // The matrix rows have length sqrt(8), so this factor makes the mixing keep the energy. The
    // decay is then left to the gains and filters in the lines.
    const double skal = 1.0 / std::sqrt(8.0);
    // The matrix rows as lanes, each summing its columns in order (the matrix is symmetric,
    // so column j is row j); w is a whole position inside every line.
    V4 zeileA = {}, zeileB = {};
    for (int j = 0; j < 8; ++j)
    {
        V4 a, b;
        std::memcpy(&a, hadamard.w[j], sizeof a);
        std::memcpy(&b, hadamard.w[j] + 4, sizeof b);
        zeileA += a * o[j];
        zeileB += b * o[j];
    }
    // The left input feeds the even lines and the right one the odd lines, matching the output
    // taps further down.
    const V4 halb = { 0.5 * x[0], 0.5 * x[1], 0.5 * x[0], 0.5 * x[1] };
    const V4 neuA = zeileA * skal + halb, neuB = zeileB * skal + halb;
    double* const schreib = speicher.get() + (int64_t) w;
    for (int i = 0; i < 4; ++i)
    {
        schreib[(int64_t) i * 131072] = neuA[i];
        schreib[(int64_t) (i + 4) * 131072] = neuB[i];
    }
    double y[2] = { 0.5 * (o[0] + o[2] + o[4] + o[6]), 0.5 * (o[1] + o[3] + o[5] + o[7]) };
    if (sLowcut != merkLow || sHighcut != merkHigh)
    {
        merkLow = sLowcut;
        merkHigh = sHighcut;
        merkA = std::exp(-2.0 * pi * std::clamp(sLowcut, 1.0, 21600.0) / 48000.0);
        merkC = std::exp(-2.0 * pi * std::clamp(sHighcut, 1.0, 21600.0) / 48000.0);
    }
    const double a = merkA, cc = merkC;
    for (int c = 0; c < 2; ++c)
    {
        double* st = band + 4 * c;
        st[0] = a * st[0] + (1 - a) * y[c];
        // The second stage runs on what the first one leaves, so taking both off removes the lows
        // twice over. The states are updated even while the cut is bypassed at 20.5 Hz or below.
        st[2] = a * st[2] + (1 - a) * (y[c] - st[0]);
        if (sLowcut > 20.5) y[c] = y[c] - st[0] - st[2];
        st[1] = cc * st[1] + (1 - cc) * y[c];
        st[3] = cc * st[3] + (1 - cc) * st[1];
        if (sHighcut < 19999.0) y[c] = st[3];
    }
    aus[0] = r * y[0] + (1 - r) * e[0];
    aus[1] = r * y[1] + (1 - r) * e[1];
    // Tests the wet signal before the mix, so a low wet setting does not hide a tail that is still
    // ringing.
    if (lebt <= 0.00001 && std::max(std::fabs(y[0]), std::fabs(y[1])) < 0.00001) stille += 1;
    else stille = 0;
    w = rest(w + 1, 131072.0);
    p = rest(p + 1, 65536.0);
    kurz = rest(kurz + 1, 4096.0);
    q = rest(q + 1, 2048.0);
}

} // namespace vyxquib
