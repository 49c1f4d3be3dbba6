// The echo, the pre-delay and the reverb network.
#include <gtest/gtest.h>
#include <cmath>
#include "shorrin/engine/Effects.h"
#include "shorrin/engine/Presets.h"

using namespace wuln;

namespace
{
// Preset 0 with the slots overridden that would blur an echo. A delayReturn of 0 still lets the
// echo through: PingPongAlternatesSides finds peaks above 0.1 with it.
PresetValues trocken()
{
    PresetValues v = presetValues(0);
    v[G::delayReturn] = 0;
    v[G::reverbReturn] = -72;
    v[G::masterGain] = 0;
    v[G::delayHp] = 20;
    v[G::delayLp] = 20000;
    v[G::delayFeedback] = 0.5f;
    v[G::delayToReverb] = 0;
    return v;
}
// Index of the largest |sample| of a channel within [von, bis).
int spitzeBei(std::vector<float>& x, int von, int bis)
{
    // Starting at von means that a silent or empty range gives von back, and the strict comparison
    // keeps the first of equal peaks. bis must not exceed the size of x.
    int beste = von;
    for (int i = von; i < bis; ++i)
        if (std::fabs(x[(size_t) i]) > std::fabs(x[(size_t) beste]))
            beste = i;
    return beste;
}
} // namespace

TEST(Effects, SyncedEchoTimes)
{
    // At 120 beats a minute a quarter note lasts 0.5 s, 24000 samples at 48 kHz. The other cases
    // are a third, a half and one and a half of that.
    struct Fall { int sync; double erwartet; };
    const Fall faelle[] = {{2, 24000}, {6, 8000}, {1, 12000}, {5, 36000}};
    for (const Fall& f : faelle)
    {
        Effects e;
        e.prepare(48000);
        PresetValues v = trocken();
        v[G::delaySync] = (float) f.sync;
        e.update(v.data(), 120, 0, 0);
        EXPECT_NEAR(e.delay, f.erwartet, 0.5) << f.sync;
        EXPECT_EQ(e.fade, 1.0f) << "first setting takes the time at once";
    }
}

TEST(Effects, TimeChangeCrossfades)
{
    Effects e;
    e.prepare(48000);
    PresetValues v = trocken();
    v[G::delaySync] = 0;
    v[G::delayTime] = 0.3f;
    e.update(v.data(), 120, 0, 0);
    v[G::delayTime] = 0.6f;
    e.update(v.data(), 120, 0, 0);
    EXPECT_EQ(e.fade, 0.0f);
    float l = 0, r = 0;
    // 25 ms are 1200 samples, so the fade is still running after 1190 calls and complete after
    // 1210.
    for (int i = 0; i < 1190; ++i)
        e.process(0, 0, 0, 0, l, r);
    EXPECT_LT(e.fade, 1.0f) << "25 ms at 48 kHz";
    for (int i = 0; i < 20; ++i)
        e.process(0, 0, 0, 0, l, r);
    EXPECT_EQ(e.fade, 1.0f);
}

TEST(Effects, PingPongAlternatesSides)
{
    for (bool pingPong : {true, false})
    {
        Effects e;
        e.prepare(48000);
        PresetValues v = trocken();
        v[G::delaySync] = 0;
        v[G::delayTime] = 0.1f;
        v[G::delayPingpong] = pingPong ? 1.0f : 0.0f;
        e.update(v.data(), 120, 0, 0);
        std::vector<float> L, R;
        for (int i = 0; i < 20000; ++i)
        {
            float l = 0, r = 0;
            e.process(i == 0 ? 1.0f : 0.0f, 0, 0, 0, l, r);
            L.push_back(l);
            R.push_back(r);
        }
        // Peak over the 400 samples from von. An echo of 0.1 s returns every 4800 samples, so
        // windows from 4700, 9500 and 14300 hold the repeats at 4800, 9600 and 14400.
        const auto staerke = [](std::vector<float>& x, int von) { float m = 0; for (int i = von; i < von + 400; ++i) m = std::max(m, std::fabs(x[(size_t) i])); return m; };
        EXPECT_GT(staerke(L, 4700), 0.1f);
        EXPECT_LT(staerke(R, 4700), 1e-3f);
        if (pingPong)
        {
            EXPECT_GT(staerke(R, 9500), 0.05f);
            EXPECT_LT(staerke(L, 9500), 1e-3f);
            EXPECT_GT(staerke(L, 14300), 0.02f);
        }
        else
            EXPECT_LT(staerke(R, 9500), 1e-3f);
        EXPECT_NEAR(spitzeBei(L, 4000, 6000), 4800, 3);
    }
}

TEST(Effects, RoomSizesAndDecayingReverb)
{
    Effects e;
    e.prepare(48000);
    PresetValues v = presetValues(0);
    v[G::reverbRoom] = 0;
    e.update(v.data(), 120, 0, 0);
    // The smallest room gives 0.55 * 0.0311 * 48000 = 821.04 samples, the largest below 2.1 *
    // 0.0739 * 48000 = 7449.12.
    EXPECT_NEAR(e.lineLength[0], 0.55 * 0.0311 * 48000, 0.01);
    v[G::reverbRoom] = 1;
    e.update(v.data(), 120, 0, 0);
    EXPECT_NEAR(e.lineLength[7], 2.1 * 0.0739 * 48000, 0.02);
    EXPECT_LT(e.lineLength[7], (float) e.lines.length - 2);
    for (float g : e.lineGain)
        EXPECT_LT(g, 1.0f);
    float spaet = 0;
    for (int i = 0; i < 48000 * 8; ++i)
    {
        float l = 0, r = 0;
        e.process(0, 0, i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, l, r);
        // Only the last of the eight seconds counts towards the bound. std::max passes over a NaN
        // here, so the bound alone would not notice one; the finite check does.
        if (i > 48000 * 7)
            spaet = std::max(spaet, std::fabs(l));
        ASSERT_TRUE(std::isfinite(l));
    }
    EXPECT_LT(spaet, 1e-4f) << "the tail dies away";
}
