// The spectral instrument's engine: parameters and their job requests, the mapping to the
// job settings, the scale input, the sample hand-over with the 30-second window, and
// playback: the loop with the transport, keys snapped to the leader's scale, crossfade to
// a new result and removal of the sample.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "probe/yorvald/Yorvald.h"

using namespace yorvald;

namespace
{
constexpr double pi = 3.14159265358979323846;

// d points into l and r, so it holds good only while this object lives; a mono tone gives the same
// buffer as both channels.
struct Ton
{
    std::vector<float> l, r;
    SampleDaten d {};
    Ton(double hz, double sek, bool stereo = false)
    {
        const int n = (int) (sek * 48000);
        l.resize((std::size_t) n);
        for (int i = 0; i < n; ++i) l[(std::size_t) i] = (float) (0.5 * std::sin(2 * pi * hz * i / 48000.0));
        if (stereo) r = l;
        d.links = l.data();
        d.rechts = stereo ? r.data() : l.data();
        d.frames = n;
        d.kanaele = stereo ? 2 : 1;
        d.rate = 48000;
        d.name = "ton";
    }
};

// Sleeps 20 ms between tries and asks once more after the deadline, so a condition met during the
// last sleep still counts. The condition runs many times and may have effects: one test renders
// audio inside it.
bool warteBis(const std::function<bool()>& bedingung, double sekunden = 120.0)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
    while (std::chrono::steady_clock::now() < ende)
    {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return bedingung();
}

// Building a Block is how the tests let audio time pass: the constructor pulls n frames out of the
// engine in calls of at most 480. The default 4800 frames make ten calls, or 0.1 s at 48 kHz.
struct Block
{
    std::vector<float> l, r;
    explicit Block(Yorvald& y, int n = 4800) : l((std::size_t) n), r((std::size_t) n)
    {
        for (int i = 0; i < n; i += 480) y.rechne(l.data() + i, r.data() + i, std::min(480, n - i));
    }
    float spitze() const
    {
        float p = 0;
        for (std::size_t i = 0; i < l.size(); ++i) p = std::max({ p, std::fabs(l[i]), std::fabs(r[i]) });
        return p;
    }
    // Counts rising zero crossings of the left channel. 440 Hz over 4800 frames gives about 44,
    // and one crossing more or less shifts the answer by 10 Hz; over 9600 frames the step is 5 Hz.
    // The tolerances have to stay above that step.
    double hz() const
    {
        int n = 0;
        for (std::size_t i = 1; i < l.size(); ++i)
            if (l[i - 1] < 0 && l[i] >= 0) ++n;
        return n * 48000.0 / (double) l.size();
    }
};

vyxquib::NotenEreignis note(int taste, int anschlag, bool an = true)
{
    vyxquib::NotenEreignis e;
    e.typ = an ? 1 : 0;
    e.a = (uint8_t) taste;
    e.b = (uint8_t) anschlag;
    return e;
}

// An engine with a 440 Hz result in place, level match off so the material is the tone.
std::unique_ptr<Yorvald> mitErgebnis()
{
    auto y = std::make_unique<Yorvald>();
    y->setzeParam(p::levelmatch, 0);
    y->setzeParam(p::spread, 0);
    // Static, so the buffers behind t.d stay valid for the whole run, and the tone is computed
    // once for the tests that share it.
    static Ton t(440, 1.5);
    y->setzeSample(0, &t.d);
    EXPECT_TRUE(warteBis([&] { return y->ergebnisse() >= 1; }));
    Block b(*y, 480);   // takes the result over
    return y;
}
} // namespace

TEST(YorvaldParameter, TableClampAndNonFinite)
{
    Yorvald y;
    // 44 to 75 are the 32 cents and 76 to 107 the 32 shifts. The rows below pin both ends of these
    // runs, since a parameter put in before them would move them.
    EXPECT_EQ(y.paramAnzahl(), 108);
    struct Zeile { int i; const char* id; const char* label; float std; };
    const Zeile zeilen[] = { { 0, "mode", "Mode", 0 },         { 35, "seed", "Seed", 1 },          { 39, "c_on", "Tessick", 0 },
                             { 44, "c_c0", "Tesk Cent 0", 0 }, { 75, "c_c31", "Tesk Cent 31", 0 }, { 76, "sh0", "Shift 0", 0 },
                             { 107, "sh31", "Shift 31", 0 },   { 41, "c_period", "Tesk Period", 1200 } };
    for (const auto& z : zeilen)
    {
        EXPECT_STREQ(y.paramInfo(z.i)->id, z.id);
        EXPECT_STREQ(y.paramInfo(z.i)->label, z.label);
        EXPECT_EQ(y.paramInfo(z.i)->standard, z.std);
    }
    y.setzeParam(p::unfold, 100);
    EXPECT_EQ(y.wert(p::unfold), 8);
    y.setzeParam(p::unfold, NAN);
    y.setzeParam(p::mix, INFINITY);
    EXPECT_EQ(y.wert(p::unfold), 8);
    EXPECT_EQ(y.wert(p::mix), 1);
    y.setzeParam(500, 1);
    y.setzeParam(-1, 1);
    int32_t z[210];
    EXPECT_EQ(y.anzeigeWerte(z, 209), 0);
    EXPECT_EQ(y.anzeigeWerte(z, 210), 210);
}

TEST(YorvaldParameter, JobSettingsFromParameters)
{
    // w is carried on from step to step, so later expectations rest on values set earlier, such as
    // bars and c_bar.
    float w[108];
    for (int i = 0; i < 108; ++i) w[i] = parameterZeile(i).standard;
    auto a = auftragBauen(w, 120);
    EXPECT_EQ(a.stufenCent, (std::vector<double> { 0, 1200 }));
    EXPECT_EQ(a.zielGrundton, 60);
    EXPECT_FALSE(a.tonAn);

    // At 100 beats a minute a beat lasts 60 / 100 = 0.6 s, and that replaces the 0.25 in spacing.
    // With echo back at 0 the 3 from copies counts again.
    w[p::echo] = 2, w[p::copies] = 3, w[p::spacing] = 0.25f;
    a = auftragBauen(w, 100);
    EXPECT_EQ(a.kopien, 2);
    EXPECT_DOUBLE_EQ(a.abstandSek, 0.6);
    w[p::echo] = 0;
    EXPECT_EQ(auftragBauen(w, 100).kopien, 3);

    w[p::solo0] = 5, w[p::solo1] = 1;
    EXPECT_EQ(auftragBauen(w, 120).solo, (std::vector<int> { 0, 16, 2 }));

    w[p::bars] = 3, w[p::c_bar] = 4;
    a = auftragBauen(w, 120);
    EXPECT_DOUBLE_EQ(a.zielDauerSek, 2.0);
    EXPECT_TRUE(a.tonAn);
    EXPECT_EQ(a.tonModus, 0);
    w[p::follow] = 0;
    EXPECT_EQ(auftragBauen(w, 120).zielDauerSek, 0.0);

    // The root alone changes nothing while follow and c_on are 0; the job keeps 60 until both are
    // set.
    w[p::c_root] = 64;
    EXPECT_EQ(auftragBauen(w, 120).zielGrundton, 60);
    w[p::follow] = 1, w[p::c_on] = 1, w[p::c_n] = 2, w[p::c_c0] = 0, w[p::c_c0 + 1] = 700, w[p::c_period] = 1100;
    w[p::pitchmode] = 2, w[p::scaleamount] = 0.3f, w[p::tune] = 0;
    a = auftragBauen(w, 120);
    EXPECT_EQ(a.zielGrundton, 64);
    EXPECT_EQ(a.stufenCent, (std::vector<double> { 0, 700 }));
    EXPECT_EQ(a.periodeCent, 1100);
    EXPECT_EQ(a.tonModus, 2);
    EXPECT_FLOAT_EQ((float) a.skalaAnteil, 0.3f);
    // At tempo 120 a beat is 0.5 s and this grid a quarter of it, 0.125 s. The 31 shifts left at 0
    // get no map entry.
    w[p::grid] = 3, w[p::sh0 + 4] = -2;
    a = auftragBauen(w, 120);
    EXPECT_DOUBLE_EQ(a.rasterSek, 0.125);
    EXPECT_EQ(a.gruppenVerschiebung.size(), 1u);
    EXPECT_EQ(a.gruppenVerschiebung.at(4), -2);
}

TEST(YorvaldParameter, ScaleInput)
{
    Yorvald y;
    std::vector<double> c(40);
    for (int k = 0; k < 40; ++k) c[(std::size_t) k] = 100.0 * k;
    y.setzeSkala(true, 62, 1200, 40, c.data(), 4);
    EXPECT_EQ(y.wert(p::c_n), 32);
    EXPECT_EQ(y.wert(p::c_c0 + 31), 3100);
    EXPECT_EQ(y.wert(p::c_on), 1);
    EXPECT_EQ(y.wert(p::c_root), 62);
    // A shorter scale has to clear the slots of the longer one before it, or 300 would still stand
    // in slot 3.
    y.setzeSkala(true, 60, 1200, 3, c.data(), 4);
    EXPECT_EQ(y.wert(p::c_c0 + 2), 200);
    EXPECT_EQ(y.wert(p::c_c0 + 3), 0);
    EXPECT_EQ(y.wert(p::c_c0 + 31), 0);
    c[0] = NAN;
    y.setzeSkala(false, 60, NAN, 2, c.data(), 4);
    EXPECT_EQ(y.wert(p::c_c0), 0);
    EXPECT_EQ(y.wert(p::c_period), 1200);
    EXPECT_EQ(y.wert(p::c_on), 0);
}

TEST(Yorvald, JobRunsAfterLoadAndPlaybackOnlyKnobsStartNone)
{
    auto y = mitErgebnis();
    EXPECT_EQ(y->zustand(), 2);
    int32_t roh[210];
    float z[210];
    ASSERT_EQ(y->anzeigeWerte(roh, 210), 210);
    // The slots are int32 but carry float bits, so they are copied over as bits, not converted.
    std::memcpy(z, roh, sizeof z);
    EXPECT_EQ(z[0], 1);
    EXPECT_EQ(z[1], 2);
    EXPECT_NEAR(z[3], 1.5, 1e-6);
    EXPECT_EQ(z[5], 48000);
    EXPECT_GE(z[7], 1);
    EXPECT_NEAR(z[12], 1.5, 1e-6);
    EXPECT_EQ(z[13], -1);

    const auto jobs = y->gestarteteJobs();
    for (int i : { p::mix, p::mode, p::crossfade, p::audition, p::padsync, p::randomscope }) y->setzeParam(i, 0.5f);
    // A value changed and set back within the settle time: the snapshot equals the last one.
    y->setzeParam(p::width, 50);
    y->setzeParam(p::width, 30);
    // The wait has to outlast the settle time, else the counter would be read before an unwanted
    // job could start.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(y->gestarteteJobs(), jobs);
}

TEST(Yorvald, LoopFollowsTheTransportAndAKnobCrossfadesToANewResult)
{
    auto y = mitErgebnis();
    y->setzeParam(p::mode, 1);
    EXPECT_EQ(Block(*y).spitze(), 0.0f);   // transport stands, audition off
    y->setzeTransport(120, true);
    Block(*y, 9600);
    const Block b(*y);
    EXPECT_GT(b.spitze(), 0.2f);
    EXPECT_LE(b.spitze(), 1.0f);
    EXPECT_NEAR(b.hz(), 440, 15);

    y->setzeParam(p::width, 60);
    // Rendering inside the condition keeps playback running while the job works, so the new result
    // can be taken over and faded in on the way.
    ASSERT_TRUE(warteBis([&] { Block(*y, 480); return y->ergebnisse() >= 2; }));
    EXPECT_EQ(y->letzterAuftrag().breiteHz, 60);
    const Block c(*y);
    EXPECT_GT(c.spitze(), 0.2f);

    // Transport stops: the loop falls silent; audition plays it while stopped.
    y->setzeTransport(120, false);
    EXPECT_EQ(Block(*y).spitze(), 0.0f);
    y->setzeParam(p::audition, 1);
    EXPECT_GT(Block(*y).spitze(), 0.2f);
}

TEST(Yorvald, KeysPlayTransposedAndSnapToTheLeaderScale)
{
    auto y = mitErgebnis();
    struct Fall { int taste; bool skala; double hz; };
    // With degrees 0 and 700 over root 60, key 62 lies 200 cents up and falls to 0; key 64 is 400
    // from 0 but 300 from 700, so it plays 7 semitones up; key 71 is nearest to 1200, the next
    // octave.
    const Fall faelle[] = {
        { 60, false, 440 }, { 72, false, 880 }, { 48, false, 220 },
        { 62, true, 440 }, { 64, true, 440 * std::pow(2.0, 7.0 / 12) }, { 71, true, 880 },
    };
    const double stufen[2] = { 0, 700 };
    for (const auto& f : faelle)
    {
        if (f.skala) y->setzeSkala(true, 60, 1200, 2, stufen, 4);
        else y->setzeParam(p::c_on, 0);
        y->ereignis(note(f.taste, 127), 0);
        Block(*y, 2400);
        const Block b(*y, 9600);
        EXPECT_NEAR(b.hz(), f.hz, f.hz * 0.03) << f.taste;
        y->ereignis(note(f.taste, 0, false), 0);
        // A released key may ring on for these 9600 frames; the block after them must be exactly
        // silent.
        Block(*y, 9600);
        EXPECT_EQ(Block(*y, 480).spitze(), 0.0f) << "released " << f.taste;
    }
    // Follow off: the last scale no longer applies.
    y->setzeParam(p::follow, 0);
    y->ereignis(note(62, 127), 0);
    Block(*y, 2400);
    // Two semitones up is about 494 Hz. Were the scale still used, key 62 would snap to 440 and
    // miss the tolerance.
    EXPECT_NEAR(Block(*y, 9600).hz(), 440 * std::pow(2.0, 2.0 / 12), 15);
    y->allesAus();
    EXPECT_EQ(Block(*y, 480).spitze(), 0.0f);
}

TEST(Yorvald, ManyVoicesStayInRangeAndRemovalSilences)
{
    auto y = mitErgebnis();
    for (int k : { 60, 64, 67, 71, 74 }) y->ereignis(note(k, 127), 0);
    const Block b(*y);
    EXPECT_LE(b.spitze(), 1.0f);
    EXPECT_GT(b.spitze(), 0.5f);
    y->notenBend(60, 200);
    EXPECT_LE(Block(*y).spitze(), 1.0f);
    y->setzeSample(0, nullptr);
    EXPECT_EQ(y->zustand(), 0);
    EXPECT_EQ(Block(*y).spitze(), 0.0f);
    y->ereignis(note(60, 127), 0);
    EXPECT_EQ(Block(*y).spitze(), 0.0f);
}

TEST(Yorvald, LongSampleIsCutToItsLoudestThirtySeconds)
{
    Yorvald y;
    std::vector<float> l(48000 * 40, 0.0f);
    // A 30 s window in 40 s can start no later than 10 s, and just that start covers the whole
    // loud stretch from 35 to 40. The faint first second makes a window placed at the first sound
    // fail.
    for (std::size_t i = l.size() - 48000 * 5; i < l.size(); ++i) l[i] = 0.3f * (float) std::sin(i * 0.05);
    for (std::size_t i = 0; i < 48000; ++i) l[i] = 0.01f;
    SampleDaten d {};
    d.links = d.rechts = l.data();
    d.frames = (int64_t) l.size();
    d.kanaele = 1;
    d.rate = 48000;
    y.setzeSample(0, &d);
    ASSERT_TRUE(warteBis([&] { return y.zustand() >= 1 && y.gestarteteJobs() >= 1; }));
    int32_t roh[210];
    float z[210];
    y.anzeigeWerte(roh, 210);
    std::memcpy(z, roh, sizeof z);
    EXPECT_EQ(z[13], 10.0f);
    EXPECT_EQ(z[12], 30.0f);
}
