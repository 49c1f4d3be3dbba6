// plekka's engine headless: the step clock, the gestures as string events, chord choice
// with and without a leader, links to the instrument after it, page commands and state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "plekka/PlekkaMotor.h"

using namespace vyxplekka;
using vyxvst::KernEreignis;

namespace
{
struct Ereignis
{
    int64_t zeit;
    int status, d1, d2;
    int typ() const { return status & 0xF0; }
    int kanal() const { return status & 0x0F; }
};

struct HubAttrappe : HubSeite
{
    bool verbunden = false;
    int ton = -1, daempfer = 0, geleert = 0;
    float drive = -1, straff = -1;
    std::vector<HubAnschlag> anschlaege;
    void setzeVerbunden(bool v) override { verbunden = v; }
    void setzeKlang(int t, float d, float s) override { ton = t, drive = d, straff = s; }
    void daempfen() override { ++daempfer; }
    void anschlag(const HubAnschlag& a) override { anschlaege.push_back(a); }
    void leeren() override { ++geleert; }
};

struct Fremd
{
    int uid, index;
    double wert;
    int64_t zeit;   // the write's sample, -1 for none
    bool operator==(const Fremd& o) const
    {
        return uid == o.uid && index == o.index && zeit == o.zeit && (wert == o.wert || (std::isnan(wert) && std::isnan(o.wert)));
    }
};

// One engine driven block by block on a running transport.
struct Lauf
{
    PlekkaMotor m;
    double rate = 48000.0, bpm = 120.0, ppq = 0.0;
    int64_t sample = 0;
    bool laeuft = true;
    std::vector<Ereignis> aus;
    std::shared_ptr<HubAttrappe> hub = std::make_shared<HubAttrappe>();
    std::vector<Fremd> fremd;
    std::string liste = "[]";
    bool listeBeschaeftigt = false;

    Lauf()
    {
        m.setzeBusQuelle(+[]() -> vyxvst::BusKopf* { return nullptr; });
        m.anschliessen(hub, [this](int u, int i, double w, int v) { fremd.push_back({u, i, w, v < 0 ? -1 : sample + v}); },
                       [this](char* ziel, int kap) {
                           if (listeBeschaeftigt) return -1;
                           const int n = std::min((int) liste.size(), kap);
                           std::copy(liste.begin(), liste.begin() + n, ziel);
                           return n;
                       });
        m.setzeParam(pHuman, 0.0f);
    }
    void muster(std::initializer_list<Schritt> s)
    {
        int i = 0;
        for (int k = 0; k < schrittZahl; ++k)
        {
            const Schritt x = s.size() ? *(s.begin() + (k % (int) s.size())) : Schritt{};
            m.seitenBefehl("step", std::to_string(i++) + ":" + std::to_string(x.art) + ":" + std::to_string(x.staerke) + ":"
                                       + std::to_string(x.gate));
        }
    }
    // The gesture on step 0 only; the other steps let the strings ring.
    void einmal(Schritt st)
    {
        muster({{0, 100, 115}});
        m.seitenBefehl("step", "0:" + std::to_string(st.art) + ":" + std::to_string(st.staerke) + ":" + std::to_string(st.gate));
    }
    int block(int n, int max = 256)
    {
        m.setzeRate(rate);
        m.transport(laeuft, bpm, ppq, 4.0);
        KernEreignis e[256];
        const int z = m.renderEreignisse(e, max, sample, n);
        for (int i = 0; i < z; ++i) aus.push_back({sample + e[i].versatz, e[i].status, e[i].daten1, e[i].daten2});
        sample += n;
        if (laeuft) ppq += n * bpm / (60.0 * rate);
        return z;
    }
    void sekunden(double s, int n = 512)
    {
        const int64_t ende = sample + (int64_t) (s * rate);
        while (sample < ende) block(n);
    }
    std::vector<Ereignis> an() const
    {
        std::vector<Ereignis> v;
        for (const auto& e : aus)
            if (e.typ() == 0x90 && e.d2 > 0) v.push_back(e);
        return v;
    }
    std::vector<Ereignis> typ(int t) const
    {
        std::vector<Ereignis> v;
        for (const auto& e : aus)
            if (e.typ() == t) v.push_back(e);
        return v;
    }
};

// ---- chords ------------------------------------------------------------------------------

TEST(PlekkaAkkord, ProgressionWithoutLeaderFollowsTheOwnRoot)
{
    const struct { int grundton; const char* namen[5]; } faelle[] = {
        {0, {"Em7", "G", "Dsus4", "Cadd9", "Em7"}}, {2, {"F#m7", "A", "Esus4", "Dadd9", "F#m7"}}};
    for (const auto& f : faelle)
    {
        PlekkaMotor m;
        m.setzeBusQuelle(+[]() -> vyxvst::BusKopf* { return nullptr; });
        m.setzeEigenGrundton(f.grundton + 12);
        for (int takt = 0; takt < 5; ++takt) EXPECT_STREQ(m.waehleAkkord(takt, takt * 4.0).name, f.namen[takt]);
    }
}

TEST(PlekkaAkkord, CapoTransposesWithoutLeaderAndOnlyFingersWithOne)
{
    Lauf l;
    l.m.setzeParam(pCapo, 2);
    for (int n : {48, 52, 55, 59}) l.m.midiEin(0x90, n, 100);
    Akkordgriff g = l.m.waehleAkkord(0, 0.0);
    EXPECT_STREQ(g.name, "Cmaj7");
    EXPECT_EQ(std::vector<int>(g.bund, g.bund + 6), (std::vector<int>{-1, 3, 2, 0, 0, 0}));

    // With a leader scale of C major and no chord, capo 3: the A shape sounds C.
    Lauf m;
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    m.m.setzeSkala(60, dur, 7, 1200, 440);
    m.m.setzeParam(pCapo, 3);
    g = m.m.waehleAkkord(0, 0.0);
    EXPECT_STREQ(g.name, "C");
    EXPECT_EQ(std::vector<int>(g.bund, g.bund + 6), (std::vector<int>{-1, 0, 2, 2, 2, 0}));
    m.einmal({1, 100, 120});
    m.block(2048);
    std::vector<int> klassen;
    for (const auto& e : m.an()) klassen.push_back(e.d1 % 12);
    std::sort(klassen.begin(), klassen.end());
    klassen.erase(std::unique(klassen.begin(), klassen.end()), klassen.end());
    EXPECT_EQ(klassen, (std::vector<int>{0, 4, 7}));
}

TEST(PlekkaAkkord, MidiModeSingleKeysAndLatch)
{
    Lauf l;
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    l.m.setzeSkala(60, dur, 7, 1200, 440);
    l.m.setzeParam(pModus, 1);
    const struct { int taste; const char* name; } faelle[] = {{60, "C"}, {62, "Dm"}, {64, "Em"}, {65, "F"}, {67, "G"}, {69, "Am"}, {71, "Bdim"}};
    for (const auto& f : faelle)
    {
        l.m.midiEin(0x90, f.taste, 90);
        EXPECT_STREQ(l.m.waehleAkkord(0, 0.0).name, f.name);
        l.m.midiEin(0x80, f.taste, 0);
    }
    // Latch keeps the last chord after the keys are let go and after "all notes off".
    l.m.setzeParam(pModus, 2);
    for (int n : {62, 65, 69}) l.m.midiEin(0x90, n, 90);
    l.m.midiEin(0xB0, 123, 0);
    l.m.midiEin(0x90, 64, 0);   // velocity 0 for a key not held changes nothing
    EXPECT_STREQ(l.m.waehleAkkord(0, 0.0).name, "Dm");
}

TEST(PlekkaAkkord, HostChordAndScaleCorrection)
{
    Lauf l;
    // 19 equal steps: a string note is bent onto the nearest step, at most two semitones.
    float neunzehn[19];
    for (int s = 0; s < 19; ++s) neunzehn[s] = s * 1200.0f / 19.0f;
    l.m.setzeSkala(60, neunzehn, 19, 1200, 440);
    const double b = l.m.stimmBiegung(64, 0.0);
    const double ziel = std::round(400.0 / (1200.0 / 19.0)) * (1200.0 / 19.0);
    EXPECT_NEAR(b, (ziel - 400.0) / 100.0, 1e-6);
    // A4 = 442 in twelve-tone steps adds its offset to every note.
    const float zwoelf[12] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    l.m.setzeSkala(60, zwoelf, 12, 1200, 442);
    EXPECT_NEAR(l.m.stimmBiegung(64, 0.0), 12.0 * std::log2(442.0 / 440.0), 1e-6);
    EXPECT_NEAR(l.m.stimmBiegung(64, 0.0), 0.0785, 1e-3);
    l.m.setzeSkala(60, zwoelf, 12, 1200, 440);
    EXPECT_EQ(l.m.stimmBiegung(64, 0.0), 0.0);

    const uint8_t akkord[3] = {62, 65, 69};
    l.m.setzeAkkord(akkord, 3, 1);
    EXPECT_STREQ(l.m.waehleAkkord(0, 0.0).name, "Dm");
    EXPECT_EQ(l.m.leiterOktave(), 1);
    l.m.folgeGrundtonGeaendert(5);   // Follow changed without a bus: the host harmony goes
    EXPECT_FALSE(l.m.leiterDa());
    EXPECT_EQ(l.m.leiterOktave(), 0);
}

// ---- step clock ----------------------------------------------------------------------------

TEST(PlekkaUhr, SixteenthsSwingAndTriplets)
{
    const struct { int rate; float swing; double bpm; int64_t schritt, versatz; } faelle[] = {
        {2, 0, 120, 6000, 0}, {2, 100, 120, 6000, 2040}, {3, 0, 300, 1600, 0}, {1, 50, 90, 16000, 2720}};
    for (const auto& f : faelle)
    {
        Lauf l;
        l.bpm = f.bpm;
        l.m.setzeParam(pRate, f.rate);
        l.m.setzeParam(pSwing, f.swing);
        l.muster({{13, 100, 120}});   // the high E string alone: one note per step
        l.sekunden(4.0 * 60.0 / f.bpm * 2.0 / 4.0 + 0.01, 441);
        const auto an = l.an();
        ASSERT_GE(an.size(), 4u);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(an[i].zeit, (int64_t) i * f.schritt + ((i & 1) ? f.versatz : 0)) << i;
        for (size_t i = 1; i < an.size(); ++i) EXPECT_GT(an[i].zeit, an[i - 1].zeit);
    }
}

TEST(PlekkaUhr, AStepOnABlockStartPlaysOnce)
{
    Lauf l;
    l.muster({{13, 100, 120}});
    for (int b = 0; b < 40; ++b) l.block(6000 / 4);   // every fourth block starts on a step
    const auto an = l.an();
    ASSERT_EQ(an.size(), 10u);
    for (size_t i = 0; i < an.size(); ++i) EXPECT_EQ(an[i].zeit, (int64_t) i * 6000);
}

TEST(PlekkaUhr, MpeSetUpOnceThenStopAndMute)
{
    Lauf l;
    l.m.seitenBefehl("clear", "");
    l.block(512);
    std::vector<Ereignis> cc;
    for (const auto& e : l.typ(0xB0))
        if (e.d1 == 101 || e.d1 == 100 || e.d1 == 6) cc.push_back(e);
    ASSERT_EQ(cc.size(), 18u);
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(cc[3 * k].status, 0xB1 + k);
        EXPECT_EQ(cc[3 * k].d1, 101);
        EXPECT_EQ(cc[3 * k + 2].d1, 6);
        EXPECT_EQ(cc[3 * k + 2].d2, 48);
    }
    for (const auto& e : cc) EXPECT_EQ(e.zeit, 0);
    l.sekunden(0.05);
    const size_t anzahl = l.an().size();
    EXPECT_GT(anzahl, 3u);   // the down-stroke of step 0
    size_t aufbau = 0;
    for (const auto& e : l.typ(0xB0)) aufbau += e.d1 == 101;
    EXPECT_EQ(aufbau, 6u);   // sent once

    // Stopping the transport damps every sounding string at the block start.
    l.aus.clear();
    l.laeuft = false;
    const int64_t start = l.sample;
    l.block(512);
    const auto ab = l.typ(0x80);
    EXPECT_EQ(ab.size(), anzahl);
    for (const auto& e : ab)
    {
        EXPECT_EQ(e.zeit, start);
        EXPECT_EQ(e.d2, 110);
    }
    // Mute behaves as a stop; switched off, the pattern plays on.
    l.laeuft = true;
    l.aus.clear();
    l.muster({{13, 100, 120}});
    l.m.setzeParam(pMute, 1);
    l.sekunden(0.5);
    EXPECT_TRUE(l.an().empty());
    l.m.setzeParam(pMute, 0);
    l.sekunden(0.5);
    EXPECT_FALSE(l.an().empty());
}

TEST(PlekkaUhr, AuditionRunsWithoutTransport)
{
    Lauf l;
    l.laeuft = false;
    l.sekunden(0.3);
    EXPECT_TRUE(l.an().empty());
    l.m.seitenBefehl("audition", "1");
    l.sekunden(0.3);
    EXPECT_FALSE(l.an().empty());
    EXPECT_NE(l.m.anzeigeJson().find("\"aud\":1"), std::string::npos);
}

// ---- block sizes ----------------------------------------------------------------------------

struct Gespielt
{
    double sekunde;
    int status, note;
};

// The first program with its humanising, in blocks of block for sekunden, delayed as the
// kernel delays it: keys come at their own samples, every event is taken on its sample.
std::vector<Ereignis> inBloecken(double rate, int block, const std::vector<Gespielt>& tasten, double sekunden,
                                 std::initializer_list<std::pair<int, float>> werte = {})
{
    Lauf l;
    l.rate = rate;
    l.m.setzeRate(rate);
    l.m.setzeVerzug(l.m.vorlauf());
    l.m.presetLaden(0);
    for (const auto& [i, w] : werte) l.m.setzeParam(i, w);
    const int64_t ende = std::llround(sekunden * rate);
    while (l.sample < ende)
    {
        for (const auto& t : tasten)
            if (const int64_t z = std::llround(t.sekunde * rate); z >= l.sample && z < l.sample + block)
                l.m.midiEin(z, t.status, t.note, t.status == 0x90 ? 100 : 0);
        l.block(block);
    }
    std::vector<Ereignis> v;
    for (const auto& e : l.aus)
        if (e.zeit < ende) v.push_back(e);   // the span every block size covers
    return v;
}

void gleichWieIn512(double rate, const std::vector<Gespielt>& tasten, double sekunden,
                    std::initializer_list<std::pair<int, float>> werte = {})
{
    const auto bezug = inBloecken(rate, 512, tasten, sekunden, werte);
    ASSERT_GT(bezug.size(), 50u);
    for (const int block : {64, 333, 2048, 4096})
    {
        const auto r = inBloecken(rate, block, tasten, sekunden, werte);
        ASSERT_EQ(r.size(), bezug.size()) << rate << " Hz, blocks of " << block;
        for (size_t i = 0; i < r.size(); ++i)
            ASSERT_TRUE(r[i].zeit == bezug[i].zeit && r[i].status == bezug[i].status && r[i].d1 == bezug[i].d1 && r[i].d2 == bezug[i].d2)
                << rate << " Hz, blocks of " << block << ", event " << i << ": " << r[i].zeit << " " << std::hex << r[i].status << " "
                << std::dec << r[i].d1 << " " << r[i].d2 << " against " << bezug[i].zeit << " " << std::hex << bezug[i].status
                << " " << std::dec << bezug[i].d1 << " " << bezug[i].d2;
    }
}

// A pick's attack bend falls on a grid of its own from the attack, 128 samples at 48 kHz, to
// the note's tuning: the same points in any block size, none on a block's start.
TEST(PlekkaBlock, AttackBendsFallOnTheirOwnGrid)
{
    std::vector<Ereignis> bezug;
    for (const int block : {1000, 333, 4096})
    {
        Lauf l;
        l.m.setzeParam(pDauer, 26);
        l.einmal({1, 120, 160});
        l.sekunden(0.3, block);
        const auto an = l.an();
        ASSERT_EQ(an.size(), 6u);
        for (const auto& note : an)
        {
            std::vector<Ereignis> kurve;
            for (const auto& e : l.typ(0xE0))
                if (e.kanal() == note.kanal()) kurve.push_back(e);
            ASSERT_GE(kurve.size(), 4u) << "string on channel " << note.kanal();
            const int64_t angriff = kurve[0].zeit;
            EXPECT_EQ(angriff, std::max<int64_t>(note.zeit - 1, 0));
            int vorher = (kurve[0].d2 << 7) | kurve[0].d1;
            EXPECT_GT(vorher, 8192);   // the pick's attack lifts the pitch
            for (size_t i = 1; i < kurve.size(); ++i)
            {
                EXPECT_EQ((kurve[i].zeit - angriff) % 128, 0) << "blocks of " << block << ": " << kurve[i].zeit;
                const int w = (kurve[i].d2 << 7) | kurve[i].d1;
                EXPECT_LT(w, vorher);
                vorher = w;
            }
            EXPECT_EQ(vorher, 8192);   // twelve-tone: back on the note
        }
        const auto bends = l.typ(0xE0);
        if (bezug.empty()) bezug = bends;
        ASSERT_EQ(bends.size(), bezug.size()) << "blocks of " << block;
        for (size_t i = 0; i < bends.size(); ++i)
            EXPECT_TRUE(bends[i].zeit == bezug[i].zeit && bends[i].status == bezug[i].status && bends[i].d1 == bezug[i].d1
                        && bends[i].d2 == bezug[i].d2)
                << "blocks of " << block << ", bend " << i;
    }
}

// Delayed by the most a step sends before it, a chord change's releases 14 ms before the
// step, early humanised strings, releases and keys that come between steps land on the same
// samples in every block size and at every rate.
TEST(PlekkaBlock, TheSameEventsInEveryBlockSize)
{
    const std::vector<Gespielt> tasten = {{0.0427, 0x90, 64}, {0.31, 0x90, 67}, {0.5, 0x80, 64}, {0.777, 0x90, 60},
                                          {0.9, 0x80, 67}, {1.1113, 0x80, 60}, {1.2, 0x90, 62}, {1.213, 0x90, 65}};
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        gleichWieIn512(rate, tasten, 1.6);
        gleichWieIn512(rate, tasten, 1.6, {{pHuman, 100.0f}, {pRate, 3.0f}, {pSwing, 40.0f}});
    }
}

// A chord change whose step lies on a block's start still releases the strings that change
// 14 ms (672 samples at 48 kHz) before it, all of it one lead (768 samples) late.
TEST(PlekkaBlock, AChordChangeReleasesBeforeAStepOnABlockStart)
{
    Lauf l;
    l.m.setzeVerzug(l.m.vorlauf());
    ASSERT_EQ(l.m.vorlauf(), 768);
    l.muster({{1, 100, 160}});
    l.ppq = 3.75;   // bar 0 is Em7, bar 1 G: the step on beat 4, 6000 samples on, changes the chord
    while (l.sample < 6000 + 2000) l.block(50);
    ASSERT_FALSE(l.an().empty());
    EXPECT_EQ(l.an().front().zeit, 768);
    const int64_t wechsel = 6000 - 672 + 768;
    size_t frueh = 0;
    for (const auto& e : l.typ(0x80)) frueh += e.zeit == wechsel && e.d2 == 64;
    EXPECT_GT(frueh, 0u);
    for (const auto& e : l.typ(0x80)) EXPECT_TRUE(e.zeit == wechsel || e.zeit >= 6000 + 768) << e.zeit;
}

// A key that comes on a step's own sample, inside a block, counts for that step.
TEST(PlekkaBlock, AKeyOnAStepsSampleCountsForIt)
{
    for (const int block : {64, 512, 2048})
    {
        Lauf l;
        l.m.setzeVerzug(l.m.vorlauf());
        l.muster({{1, 100, 160}});
        while (l.sample < 12000)
        {
            if (l.sample <= 6000 && 6000 < l.sample + block)
                for (const int taste : {48, 52, 55}) l.m.midiEin(6000, 0x90, taste, 100);
            l.block(block);
        }
        std::set<int> klassen;
        for (const auto& e : l.an())
            if (e.zeit >= 6000 + 768) klassen.insert(e.d1 % 12);
        EXPECT_EQ(klassen, (std::set<int>{0, 4, 7})) << "blocks of " << block;   // C major, from its step on
    }
}

// The transport stops in the middle of a stroke onto a new chord: the strings it struck
// before the stop and those still ringing the old chord end on the stop's sample, the rest
// of the stroke never sounds, and no release goes to a key that does not sound.
TEST(PlekkaBlock, AStopInAStrokeEndsWhatSoundsAndDropsTheRest)
{
    Lauf l;
    l.m.setzeVerzug(l.m.vorlauf());
    l.m.setzeParam(pDauer, 100);   // the six strings over 100 ms
    l.muster({{1, 100, 160}});
    l.ppq = 11.75;   // step 0 on Dsus4, step 1 (6000 samples on) the first of bar 3, Cadd9
    while (l.sample < 6000 + 2400) l.block(100);   // the stop comes 50 ms into step 1's stroke
    l.laeuft = false;
    const int64_t stopp = l.sample + 768;
    for (int b = 0; b < 30; ++b) l.block(100);
    std::map<std::pair<int, int>, int> klingt;   // channel and key
    size_t amStopp = 0;
    for (const auto& e : l.aus)
    {
        auto& z = klingt[{e.kanal(), e.d1}];
        if (e.typ() == 0x90 && e.d2 > 0)
        {
            EXPECT_LT(e.zeit, stopp);
            ++z;
        }
        else if (e.typ() == 0x80)
        {
            EXPECT_LE(e.zeit, stopp);
            EXPECT_GT(z, 0) << "a release of key " << e.d1 << " on channel " << e.kanal() << " that does not sound";
            z = std::max(z - 1, 0);
            amStopp += e.zeit == stopp;
        }
    }
    for (const auto& [taste, z] : klingt) EXPECT_EQ(z, 0) << "key " << taste.second << " on channel " << taste.first << " hangs";
    EXPECT_GT(amStopp, 0u);
}

// A loop jumps back at a block's start: the loop's first step plays on the jump's sample,
// once, the step past the loop's end not at all.
TEST(PlekkaBlock, ALoopPlaysItsFirstStepOnce)
{
    for (const int block : {500, 64})
    {
        Lauf l;
        l.m.setzeVerzug(l.m.vorlauf());
        l.einmal({13, 100, 120});   // the high E string on step 0, the others ring
        while (l.sample < 24000) l.block(block);
        l.ppq = 0.0;   // two beats at 120 bpm: the host loops back to the start
        l.sekunden(0.2, block);
        std::vector<int64_t> zeiten;
        for (const auto& e : l.an()) zeiten.push_back(e.zeit);
        EXPECT_EQ(zeiten, (std::vector<int64_t>{768, 24000 + 768})) << "blocks of " << block;
    }
}

// ---- gestures ------------------------------------------------------------------------------

TEST(PlekkaAnschlag, DownStrokeSpreadsLowToHigh)
{
    Lauf l;
    l.m.setzeParam(pDauer, 26);
    l.einmal({1, 100, 120});
    l.block(2048);
    auto an = l.an();
    ASSERT_EQ(an.size(), 6u);   // Em7 plays all six strings
    for (int k = 0; k < 6; ++k) EXPECT_EQ(an[(size_t) k].kanal(), k + 1) << an[(size_t) k].zeit;
    EXPECT_EQ(an[5].zeit, 26 * 48);   // 26 ms after the first, fast strokes follow x^0.76
    for (int k = 1; k < 6; ++k) EXPECT_GE(an[(size_t) k].zeit - an[(size_t) k - 1].zeit, 55);
    // A bend (the pick's attack) and the brightness controller come just before each note.
    EXPECT_EQ(l.typ(0xE0).size() >= 6, true);
}

TEST(PlekkaAnschlag, SlowStrokesTakeMoreStrings)
{
    const struct { int art; float dauer; size_t saiten; } faelle[] = {
        {2, 26, 4}, {2, 600, 5}, {4, 600, 3}, {5, 26, 3}, {5, 600, 4}, {6, 26, 6}, {3, 26, 6}};
    for (const auto& f : faelle)
    {
        Lauf l;
        l.m.setzeParam(pDauer, f.dauer);
        l.einmal({(uint8_t) f.art, 100, 120});
        l.sekunden(0.7);
        EXPECT_EQ(l.an().size(), f.saiten) << "gesture " << f.art << " at " << f.dauer << " ms";
    }
}

TEST(PlekkaAnschlag, PalmMuteReleasesWithinTheStep)
{
    for (const auto& [gate, anteil] : {std::pair{180, 0.72}, std::pair{10, 0.25}})
    {
        Lauf l;
        l.einmal({5, 100, (uint8_t) gate});
        l.sekunden(0.5);
        const auto an = l.an();
        const auto ab = l.typ(0x80);
        ASSERT_EQ(an.size(), 3u);
        ASSERT_EQ(ab.size(), 3u);
        for (size_t j = 0; j < 3; ++j)
        {
            EXPECT_EQ(ab[j].kanal(), an[j].kanal());
            EXPECT_EQ(ab[j].zeit - an[j].zeit, (int64_t) (6000 * anteil)) << gate;
        }
    }
}

TEST(PlekkaAnschlag, ChuckIsSixChokedNotesOfSeventeenMilliseconds)
{
    Lauf l;
    l.einmal({6, 100, 20});
    l.block(2048);
    const auto an = l.an();
    ASSERT_EQ(an.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(an[(size_t) k].d1, offeneSaite[k] + (k % 2) + 5);
    const auto ab = l.typ(0x80);
    ASSERT_EQ(ab.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(ab[(size_t) k].zeit - an[(size_t) k].zeit, 17 * 48);
}

TEST(PlekkaAnschlag, HammerAndSingleStrings)
{
    {
        // Nothing sounds: the B string starts two semitones above its chord note (Em7: 62).
        Lauf l;
        l.muster({{14, 100, 120}, {0, 100, 115}});
        l.block(1024);
        const auto an = l.an();
        ASSERT_EQ(an.size(), 1u);
        EXPECT_EQ(an[0].kanal(), 5);
        EXPECT_EQ(an[0].d1, 59 + 3 + 2);
    }
    {
        // With the string sounding it slides: a bend, no new note.
        Lauf l;
        l.muster({{12, 100, 150}, {14, 100, 150}});
        l.sekunden(0.2);
        const auto an = l.an();
        ASSERT_EQ(an.size(), 1u);
        bool rauf = false;
        for (const auto& e : l.typ(0xE0))
            if (e.zeit == 6000 && e.kanal() == 5) rauf = ((e.d2 << 7) | e.d1) == 8192 + (int) std::lround(2.0 / 48 * 8192);
        EXPECT_TRUE(rauf);
    }
    // String 1 on a chord whose low E is silent plays the A string; with both silent nothing.
    for (const auto& [ppq, noten] : {std::pair{12.0, 1u}, std::pair{8.0, 0u}})
    {
        Lauf l;   // bar 4 of the first progression is Cadd9 (x32033), bar 3 Dsus4 (xx0233)
        l.muster({{8, 100, 120}});
        l.ppq = ppq;
        l.block(512);
        const auto an = l.an();
        ASSERT_EQ(an.size(), noten);
        if (noten) EXPECT_EQ(an[0].kanal(), 2);
    }
}

TEST(PlekkaAnschlag, CcModeUsesChannelOneAndNoBends)
{
    Lauf l;
    l.m.setzeParam(pZiel, 2);
    l.muster({{1, 100, 120}, {0, 100, 115}});
    l.block(1024);
    ASSERT_FALSE(l.aus.empty());
    for (const auto& e : l.aus) EXPECT_EQ(e.kanal(), 0);
    EXPECT_TRUE(l.typ(0xE0).empty());
    std::vector<int> zuerst;
    for (const auto& e : l.aus)
        if (e.typ() == 0xB0 && zuerst.size() < 4) zuerst.push_back(e.d1);
    EXPECT_EQ(zuerst, (std::vector<int>{74, 75, 72, 1}));
    EXPECT_EQ(l.aus.front().typ(), 0xB0);
}

TEST(PlekkaAnschlag, AFullBlockKeepsTheFirstEventsOnly)
{
    Lauf l;
    l.muster({{1, 100, 120}, {0, 100, 115}});
    EXPECT_EQ(l.block(1024, 5), 5);
    l.block(1024);
    // The later ones of the first block are gone, not late.
    EXPECT_LT(l.an().size(), 6u);
}

TEST(PlekkaAnschlag, TargetModeChangeDropsWhatIsPending)
{
    Lauf l;
    l.m.setzeParam(pDauer, 600);   // a slow stroke still under way after the block
    l.muster({{1, 100, 120}, {0, 100, 115}});
    l.block(256);
    EXPECT_GT(l.m.wartend(), 0);
    l.m.setzeParam(pZiel, 1);
    l.aus.clear();
    l.block(256);
    EXPECT_TRUE(l.typ(0x80).empty());   // forgotten, not released
    EXPECT_EQ(l.typ(0x90).size(), 0u);
}

// ---- links ---------------------------------------------------------------------------------

TEST(PlekkaLink, ModuleListDecidesTheLink)
{
    const std::string bruntar = "[{\"uid\":7,\"name\":\"Bruntar\",\"inst\":1,\"p\":[[0,\"Level\",0.5]]}]";
    const std::string grebbin = "[{\"uid\":3,\"name\":\"Lorrow\",\"inst\":0,\"p\":[]},{\"uid\":9,\"name\":\"Grebbin\",\"inst\":1,"
                                "\"p\":[[0,\"Level\",0.5],[4,\"Amp Decay\",0.2],[5,\"Decay\",0.3],[8,\"Cutoff\",0.9],[11,\"Drive Amount\",0]]}]";
    Lauf l;
    l.liste = bruntar;
    l.block(64);
    EXPECT_EQ(l.m.verknuepfungsArt(), 1);
    EXPECT_EQ(l.m.linkText(), "LINKED: BRUNTAR (6-STR)");
    EXPECT_TRUE(l.hub->verbunden);

    l.liste = grebbin;
    for (int i = 0; i < 16; ++i) l.block(64);
    EXPECT_EQ(l.m.verknuepfungsArt(), 2);
    EXPECT_EQ(l.m.verknuepftUid(), 9);
    EXPECT_EQ(l.m.linkText(), "LINKED: VYX Grebbin");
    EXPECT_TRUE(l.m.zielFolgtOktave());
    EXPECT_FALSE(l.m.zielStimmtSelbst());
    EXPECT_FALSE(l.hub->verbunden);
    EXPECT_EQ(l.m.fremdIndex(0), 8);
    EXPECT_EQ(l.m.fremdIndex(1), 5);   // "Decay" comes before "Amp Decay" among the candidates
    EXPECT_EQ(l.m.fremdIndex(2), -1);
    EXPECT_EQ(l.m.fremdIndex(3), 11);

    // Strokes send the tone values; a switch to MPE releases them with NaN.
    l.sekunden(0.5, 64);
    ASSERT_FALSE(l.fremd.empty());
    for (const auto& f : l.fremd) EXPECT_EQ(f.uid, 9);
    l.fremd.clear();
    l.m.setzeParam(pZiel, 1);
    for (int i = 0; i < 16; ++i) l.block(64);
    EXPECT_EQ(l.m.linkText(), "MPE \xC2\xB7 CH 2-7");
    ASSERT_EQ(l.fremd.size(), 3u);
    for (const auto& f : l.fremd) EXPECT_TRUE(std::isnan(f.wert));

    // A busy host changes nothing; an empty list unlinks.
    l.m.setzeParam(pZiel, 0);
    l.liste = bruntar;
    l.listeBeschaeftigt = true;
    for (int i = 0; i < 16; ++i) l.block(64);
    EXPECT_EQ(l.m.verknuepfungsArt(), 0);
    l.listeBeschaeftigt = false;
    l.liste = "[]";
    for (int i = 0; i < 16; ++i) l.block(64);
    EXPECT_EQ(l.m.linkText(), "EXT \xC2\xB7 MPE CH 2-7");
}

// A stroke's tone values leave on their own sample, 2 ms before its strings (or with them
// for a stroke at 0), as its notes do: the same writes on the same samples in every block size.
TEST(PlekkaLink, ToneValuesLeaveOnTheirStrokesSample)
{
    const std::string grebbin = "[{\"uid\":9,\"name\":\"Grebbin\",\"inst\":1,"
                                "\"p\":[[4,\"Amp Decay\",0.2],[8,\"Cutoff\",0.9],[11,\"Drive Amount\",0]]}]";
    std::vector<Fremd> referenz;
    for (const int block : {512, 64, 333})
    {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        Lauf l;
        l.m.setzeVerzug(l.m.vorlauf());
        l.liste = grebbin;
        l.muster({{1, 100, 115}, {2, 127, 160}, {1, 60, 115}, {2, 113, 115}});
        l.sekunden(1.0, block);
        ASSERT_GE(l.fremd.size(), 6u);   // more than one stroke's values
        const auto an = l.an();
        const int64_t vorher = (int64_t) (0.002 * l.rate);
        for (const auto& f : l.fremd)
            EXPECT_TRUE(std::any_of(an.begin(), an.end(), [&](const Ereignis& e) {
                return e.zeit == f.zeit + vorher || (e.zeit == f.zeit && f.zeit == l.m.vorlauf());   // a stroke at 0
            })) << "a write at " << f.zeit << " has no stroke 2 ms later";
        if (referenz.empty())
            referenz = l.fremd;
        else
            EXPECT_TRUE(l.fremd == referenz);
    }
}

TEST(PlekkaLink, HubLinkedStrokesCarryRecordsAndDamp)
{
    Lauf l;
    l.liste = "[{\"uid\":7,\"name\":\"Bruntar\",\"inst\":1,\"p\":[]}]";
    l.m.setzeParam(pKlang, 3);
    l.m.setzeParam(pDrive, 40);
    l.muster({{1, 100, 160}, {0, 100, 115}, {7, 100, 115}, {0, 100, 115}});
    l.sekunden(0.4);
    EXPECT_EQ(l.hub->ton, 3);
    EXPECT_FLOAT_EQ(l.hub->drive, 0.4f);
    ASSERT_EQ(l.hub->anschlaege.size(), l.an().size());
    for (size_t i = 0; i < l.an().size(); ++i)
    {
        EXPECT_EQ(l.hub->anschlaege[i].taste, l.an()[i].d1);
        EXPECT_EQ(l.hub->anschlaege[i].saite, l.an()[i].kanal() - 1);
    }
    EXPECT_GE(l.hub->daempfer, 1);   // the Stop step
    // The strings make their own attack: only the tuning bends remain (none in 12-TET).
    for (const auto& e : l.typ(0xE0)) EXPECT_EQ((e.d2 << 7) | e.d1, 8192);
    l.m.zuruecksetzen();
    EXPECT_FALSE(l.hub->verbunden);
    EXPECT_EQ(l.hub->geleert, 1);
}

TEST(PlekkaLink, NoListCallbackMeansExternalMpe)
{
    PlekkaMotor m;
    m.setzeBusQuelle(+[]() -> vyxvst::BusKopf* { return nullptr; });
    KernEreignis e[16];
    m.renderEreignisse(e, 16, 0, 64);
    EXPECT_EQ(m.linkText(), "EXTERNAL MPE");
}

// ---- page and state ------------------------------------------------------------------------

TEST(PlekkaSeite, StepCommands)
{
    PlekkaMotor m;
    const Schritt alt = m.schritt(3);
    for (const char* falsch : {"16:1:100:100", "3:1:100", "-1:1:1:1", "3:1:100:100:5", "x:1:1:1", ""})
    {
        m.seitenBefehl("step", falsch);
        EXPECT_EQ(m.schritt(3).art, alt.art) << falsch;
        EXPECT_EQ(m.schritt(3).gate, alt.gate) << falsch;
    }
    m.seitenBefehl("step", "3:20:0:999");
    EXPECT_EQ(m.schritt(3).art, 14);
    EXPECT_EQ(m.schritt(3).staerke, 1);
    EXPECT_EQ(m.schritt(3).gate, 180);
    m.seitenBefehl("clear", "");
    EXPECT_EQ(m.schritt(0).art, 1);
    EXPECT_EQ(m.schritt(5).art, 0);
    EXPECT_EQ(m.schritt(5).gate, 120);
    m.seitenBefehl("plekka_bus", "7");
    EXPECT_EQ(m.leiterKanal(), 3);
    m.seitenBefehl("unbekannt", "1");
}

TEST(PlekkaZustand, RoundTripAndTheFirstProgramsText)
{
    PlekkaMotor m;
    m.seitenBefehl("plekka_bus", "2");
    const std::string text = m.zustandText();
    EXPECT_EQ(text.rfind("PLKA1;1:112:160,0:100:115,", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 11), "2:84:95;B=2");

    PlekkaMotor n;
    n.presetLaden(12);
    n.zustandLaden(text);
    EXPECT_EQ(n.zustandText(), text);
    EXPECT_EQ(n.leiterKanal(), 2);
}

TEST(PlekkaZustand, MalformedTextsLeaveTheStateOrOnlyTheGoodSteps)
{
    PlekkaMotor m;
    m.presetLaden(6);
    m.seitenBefehl("plekka_bus", "1");
    const std::string vorher = m.zustandText();
    for (const char* falsch : {"", "PLKA", "PLKA2;1:1:1", "plka1;1:100:100", "XPLKA1;1:100:100", "PYR4;1:1:1"})
    {
        m.zustandLaden(falsch);
        EXPECT_EQ(m.zustandText(), vorher) << falsch;
    }
    // A good head: steps that parse are taken (clamped), the rest keep their values.
    m.zustandLaden("PLKA1;1:200:5");
    EXPECT_EQ(m.schritt(0).art, 1);
    EXPECT_EQ(m.schritt(0).staerke, 127);
    EXPECT_EQ(m.schritt(0).gate, 15);
    EXPECT_EQ(m.leiterKanal(), 0);
    PlekkaMotor r;
    r.presetLaden(6);
    for (int i = 1; i < schrittZahl; ++i) EXPECT_EQ(m.schritt(i).gate, r.schritt(i).gate);
    m.zustandLaden("PLKA1;x:y:z,2:90:99999999999999999999,,3:3:3;B=-4");
    EXPECT_EQ(m.schritt(0).art, 1);
    EXPECT_EQ(m.schritt(1).art, 2);
    EXPECT_EQ(m.schritt(1).gate, 180);
    EXPECT_EQ(m.schritt(3).art, 3);
    EXPECT_EQ(m.leiterKanal(), 0);
}

TEST(PlekkaZustand, StatusJson)
{
    Lauf l;
    l.block(512);
    const std::string j = l.m.anzeigeJson();
    for (const char* k : {"\"step\":0", "\"bar\":0", "\"barNum\":1", "\"tesk\":0", "\"chord\":\"Em7\"", "\"link\":\"EXT \\u00b7 MPE CH 2-7\"",
                          "\"busRoot\":\"\"", "\"frets\":[0,2,2,0,3,3]", "\"pat\":[[1,112,160],"})
        EXPECT_NE(j.find(k), std::string::npos) << k << " in " << j;
    EXPECT_LT(j.size(), 2048u);
}

// ---- leader bus ----------------------------------------------------------------------------

class PlekkaBus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        name = "/vyx_plekka_test_" + std::to_string(getpid());
        kopf = vyxvst::busAbbilden(name);
    }
    static void TearDownTestSuite() { vyxvst::busEntfernen(name); }
    static vyxvst::BusKopf* quelle() { return kopf; }
    void SetUp() override
    {
        ASSERT_NE(kopf, nullptr);
        for (int k = 0; k < 4; ++k) vyxvst::herzschlagSetzen(vyxvst::busPlatz(kopf, k), 0);
        l.m.setzeBusQuelle(&PlekkaBus::quelle);
    }
    void schreiben(int kanal, std::vector<double> starts, uint64_t kette = 0, int stufen = 7, float periode = 1200)
    {
        vyxvst::BusPlatz p{};
        p.herzschlagMs = vyxvst::jetztMs();
        p.a4Hz = 440;
        p.abschnittZahl = (int) starts.size();
        const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
        auto fuellen = [&](vyxvst::BusAbschnitt& a, int grundton) {
            a.grundton = grundton;
            a.stufenZahl = stufen;
            a.periodeCent = periode;
            std::copy(dur, dur + 7, a.stufenCent);
        };
        fuellen(p.basis, 0);
        vyxvst::kettenBitsSetzen(p.basis, kette);
        for (size_t i = 0; i < starts.size(); ++i)
        {
            fuellen(p.abschnitte[i], (int) (2 * i + 2) % 12);
            p.abschnitte[i].beginn = starts[i];
        }
        vyxvst::busSchreiben(vyxvst::busPlatz(kopf, kanal), &p);
    }
    static inline std::string name;
    static inline vyxvst::BusKopf* kopf = nullptr;
    Lauf l;
};

TEST_F(PlekkaBus, ChainDelays)
{
    const auto wort = [](vyxvst::KettenModus m, std::initializer_list<int> v) {
        vyxvst::Kettenwort w;
        w.modus = m;
        int i = 0;
        for (int x : v) w.versatz[i++] = (uint8_t) x;
        return w.packen();
    };
    const struct { uint64_t kette; int position, anzahl; double verzug; } faelle[] = {
        {wort(vyxvst::KettenModus::ebenen, {0, 8, 0, 0, 0, 0}), 0, 1, 2.0},
        {wort(vyxvst::KettenModus::aufwaerts, {6}), 1, 4, 0.5},
        {wort(vyxvst::KettenModus::abwaerts, {6}), 3, 4, 0.0},
        {(wort(vyxvst::KettenModus::ebenen, {0, 8}) & ~(0xFull << 52)) | (2ull << 52), 0, 1, 0.0},   // version 2
    };
    for (const auto& f : faelle)
    {
        schreiben(0, {0, 8, 16}, f.kette);
        l.m.setzeKettenPlatz(f.position, f.anzahl, -1);
        l.block(64);
        EXPECT_TRUE(l.m.busLiest());
        EXPECT_DOUBLE_EQ(l.m.kettenVersatz(), f.verzug);
    }
    schreiben(0, {0, 8, 16}, wort(vyxvst::KettenModus::ebenen, {0, 8}));
    l.m.setzeKettenPlatz(0, 1, -1);
    l.block(64);
    EXPECT_EQ(l.m.abschnittIndex(9.0), 0);
    EXPECT_EQ(l.m.abschnittIndex(10.0), 1);
    EXPECT_EQ(l.m.abschnittIndex(-1.0), -1);
}

TEST_F(PlekkaBus, FollowsSectionsAndLosesTheLeader)
{
    schreiben(0, {0, 4});
    l.muster({{1, 100, 160}, {0, 100, 115}, {0, 100, 115}, {0, 100, 115}});
    l.block(64);
    EXPECT_TRUE(l.m.leiterDa());
    EXPECT_STREQ(l.m.waehleAkkord(0, 0.5).name, "D");    // section 1: D major
    EXPECT_STREQ(l.m.waehleAkkord(1, 4.5).name, "E");    // section 2: E as root of a major scale
    EXPECT_NE(l.m.anzeigeJson().find("\"teskSecN\":2"), std::string::npos);

    // A period of 5 cents reads as an octave's major scale; a step count of 0 as one step.
    schreiben(0, {0}, 0, 0, 5);
    l.block(64);
    EXPECT_STREQ(l.m.waehleAkkord(0, 0.5).name, "D");
    EXPECT_EQ(l.m.stimmBiegung(64, 0.5), 0.0);

    vyxvst::herzschlagSetzen(vyxvst::busPlatz(kopf, 0), 0);
    l.block(64);
    EXPECT_FALSE(l.m.leiterDa());
}

// A single held key takes its chord's type from the leader's section of the step it plays
// on, not of the block the step is planned in: in D major E is minor, in E major major.
TEST_F(PlekkaBus, ASingleKeyTakesItsTypeFromItsStepsSection)
{
    schreiben(0, {0, 4});
    l.m.setzeParam(pModus, 1);
    l.m.midiEin(0x90, 64, 90);
    l.block(64);   // the transport stands at beat 0, in section 1
    ASSERT_TRUE(l.m.leiterDa());
    EXPECT_STREQ(l.m.waehleAkkord(0, 0.5).name, "Em");
    EXPECT_STREQ(l.m.waehleAkkord(1, 4.5).name, "E");
}

TEST_F(PlekkaBus, ALeaderOnAnotherChannelIsPicked)
{
    schreiben(2, {0});
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    l.m.setzeSkala(60, dur, 7, 1200, 440);
    EXPECT_EQ(l.m.leiterKanal(), 2);
    l.block(64);
    EXPECT_TRUE(l.m.busLiest());
}

// A heartbeat no leader writes keeps no channel: the live leader elsewhere is picked.
TEST_F(PlekkaBus, AHostileHeartbeatHoldsNoChannel)
{
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    const struct { const char* name; int64_t herz; } faelle[] = {
        {"INT64_MIN", std::numeric_limits<int64_t>::min()},
        {"INT64_MAX", std::numeric_limits<int64_t>::max()},
        {"a minute ahead", vyxvst::jetztMs() + 60000},
    };
    for (const auto& f : faelle)
    {
        Lauf lauf;
        lauf.m.setzeBusQuelle(&PlekkaBus::quelle);
        schreiben(0, {0});
        vyxvst::herzschlagSetzen(vyxvst::busPlatz(kopf, 0), f.herz);
        schreiben(2, {0});
        lauf.m.setzeSkala(60, dur, 7, 1200, 440);
        EXPECT_EQ(lauf.m.leiterKanal(), 2) << f.name;
    }
}
} // namespace
