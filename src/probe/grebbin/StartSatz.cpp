/*
 * Synthesises a short stereo loop from sine waves and noise, without reading any file. Each
 * instrument is added into its own pair of buffers; the peak of their sum then sets one gain that
 * is applied to the mix and the stems alike, so the stems still add up to the mix. The noise
 * starts from a fixed state and is drawn in a fixed order, so a rebuild gives the same sound.
 * startSatzHolen guards the build and hands the same finished object to its callers.
 */
#include "StartSatz.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace grebbin
{
namespace
{
// 16 beats of 24000 samples, which is 8 seconds at 48000 Hz. The positions below are counted in
// these beats.
constexpr int laenge = 384000;
constexpr double pi2 = 6.283185307179586;

// Linear congruential generator that wraps at 32 bits. Only the upper 24 bits are used, which a
// float holds exactly; they map 0 to -1 and the largest value to just below 1.
struct Rauschen
{
    uint32_t zustand = 20261118u;
    float naechstes()
    {
        zustand = zustand * 1664525u + 1013904223u;
        return float(zustand >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

// Mixes into the buffer instead of overwriting, so overlapping notes sum up. Positions outside the
// loop are ignored, so a long tail cannot write past the end.
void add(std::vector<float>& b, int64_t i, double v)
{
    if (i >= 0 && i < laenge)
        b[size_t(i)] = float(double(b[size_t(i)]) + v);
}

// Same order as the parts: the mix first, then the stems as listed in quellen.
const char* const namen[5] = { "(generated start set)", "(generated start set: drums)", "(generated start set: bass)",
                               "(generated start set: lead)", "(generated start set: chords)" };
} // namespace

void startSatzErzeugen(StartSatz& s)
{
    std::vector<float> dl(laenge), dr(laenge), bl(laenge), br(laenge), ll(laenge), lr(laenge), cl(laenge), cr(laenge);
    Rauschen rausch;
    const double bassF[4] = { 55.0, 43.654, 65.406, 48.999 };
    const double akk[4][3] = { { 220.0, 261.63, 329.63 }, { 174.61, 220.0, 261.63 }, { 261.63, 329.63, 392.0 },
                               { 196.0, 246.94, 293.66 } };
    for (int w = 0; w < 4; ++w)
    {
        for (int i = 0; i < 4; ++i)
        {
            const int64_t c = int64_t(4 * w + i) * 24000;
            // Kick on beats 1 and 3, with an extra one on the last beat of the fourth bar.
            if (i == 0 || i == 2 || (w == 3 && i == 3))
            {
                double p = 0.0;
                for (int l = 0; l < 16320; ++l)
                {
                    const double t = l / 48000.0;
                    // The pitch falls from 166 Hz towards 46 Hz, so the phase is summed up step by
                    // step; multiplying the momentary frequency by t would give a wrong sweep.
                    p += (120.0 * std::exp(-32.0 * t) + 46.0) * pi2 / 48000.0;
                    const double v = std::exp(-8.5 * t) * std::sin(p) * 0.95;
                    add(dl, c + l, v);
                    add(dr, c + l, v);
                }
            }
            if (i == 1 || i == 3)
                for (int k = 0; k < 11520; ++k)
                {
                    const double t = k / 48000.0;
                    // Snare and hi-hats draw from the same generator. Changing a length or the
                    // order here changes the noise of what follows.
                    const double x = rausch.naechstes();
                    const double v = std::exp(-26.0 * t) * std::sin(pi2 * 190.0 * t) * 0.42 + std::exp(-20.0 * t) * x * 0.5;
                    add(dl, c + k, 0.95 * v);
                    add(dr, c + k, v);
                }
            for (int h = 0; h < 2; ++h)
            {
                // The last half beat of each bar is an open hat: 160 ms with a slower decay,
                // against 50 ms for the others.
                const bool offen = i == 3 && h == 1;
                const int lang = offen ? 7680 : 2400;
                const double abfall = offen ? 22.0 : 95.0;
                const int64_t start = c + h * 12000;
                float q = 0.0f;
                for (int m = 0; m < lang; ++m)
                {
                    const float x = rausch.naechstes();
                    const float g = float(std::exp(-(m / 48000.0) * abfall) * 0.2);
                    // The difference between neighbouring noise values weakens the low
                    // frequencies, which leaves the bright hiss.
                    const float v = g * (x - q);
                    q = x;
                    add(dl, start + m, 0.75 * double(v));
                    add(dr, start + m, double(v));
                }
            }
        }
        for (int e = 0; e < 8; ++e)
        {
            const int64_t start = int64_t(std::floor((4.0 * w + 0.5 * e) * 24000.0));
            // Eighth notes on the bar's root; the fourth and eighth of them jump up an octave, for
            // instance from 55 to 110 Hz.
            const double g = e % 4 == 3 ? 2.0 * bassF[w] : bassF[w];
            for (int k = 0; k < 11040; ++k)
            {
                const double t = k / 48000.0;
                // tanh adds overtones by saturating, and the factor with -700 lets the note rise
                // from zero within a few milliseconds, so it does not start with a click.
                const double v = std::tanh((0.35 * std::sin(pi2 * 2.0 * g * t) + std::sin(pi2 * g * t)) * 1.6)
                                 * (1.0 - std::exp(-700.0 * t)) * std::exp(-3.2 * t) * 0.5;
                add(bl, start + k, v);
                add(br, start + k, v);
            }
        }
        for (int d = 0; d < 3; ++d)
        {
            const double f = akk[w][d];
            for (int seite = 0; seite < 2; ++seite)
            {
                // Left is tuned 0.3 percent down and right 0.3 percent up, about 5 cents each,
                // which makes the chord sound wide.
                const double verstimmt = seite == 0 ? 0.997 : 1.003;
                std::vector<float>& ziel = seite == 0 ? cl : cr;
                for (int n = 0; n < 96000; ++n)
                {
                    const double t = n / 48000.0;
                    double summe = 0.0;
                    for (int h = 1; h <= 6; ++h)
                        summe += std::sin(h * verstimmt * f * pi2 * t + d) / h;
                    // Fades in over 90 ms and out over the last 14400 samples (0.3 s), so the
                    // chord change at the bar line does not click.
                    add(ziel, int64_t(96000) * w + n,
                        summe * std::min(1.0, t / 0.09) * std::min(1.0, (96000.0 - n) / 14400.0) * 0.075);
                }
            }
        }
    }
    const double lead[16] = { 440.0, 523.25, 659.25, 587.33, 523.25, 440.0, 392.0, 329.63,
                              440.0, 659.25, 783.99, 659.25, 587.33, 523.25, 440.0, 329.63 };
    for (int q = 0; q < 16; ++q)
        for (int k = 0; k < 20400 && q * 24000 + k < laenge; ++k)
        {
            const double t = k / 48000.0;
            const double ff = lead[q] * (1.0 + 0.004 * std::sin(pi2 * 5.5 * t));
            const double v = (0.4 * std::sin(pi2 * 2.0 * ff * t) + std::sin(pi2 * ff * t) + 0.18 * std::sin(pi2 * 3.0 * ff * t))
                             * std::exp(-3.0 * t) * std::min(1.0, t / 0.012) * 0.22;
            add(ll, q * 24000 + k, v);
            add(lr, q * 24000 + k, v);
        }
    float spitze = 0.0f;
    for (int i = 0; i < laenge; ++i)
    {
        const float a = dl[size_t(i)] + bl[size_t(i)] + ll[size_t(i)] + cl[size_t(i)];
        const float b = dr[size_t(i)] + br[size_t(i)] + lr[size_t(i)] + cr[size_t(i)];
        spitze = std::max({ spitze, std::fabs(a), std::fabs(b) });
    }
    // Brings the louder channel of the mix to a peak of 0.89. The lower bound avoids a division by
    // zero if the buffers were silent.
    const float gain = 0.89f / std::max(spitze, 0.000001f);
    const std::vector<float>* quellen[4][2] = { { &dl, &dr }, { &bl, &br }, { &ll, &lr }, { &cl, &cr } };
    for (int e = 0; e < 5; ++e)
    {
        vyxbib::GeladeneDatei& d = s.teile[e];
        d.links.assign(laenge, 0.0f);
        d.rechts.assign(laenge, 0.0f);
        for (int i = 0; i < laenge; ++i)
        {
            if (e == 0)
            {
                d.links[size_t(i)] = (dl[size_t(i)] + bl[size_t(i)] + ll[size_t(i)] + cl[size_t(i)]) * gain;
                d.rechts[size_t(i)] = (dr[size_t(i)] + br[size_t(i)] + lr[size_t(i)] + cr[size_t(i)]) * gain;
            }
            else
            {
                d.links[size_t(i)] = (*quellen[e - 1][0])[size_t(i)] * gain;
                d.rechts[size_t(i)] = (*quellen[e - 1][1])[size_t(i)] * gain;
            }
        }
        d.name = namen[e];
        // These raw pointers refer to the part's own vectors and name. They are set after those
        // are filled and would have to be set again if one of them were resized or replaced.
        d.daten.links = d.links.data();
        d.daten.rechts = d.rechts.data();
        d.daten.frames = laenge;
        d.daten.kanaele = 2;
        d.daten.rate = 48000.0;
        d.daten.name = d.name.c_str();
    }
}

std::shared_ptr<StartSatz> startSatzHolen()
{
    static std::once_flag einmal;
    static std::shared_ptr<StartSatz> satz;
    // Concurrent callers block here until the build is done. satz is assigned only after it is
    // complete, and if the build throws, std::call_once lets the next caller try again.
    std::call_once(einmal, [] {
        auto s = std::make_shared<StartSatz>();
        startSatzErzeugen(*s);
        satz = std::move(s);
    });
    return satz;
}

} // namespace grebbin
