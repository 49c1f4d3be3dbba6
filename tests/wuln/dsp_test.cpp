// The voices' stateless signal helpers, the envelope and the scale, case by case.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "shorrin/engine/Envelope.h"
#include "shorrin/engine/LaneMath.h"
#include "shorrin/engine/Scale.h"
#include "shorrin/engine/VoiceDsp.h"

using namespace wuln;

TEST(Dsp, NoiseHitsLatticeValuesWithZeroSlope)
{
    for (double x : {0.0, 3.0, 17.0})
    {
        const float a = noise1D(9, x, 182551);
        EXPECT_NEAR(noise1D(9, x + 1e-4, 182551), a, 1e-6) << "slope at " << x;
        EXPECT_GE(a, -1.0f);
        EXPECT_LE(a, 1.0f);
    }
    EXPECT_EQ(noise1D(9, -5.0, 1), noise1D(9, 0.0, 1));
    EXPECT_NE(noise1D(9, 2.0, 1), noise1D(9, 2.0, 2)) << "streams are independent";
}

TEST(Dsp, SincReadNearTheSampleAndAtTheEdges)
{
    std::vector<float> x(64);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.2f * (float) i);
    float l, r;
    const SincReader k = sincReaderFor(1.0, 63);
    sincRead(k, x.data(), x.data(), 30.0, l, r);
    EXPECT_NEAR(l, x[30], 0.05);
    EXPECT_NE(l, x[30]) << "the 0.9 kernel is not an identity";
    EXPECT_EQ(l, r);
    float a, b;
    sincRead(k, x.data(), x.data(), 200.0, a, b);
    sincRead(k, x.data(), x.data(), 63.0, l, r);
    EXPECT_EQ(a, l) << "beyond the end reads the edge";
    EXPECT_FLOAT_EQ(sincReaderFor(48.0, 10).scale, 1.0f / 24.0f);
    EXPECT_FLOAT_EQ(sincReaderFor(0.5, 10).scale, 1.0f);
}

// The reader's taps one by one, as the kernel's definition gives them.
static void sincReadEinzeln(const SincReader& k, const float* left, const float* right, double position, float& l, float& r)
{
    const double c = std::clamp(position, 0.0, (double) k.last);
    double summe = 0, sl = 0, sr = 0;
    for (int i = (int) std::ceil(c - k.halfWidth); i <= (int) std::floor(c + k.halfWidth); ++i)
    {
        const double u = std::fabs(c - i) * k.scale * 256.0;
        if ((int) u >= 2048)
            continue;
        const float* t = sincTableData();
        const int ui = (int) u;
        const double g = t[ui] + (t[ui + 1] - t[ui]) * (u - ui);
        const int j = std::clamp(i, 0, k.last);
        summe += g;
        sl += g * left[j];
        sr += g * right[j];
    }
    l = summe > 1e-8 ? (float) (sl / summe) : 0.0f;
    r = summe > 1e-8 ? (float) (sr / summe) : 0.0f;
}

// A stereo sample of 400 frames for the readers, and speeds below and above the widening and
// positions at and past both ends to read it at.
struct SincProbe
{
    std::vector<float> a = std::vector<float>(400), b = std::vector<float>(400);
    SincProbe()
    {
        for (size_t i = 0; i < a.size(); ++i)
        {
            a[i] = std::sin(0.37f * (float) i) + 0.001f * (float) i;
            b[i] = std::cos(0.11f * (float) i * (float) i);
        }
    }
    // The two channels over a sample of 100000 frames, the right one at another pace.
    void verlaengern(std::vector<float>& l, std::vector<float>& r) const
    {
        l.resize(100000);
        r.resize(100000);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = a[i % 400];
            r[i] = b[(i * 7) % 400];
        }
    }
    static constexpr double speeds[] = {0.3, 1.0, 1.17, 2.9, 7.5, 30.0};
    static constexpr double positions[] = {0.0, 0.25, 3.7, 11.0, 57.123456789, 200.5, 391.9, 398.999, 399.0, 450.0, -3.0};
};

TEST(Dsp, SincReadTakesItsTapsInOrder)
{
    // Speeds, positions and short samples: the reads give the single taps' sums in double to
    // within the float weights' and sums' rounding (a wrong tap or weight is off by far more).
    SincProbe probe;
    std::vector<float>& a = probe.a;
    std::vector<float>& b = probe.b;
    double schlechteste = 0;
    for (double v : SincProbe::speeds)
        for (double x : SincProbe::positions)
            for (int last : {399, 40, 1})
            {
                const SincReader k = sincReaderFor(v, last);
                float l, r, el, er;
                sincRead(k, a.data(), b.data(), x, l, r);
                sincReadEinzeln(k, a.data(), b.data(), x, el, er);
                schlechteste = std::max({schlechteste, (double) std::fabs(l - el), (double) std::fabs(r - er)});
            }
    EXPECT_LT(schlechteste, 1e-6);
    // A tap exactly at the half width is off the table: a NaN there stays out of the sums.
    a[192] = std::nanf("");
    float l, r, el, er;
    sincRead(sincReaderFor(0.5, 399), a.data(), b.data(), 200.0, l, r);
    sincReadEinzeln(sincReaderFor(0.5, 399), a.data(), b.data(), 200.0, el, er);
    EXPECT_TRUE(std::isfinite(l));
    EXPECT_NEAR(l, el, 1e-6);
    EXPECT_NEAR(r, er, 1e-6);
}

TEST(Dsp, SincReadUnwidenedTakesEveryPhase)
{
    // Unwidened reads (at most 0.96 of the sample's speed) take their taps' entries by phase:
    // positions on the frames, just past and just before them, every 256th of a frame and
    // between, near both ends and far into a long sample, each against the single taps.
    SincProbe probe;
    std::vector<float> a, b;
    probe.verlaengern(a, b);
    double schlechteste = 0;
    int gelesen = 0;
    for (int last : {399, 99999, 20})
        for (double basis : {16.0, 17.0, 200.0, 383.0, 391.0, 399.0, 99990.0})
            for (int s = 0; s <= 256; ++s)
                for (double d : {0.0, 1e-9, 0.5 / 512.0, -1e-9})
                {
                    const double x = basis + s / 256.0 + d;
                    if (x > last + 1)
                        continue;
                    const SincReader k = sincReaderFor(0.9, last);
                    float l, r, el, er;
                    sincRead(k, a.data(), b.data(), x, l, r);
                    sincReadEinzeln(k, a.data(), b.data(), x, el, er);
                    schlechteste = std::max({schlechteste, (double) std::fabs(l - el), (double) std::fabs(r - er)});
                    float ml, mr;
                    sincRead(k, a.data(), a.data(), x, ml, mr);
                    sincReadEinzeln(k, a.data(), a.data(), x, el, er);
                    schlechteste = std::max(schlechteste, (double) std::fabs(ml - el));
                    EXPECT_EQ(ml, mr);
                    ++gelesen;
                }
    EXPECT_GT(gelesen, 10000);
    EXPECT_LT(schlechteste, 1e-6);
}

// Widened reads at every width up to the widest, near the start and far into a long sample
// where a frame's place in double is coarsest, stay as near the single taps in double as the
// float weights and sums allow: the taps' places are worked out once a read and stepped from
// tap to tap, and a step a millionth too long already moves the far taps by fifty times this.
TEST(Dsp, SincReadWidenedStaysNearTheDoubleTapsAtEveryWidth)
{
    SincProbe probe;
    std::vector<float> a, b;
    probe.verlaengern(a, b);
    double schlechteste = 0;
    for (double v = 0.97; v < 25.0; v *= 1.07)
        for (double x : {16.3, 200.0, 1234.5678901, 60000.000001, 99000.123456789, 99807.75})
        {
            const SincReader k = sincReaderFor(v, 99999);
            float l, r, el, er;
            sincRead(k, a.data(), b.data(), x, l, r);
            sincReadEinzeln(k, a.data(), b.data(), x, el, er);
            schlechteste = std::max({schlechteste, (double) std::fabs(l - el), (double) std::fabs(r - er)});
        }
    EXPECT_LT(schlechteste, 3e-7);
    // Where 1 / w rounds up in float, a tap exactly at the half width lies just past the table's
    // end on either side: a NaN there stays out of the sums.
    int geprueft = 0;
    for (int achtel = 9; achtel <= 192; ++achtel)
    {
        const SincReader k = sincReaderFor(0.96 * achtel / 8.0, 99999);
        if (k.halfWidth != std::floor(k.halfWidth) || (double) k.scale * k.halfWidth * 256.0 < 2048.0)
            continue;
        for (const double seite : {-1.0, 1.0})
        {
            std::vector<float> c = a;
            c[(size_t) (5000.0 + seite * k.halfWidth)] = std::nanf("");
            float l, r, el, er;
            sincRead(k, c.data(), b.data(), 5000.0, l, r);
            sincReadEinzeln(k, c.data(), b.data(), 5000.0, el, er);
            EXPECT_TRUE(std::isfinite(l)) << achtel << " " << seite;
            EXPECT_NEAR(l, el, 3e-7) << achtel << " " << seite;
            ++geprueft;
        }
    }
    EXPECT_GT(geprueft, 20);
}

// Reads side by side give each read what it gives alone: readers of every width, positions at
// and past both ends, stereo and mono, in groups of one up to more than the lanes hold, each
// group's reads of mixed widths.
TEST(Dsp, SincReadsSideBySideGiveEachReadItsOwnValues)
{
    SincProbe probe;
    std::vector<float>& a = probe.a;
    std::vector<float>& b = probe.b;
    std::vector<SincReader> leser;
    std::vector<double> orte;
    for (int last : {399, 40, 1})
        for (double v : SincProbe::speeds)
            for (double x : SincProbe::positions)
            {
                leser.push_back(sincReaderFor(v, last));
                orte.push_back(x);
            }
    int abweichend = 0;
    for (int gruppe : {1, 3, 4, 5, 8, 16, 37})
        for (const float* rechts : {b.data(), a.data()})
            for (size_t s = 0; s < leser.size(); s += (size_t) gruppe)
            {
                // One sample's reads share its last frame: take them from one length at a time.
                std::vector<SincLesung> lesungen;
                for (size_t i = s; i < leser.size() && lesungen.size() < (size_t) gruppe; ++i)
                    if (leser[i].last == leser[s].last)
                        lesungen.push_back(SincLesung{&leser[i], orte[i]});
                const int n = (int) lesungen.size();
                std::vector<float> l((size_t) n), r((size_t) n);
                sincReadLanes(lesungen.data(), n, a.data(), rechts, l.data(), r.data());
                for (int i = 0; i < n; ++i)
                {
                    float el, er;
                    sincRead(*lesungen[(size_t) i].reader, a.data(), rechts, lesungen[(size_t) i].position, el, er);
                    abweichend += std::memcmp(&l[(size_t) i], &el, 4) != 0 || std::memcmp(&r[(size_t) i], &er, 4) != 0;
                }
            }
    EXPECT_EQ(abweichend, 0);
    // A tap exactly at the half width stays out of the sums beside others too.
    a[192] = std::nanf("");
    const SincReader schmal = sincReaderFor(0.5, 399), breit = sincReaderFor(3.0, 399);
    const SincLesung lesungen[3] = {{&schmal, 200.0}, {&breit, 120.3}, {&schmal, 184.0}};
    float l[3], r[3];
    sincReadLanes(lesungen, 3, a.data(), b.data(), l, r);
    for (int i = 0; i < 3; ++i)
    {
        float el, er;
        sincRead(*lesungen[i].reader, a.data(), b.data(), lesungen[i].position, el, er);
        EXPECT_TRUE(std::isfinite(l[i])) << i;
        EXPECT_EQ(l[i], el) << i;
        EXPECT_EQ(r[i], er) << i;
    }
}

// A reader set field by field, whose kind sincReaderFor has not worked out, reads as the one
// sincReaderFor gives for its widths, alone and beside others.
TEST(Dsp, AReaderSetByHandReadsAsSincReaderForsOwn)
{
    SincProbe probe;
    for (double v : SincProbe::speeds)
    {
        const SincReader gegeben = sincReaderFor(v, 399);
        SincReader vonHand;
        vonHand.last = gegeben.last;
        vonHand.halfWidth = gegeben.halfWidth;
        vonHand.scale = gegeben.scale;
        for (double x : SincProbe::positions)
        {
            float el, er, hl, hr;
            sincRead(gegeben, probe.a.data(), probe.b.data(), x, el, er);
            sincRead(vonHand, probe.a.data(), probe.b.data(), x, hl, hr);
            EXPECT_EQ(std::memcmp(&el, &hl, 4), 0) << v << " " << x;
            EXPECT_EQ(std::memcmp(&er, &hr, 4), 0) << v << " " << x;
            const SincLesung lesungen[2] = {{&vonHand, x}, {&gegeben, x + 0.5}};
            float l[2], r[2];
            sincReadLanes(lesungen, 2, probe.a.data(), probe.b.data(), l, r);
            EXPECT_EQ(std::memcmp(&l[0], &el, 4), 0) << v << " " << x;
            EXPECT_EQ(std::memcmp(&r[0], &er, 4), 0) << v << " " << x;
        }
    }
}

// The oscillator's and feedback pair's sines of phases in turns: every lane its own phase over
// 0..1, the quarter turns and ends included, within 2e-7 of the library's.
TEST(Dsp, TurnSinesStayNearTheLibrary)
{
    double sinFehler = 0, cosFehler = 0;
    for (int i = 0; i <= 40000; i += 8)
    {
        Lanes8 x;
        for (int l = 0; l < 8; ++l)
            x[l] = (float) (i + l) / 40000.0f;
        const Lanes8 s = lanes::sinDrehung(x), c = lanes::cosDrehung(x);
        for (int l = 0; l < 8 && i + l <= 40000; ++l)
        {
            sinFehler = std::max(sinFehler, std::fabs(s[l] - std::sin(2.0 * M_PI * (double) x[l])));
            cosFehler = std::max(cosFehler, std::fabs(c[l] - std::cos(2.0 * M_PI * (double) x[l])));
        }
    }
    EXPECT_LT(sinFehler, 2e-7);
    EXPECT_LT(cosFehler, 2e-7);
}

TEST(Dsp, RingReadCountsOnlyWrittenTaps)
{
    std::vector<float> ring(ringSize, 7.0f);
    EXPECT_EQ(ringRead(ring.data(), 100, 0, 3.5f), 0.0f);
    for (int i = 0; i < 10; ++i)
        ring[(size_t) i] = (float) i;
    // write index 10: one write ago is ring[9].
    EXPECT_EQ(ringRead(ring.data(), 10, 10, 4.0f), 6.0f);
    EXPECT_NEAR(ringRead(ring.data(), 10, 10, 4.5f), 5.5f, 1e-5);
}

// The model's lanes read eight rings at once: each lane gives ringRead's value to the bit, with
// its four taps inside the ring, across its end, partly or not at all written, in rounds where
// every lane's taps lie inside its ring and rounds where some lane's cross the end; in rounds
// where only some lanes are read, the others at the ring's end, each lane read still gives its
// ringRead.
TEST(Dsp, RingReadsSideBySideGiveEachLaneItsRingRead)
{
    constexpr int B = 8;
    std::vector<float> ringe((size_t) B * ringSize);
    uint32_t zufall = 12345u;
    for (float& x : ringe)
        x = 2.0f * uniform(zufall) - 1.0f;
    const int32_t versatz[] = {-3, -2, -1, 0, 1, 2, 3, 4};
    const float verzoegerungen[] = {1.0f, 1.25f, 2.5f, 3.0f, 17.75f, 480.125f, 32760.5f, 32765.0f};
    int abweichend = 0, innen = 0, quer = 0;
    for (int runde = 0; runde < 4000; ++runde)
    {
        int32_t abstand[B], schreib[B], gefuellt[B], gelesen[B];
        float d[B];
        bool kreuzt = false;
        const bool teils = runde % 4 == 2;
        for (int j = 0; j < B; ++j)
        {
            abstand[j] = j * ringSize;
            gelesen[j] = teils && xorshift(zufall) % 2 == 0 ? 0 : -1;
            d[j] = verzoegerungen[xorshift(zufall) % 8];
            const int c = (int) d[j];
            // Every lane's taps cross the ring's end or lie beside it in a round in four, and the
            // lanes left unread in another.
            const int32_t basis = runde % 4 == 0 || (teils && gelesen[j] == 0) ? versatz[xorshift(zufall) % 8]
                                                                              : (int32_t) (xorshift(zufall) % ringSize);
            schreib[j] = (basis + c) & (ringSize - 1);
            const int32_t b = basis & (ringSize - 1);
            kreuzt |= b < 2 || b > ringSize - 2;
            const int32_t voll[] = {0, c - 2, c - 1, c, c + 1, c + 2, ringSize};
            gefuellt[j] = std::max(0, voll[xorshift(zufall) % 7]);
        }
        (kreuzt ? quer : innen) += 1;
        float aus[B];
        ringReadLanes(ringe.data(), abstand, schreib, gefuellt, d, aus, gelesen);
        for (int j = 0; j < B; ++j)
        {
            if (gelesen[j] == 0)
                continue;
            const float soll = ringRead(ringe.data() + abstand[j], (uint32_t) schreib[j], gefuellt[j], d[j]);
            abweichend += std::memcmp(&soll, &aus[j], sizeof soll) != 0;
        }
    }
    EXPECT_EQ(abweichend, 0);
    EXPECT_GT(innen, 1000);
    EXPECT_GT(quer, 500);
}

TEST(Dsp, MorphWaveShapes)
{
    const float d = 1e-4f;
    struct Fall { float morph, phase, erwartet; };
    const Fall faelle[] = {
        {0.0f, 0.25f, 1.0f},            // sine top
        {1.0f / 3.0f, 0.25f, 0.0f},     // triangle midway up
        {1.0f / 3.0f, 0.5f, 1.0f},      // triangle top
        {2.0f / 3.0f, 0.75f, 0.5f},     // saw
        {1.0f, 0.25f, 1.0f},            // pulse high
        {1.0f, 0.75f, -1.0f},           // pulse low
    };
    for (const Fall& f : faelle)
        EXPECT_NEAR(morphWave(f.phase, f.morph, 0.5f, d), f.erwartet, 1e-3) << f.morph << " " << f.phase;
}

TEST(Dsp, FoldIntegralIsContinuousAndFoldsOne)
{
    for (float x : {-1.0f, 1.0f, 3.0f})
        EXPECT_NEAR(foldIntegral(x - 1e-4f), foldIntegral(x + 1e-4f), 1e-3) << x;
    EXPECT_FLOAT_EQ(foldTriangle(0), 0);
    EXPECT_FLOAT_EQ(foldTriangle(1), 1);
    EXPECT_FLOAT_EQ(foldTriangle(-1), -1);
    EXPECT_FLOAT_EQ(foldTriangle(2), 0);
}

TEST(Dsp, DecimatorsAndFilterPassDc)
{
    DecimatorLong lang;
    DecimatorShort kurz;
    Svf f;
    f.setup(1000, 0.2f, 48000);
    float a = 0, b = 0, c = 0;
    for (int i = 0; i < 400; ++i)
    {
        a = lang.process(1, 1);
        b = kurz.process(1, 1);
        c = f.process(1, 0);
    }
    EXPECT_NEAR(a, 1.0f, 1e-3);
    EXPECT_NEAR(b, 1.0f, 1e-3);
    EXPECT_NEAR(c, 1.0f, 1e-3);
}

TEST(Dsp, EnvelopeStagesAndRepeats)
{
    struct Fall { int repeat; float halten; int zyklen; };
    // Attack and decay of 10 ms each, sustain 0.2, held for `halten` seconds.
    const Fall faelle[] = {{0, 0.1f, 1}, {2, 0.2f, 3}, {17, 0.5f, 25}};
    for (const Fall& f : faelle)
    {
        Envelope e;
        int spitzen = 0;
        float vorher = 0;
        bool stieg = false;
        for (float t = 0; t < f.halten; t += 0.001f)
        {
            const float v = e.advance(0.001f, 0, 0.01f, 0.01f, 0.2f, 0.05f, f.repeat);
            if (stieg && v < vorher)
                ++spitzen;
            stieg = v > vorher;
            vorher = v;
        }
        EXPECT_NEAR(spitzen, f.zyklen, 1) << "repeat " << f.repeat;
    }
    Envelope e;
    e.advance(0.01f, 0.5f, 0.01f, 0.01f, 0.5f, 0.1f, 0);
    e.release();
    EXPECT_EQ(e.advance(0.01f, 0.5f, 0.01f, 0.01f, 0.5f, 0.1f, 0), 0.0f) << "released in delay: from 0";
    Envelope z;
    EXPECT_EQ(z.advance(0.001f, 0, 0, 0.1f, 0.5f, 0.1f, 0), 1.0f) << "zero attack jumps";
}

TEST(Dsp, ScaleQuantiseAndHysteresis)
{
    Scale leer;
    EXPECT_EQ(leer.quantise(61.3f, 60), 61.3f);
    EXPECT_EQ(leer.degreePitch(-3), -3.0f);
    Scale dur;
    dur.count = 7;
    const float stufen[7] = {0, 2, 4, 5, 7, 9, 11};
    std::copy(stufen, stufen + 7, dur.steps);
    EXPECT_EQ(dur.degreePitch(7), 12.0f);
    EXPECT_EQ(dur.degreePitch(-1), -1.0f);
    EXPECT_EQ(dur.quantise(60.8f, -200), 60.0f);
    EXPECT_EQ(dur.quantise(61.2f, -200), 62.0f);
    EXPECT_EQ(dur.quantise(61.03f, 60.0f), 60.0f) << "within 0.075 of the middle keeps the previous";
    EXPECT_EQ(dur.quantise(60.97f, 62.0f), 62.0f);
    EXPECT_EQ(dur.quantise(61.05f, 60.0f), 62.0f);
    Scale d = dur;
    d.root = 2;
    EXPECT_EQ(d.quantise(63.2f, -200), 64.0f);
}
