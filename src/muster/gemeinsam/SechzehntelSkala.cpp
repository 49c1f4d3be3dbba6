/*
 * Turns cent lists into integer tables of 1/16 cent, where a semitone is 1600 and an octave 19200,
 * and maps scale steps to a MIDI note plus bend. Floating point is used only while a scale is set;
 * ton works on integers, so a step gives the same result each time.
 */
#include "SechzehntelSkala.h"

#include <algorithm>
#include <cmath>

namespace vyxmuster
{
namespace
{
constexpr int64_t durTabelle[7] = {0, 3200, 6400, 8000, 11200, 14400, 17600};

int64_t abrunden(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
} // namespace

void SechzehntelSkala::grundskala(int note)
{
    for (int i = 0; i < 7; ++i)
        tabelle[i] = durTabelle[i];
    stufen = 7;
    periode = 19200;
    stimmung = 0;
    grundton = std::clamp(note, 0, 127);
    anzeigeStufen.store(7, std::memory_order_relaxed);
}

void SechzehntelSkala::setzen(int g, const float* cent, int zahl, float periodeCent, double a4Hz)
{
    if (cent == nullptr || zahl < 1)
    {
        grundskala(60 + ((g % 12) + 12) % 12);
        return;
    }
    // A period beyond a million cents is no scale; it is taken as the octave.
    const double p = periodeCent > 10.0f && periodeCent < 1.0e6f ? (double) periodeCent : 1200.0;
    std::fill(tabelle, tabelle + 128, 0);
    int n = 1;
    double letzte = 0.0;
    for (int i = 0; i < zahl && n < 128; ++i)
    {
        const double c = cent[i];
        // Keeps the table strictly ascending between root and period, which both already count as
        // steps; entries within half a cent of either are dropped, as are non-finite ones.
        if (std::isfinite(c) && c >= 0.5 && c <= p - 0.5 && c > letzte + 0.01)
        {
            tabelle[n++] = std::llround(c * 16.0);
            letzte = c;
        }
    }
    stufen = n;
    anzeigeStufen.store(n, std::memory_order_relaxed);
    periode = std::llround(p * 16.0);
    grundton = std::clamp(g, 0, 127);
    stimmung = (a4Hz > 100.0 && a4Hz < 1000.0 && std::fabs(a4Hz - 440.0) > 1e-6)
                   ? std::llround(std::log2(a4Hz / 440.0) * 1200.0 * 16.0)
                   : 0;
}

void SechzehntelSkala::ton(int oktave, int32_t s, bool stimmungImTon, int* note, int* bend) const
{
    const int64_t n = std::max(1, stufen);
    const int64_t d = (int64_t) oktave * n + s;
    // Floor division keeps the table index in 0..n-1 below the root too: step -1 of the major
    // scale gives k -1 and i 6, so c is 17600 - 19200 = -1600, one semitone down.
    const int64_t k = abrunden(d, n);
    const int64_t i = d - k * n;
    int64_t c = k * periode + tabelle[i];
    if (stimmungImTon)
        c += stimmung;
    const int64_t halb = abrunden(2 * c + 1600, 3200);
    int64_t t = grundton + halb;
    // Folds by whole octaves to keep the pitch class: 128 becomes 116, 140 also 116, and -1
    // becomes 11.
    if (t > 127)
        t = 116 + (t - 128) % 12;
    else if (t < 0)
        t = ((t % 12) + 12) % 12;
    *note = (int) t;
    // The remainder is scaled so that 76800 units, 48 semitones, make 8192 bend steps; adding half
    // the divisor rounds to nearest. With c = 800, halb is 1, the remainder is -800 and the bend
    // is 8192 - 85 = 8107.
    const int64_t b = 8192 + abrunden((c - 1600 * halb + (stimmungImTon ? 0 : stimmung)) * 16384 + 76800, 153600);
    *bend = (int) std::clamp<int64_t>(b, 0, 16383);
}

} // namespace vyxmuster
