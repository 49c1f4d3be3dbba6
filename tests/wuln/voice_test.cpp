// One voice of each source, rendered alone at the host rates, and its modulation.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "shorrin/engine/Presets.h"
#include "shorrin/engine/Voice.h"

using namespace wuln;

namespace
{

struct Probe
{
    PresetValues werte = presetValues(0);
    std::unique_ptr<Voice> v = std::make_unique<Voice>();
    std::vector<float> ton;
    SampleData sd;
    double rate = 48000;
    Scale scale;
    MotionObject objekt = [] { MotionObject o{}; o.x = 0.5f; o.y = 0.5f; return o; }();

    float* p() { return werte.data() + layerBase[0]; }

    void start(int quelle, int alg, double r, float pitch = 69)
    {
        rate = r;
        p()[L::sourceType] = (float) quelle;
        p()[L::modelAlgorithm] = (float) alg;
        p()[L::voiceCutoff] = 20000;
        p()[L::ampAttack] = 0.001f;
        p()[L::ampSustain] = 1;
        ton.resize(48000);
        for (size_t i = 0; i < ton.size(); ++i)
            ton[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * (float) i / 48000.0f);
        sd = SampleData{ton.data(), nullptr, (int32_t) ton.size(), 48000.0};
        v->start(1, 0, (int) pitch, 1, pitch, 0.8f, false, -1, p(), rate, 12345, -200, false, &sd);
        tick(0);
    }
    void tick(float dt)
    {
        v->updateControl(p(), werte.data(), scale, objekt, 0, 0, 120, dt, 0);
    }
    // n samples with the engine's control step and tick.
    std::vector<float> rendern(int n)
    {
        std::vector<float> aus;
        const int c = rate < 80000 ? 8 : 16;
        const int tickLaenge = (int) (rate / 120);
        for (int i = 0; i < n; ++i)
        {
            if (i % tickLaenge == 0 && i > 0)
                tick(1.0f / 120.0f);
            if (i % c == 0)
                v->advance(p(), c);
            float l = 0, r = 0;
            v->render(p(), &sd, l, r);
            aus.push_back(l);
        }
        return aus;
    }
};

// Frequency from upward zero crossings over the second half.
double grundfrequenz(const std::vector<float>& x, double rate)
{
    int erste = -1, letzte = -1, zahl = 0;
    for (size_t i = x.size() / 2; i + 1 < x.size(); ++i)
        if (x[i] <= 0 && x[i + 1] > 0)
        {
            if (erste < 0)
                erste = (int) i;
            letzte = (int) i;
            ++zahl;
        }
    return zahl > 1 ? (zahl - 1) * rate / (letzte - erste) : 0;
}

// A layer's source lanes and decimators for voices side by side, with the control inputs
// their updates take.
struct Bahnen
{
    Scale scale;
    MotionObject objekt = [] { MotionObject o{}; o.x = 0.5f; o.y = 0.5f; return o; }();
    std::unique_ptr<LayerSources> quellen = std::make_unique<LayerSources>();
    std::unique_ptr<LayerDecimators> dezimierer = std::make_unique<LayerDecimators>();

    void binden(Voice& v, int slot)
    {
        v.laneSources = quellen.get();
        v.laneDecimators = dezimierer.get();
        v.slot = slot;
    }
};

// Four voices bound to slots 0, schritt, 2 schritt and 3 schritt of the lanes, and the same four
// alone, voice i of each started by starten(v, i).
template <class Starten>
void vierPaare(std::vector<std::unique_ptr<Voice>>& inBahnen, std::vector<std::unique_ptr<Voice>>& allein,
               Bahnen& bahnen, int schritt, Starten starten)
{
    for (int i = 0; i < 4; ++i)
        for (auto* liste : {&inBahnen, &allein})
        {
            liste->push_back(std::make_unique<Voice>());
            Voice& v = *liste->back();
            if (liste == &inBahnen)
                bahnen.binden(v, schritt * i);
            starten(v, i);
        }
}

// One sample of four voices in the lanes of one half against the same voices rendering alone:
// how many of their outputs differ.
int vierInBahnenAbweichend(std::vector<std::unique_ptr<Voice>>& inBahnen,
                           std::vector<std::unique_ptr<Voice>>& allein, Bahnen& bahnen, const float* p)
{
    Voice* gruppe[4];
    for (int i = 0; i < 4; ++i)
        gruppe[i] = inBahnen[(size_t) i].get();
    float l[4], r[4];
    Voice::sourceLanes(gruppe, 4, p, l, r);
    ++bahnen.dezimierer->clock;
    int abweichend = 0;
    for (int i = 0; i < 4; ++i)
    {
        float al, ar;
        allein[(size_t) i]->renderSource(p, nullptr, al, ar);
        abweichend += l[i] != al || r[i] != ar;
    }
    return abweichend;
}

} // namespace

TEST(Voice, EverySourceSoundsFiniteAtEveryRate)
{
    struct Fall { int quelle, alg; };
    const Fall faelle[] = {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 0}, {3, 0}, {4, 0}};
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const Fall& f : faelle)
        {
            Probe pr;
            pr.start(f.quelle, f.alg, rate, 57);
            const auto x = pr.rendern((int) (rate * 0.3));
            float spitze = 0;
            bool endlich = true;
            for (float s : x)
            {
                endlich = endlich && std::isfinite(s);
                spitze = std::max(spitze, std::fabs(s));
            }
            EXPECT_TRUE(endlich) << f.quelle << "/" << f.alg << " at " << rate;
            EXPECT_GT(spitze, 1e-3f) << f.quelle << "/" << f.alg << " at " << rate;
            EXPECT_LT(spitze, 2.0f) << f.quelle << "/" << f.alg << " at " << rate;
        }
}

TEST(Voice, PitchedSourcesPlayTheirNoteAtEveryRate)
{
    struct Fall { int quelle, alg; };
    const Fall faelle[] = {{0, 0}, {1, 3}, {2, 0}, {4, 0}};
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const Fall& f : faelle)
        {
            Probe pr;
            pr.p()[L::toneMorph] = 0;
            pr.p()[L::toneFold] = 0;
            pr.p()[L::toneIndex] = 0;
            pr.p()[L::toneEnsemble] = 0;
            pr.p()[L::recoilSelf1] = pr.p()[L::recoilSelf2] = pr.p()[L::recoilCross12] = pr.p()[L::recoilCross21] = 0;
            pr.p()[L::recoilRatio] = 1;
            pr.p()[L::sampleRoot] = 69;
            pr.p()[L::modelDecay] = 8;
            pr.start(f.quelle, f.alg, rate, 69);
            const double hz = grundfrequenz(pr.rendern((int) (rate * 0.25)), rate);
            EXPECT_NEAR(hz, 440.0, 6.0) << f.quelle << "/" << f.alg << " at " << rate;
        }
}

// The sources that keep their state in a half of the slots' lanes run once per half: voices of
// one such source in both halves are of two lane kinds, so no run of voices spans the halves
// (the run would leave its second half to be run again with the next run).
TEST(Voice, LaneKindsOfSlotBoundSourcesKeepTheHalvesApart)
{
    struct Fall { int quelle; bool anHaelfte; };
    // The feedback pairs of both halves run in one call, up to 16 voices.
    const Fall faelle[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}};
    for (const Fall& f : faelle)
    {
        Probe pr;
        pr.start(f.quelle, 0, 48000);
        int art[3];
        const int slots[3] = {1, 7, 9};
        for (int i = 0; i < 3; ++i)
        {
            pr.v->slot = slots[i];
            art[i] = pr.v->laneKind();
        }
        EXPECT_EQ(art[0], art[1]) << f.quelle;
        EXPECT_EQ(art[1] != art[2], f.anHaelfte) << f.quelle;
        EXPECT_EQ(Voice::laneRun(art[0]), f.quelle == 2 ? 16 : 8) << f.quelle;
    }
}

TEST(Voice, SamplerRegionOfZeroLengthReleases)
{
    Probe pr;
    pr.p()[L::sampleStart] = 0.5f;
    pr.p()[L::sampleEnd] = 0.5f;
    pr.start(4, 0, 48000);
    pr.rendern(10);
    EXPECT_TRUE(pr.v->released);
}

TEST(Voice, OneShotSampleIgnoresNoteOff)
{
    Probe pr;
    pr.p()[L::sampleMode] = 0;
    pr.start(4, 0, 48000);
    pr.v->gateEnd = -2;
    pr.v->release(0.5f, false);
    EXPECT_FALSE(pr.v->released);
    pr.v->release(0.5f, true);
    EXPECT_TRUE(pr.v->released);
}

TEST(Voice, StolenVoiceFadesFromItsLastOutput)
{
    Probe pr;
    pr.start(0, 0, 48000);
    pr.rendern(1000);
    const float zuletzt = pr.v->lastL;
    ASSERT_NE(zuletzt, 0.0f);
    pr.v->start(2, 0, 40, 1, 40, 0.8f, false, -1, pr.p(), 48000, 99, -200, false, &pr.sd);
    EXPECT_EQ(pr.v->fadeLength, 96);
    EXPECT_EQ(pr.v->fadeLeft, 96);
    pr.tick(0);
    const auto x = pr.rendern(1);
    EXPECT_NEAR(x[0], zuletzt, std::fabs(zuletzt) * 0.05 + 1e-4);
}

TEST(Voice, RoutesModulateCutoffAndClampToTheirLimits)
{
    struct Fall { int von; float depth, floor, ceil; int bipolar; float quelle; float erwartet; };
    // Source 1 is the object's x position.
    const Fall faelle[] = {
        {1, 1.0f, -1, 1, 0, 0.5f, 0.5f},
        {1, 1.0f, -1, 1, 1, 0.75f, 0.5f},
        {1, -1.0f, -0.2f, 1, 0, 0.5f, -0.2f},
        {1, 1.0f, 0.3f, -0.3f, 0, 0.9f, 0.3f},
        {0, 1.0f, -1, 1, 0, 0.9f, 0.0f},
    };
    for (const Fall& f : faelle)
    {
        Probe pr;
        float* r = pr.p() + L::route;
        r[0] = (float) f.von;
        r[1] = 4;
        r[2] = f.depth;
        r[3] = (float) f.bipolar;
        r[5] = f.floor;
        r[6] = f.ceil;
        pr.objekt.x = f.quelle;
        pr.start(0, 0, 48000);
        EXPECT_NEAR(pr.v->modTotal[4], f.erwartet, 1e-6) << f.von << " " << f.depth;
    }
}

TEST(Voice, StepModulatorGatesItsSteps)
{
    Probe pr;
    float* p = pr.p();
    p[L::stepCount] = 2;
    p[L::stepDiv] = 3; // quarter notes
    p[L::step + 0] = 0.7f;
    p[L::step + 1] = 0.5f;
    p[L::step + 4] = 0.2f;
    p[L::step + 5] = 1.0f;
    pr.start(0, 0, 48000);
    struct Fall { double beat; float erwartet; };
    const Fall faelle[] = {{0.1, 0.7f}, {0.6, 0.0f}, {1.5, 0.2f}, {2.2, 0.7f}};
    for (const Fall& f : faelle)
    {
        pr.v->updateControl(p, pr.werte.data(), pr.scale, pr.objekt, f.beat, 0, 120, 0, 0);
        EXPECT_FLOAT_EQ(pr.v->step, f.erwartet) << f.beat;
    }
}

TEST(Voice, ScaleQuantisesThePitch)
{
    Probe pr;
    pr.scale.count = 5;
    const float penta[5] = {0, 2, 4, 7, 9};
    std::copy(penta, penta + 5, pr.scale.steps);
    pr.start(0, 0, 48000, 66);
    EXPECT_EQ(pr.v->targetPitch, 67.0f);
}

// The sources that render side by side give each voice the samples it gives alone: nine voices of
// different pitches, morphs, folds, indices and tube shapes against each voice rendered apart, at
// every oversampling factor; for the physical model every algorithm, with strike, pick and damping
// apart and the strings excited, bowed and held; the sample players' readers of every width, through
// the loop's crossfade. Once as groups of voices of their own (one of eight and one of one), once
// with their states in a layer's lanes, in slots out of order over both halves and called in groups
// that split the halves, while the shapes change with the ticks and one voice is stolen.
TEST(Voice, SideBySideGivesEachVoiceItsOwnSamples)
{
    struct Stimme
    {
        float pitch, morph, fold, index;
    };
    const Stimme stimmen[9] = {{40, 0.0f, 0.0f, 0.0f}, {52, 0.2f, 0.3f, 0.0f}, {57, 0.4f, 0.0f, 0.4f},
                               {64, 0.6f, 0.9f, 0.2f}, {69, 0.8f, 0.1f, 0.0f}, {76, 1.0f, 0.0f, 0.7f},
                               {83, 0.33f, 0.5f, 0.1f}, {95, 0.67f, 0.0f, 0.0f}, {100, 0.1f, 0.2f, 0.3f}};
    // A short stereo sample that the loop's crossfade reaches within the run.
    std::vector<float> links(3000), rechts(3000);
    for (size_t i = 0; i < links.size(); ++i)
    {
        links[i] = std::sin(0.031f * (float) i) * (1.0f - 0.0002f * (float) i);
        rechts[i] = std::cos(0.0007f * (float) i * (float) i);
    }
    const SampleData sd{links.data(), rechts.data(), 3000, 44100.0};
    for (int art : {0, 2, 3, 4, 10, 11, 12, 13, 14, 15})
        for (double rate : {22050.0, 48000.0, 96000.0, 192000.0})
        {
            // 10..15: the physical model with algorithm art - 10.
            const int quelle = art >= 10 ? 1 : art;
            PresetValues werte = presetValues(0);
            float* p = werte.data() + layerBase[0];
            p[L::sourceType] = (float) quelle;
            if (quelle == 1)
            {
                p[L::modelAlgorithm] = (float) (art - 10);
                p[L::modelExciter] = (float) (art % 3);
            }
            p[L::toneFeedback] = 0.4f;
            p[L::toneEnsemble] = 0.5f;
            p[L::sampleMode] = 2;
            p[L::sampleCrossfade] = 0.01f;
            Bahnen bahnen;
            Scale& scale = bahnen.scale;
            MotionObject& objekt = bahnen.objekt;
            std::vector<std::unique_ptr<Voice>> zusammen, inBahnen, allein;
            auto starten = [&](Voice& v, int i, float pitch)
            {
                p[L::toneMorph] = stimmen[i].morph;
                p[L::toneFold] = stimmen[i].fold;
                p[L::toneIndex] = stimmen[i].index;
                p[L::recoilDrive] = stimmen[i].morph;
                p[L::modelStrike] = stimmen[i].morph;
                p[L::modelPick] = stimmen[i].fold;
                p[L::modelDamp] = stimmen[i].index;
                p[L::mouthTongue] = stimmen[i].morph;
                p[L::mouthConstriction] = stimmen[i].fold;
                v.start(1, 0, (int) pitch, 1, pitch, 0.8f, false, -1, p, rate, 777u * (unsigned) i, -200, false, nullptr);
                v.updateControl(p, werte.data(), scale, objekt, 0, 0, 120, 0, 0);
            };
            for (int i = 0; i < 9; ++i)
                for (auto* liste : {&zusammen, &inBahnen, &allein})
                {
                    liste->push_back(std::make_unique<Voice>());
                    Voice& v = *liste->back();
                    if (liste == &inBahnen)
                        bahnen.binden(v, (7 * i + 5) % 16);
                    starten(v, i, stimmen[i].pitch);
                    ASSERT_TRUE(v.laneSource());
                }
            int abweichend = 0;
            for (int n = 0; n < 600; ++n)
            {
                for (auto* liste : {&zusammen, &inBahnen, &allein})
                    for (int i = 0; i < 9; ++i)
                    {
                        Voice& v = *(*liste)[(size_t) i];
                        if (n == 300 && i == 3)
                            starten(v, i, 71);
                        if (n % 100 == 50)
                        {
                            p[L::toneMorph] = 0.11f * (float) ((i + n / 100) % 10);
                            p[L::toneFold] = 0.07f * (float) ((2 * i + n / 100) % 9);
                            p[L::toneIndex] = 0.09f * (float) ((3 * i + n / 100) % 8);
                            p[L::recoilDrive] = p[L::toneMorph];
                            v.updateControl(p, werte.data(), scale, objekt, 0, 0, 120, 1.0f / 120.0f, 0);
                        }
                        if (n % 8 == 0)
                            v.advance(p, 8);
                    }
                Voice* gruppe[9];
                for (int i = 0; i < 9; ++i)
                    gruppe[i] = zusammen[(size_t) i].get();
                float l[9], r[9];
                // The feedback pairs take all nine in one call, the others eight and one.
                const int erste = art == 2 ? 9 : 8;
                Voice::sourceLanes(gruppe, erste, p, l, r, &sd);
                if (erste < 9)
                    Voice::sourceLanes(gruppe + 8, 1, p, l + 8, r + 8, &sd);
                for (int i = 0; i < 9; ++i)
                    gruppe[i] = inBahnen[(size_t) i].get();
                float bl[9], br[9];
                Voice::sourceLanes(gruppe, 3, p, bl, br, &sd);
                Voice::sourceLanes(gruppe + 3, 6, p, bl + 3, br + 3, &sd);
                ++bahnen.dezimierer->clock;
                for (int i = 0; i < 9; ++i)
                {
                    float al, ar;
                    allein[(size_t) i]->renderSource(p, &sd, al, ar);
                    abweichend += l[i] != al || r[i] != ar || bl[i] != al || br[i] != ar;
                }
            }
            EXPECT_EQ(abweichend, 0) << "source " << art << " at " << rate;
        }
}

// The tract's output lanes take each lane's kernel weights by how many clocks the run's voices
// keep (one, up to four, more): eight tract voices started a few samples apart, so that a run
// holds from one to eight clocks, give each voice's own samples, at the host rates and the
// rates where the tube steps more than once or every other sample.
TEST(Voice, TractLanesGiveEachVoiceItsOwnSamplesAcrossItsClocks)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0})
    {
        PresetValues werte = presetValues(0);
        float* p = werte.data() + layerBase[0];
        p[L::sourceType] = 3;
        Scale scale;
        const MotionObject objekt = [] { MotionObject o{}; o.x = 0.5f; o.y = 0.5f; return o; }();
        std::vector<std::unique_ptr<Voice>> zusammen, allein;
        for (int i = 0; i < 8; ++i)
            for (auto* liste : {&zusammen, &allein})
                liste->push_back(std::make_unique<Voice>());
        // Voice i starts at sample start[i] (and 0 before it, so every voice renders from the
        // first sample): 0, 0, 0, 7, 11, 19, 30, 41.
        const int start[8] = {0, 0, 0, 7, 11, 19, 30, 41};
        auto starten = [&](Voice& v, int i)
        {
            p[L::mouthTongue] = 0.1f * (float) i;
            v.start(1, 0, 48 + 5 * i, 1, (float) (48 + 5 * i), 0.8f, false, -1, p, rate, 31u * (unsigned) i + 1, -200,
                    false, nullptr);
            v.updateControl(p, werte.data(), scale, objekt, 0, 0, 120, 0, 0);
        };
        for (int i = 0; i < 8; ++i)
            for (auto* liste : {&zusammen, &allein})
                starten(*(*liste)[(size_t) i], i);
        int abweichend = 0, meisteTakte = 0;
        for (int n = 0; n < 400; ++n)
        {
            for (auto* liste : {&zusammen, &allein})
                for (int i = 0; i < 8; ++i)
                {
                    Voice& v = *(*liste)[(size_t) i];
                    if (n > 0 && n == start[i])
                        starten(v, i);
                    if (n % 8 == 0)
                        v.advance(p, 8);
                }
            Voice* gruppe[8];
            for (int i = 0; i < 8; ++i)
                gruppe[i] = zusammen[(size_t) i].get();
            float l[8], r[8];
            Voice::sourceLanes(gruppe, 8, p, l, r);
            std::vector<double> takte;
            for (int i = 0; i < 8; ++i)
            {
                float al, ar;
                allein[(size_t) i]->renderSource(p, nullptr, al, ar);
                abweichend += l[i] != al || r[i] != ar;
                if (std::find(takte.begin(), takte.end(), gruppe[i]->tractClock) == takte.end())
                    takte.push_back(gruppe[i]->tractClock);
            }
            meisteTakte = std::max(meisteTakte, (int) takte.size());
        }
        EXPECT_EQ(abweichend, 0) << "at " << rate;
        EXPECT_GE(meisteTakte, 5) << "at " << rate;
    }
}


// The sample players of one call in different places against the same voices alone, in every
// mode and direction, with grain starts and without, stereo and mono: a voice on its first
// sample, voices inside their regions at speeds of several widenings, one past its region's end
// and one before its start (the loop wraps them, the other modes release them), ones in or near
// the crossfade at either end, one whose region is empty. The voices count their samples as the
// output stage does, so they move on through their regions.
TEST(Voice, SamplerLanesOfVoicesInDifferentPlacesMatchEachVoiceAlone)
{
    std::vector<float> links(3000), rechts(3000);
    for (size_t i = 0; i < links.size(); ++i)
    {
        links[i] = std::sin(0.031f * (float) i) * (1.0f - 0.0002f * (float) i);
        rechts[i] = std::cos(0.0007f * (float) i * (float) i);
    }
    struct Platz
    {
        float start, end, pitch;
        double position;   // in frames; -1: the voice's first sample
    };
    const Platz plaetze[8] = {{0.1f, 0.3f, 60, -1},      {0.1f, 0.3f, 64, 450},   {0.2f, 0.25f, 72, 760},
                              {0.3f, 0.5f, 55, 880},     {0.4f, 0.6f, 60, 1750},  {0.5f, 0.5f, 60, 1500},
                              {0.6f, 0.9f, 100, 1850},   {0.05f, 0.95f, 40, 1500}};
    const MotionObject objekt = [] { MotionObject o{}; o.x = 0.3f; o.y = 0.5f; return o; }();
    for (int modus : {0, 1, 2})
        for (int rueck : {0, 1})
            for (int korn : {0, 1})
                for (bool stereo : {true, false})
                {
                    PresetValues werte = presetValues(0);
                    float* p = werte.data() + layerBase[0];
                    p[L::sourceType] = 4;
                    p[L::sampleMode] = (float) modus;
                    p[L::sampleReverse] = (float) rueck;
                    p[L::sampleGrain] = (float) korn;
                    p[L::sampleSpray] = 0.002f;
                    p[L::sampleCrossfade] = 0.01f;
                    p[L::sampleRoot] = 60;
                    const SampleData sd{links.data(), stereo ? rechts.data() : nullptr, 3000, 44100.0};
                    Scale scale;
                    std::vector<std::unique_ptr<Voice>> zusammen, allein;
                    for (int i = 0; i < 8; ++i)
                        for (auto* liste : {&zusammen, &allein})
                        {
                            liste->push_back(std::make_unique<Voice>());
                            Voice& v = *liste->back();
                            const Platz& q = plaetze[i];
                            v.start(1, 0, (int) q.pitch, 1, q.pitch, 0.8f, i == 0, -1, p, 48000, 91u * (unsigned) i + 3,
                                    -200, false, &sd);
                            v.updateControl(p, werte.data(), scale, objekt, 0, 0, 120, 0, 0);
                            v.sampleStart = q.start;
                            v.sampleEnd = q.end;
                            if (q.position >= 0)
                            {
                                v.position = q.position;
                                v.samplesRendered = 10;
                            }
                        }
                    int abweichend = 0, laut = 0;
                    for (int n = 0; n < 300; ++n)
                    {
                        Voice* gruppe[8];
                        for (int i = 0; i < 8; ++i)
                            gruppe[i] = zusammen[(size_t) i].get();
                        float l[8], r[8];
                        Voice::sourceLanes(gruppe, 8, p, l, r, &sd);
                        for (int i = 0; i < 8; ++i)
                        {
                            Voice* eine = allein[(size_t) i].get();
                            float al, ar;
                            Voice::sourceLanes(&eine, 1, p, &al, &ar, &sd);
                            abweichend += l[i] != al || r[i] != ar;
                            laut += l[i] != 0;
                            ++gruppe[i]->samplesRendered;
                            ++eine->samplesRendered;
                        }
                    }
                    const std::string fall = "mode " + std::to_string(modus) + " reverse " + std::to_string(rueck)
                                             + " grain " + std::to_string(korn) + (stereo ? " stereo" : " mono");
                    EXPECT_EQ(abweichend, 0) << fall;
                    EXPECT_GT(laut, 500) << fall;
                    // The empty region releases; outside the loop so does the voice past its end.
                    EXPECT_TRUE(zusammen[5]->released) << fall;
                    EXPECT_EQ((bool) zusammen[2]->released, modus != 2) << fall;
                }
}
// The oscillator lanes of one half called with the same voices every sample follow the layer's
// tone when it changes under voices whose own parameters stand: ensemble, symmetry, ratio and
// feedback each in turn, at two rates.
TEST(Voice, OscillatorLanesFollowTheLayersToneUnderStandingVoices)
{
    for (double rate : {48000.0, 96000.0})
    {
        PresetValues werte = presetValues(0);
        float* p = werte.data() + layerBase[0];
        p[L::sourceType] = 0;
        p[L::toneEnsemble] = 0.5f;
        p[L::toneIndex] = 0.3f;
        p[L::toneFold] = 0.2f;
        Bahnen bahnen;
        std::vector<std::unique_ptr<Voice>> inBahnen, allein;
        vierPaare(inBahnen, allein, bahnen, 2, [&](Voice& v, int i)
        {
            p[L::toneMorph] = 0.3f * (float) i;
            v.start(1, 0, 50 + 7 * i, 1, (float) (50 + 7 * i), 0.8f, false, -1, p, rate, 99u * (unsigned) i, -200,
                    false, nullptr);
            v.updateControl(p, werte.data(), bahnen.scale, bahnen.objekt, 0, 0, 120, 0, 0);
        });
        struct Wechsel { int n, slot; float wert; };
        const Wechsel wechsel[] = {{100, L::toneEnsemble, 0.2f}, {200, L::toneSymmetry, 0.9f},
                                   {300, L::toneRatio, 2.5f}, {400, L::toneFeedback, 0.7f},
                                   {500, L::toneEnsemble, 0.0f}};
        int abweichend = 0;
        for (int n = 0; n < 600; ++n)
        {
            for (const Wechsel& w : wechsel)
                if (n == w.n)
                    p[w.slot] = w.wert;
            abweichend += vierInBahnenAbweichend(inBahnen, allein, bahnen, p);
        }
        EXPECT_EQ(abweichend, 0) << "at " << rate;
    }
}

// A voice started again in its slot under the modulator takes the modulator's phase it starts
// from, at its old pitch and at another, while the other lanes go on: each voice gives what it
// gives alone.
TEST(Voice, OscillatorLanesTakeTheModulatorOfAVoiceStartedAgainInItsSlot)
{
    for (double rate : {48000.0, 96000.0})
    {
        PresetValues werte = presetValues(0);
        float* p = werte.data() + layerBase[0];
        p[L::sourceType] = 0;
        p[L::toneIndex] = 0.4f;
        p[L::toneRatio] = 1.5f;
        p[L::toneEnsemble] = 0.3f;
        Bahnen bahnen;
        std::vector<std::unique_ptr<Voice>> inBahnen, allein;
        auto starten = [&](Voice& v, int i, float pitch)
        {
            v.start(1, 0, (int) pitch, 1, pitch, 0.8f, false, -1, p, rate, 31u * (unsigned) i, -200, false, nullptr);
            v.updateControl(p, werte.data(), bahnen.scale, bahnen.objekt, 0, 0, 120, 0, 0);
        };
        vierPaare(inBahnen, allein, bahnen, 1, [&](Voice& v, int i) { starten(v, i, (float) (45 + 5 * i)); });
        // sample, voice, pitch: the same pitch (the modulator's step stays) and others
        struct Neustart { int n, stimme; float pitch; };
        const Neustart neustarts[] = {{137, 1, 50.0f}, {251, 2, 62.0f}, {252, 0, 45.0f}, {400, 3, 40.0f}};
        int abweichend = 0;
        for (int n = 0; n < 500; ++n)
        {
            for (const Neustart& s : neustarts)
                if (n == s.n)
                    for (auto* liste : {&inBahnen, &allein})
                        starten(*(*liste)[(size_t) s.stimme], s.stimme, s.pitch);
            abweichend += vierInBahnenAbweichend(inBahnen, allein, bahnen, p);
        }
        EXPECT_EQ(abweichend, 0) << "at " << rate;
    }
}

// A run's sources handed over by slot are each voice's own, as sourceLanes gives them by
// voice, and every other slot keeps what it held: slots in a row, scattered, and in both halves,
// for the oscillator (whose lanes write a half's slots at once) and two sources that write
// voice by voice, at an oversampling factor that delays the oscillator's output too.
TEST(Voice, SourcesBySlotLeaveTheOtherSlots)
{
    struct Fall
    {
        int quelle;
        std::vector<int> slots;
    };
    const Fall faelle[] = {{0, {2, 3, 4}}, {0, {0, 5, 7}}, {0, {1, 6, 9, 15}}, {2, {8, 9, 10, 11}},
                           {2, {3, 12}},   {4, {4, 5}},    {4, {0, 7, 14}}};
    std::vector<float> ton(4000);
    for (size_t i = 0; i < ton.size(); ++i)
        ton[i] = std::sin(0.02f * (float) i);
    const SampleData sd{ton.data(), nullptr, (int32_t) ton.size(), 48000.0};
    for (double rate : {48000.0, 96000.0})
        for (const Fall& f : faelle)
        {
            PresetValues werte = presetValues(0);
            float* p = werte.data() + layerBase[0];
            p[L::sourceType] = (float) f.quelle;
            p[L::sampleMode] = 2;
            Bahnen bahnenA, bahnenB;
            std::vector<std::unique_ptr<Voice>> a, b;
            uint32_t bits = 0;
            for (size_t i = 0; i < f.slots.size(); ++i)
                for (auto* liste : {&a, &b})
                {
                    liste->push_back(std::make_unique<Voice>());
                    Voice& v = *liste->back();
                    (liste == &a ? bahnenA : bahnenB).binden(v, f.slots[i]);
                    const float pitch = 50.0f + 7.0f * (float) i;
                    v.start(1, 0, (int) pitch, 1, pitch, 0.8f, false, -1, p, rate, 3u + (unsigned) i, -200, false, &sd);
                    v.updateControl(p, werte.data(), bahnenA.scale, bahnenA.objekt, 0, 0, 120, 0, 0);
                    bits |= 1u << f.slots[i];
                }
            const int n = (int) f.slots.size();
            int abweichend = 0;
            for (int t = 0; t < 200; ++t)
            {
                Voice* ga[8];
                Voice* gb[8];
                for (int i = 0; i < n; ++i)
                {
                    ga[i] = a[(size_t) i].get();
                    gb[i] = b[(size_t) i].get();
                }
                alignas(32) float ql[16], qr[16];
                for (int s = 0; s < 16; ++s)
                    ql[s] = qr[s] = 7.0f + (float) s;
                Voice::sourceLanesBySlot(ga, n, bits, p, ql, qr, &sd);
                float l[8], r[8];
                Voice::sourceLanes(gb, n, p, l, r, &sd);
                for (int i = 0; i < n; ++i)
                {
                    ++a[(size_t) i]->alignPos;   // as the output stage moves it on
                    ++b[(size_t) i]->alignPos;
                }
                ++bahnenA.dezimierer->clock;
                ++bahnenB.dezimierer->clock;
                for (int s = 0; s < 16; ++s)
                {
                    int i = 0;
                    while (i < n && f.slots[(size_t) i] != s)
                        ++i;
                    const bool eigen = i < n;
                    abweichend += ql[s] != (eigen ? l[i] : 7.0f + (float) s) || qr[s] != (eigen ? r[i] : 7.0f + (float) s);
                }
            }
            EXPECT_EQ(abweichend, 0) << "source " << f.quelle << ", " << n << " slots at " << rate;
        }
}

namespace
{
// One voice's oscillator source as its steps are described, in plain scalar steps with the
// library's sine and cosine, exact divisions and phases in double: what the lanes approach.
struct Oszillator
{
    double carrier = 0, ensemble1 = 0, ensemble2 = 0;
    float modPhase = 0, feedback = 0, foldPrev = 0;
    bool primed = false;
    DecimatorShort kurzA[2], kurzB[2];
    DecimatorLong lang[2];
    float verzoegerung[2][32] = {};
    int position = 0;

    // The next output sample of voice v (its step, morph, fold and index as it derived them).
    void probe(const Voice& v, const float* p, float& links, float& rechts)
    {
        const double sr = v.outputRate;
        const int K = sr < 30000 ? 8 : sr < 60000 ? 4 : sr < 120000 ? 2 : 1;
        const float c = (float) (v.frequency / (sr * K)), e = p[L::toneEnsemble], ratio = p[L::toneRatio];
        const float sym = p[L::toneSymmetry], a = (float) std::min(48000.0 / (K * sr), 1.0);
        const float c1 = (1.0f - 0.005f * e) * c, c2 = (1.0f + 0.006f * e) * c;
        auto frac = [](double x) { return x - std::floor(x); };
        float x[2][8];
        for (int i = 0; i < K; ++i)
        {
            modPhase += c * ratio;
            modPhase -= std::floor(modPhase);
            const double u = 2.0 * M_PI * modPhase;
            const float dt = std::clamp(c + (float) std::cos(u) * 0.9424779f * v.fmIndex * c * ratio, 1e-6f, 0.45f);
            const double phase = frac(carrier + 0.15 * v.fmIndex * std::sin(u) + 0.12 * p[L::toneFeedback] * feedback);
            float w = morphWave((float) phase, v.morph, sym, dt);
            if (v.fold > 0.0f)
            {
                const float s = (4.0f * v.fold + 1.0f) * w;
                if (!primed)
                    w = foldTriangle(s);
                else if (std::fabs(s - foldPrev) > 0.0001f)
                    w = (foldIntegral(s) - foldIntegral(foldPrev)) / (s - foldPrev);
                else
                    w = foldTriangle((s + foldPrev) / 2.0f);
                primed = true;
                foldPrev = s;
            }
            feedback += (w - feedback) * a;
            x[0][i] = x[1][i] = w;
            if (e > 0.0f)
            {
                x[0][i] = w + 0.42f * e * (morphWave((float) ensemble1, v.morph, sym, c1) - w);
                x[1][i] = w + 0.42f * e * (morphWave((float) ensemble2, v.morph, sym, c2) - w);
            }
            carrier = frac(carrier + c);
            ensemble1 = frac(ensemble1 + c1);
            ensemble2 = frac(ensemble2 + c2);
        }
        float y[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* s = x[ch];
            if (K == 8)
            {
                float m[4], n[2];
                for (int i = 0; i < 4; ++i)
                    m[i] = kurzA[ch].process(s[2 * i], s[2 * i + 1]);
                for (int i = 0; i < 2; ++i)
                    n[i] = kurzB[ch].process(m[2 * i], m[2 * i + 1]);
                y[ch] = lang[ch].process(n[0], n[1]);
            }
            else if (K == 4)
            {
                const float m0 = kurzA[ch].process(s[0], s[1]), m1 = kurzA[ch].process(s[2], s[3]);
                y[ch] = lang[ch].process(m0, m1);
            }
            else if (K == 2)
            {
                // 16 samples later, in line with the other factors' decimators
                verzoegerung[ch][position & 31] = lang[ch].process(s[0], s[1]);
                y[ch] = verzoegerung[ch][(position - 16) & 31];
            }
            else
                y[ch] = s[0];
        }
        ++position;
        links = y[0];
        rechts = y[1];
    }
};
} // namespace

// The oscillator lanes give each voice the samples of its oscillator as described, within the
// lanes' sine and products for quotients: every pair of shapes and the lanes blending different
// pairs, narrow and wide pulses, the modulator, the feedback, the ensemble and the fold, steps
// from low notes to high ones, at every oversampling factor, voices in both halves. A phase's
// last bit moves a low note's band-limited step by a larger share of a unit, the feedback
// carries that on into the next phase, and the fold divides by its input's change: single
// samples differ by more than the roundings now and then, so each case takes the renders'
// difference over their power (any of the residuals' tests left out moves some case's to 1e-4
// of it or more).
TEST(Voice, OscillatorLanesFollowTheWaveTheirStepsDescribe)
{
    struct Fall
    {
        double rate;
        float morph, symmetry, index, ratio, feedback, ensemble, fold;
        float pitches[5];
    };
    const Fall faelle[] = {
        {48000, 0.0f, 0.5f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, {40, 55, 69, 81, 93}},
        {44100, 0.2f, 0.3f, 0.0f, 2.0f, 0.0f, 0.7f, 0.0f, {36, 60, 72, 96, 108}},
        {48000, 0.5f, 0.8f, 0.4f, 3.5f, 0.0f, 0.3f, 0.0f, {45, 57, 84, 100, 117}},
        {96000, 0.8f, 0.1f, 0.0f, 1.0f, 0.6f, 1.0f, 0.0f, {30, 64, 76, 99, 110}},
        {192000, 1.0f, 0.95f, 0.7f, 0.5f, 0.3f, 0.5f, 0.0f, {50, 62, 88, 112, 125}},
        {22050, 0.9f, 0.5f, 0.2f, 12.0f, 0.0f, 0.2f, 0.0f, {33, 48, 70, 90, 101}},
        {48000, 0.05f, 0.6f, 0.1f, 2.0f, 0.0f, 0.4f, 0.3f, {43, 58, 67, 79, 91}},
        {96000, 0.6f, 0.4f, 0.3f, 2.0f, 0.5f, 0.2f, 0.6f, {39, 51, 63, 75, 87}},
    };
    int fall = 0;
    for (const Fall& f : faelle)
    {
        PresetValues werte = presetValues(0);
        float* p = werte.data() + layerBase[0];
        p[L::sourceType] = 0;
        p[L::toneSymmetry] = f.symmetry;
        p[L::toneIndex] = f.index;
        p[L::toneRatio] = f.ratio;
        p[L::toneFeedback] = f.feedback;
        p[L::toneEnsemble] = f.ensemble;
        p[L::toneFold] = f.fold;
        Bahnen bahnen;
        std::vector<std::unique_ptr<Voice>> stimmen;
        std::vector<Oszillator> vorbild(5);
        for (int i = 0; i < 5; ++i)
        {
            // every morph of a pair but the first's blends that pair with the next one
            p[L::toneMorph] = i == 0 ? f.morph : std::min(1.0f, f.morph + 0.29f * (float) (i % 2));
            stimmen.push_back(std::make_unique<Voice>());
            Voice& v = *stimmen.back();
            bahnen.binden(v, i == 4 ? 12 : 2 * i + 1);
            v.start(1, 0, (int) f.pitches[i], 1, f.pitches[i], 0.8f, false, -1, p, f.rate, 41u * (unsigned) i, -200,
                    false, nullptr);
            v.updateControl(p, werte.data(), bahnen.scale, bahnen.objekt, 0, 0, 120, 0, 0);
        }
        double unterschied = 0, leistung = 0;
        for (int n = 0; n < 3000; ++n)
        {
            Voice* gruppe[5];
            for (int i = 0; i < 5; ++i)
                gruppe[i] = stimmen[(size_t) i].get();
            float l[5], r[5];
            Voice::sourceLanes(gruppe, 5, p, l, r);
            ++bahnen.dezimierer->clock;
            for (int i = 0; i < 5; ++i)
            {
                ++stimmen[(size_t) i]->alignPos;   // as the output stage moves it on
                float vl, vr;
                vorbild[(size_t) i].probe(*stimmen[(size_t) i], p, vl, vr);
                for (const float d : {l[i] - vl, r[i] - vr})
                    unterschied += (double) d * d;
                leistung += (double) vl * vl + (double) vr * vr;
            }
        }
        ASSERT_GT(leistung, 1.0) << "case " << fall;
        EXPECT_LT(unterschied / leistung, f.fold > 0.0f ? 1e-7 : 1e-9) << "case " << fall;
        ++fall;
    }
}

// A half of the oscillator lanes with all eight slots held gives each voice, to the bit, what the
// voice gives alone in its slot, where the other seven lanes keep their states: the modulator,
// the feedback, the ensemble and the fold on, the pairs of shapes differing among the lanes, at
// the oversampling factors with a short and a long decimator, with a long one alone, and with
// two short ones before it, over whole calls of the full half.
TEST(Voice, OscillatorLanesOfAFullHalfMatchEachVoiceAlone)
{
    for (double rate : {22050.0, 48000.0, 96000.0})
    {
        PresetValues werte = presetValues(0);
        float* p = werte.data() + layerBase[0];
        p[L::sourceType] = 0;
        p[L::toneIndex] = 0.3f;
        p[L::toneFeedback] = 0.4f;
        p[L::toneEnsemble] = 0.6f;
        p[L::toneFold] = 0.35f;
        Bahnen voll;
        Bahnen allein[8];
        std::vector<std::unique_ptr<Voice>> a, b;
        for (int j = 0; j < 8; ++j)
            for (auto* liste : {&a, &b})
            {
                p[L::toneMorph] = 0.13f * (float) j;
                liste->push_back(std::make_unique<Voice>());
                Voice& v = *liste->back();
                (liste == &a ? voll : allein[j]).binden(v, j);
                const float pitch = 38.0f + 9.0f * (float) j;
                v.start(1, 0, (int) pitch, 1, pitch, 0.8f, false, -1, p, rate, 5u + (unsigned) j, -200, false,
                        nullptr);
                v.updateControl(p, werte.data(), voll.scale, voll.objekt, 0, 0, 120, 0, 0);
            }
        int abweichend = 0;
        for (int t = 0; t < 600; ++t)
        {
            Voice* gruppe[8];
            for (int j = 0; j < 8; ++j)
                gruppe[j] = a[(size_t) j].get();
            float l[8], r[8];
            Voice::sourceLanes(gruppe, 8, p, l, r);
            ++voll.dezimierer->clock;
            for (int j = 0; j < 8; ++j)
            {
                Voice* eine = b[(size_t) j].get();
                float el, er;
                Voice::sourceLanes(&eine, 1, p, &el, &er);
                ++allein[j].dezimierer->clock;
                ++a[(size_t) j]->alignPos;   // as the output stage moves it on
                ++b[(size_t) j]->alignPos;
                abweichend += l[j] != el || r[j] != er;
            }
        }
        EXPECT_EQ(abweichend, 0) << "at " << rate;
    }
}

// The output stages side by side give each voice what its own output stage gives: voices of
// every source kind (filtered and not) in both halves of the lanes, pans, velocities and a stolen
// one, through attack, decay, sustain, release and their end, with each filter type and at the
// host rates.
TEST(Voice, OutputStagesSideBySideMatchEachVoiceAlone)
{
    struct Stimme
    {
        int quelle;
        float pan, velocity, attack, release;
        int loslassen;   // sample of the note-off
    };
    const Stimme stimmen[10] = {{0, 0.0f, 0.8f, 0.001f, 0.004f, 300},   {1, -0.7f, 0.3f, 0.0f, 0.002f, 150},
                                {2, 0.4f, 1.0f, 0.003f, 0.001f, 500},   {3, 1.0f, 0.6f, 0.002f, 0.0f, 250},
                                {4, -1.0f, 0.9f, 0.0005f, 0.003f, 400}, {0, 0.2f, 0.5f, 0.0f, 0.0f, 100},
                                {1, 0.9f, 0.7f, 0.004f, 0.005f, 3000},  {4, -0.3f, 0.2f, 0.001f, 0.002f, 350},
                                {0, 0.6f, 1.0f, 0.002f, 0.001f, 450},   {4, 0.1f, 0.4f, 0.0f, 0.001f, 600}};
    constexpr int N = 10;
    for (int filter = 0; filter < 4; ++filter)
        for (double rate : {44100.0, 96000.0})
        {
            PresetValues werte = presetValues(0);
            float* p = werte.data() + layerBase[0];
            p[L::voiceFilter] = (float) filter;
            p[L::voiceCutoff] = 2000;
            p[L::voiceResonance] = 0.6f;
            p[L::ampDecay] = 0.002f;
            p[L::ampSustain] = 0.7f;
            Scale scale;
            MotionObject objekt{};
            objekt.x = objekt.y = 0.5f;
            auto lanes = std::make_unique<LayerOutputs>();
            std::vector<std::unique_ptr<Voice>> zusammen, allein;
            for (int i = 0; i < N; ++i)
            {
                const Stimme& s = stimmen[i];
                p[L::sourceType] = (float) s.quelle;
                p[L::voicePan] = s.pan;
                p[L::ampAttack] = s.attack;
                p[L::ampRelease] = s.release;
                for (auto* liste : {&zusammen, &allein})
                {
                    liste->push_back(std::make_unique<Voice>());
                    Voice& v = *liste->back();
                    if (liste == &zusammen)
                    {
                        v.laneOutputs = lanes.get();
                        v.slot = (5 * i + 3) % 16;   // both halves, out of order
                    }
                    v.start(1, 0, 60, 1, 60, s.velocity, false, -1, p, rate, 31u * (unsigned) i, -200, false, nullptr);
                    if (i == 5)   // stolen: fades from the output it had, which the lanes keep
                    {
                        float& altL = v.laneOutputs != nullptr ? v.laneOutputs->half[v.slot >> 3].lastL[v.slot & 7] : v.lastL;
                        float& altR = v.laneOutputs != nullptr ? v.laneOutputs->half[v.slot >> 3].lastR[v.slot & 7] : v.lastR;
                        altL = 0.3f;
                        altR = -0.2f;
                        v.start(2, 0, 64, 1, 64, s.velocity, false, -1, p, rate, 5u, -200, false, nullptr);
                    }
                    v.updateControl(p, werte.data(), scale, objekt, 0, 0, 120, 0, 0);
                }
            }
            ASSERT_GT(zusammen[5]->fadeLeft, 0);
            int abweichend = 0, beendet = 0;
            uint32_t x = 1;
            for (int n = 0; n < 2400; ++n)
            {
                Voice* gruppe[N];
                alignas(32) float ql[16] = {}, qr[16] = {}, al[16], ar[16];
                float el[N], er[N];
                int m = 0;
                for (int i = 0; i < N; ++i)
                {
                    Voice& a = *zusammen[(size_t) i];
                    Voice& b = *allein[(size_t) i];
                    if (n == stimmen[i].loslassen)
                    {
                        a.release(0.5f, true);
                        b.release(0.5f, true);
                    }
                    if (n % 8 == 0)
                    {
                        a.advance(p, 8);
                        b.advance(p, 8);
                    }
                    abweichend += a.active != b.active;
                    if (!a.active)
                        continue;
                    gruppe[m++] = &a;
                    el[i] = ql[a.slot] = uniform(x) - 0.5f;
                    er[i] = qr[a.slot] = n % 5 == 0 ? 0.0f : uniform(x) - 0.5f;
                }
                bool geendet = false;
                if (m > 0)
                {
                    int32_t an[16];
                    const int haelften = Voice::slotsOn(gruppe, m, an);
                    geendet = Voice::outputLanes(gruppe, m, p, ql, qr, al, ar, an, haelften);
                }
                int endenAllein = 0;
                for (int i = 0; i < N; ++i)
                {
                    Voice& a = *zusammen[(size_t) i];
                    Voice& b = *allein[(size_t) i];
                    if (!b.active)
                        continue;
                    float sl = 0.25f + al[a.slot], sr = -0.5f + ar[a.slot], bl = 0.25f, br = -0.5f;
                    b.renderOutput(p, el[i], er[i], bl, br);
                    endenAllein += !b.active;
                    const OutputLanes& o = lanes->half[a.slot >> 3];
                    const int j = a.slot & 7;
                    abweichend += sl != bl || sr != br || a.active != b.active || a.age != b.age || o.lastL[j] != b.lastL
                                  || o.lastR[j] != b.lastR || o.loudnessNow[j] != b.loudnessNow || a.fadeLeft != b.fadeLeft
                                  || a.ampEnv.time != b.ampEnv.time || a.alignPos != b.alignPos
                                  || a.samplesRendered != b.samplesRendered;
                    for (int c = 0; c < 2; ++c)
                        abweichend += o.ic1[c][j] != b.svf[c].ic1 || o.ic2[c][j] != b.svf[c].ic2 || o.gNow[c][j] != b.svf[c].gNow
                                      || o.gTarget[j] != b.svf[c].gTarget;
                    beendet += !b.active;
                }
                abweichend += geendet != (endenAllein > 0);
            }
            EXPECT_EQ(abweichend, 0) << "filter " << filter << " at " << rate;
            EXPECT_EQ(beendet, N - 1) << "filter " << filter << " at " << rate;   // all but the held one end
        }
}

// A control step that leaves its filters' tangents for later gives each voice, once they are
// taken side by side, the coefficient the voice's own set-up gives, within a unit in the last
// place, in both channels and its lanes: batches of one to sixteen voices (a full vector of eight
// and a part), cutoffs from below the clamp to above it, at the host rates.
TEST(Voice, FilterTangentsSideBySideMatchEachVoicesOwn)
{
    auto lanes = std::make_unique<LayerOutputs>();
    std::vector<std::unique_ptr<Voice>> stimmen;
    PresetValues werte = presetValues(0);
    float* p = werte.data() + layerBase[0];
    p[L::sourceType] = 0;
    const Scale scale;
    MotionObject objekt{};
    auto einheiten = [](float a, float b)
    {
        int32_t x, y;
        std::memcpy(&x, &a, 4);
        std::memcpy(&y, &b, 4);
        return std::abs(x - y);
    };
    int weiter = 0, gepruefte = 0;
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int n : {1, 7, 8, 13, 16})
        {
            stimmen.clear();
            Voice* gruppe[16];
            for (int i = 0; i < n; ++i)
            {
                stimmen.push_back(std::make_unique<Voice>());
                Voice& v = *stimmen.back();
                v.laneOutputs = lanes.get();
                v.slot = (3 * i + 5) % 16;
                p[L::voiceCutoff] = 1000;
                v.start(1, 0, 60, 1, 60, 0.8f, false, -1, p, rate, 7u * (unsigned) i, -200, false, nullptr);
                v.updateControl(p, werte.data(), scale, objekt, 0, 0, 120, 0, 0);
                gruppe[i] = &v;
            }
            for (int runde = 0; runde < 40; ++runde)
            {
                for (int i = 0; i < n; ++i)
                {
                    // 2 Hz to about 26 kHz, the clamp's ends included.
                    p[L::voiceCutoff] = 2.0f * std::exp2(0.0173f * (float) (runde * n + i) + 0.1f * (float) runde);
                    gruppe[i]->deriveParameters(p, 0.5f, true);
                    ASSERT_TRUE(gruppe[i]->filterPending);
                }
                Voice::filterTangents(gruppe, n);
                for (int i = 0; i < n; ++i)
                {
                    const Voice& v = *gruppe[i];
                    Svf eigen;
                    eigen.setup(v.seenCutoff, v.seenResonance, rate);
                    const float g = v.svf[0].gTarget;
                    EXPECT_FALSE(v.filterPending);
                    EXPECT_LE(einheiten(g, eigen.gTarget), 1) << v.seenCutoff << " Hz at " << rate;
                    EXPECT_EQ(v.svf[1].gTarget, g);
                    EXPECT_EQ(lanes->half[v.slot >> 3].gTarget[v.slot & 7], g);
                    EXPECT_EQ(v.svf[0].k, eigen.k);
                    EXPECT_EQ(v.svf[0].smoothing, eigen.smoothing);
                    weiter += g != eigen.gTarget;
                    ++gepruefte;
                }
            }
        }
    // Most are std::tan's own float.
    EXPECT_LT(weiter, gepruefte / 10) << weiter << " of " << gepruefte;
}
