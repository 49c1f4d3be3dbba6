// Reverse and filter stones.
#include "Steine.h"
#include <algorithm>
#include <cmath>

namespace lucenth
{

void SteinReverse::vorbereiten()
{
    for (int c = 0; c < 2; ++c)
    {
        betragRing[c].assign(ringGroesse, 0.0f);
        frequenzRing[c].assign(ringGroesse, 0.0f);
    }
    leeren();
}

void SteinReverse::leeren()
{
    // The ring data may stay: the marker makes the next rechne start over, and frames before
    // ersterRahmen are not read.
    for (int c = 0; c < 2; ++c) ersterRahmen[c] = letzterRahmen[c] = ~0ull;
}

// Stores each frame in a ring and plays the frames before the current segment backwards,
// crossfading from the previous segment. The output holds just the reversed signal, so it is
// silent until enough history exists. Frame numbers must rise by one per channel; a gap restarts
// the history.
void SteinReverse::rechne(Spektrum& s, float a, float b, float c)
{
    if (betragRing[0].empty() || s.binZahl < 3 || s.binZahl > maxBins || !s.betrag || !s.frequenz || !s.umfeld) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    const uint64_t t = s.umfeld->rahmenNummer;
    const int R = ringGroesse / n;
    const float h = std::max(s.hopSekunden, 1e-6f);
    Segment& g = seg[ch];
    if (letzterRahmen[ch] == ~0ull || t != letzterRahmen[ch] + 1 || g.ringLaenge != R)
    {
        ersterRahmen[ch] = t;
        g = Segment{};
        g.ringLaenge = R;
        g.segmentStart = t;
    }
    letzterRahmen[ch] = t;
    if (g.segmentLaenge == 0 || t >= g.segmentStart + (uint64_t) g.segmentLaenge)
    {
        uint64_t start = t;
        if (g.segmentLaenge > 0)
        {
            g.vorigerSpielbar = g.spielbar;
            g.vorigerStart = g.segmentStart;
            g.vorigeLaenge = g.segmentLaenge;
            g.vorigerAktiv = true;
            start = t >= g.segmentStart + 2 * (uint64_t) g.segmentLaenge ? t : g.segmentStart + (uint64_t) g.segmentLaenge;
        }
        g.segmentStart = start;
        const int half = (R - 2) / 2;
        // 0.1 s at a = 0 up to 2 s at a = 1, in frames. Playing backwards moves away from the
        // present by two frames per frame, so a segment may fill about half the ring.
        const int L = std::clamp((int) (0.1f * std::pow(20.0f, a) / h + 0.5f), 2, std::max(2, half - 1));
        g.segmentLaenge = L;
        const int gewollt = (int) (c * 0.5f * (float) L + 0.5f);
        // During a crossfade the previous segment reads on past its end; this room keeps those
        // older frames within the ring.
        const int platz = half - std::max(L, g.vorigerAktiv ? g.vorigeLaenge : 0);
        g.blende = std::min(L, std::max(0, std::min(gewollt, platz)));
        // Needs a full segment of history before the start, otherwise the segment stays silent.
        g.spielbar = g.segmentStart >= ersterRahmen[ch] + (uint64_t) L;
    }
    const uint64_t p = t - g.segmentStart;
    float gIn = 1.0f, gOut = 0.0f;
    if (g.blende > 0 && p < (uint64_t) g.blende)
    {
        const float sn = std::sin(((float) p + 0.5f) * 1.5707964f / (float) g.blende);
        gIn = sn * sn;
        gOut = 1.0f - sn * sn;
    }
    // Accepts frames recorded since the restart and still held. Their age lies between 1 and R -
    // 2, so a row being read is not the row written below.
    auto lesbar = [&](uint64_t u) { return u >= ersterRahmen[ch] && t - u < (uint64_t) (R - 1); };
    const float* BR = betragRing[ch].data();
    const float* FR = frequenzRing[ch].data();
    const float *jetztB = nullptr, *jetztF = nullptr, *vorB = nullptr, *vorF = nullptr;
    // The last test keeps the unsigned subtraction from wrapping near frame 0.
    if (g.spielbar && gIn > 0.0f && p + 1 <= g.segmentStart)
    {
        // A segment starting at frame 100 plays 99, 98, 97 at frames 100, 101, 102.
        const uint64_t u = g.segmentStart - 1 - p;
        if (lesbar(u))
        {
            jetztB = BR + (size_t) (u % (uint64_t) R) * (size_t) n;
            jetztF = FR + (size_t) (u % (uint64_t) R) * (size_t) n;
        }
    }
    if (g.vorigerAktiv && gOut > 0.0f && g.blende > 0 && g.vorigerSpielbar)
    {
        const uint64_t q = t - g.vorigerStart;
        if (q + 1 <= g.vorigerStart)
        {
            const uint64_t u = g.vorigerStart - 1 - q;
            if (lesbar(u))
            {
                vorB = BR + (size_t) (u % (uint64_t) R) * (size_t) n;
                vorF = FR + (size_t) (u % (uint64_t) R) * (size_t) n;
            }
        }
    }
    const size_t zeile = (size_t) (t % (uint64_t) R) * (size_t) n;
    float* WB = betragRing[ch].data() + zeile;
    float* WF = frequenzRing[ch].data() + zeile;
    const float rueck = b * 0.9f;
    for (int k = 0; k < n; ++k)
    {
        const float m = sauber(s.betrag[k]);
        float f = s.frequenz[k];
        if (!std::isfinite(f) || f < 0.0f) f = (float) k;
        const float rc = jetztB ? gIn * jetztB[k] : 0.0f;
        const float rp = vorB ? gOut * vorB[k] : 0.0f;
        float r = rc + rp;
        float rf = (float) k;
        if (r > 0.0f) rf = rc >= rp ? jetztF[k] : vorF[k];
        if (r >= 1e30f || !(r == r))
        {
            r = 0.0f;
            rf = (float) k;
        }
        float w = m;
        if (rueck > 0.0f && r > 0.0f)
        {
            // Feeds the played sound back into the ring at up to 0.9, added as power; the louder
            // part sets the stored frequency.
            const float x = r * rueck;
            w = std::sqrt(m * m + x * x);
            if (x > m) f = rf;
        }
        if (w < 1e-20f) w = 0.0f;
        WB[k] = w;
        WF[k] = f;
        s.betrag[k] = r < 1e-20f ? 0.0f : r;
        s.frequenz[k] = rf;
    }
    s.frequenzGeaendert = true;
}

void SteinFilter::vorbereiten()
{
    zielDb.assign(maxBins, 0.0f);
    verstaerkungDb[0].assign(maxBins, 0.0f);
    verstaerkungDb[1].assign(maxBins, 0.0f);
    leeren();
}

void SteinFilter::leeren()
{
    rahmenAlt = -1;
    phi = 0.0;
    positionAlt = -1e30;
    for (auto& v : verstaerkungDb) std::fill(v.begin(), v.end(), 0.0f);
}

// Turns a drawn curve into a gain target per bin, shifted by b and rolled along by the position.
// Targets are built on the first call of a frame and shared by both channels, while the 15 ms
// smoothing is kept per channel.
void SteinFilter::rechne(Spektrum& s, float a, float b, float c)
{
    if (zielDb.empty() || s.binZahl < 2 || s.binZahl > maxBins || !s.betrag || !s.umfeld) return;
    a = klemme01(a); b = klemme01(b); c = klemme01(c);
    const int ch = s.kanal & 1, n = s.binZahl;
    const Umfeld& u = *s.umfeld;
    if ((int64_t) u.rahmenNummer != rahmenAlt)
    {
        rahmenAlt = (int64_t) u.rahmenNummer;
        if (positionAlt > -1e29)
        {
            const double d = u.position - positionAlt;
            // Backward steps and jumps of 4 or more are ignored; at c = 1 four position units make
            // one full turn.
            if (d > 0.0 && d < 4.0) phi += (double) c * d * 0.25;
        }
        positionAlt = u.position;
        phi -= std::floor(phi);
        const bool rollt = c > 0.0001f || phi > 0.0;
        // Shifts by up to two octaves on an axis of log2(1000) = 9.97 octaves; b = 0.75 moves the
        // curve up one octave.
        const float verschiebung = (b - 0.5f) * 4.0f / 9.965784f;
        const float* kurve = u.kurve[4];
        for (int k = 0; k < n; ++k)
        {
            // Bin 0 counts as half a bin, which keeps the logarithm finite.
            float x = std::log(std::max(0.5f, (float) k) * s.binHz / 20.0f) / 6.9077554f - verschiebung - (float) phi;
            // A rolling curve wraps around the axis, a still one holds its end values. A phase
            // left over from earlier rolling keeps the wrap on at c = 0.
            x = rollt ? x - std::floor(x) : klemme01(x);
            const float src = std::exp(x * 6.9077554f) * 20.0f / s.binHz;
            float v = 0.5f;
            if (kurve)
            {
                const int i = std::clamp((int) src, 0, n - 2);
                const float fr = klemme01(src - (float) i);
                v = kurve[i] + (kurve[i + 1] - kurve[i]) * fr;
                // Values outside 0 to 1 and NaN become 0.5, which means 0 dB.
                if (!(v >= 0.0f && v <= 1.0f)) v = 0.5f;
            }
            zielDb[(size_t) k] = (v - 0.5f) * 2.0f * a * 36.0f;
        }
    }
    const float g = 1.0f - std::exp(-std::max(s.hopSekunden, 1e-6f) / 0.015f);
    float* G = verstaerkungDb[ch].data();
    for (int k = 0; k < n; ++k)
    {
        G[k] += (zielDb[(size_t) k] - G[k]) * g;
        // The factor is ln(10) / 20, turning dB into a linear gain.
        s.betrag[k] = sauber(s.betrag[k]) * std::exp(G[k] * 0.115129254758358f);
    }
}

} // namespace lucenth
