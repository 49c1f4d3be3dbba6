// The engine rendered headless: presets, MIDI routing, pedals, timing and the output guards.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "shorrin/engine/Engine.h"
#include "shorrin/engine/Presets.h"

using namespace wuln;

namespace
{

// One engine with the parameter values it is fed. setze changes only werte, which reach the engine
// at the next block of rendern, while midi goes to the engine at once. A test that needs a setting
// in force for a key therefore renders a block between the two.
struct Lauf
{
    std::unique_ptr<Engine> e = std::make_unique<Engine>();
    PresetValues werte = presetValues(0);

    explicit Lauf(double rate = 48000, int preset = 0)
    {
        werte = presetValues(preset);
        e->setAudioRate(rate);
        e->setParameters(werte.data());
        e->loadProgram(preset);
    }
    void setze(const char* id, float v)
    {
        // A failed assertion leaves only setze, not the calling test, which goes on with the value
        // unchanged.
        const int s = slotOfId(id);
        ASSERT_GE(s, 0) << id;
        werte[(size_t) s] = v;
    }
    // A second of a decaying 220 Hz tone as both layers' sample.
    void probe()
    {
        ton.resize(48000);
        for (size_t i = 0; i < ton.size(); ++i)
            ton[i] = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * (float) i / 48000.0f) * std::exp(-2.0f * (float) i / 48000.0f);
        // Both views point into ton, so ton must keep its buffer for as long as the engine
        // renders.
        for (int k = 0; k < 2; ++k)
            e->media[k] = MediaView{ton.data(), nullptr, (int64_t) ton.size(), 48000.0};
    }
    std::vector<float> ton;
    void midi(int a, int b, int c)
    {
        // The status byte carries the channel in its low four bits, counted from 0: 0x90 is a note
        // on for channel 1, 0x92 for channel 3.
        const uint8_t m[3] = {(uint8_t) a, (uint8_t) b, (uint8_t) c};
        e->midiIn(m, 3);
    }
    // Renders n samples in blocks of 256 with a stopped host transport; returns the peak and
    // whether every sample was finite.
    float rendern(int n, bool* endlich = nullptr, std::vector<float>* aus = nullptr)
    {
        float spitze = 0;
        bool ok = true;
        // Parameters and transport are set once a block, and the last block may be short: 26460
        // samples make 103 full blocks and one of 92.
        for (int i = 0; i < n; i += 256)
        {
            e->setParameters(werte.data());
            Transport t;
            t.valid = 1;
            t.playing = 0;
            e->setTransport(t, 256);
            for (int k = 0; k < 256 && i + k < n; ++k)
            {
                float l, r;
                e->renderSample(l, r);
                // Finiteness is tracked apart from the peak because std::max keeps the old peak
                // when a sample is NaN.
                ok = ok && std::isfinite(l) && std::isfinite(r);
                spitze = std::max({spitze, std::fabs(l), std::fabs(r)});
                if (aus)
                    aus->push_back(l);
            }
            e->endBlock();
        }
        if (endlich)
            *endlich = ok;
        return spitze;
    }
};

} // namespace

TEST(Engine, EveryPresetPlaysFiniteAndBelowFullScale)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int p = 0; p < presetCount; p += (rate == 48000.0 ? 1 : 7))
        {
            Lauf l(rate, p);
            l.probe();
            l.rendern(2048);
            l.midi(0x90, 60, 100);
            l.midi(0x90, 67, 90);
            bool endlich = false;
            const float spitze = l.rendern((int) (rate * 0.6), &endlich);
            l.midi(0x80, 60, 0);
            l.midi(0x80, 67, 0);
            EXPECT_TRUE(endlich) << "preset " << p << " at " << rate;
            EXPECT_GT(spitze, 1e-4f) << "preset " << p << " " << presetName(p) << " at " << rate;
            EXPECT_LE(spitze, 1.0f) << "preset " << p << " at " << rate;
        }
}

TEST(Engine, MotionOnlyLayerPlaysWithoutMidi)
{
    Lauf l(48000, 0);
    l.setze("a.motion.input", 1);
    l.setze("a.motion.mode", 14); // Pulse: family events every 1.9 s of world time
    l.setze("crossing.link", 0);
    l.setze("clock.mode", 0);
    // No key is sent, so the sound must come from the motion events. Four seconds leave room for
    // two intervals of 1.9 s.
    const float spitze = l.rendern(48000 * 4);
    EXPECT_GT(spitze, 1e-3f);
    EXPECT_GT(l.e->live().eventsTotal, 0u);
}

TEST(Engine, TicksFollowTheRate)
{
    // At 44.1 kHz a tick lasts 367.5 samples, so the half sample has to be carried in the
    // remainder. After 120 ticks the halves have cancelled out and it is 0 again; at 48 kHz a tick
    // is a whole 400 samples.
    for (double rate : {44100.0, 48000.0})
    {
        Lauf l(rate);
        l.rendern((int) rate);
        // 120 ticks take exactly one second of samples; the 121st is due right at it.
        EXPECT_EQ(l.e->live().nextTick, (int64_t) rate) << rate;
        EXPECT_EQ(l.e->live().tickRemainder, 0u);
    }
}

TEST(Engine, KeyboardModesRouteKeys)
{
    struct Fall { int modus; int fokus; int note; int a; int b; };
    // Mode 0 follows the focus, mode 1 plays both layers and mode 2 splits the keyboard, with the
    // split key itself going to layer b.
    const Fall faelle[] = {
        {0, 0, 60, 1, 0}, {0, 1, 60, 0, 1}, {1, 0, 60, 1, 1}, {2, 0, 59, 1, 0}, {2, 0, 60, 0, 1},
    };
    for (const Fall& f : faelle)
    {
        Lauf l;
        l.setze("keyboard.mode", (float) f.modus);
        l.setze("keyboard.focus", (float) f.fokus);
        l.setze("keyboard.split", 60);
        l.rendern(256);
        l.midi(0x90, f.note, 100);
        l.rendern(256);
        EXPECT_EQ(l.e->activeVoices(0), f.a) << f.modus << " " << f.note;
        EXPECT_EQ(l.e->activeVoices(1), f.b) << f.modus << " " << f.note;
    }
}

TEST(Engine, MotionInputLayerIgnoresKeys)
{
    Lauf l;
    // Mode 1 sends a key to both layers, so layer b's silence can only come from its motion input.
    l.setze("keyboard.mode", 1);
    l.setze("b.motion.input", 1);
    l.rendern(256);
    l.midi(0x90, 60, 100);
    l.rendern(256);
    EXPECT_EQ(l.e->activeVoices(0), 1);
    EXPECT_EQ(l.e->activeVoices(1), 0);
}

TEST(Engine, SustainOnChannelOneHoldsEveryChannel)
{
    struct Fall { int pedalKanal; int notenKanal; bool haelt; };
    const Fall faelle[] = {{1, 3, true}, {3, 3, true}, {3, 4, false}};
    for (const Fall& f : faelle)
    {
        Lauf l;
        // With a release of 6 ms, a voice still alive a second after its note off is held by the
        // pedal and not just fading.
        l.setze("a.amp.release", 0.006f);
        l.rendern(256);
        l.midi(0xB0 | (f.pedalKanal - 1), 64, 127);
        l.midi(0x90 | (f.notenKanal - 1), 60, 100);
        l.rendern(256);
        l.midi(0x80 | (f.notenKanal - 1), 60, 0);
        l.rendern(48000);
        EXPECT_EQ(l.e->activeVoices(0) > 0, f.haelt) << f.pedalKanal << " " << f.notenKanal;
        // Lifting the pedal must let go of the held note too, so every case ends without voices.
        l.midi(0xB0 | (f.pedalKanal - 1), 64, 0);
        l.rendern(48000);
        EXPECT_EQ(l.e->activeVoices(0), 0);
    }
}

TEST(Engine, SameKeyReleasesTheEarlierVoice)
{
    Lauf l;
    l.rendern(256);
    l.midi(0x90, 60, 100);
    l.rendern(256);
    l.midi(0x90, 60, 100);
    l.rendern(48000);
    // The first voice released and died away; the second still holds.
    EXPECT_EQ(l.e->activeVoices(0), 1);
}

TEST(Engine, AllSoundOffFadesAndStops)
{
    Lauf l;
    l.rendern(256);
    // Eight keys, 48 to 69 in steps of three, all still held when the controller arrives.
    for (int n = 48; n < 72; n += 3)
        l.midi(0x90, n, 100);
    l.rendern(1024);
    l.midi(0xB0, 120, 0);
    l.rendern(4096);
    EXPECT_EQ(l.e->activeVoices(0), 0);
    // The voices are already gone here, so this checks that the output itself has fallen quiet as
    // well.
    EXPECT_LT(l.rendern(4096), 1e-3f);
}

TEST(Engine, SixteenVoicesStealWithoutFailing)
{
    Lauf l;
    l.rendern(256);
    bool endlich = false;
    // Sixty keys are pressed and none released, so from the seventeenth on each needs a voice
    // taken from another. Checking after each key stops the test at the first one that fails.
    for (int n = 30; n < 90; ++n)
    {
        l.midi(0x90, n, 100);
        l.rendern(64, &endlich);
        ASSERT_TRUE(endlich);
    }
    EXPECT_EQ(l.e->activeVoices(0), 16);
}

TEST(Engine, PublishedRuntimeCanBeRead)
{
    Lauf l;
    l.rendern(48000);
    auto r = std::make_unique<RuntimeState>();
    ASSERT_TRUE(l.e->readPublished(*r));
    // The published clock may trail the 48000 rendered samples by almost 1000, a little under four
    // blocks.
    EXPECT_GT(r->clock, 47000);
    EXPECT_EQ(r->seed[0], 65087u);
}

TEST(Engine, MacrosAtHalfChangeNothing)
{
    Lauf a, b;
    b.setze("macro.energy", 1.0f);
    b.setze("macro.bright", 1.0f);
    a.rendern(256);
    b.rendern(256);
    // The layer's slots start at 32, so an L index needs that offset to address the whole value
    // array.
    const int rate = 32 + L::motionRate, cut = 32 + L::mixCutoff;
    EXPECT_FLOAT_EQ(a.e->values()[rate], a.werte[(size_t) rate]);
    EXPECT_FLOAT_EQ(b.e->values()[rate], std::min(2.0f * b.werte[(size_t) rate], 6.0f));
    // Full brightness multiplies the cutoff by four up to the cap: 1000 becomes 4000, but 6000
    // stops at 20000.
    EXPECT_FLOAT_EQ(b.e->values()[cut], std::min(4.0f * b.werte[(size_t) cut], 20000.0f));
}

// Block after block, some inputs repeated: the engine's values are always the ones a fresh
// engine takes from that block's input alone (a repeated input keeps them, any other replaces
// them, the last slot and the macros included).
TEST(Engine, ValuesFollowEachBlocksInput)
{
    const PresetValues basis = presetValues(0);
    // A copy of basis with one slot changed. The id must be a known one, as its slot is used as an
    // index directly.
    auto mit = [&](const char* id, float v)
    {
        PresetValues w = basis;
        w[(size_t) slotOfId(id)] = v;
        return w;
    };
    // Changes are followed by repeats and by a return to basis, so values kept too long would show
    // up. The NaN entry is followed by an ordinary number that has to replace it.
    const PresetValues folge[] = {basis,
                                  basis,
                                  mit("a.mix.cutoff", 900.0f),
                                  mit("a.mix.cutoff", 900.0f),
                                  mit("macro.shape", 0.9f),
                                  mit("macro.shape", 0.9f),
                                  mit("macro.shape", 0.2f),
                                  mit("a.mix.gain", std::nanf("")),
                                  mit("a.mix.gain", 40.0f),
                                  basis};
    Lauf lauf;
    for (const PresetValues& w : folge)
    {
        lauf.e->setParameters(w.data());
        lauf.e->endBlock();
        const auto frisch = std::make_unique<Engine>();
        frisch->setParameters(w.data());
        // Comparing bytes lets equal NaN patterns match, which a float comparison never would. The
        // address difference names the failing entry, which is why w has to be a reference.
        EXPECT_EQ(std::memcmp(lauf.e->values(), frisch->values(), sizeof(float) * slotCount), 0) << (&w - folge);
    }
}

TEST(Engine, RenderIsTheSameEveryTime)
{
    std::vector<float> x, y;
    // Each pass builds its own engine, so nothing carries over from the first to the second. The
    // left channel's samples must then be exactly equal, without a tolerance.
    for (auto* v : {&x, &y})
    {
        Lauf l(48000, 42);
        l.setze("a.motion.input", 2);
        l.setze("clock.mode", 0);
        l.midi(0x90, 64, 90);
        l.rendern(48000, nullptr, v);
    }
    EXPECT_EQ(x, y);
}
