// plekka's kernel as the host drives it: its rows and programs, the clamps of its
// parameters and transport, the leader's step chords turned into notes, the host's
// callbacks reached at call time and the hub released at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plekka/K_plekka.h"

using namespace vyxvst;
using namespace vyxplekka;

namespace
{
// Records only whether the kernel holds the connection; the other calls of the interface do
// nothing here.
struct Hub : HubSeite
{
    bool verbunden = true;
    void setzeVerbunden(bool v) override { verbunden = v; }
    void setzeKlang(int, float, float) override {}
    void daempfen() override {}
    void anschlag(const HubAnschlag&) override {}
    void leeren() override {}
};

std::unique_ptr<K_plekka> kern(std::shared_ptr<HubSeite> hub = {})
{
    auto k = std::make_unique<K_plekka>(std::move(hub));
    // A source without a bus keeps any leader out of these tests, so chords depend only on what
    // each test sets. The plus sign turns the lambda into a plain function pointer.
    k->motor.setzeBusQuelle(+[]() -> BusKopf* { return nullptr; });
    return k;
}

// Note-on times of a render of n blocks of 512 samples on a running transport.
std::vector<int64_t> anZeiten(K_plekka& k, double bpm, double rate, int bloecke)
{
    std::vector<int64_t> t;
    double ppq = 0.0;
    for (int b = 0; b < bloecke; ++b)
    {
        k.transport(true, bpm, ppq, 0.0);
        KernEreignis e[256];
        const int n = k.noten(e, 256, (int64_t) b * 512, 512, false);
        // versatz counts from the block's start, so an event at 368 in block 11 lies at 11 * 512 +
        // 368 = 6000.
        for (int i = 0; i < n; ++i)
            if ((e[i].status & 0xF0) == 0x90) t.push_back((int64_t) b * 512 + e[i].versatz);
        // The position must advance at the tempo the kernel really plays, which is capped at 300;
        // at 500 it would run ahead of the kernel's own clock.
        ppq += 512 * std::min(bpm, 300.0) / (60.0 * rate);
    }
    return t;
}
} // namespace

TEST(PlekkaKern, RowsProgramsAndClamps)
{
    auto k = kern();
    EXPECT_EQ(k->paramAnzahl(), 17);
    // Row and program lookups clamp their index: -3 gives the first row, 40 the last, and program
    // 99 the last of the 24.
    EXPECT_STREQ(k->paramInfo(-3)->id, "mode");
    EXPECT_STREQ(k->paramInfo(40)->id, "mute");
    EXPECT_EQ(k->presetZahl(), 24);
    EXPECT_STREQ(k->presetName(99), "MIDI Keyboard Live Plekkamer");
    EXPECT_STREQ(k->presetKategorie(12), "ROCK & CRUNCH");
    int n = 0;
    const float* w = k->presetWerte(14, &n);
    // An assertion rather than an expectation, because the lines below index into the array.
    ASSERT_EQ(n, 17);
    EXPECT_EQ(w[pCapo], -2);
    EXPECT_EQ(w[pDauer], 9);
    EXPECT_TRUE(k->istNotengeber());
    EXPECT_TRUE(k->nimmtMidi());
    EXPECT_STREQ(k->paramAuswahl(2)[3], "1/16T");
    EXPECT_EQ(k->paramAuswahl(4), nullptr);
    for (int i : {0, 1, 2, 3, 10, 12, 13, 14, 16}) EXPECT_TRUE(k->istGanzzahlig(i)) << i;
    // Here an index outside the rows is not clamped: -1 and 17 simply answer false.
    for (int i : {-1, 4, 5, 11, 15, 17}) EXPECT_FALSE(k->istGanzzahlig(i)) << i;

    // Values are rounded and then held to the row's range: 7.6 becomes 8, 2 rises to 4, 999 drops
    // to 150, and NaN ends as 0.
    const struct { int index; float wert; float erwartet; } faelle[] = {
        {pCapo, 7.6f, 8}, {pDauer, 2, 4}, {pVelocity, 999, 150}, {pSwing, NAN, 0}, {pZiel, 1.4f, 1}};
    for (const auto& f : faelle)
    {
        k->setzeParam(f.index, f.wert);
        EXPECT_EQ(k->motor.param(f.index), f.erwartet) << f.index;
    }
    k->setzeParam(17, 3);   // no such row: nothing changes
    // The last case left pZiel at 1, which sends MPE; 2 is the controller mode on a single
    // channel.
    EXPECT_TRUE(k->sendetMpe());
    k->setzeParam(pZiel, 2);
    EXPECT_FALSE(k->sendetMpe());
    // The buffers start at 1 so that a zero can only come from rechne, which has to overwrite them
    // with silence.
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    k->rechne(l.data(), r.data(), 64);
    EXPECT_EQ(l[10] + r[63], 0.0f);
    EXPECT_NE(k->seitenZusatz().find("\"gesten\":[\"Ring\",\"Down\""), std::string::npos);
}

TEST(PlekkaKern, RateAndTransportBounds)
{
    auto k = kern();
    // Humanising would shift the notes, and the distances below are compared to the sample.
    k->setzeParam(pHuman, 0);
    k->motor.seitenBefehl("clear", "");
    // Gesture 13 plays one string, so each step gives exactly one note-on and neighbouring times
    // are one step apart.
    for (int s = 0; s < 16; ++s) k->extra("step", std::to_string(s) + ":13:100:120");
    // Out-of-range rates are ignored: the steps stay 48 kHz sixteenths (6000 samples at 120).
    k->setzeRate(8000.0);
    k->setzeRate(384000.0);
    // Thirty blocks are 15360 samples, enough for the steps at 0, 6000 and 12000.
    auto t = anZeiten(*k, 120.0, 48000.0, 30);
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[1] - t[0], 6000);
    // A tempo of 500 plays at 300 bpm; 0 beats per bar count as one.
    k->allesAus();
    t = anZeiten(*k, 500.0, 48000.0, 30);
    ASSERT_GE(t.size(), 2u);
    // A sixteenth at 300 bpm is 48000 * 60 / 300 / 4 = 2400 samples.
    EXPECT_EQ(t[1] - t[0], 2400);
    EXPECT_NE(k->anzeigeJson().find("\"barNum\":"), std::string::npos);
}

TEST(PlekkaKern, StepChordsBecomeScaleNotes)
{
    auto k = kern();
    const float fuenf[5] = {0, 240, 480, 720, 960};
    k->setzeSkala(60, fuenf, 5, 1200, 440);
    k->setzeStufenAkkord(true);
    // Step 2 is 480 cents, nearest to 5 semitones; step 6 is a whole period plus step 1, 1440
    // cents, nearest to 14.
    const uint8_t stufen[3] = {60, 62, 66};   // steps 0, 2 and 6: notes 60, 65 and 74
    k->setzeAkkord(stufen, 3, 0);
    EXPECT_STREQ(k->motor.waehleAkkord(0, 0.0).name, "Csus4");   // C, F and D
    k->setzeStufenAkkord(false);
    // With step chords off the same call takes the numbers as plain MIDI notes.
    const uint8_t noten[3] = {62, 65, 69};
    k->setzeAkkord(noten, 3, 0);
    EXPECT_STREQ(k->motor.waehleAkkord(0, 0.0).name, "Dm");
}

TEST(PlekkaKern, HostCallbacksAreReadWhenCalledAndTheHubIsReleased)
{
    // The test keeps its own reference, so the flag can still be read after the kernel is
    // destroyed.
    auto hub = std::make_shared<Hub>();
    auto k = kern(hub);
    std::vector<std::string> gesehen;
    KernEreignis e[256];
    k->noten(e, 256, 0, 64, false);
    EXPECT_EQ(k->motor.linkText(), "EXT \xC2\xB7 MPE CH 2-7");   // "[]" until the host sets its members
    // Set only after a first render, so the link below appears only if the kernel looks the
    // callback up at each call. It returns the bytes written, or -1 when the text does not fit.
    k->folgeModuleLesen = [](char* z, int kap) {
        const std::string s = "[{\"uid\":4,\"name\":\"Bruntar\",\"inst\":1,\"p\":[]}]";
        if ((int) s.size() > kap) return -1;
        std::copy(s.begin(), s.end(), z);
        return (int) s.size();
    };
    // Several blocks are rendered because the new list need not be read in the very next one.
    for (int i = 0; i < 16; ++i) k->noten(e, 256, 64 * (i + 1), 64, false);
    EXPECT_EQ(k->motor.linkText(), "LINKED: BRUNTAR (6-STR)");
    EXPECT_TRUE(hub->verbunden);
    k.reset();
    EXPECT_FALSE(hub->verbunden);
}

TEST(PlekkaKern, StateTextThroughTheKernel)
{
    auto k = kern();
    k->extra("step", "3:5:90:60");
    k->extra("plekka_bus", "1");
    const std::string text = k->zustand();
    // A fresh kernel is used so that the equal text can come only from loading, not from values
    // already set.
    auto n = kern();
    n->ladeZustand(text);
    EXPECT_EQ(n->zustand(), text);
    // Text without a valid head must leave the loaded state untouched.
    n->ladeZustand("garbage");
    EXPECT_EQ(n->zustand(), text);
}
