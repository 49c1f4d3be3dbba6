// The moffra kernel: parameters, state, the example pattern on the host timeline with its
// MIDI notes, auditions, sample blend and the page commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "drums/moffra/K_moffra.h"
#include "drums/moffra/MoffraBeispiel.h"
#include "drums/moffra/PatternJson.h"
#include "support/Messen.h"

using vyxvst::K_moffra;
using vyxvst::KernEreignis;

namespace
{
struct Note
{
    int status, taste, staerke;
    int64_t zeit;
};

// Drives a kernel like the host at 48 kHz: transport once per host block, the block in
// pieces of at most 1024, the MIDI collected after it.
struct Host
{
    explicit Host(K_moffra& kern) : k(kern) {}
    K_moffra& k;
    double bpm = 120, ppq = 0;
    bool spielt = true;
    int64_t zeit = 0;
    std::vector<Note> noten;
    vyxtest::Stereo ton;

    void block(int n, bool abholen = true)
    {
        k.transport(spielt, bpm, ppq, 4);
        std::vector<float> l((size_t) n), r((size_t) n);
        for (int i = 0; i < n; i += 1024)
            k.rechne(l.data() + i, r.data() + i, std::min(1024, n - i));
        ton.l.insert(ton.l.end(), l.begin(), l.end());
        ton.r.insert(ton.r.end(), r.begin(), r.end());
        if (abholen)
        {
            KernEreignis e[256] = {};
            const int z = k.midiAbholen(e, 256, n);
            for (int i = 0; i < z; ++i)
                noten.push_back({ e[i].status, e[i].daten1, e[i].daten2, zeit + e[i].versatz });
        }
        zeit += n;
        if (spielt)
            ppq += n * bpm / 2880000.0;
    }
    void spielen(int samples, int n = 512)
    {
        for (int i = 0; i < samples; i += n)
            block(std::min(n, samples - i));
    }
    int an(int taste) const
    {
        int z = 0;
        for (const auto& x : noten)
            z += x.status == 0x90 && x.taste == taste ? 1 : 0;
        return z;
    }
};

// One run of the slot's block pattern at a host rate: host blocks of `block`, and a host
// loop from beat 0 to schleifeEnde (none when 0).
struct SlotTakt
{
    double rate;
    int block;
    double schleifeEnde;
};

// Drives a kernel at 120 bpm the way the slot does: the transport once per host block at the
// host's position, then, converting, 32-sample steps (every third cut in two, as a note event
// cuts one) until the kernel has reached the host block's end, so it runs ahead of the host
// by a different amount each block; at 48 kHz the host block goes in pieces of at most 1024.
// The MIDI is collected after each host block, its times in the kernel's samples; notes
// and sound are cut at `samples`.
std::vector<Note> slotLauf(K_moffra& k, const SlotTakt& t, int64_t samples, vyxtest::Stereo& ton)
{
    std::vector<Note> noten;
    std::vector<float> l(1024), r(1024);
    int64_t host = 0, kern = 0, abgeholt = 0;
    int schritt = 0;
    const bool nativ = t.rate == 48000;
    while (kern < samples)
    {
        double ppq = (double) host * 2.0 / t.rate;
        if (t.schleifeEnde > 0)
            ppq = std::fmod(ppq, t.schleifeEnde);
        k.transport(true, 120, ppq, 4);
        k.setzeSchleife(t.schleifeEnde > 0, 0, t.schleifeEnde);
        host += t.block;
        const int64_t bis = nativ ? kern + t.block : (int64_t) std::ceil((double) host * 48000.0 / t.rate);
        while (kern < bis)
        {
            int stuecke[2] = { nativ ? (int) std::min<int64_t>(1024, bis - kern) : 32, 0 };
            if (!nativ && ++schritt % 3 == 0)
                stuecke[0] = 13, stuecke[1] = 19;
            for (int n : stuecke)
            {
                if (n == 0)
                    continue;
                std::fill(l.begin(), l.end(), 0.0f);
                std::fill(r.begin(), r.end(), 0.0f);
                k.rechne(l.data(), r.data(), n);
                ton.l.insert(ton.l.end(), l.begin(), l.begin() + n);
                ton.r.insert(ton.r.end(), r.begin(), r.begin() + n);
                kern += n;
            }
        }
        KernEreignis e[256] = {};
        const int z = k.midiAbholen(e, 256, (int) (kern - abgeholt));
        for (int i = 0; i < z; ++i)
            noten.push_back({ e[i].status, e[i].daten1, e[i].daten2, abgeholt + e[i].versatz });
        abgeholt = kern;
    }
    // Notes in time order, offs first at one time (the order within one collection follows
    // where the blocks end).
    std::stable_sort(noten.begin(), noten.end(), [](const Note& a, const Note& b) {
        return a.zeit != b.zeit ? a.zeit < b.zeit : a.status != b.status ? a.status < b.status : a.taste < b.taste;
    });
    // The last host block reaches past the end by a different amount in each run.
    noten.erase(std::remove_if(noten.begin(), noten.end(), [&](const Note& n) { return n.zeit >= samples; }), noten.end());
    ton.l.resize((size_t) samples);
    ton.r.resize((size_t) samples);
    return noten;
}

std::vector<std::string> notenText(const std::vector<Note>& noten)
{
    std::vector<std::string> s;
    for (const auto& n : noten)
        s.push_back(std::to_string(n.status) + " " + std::to_string(n.taste) + " " + std::to_string(n.staerke) + " @"
                    + std::to_string(n.zeit));
    return s;
}

struct Kern : ::testing::Test
{
    std::unique_ptr<K_moffra> k = std::make_unique<K_moffra>();
    void SetUp() override { k->vorbereiten(1024); }
};
} // namespace

TEST_F(Kern, ParameterTable)
{
    ASSERT_EQ(k->paramAnzahl(), 48);
    const struct { int i; const char* id; const char* label; float standard; } zeilen[] = {
        { 0, "space", "SPACE", 0 }, { 2, "life", "LIFE", 0.5f }, { 3, "t1_tune", "T1 TUNE", 0.38f },
        { 27, "t5_snap", "T5 SNAP", 0.5f }, { 28, "t1_form", "T1 FORM", 0.7f }, { 37, "t3_blend", "T3 BLEND", 0 },
        { 46, "t5_level", "T5 LEVEL", 0.5f }, { 47, "t5_pan", "T5 PAN", 0.5f } };
    for (const auto& z : zeilen)
    {
        const auto* p = k->paramInfo(z.i);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->id, z.id);
        EXPECT_STREQ(p->label, z.label);
        EXPECT_EQ(p->standard, z.standard) << z.id;
        EXPECT_EQ(p->min, 0.0f);
        EXPECT_EQ(p->max, 1.0f);
    }
    EXPECT_EQ(k->paramInfo(48), nullptr);
    EXPECT_EQ(K_moffra::pegelKurve(0.5f), 1.0f);
    EXPECT_EQ(K_moffra::pegelKurve(0.0005f), 0.0f);
    EXPECT_FLOAT_EQ(K_moffra::pegelKurve(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(K_moffra::pegelKurve(1.0f), 2.0f);
    EXPECT_EQ(K_moffra::panPosition(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(K_moffra::panPosition(0.0f), -1.0f);
}

TEST_F(Kern, NewKernelHasTheExampleLoopsWithoutHits)
{
    const auto s = k->zustand();
    EXPECT_NE(s.find(R"("tracks":[{"loopLen":4,"events":[]},{"loopLen":4,"events":[]},{"loopLen":1.75,"events":[]},{"loopLen":3.3333333333333335,"events":[]},{"loopLen":5,"events":[]}])"), std::string::npos) << s;
    EXPECT_NE(s.find(R"("ui":{"bpm":120,"tracks":[{"sound":"fremd_gummi_kick")"), std::string::npos) << s;
    EXPECT_EQ(s.substr(s.size() - 15), R"(,"folders":[]}})");
    Host h { *k };
    h.spielen(96000);
    EXPECT_TRUE(h.noten.empty());
    EXPECT_LT(vyxtest::spitze(h.ton), 1e-9);
}

TEST_F(Kern, ExamplePlaysInStepWithMidiPerHit)
{
    k->ladeZustand("");
    Host h { *k };
    h.spielen(96000);   // four beats at 120 bpm
    // Free loops of 4, 4, 1.75, 10/3 and 5 beats over the first four beats.
    const int erwartet[5] = { 4, 3, 5, 3, 1 };
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(h.an(36 + t), erwartet[t]) << "track " << t;
    std::vector<int64_t> kick;
    for (const auto& n : h.noten)
        if (n.status == 0x90 && n.taste == 36)
            kick.push_back(n.zeit);
    EXPECT_EQ(kick, (std::vector<int64_t> { 0, 36000, 48000, 84000 }));
    for (const auto& n : h.noten)
        EXPECT_TRUE(n.status == 0x90 || n.status == 0x80) << "channel 1 notes only";
    // The note-off follows its note-on 1919 samples later.
    for (size_t i = 0; i < h.noten.size(); ++i)
        if (h.noten[i].status == 0x90 && h.noten[i].taste == 36 && h.noten[i].zeit == 36000)
            for (size_t j = i + 1; j < h.noten.size(); ++j)
                if (h.noten[j].taste == 36)
                {
                    EXPECT_EQ(h.noten[j].status, 0x80);
                    EXPECT_EQ(h.noten[j].zeit, 36000 + 1919);
                    break;
                }
    EXPECT_TRUE(vyxtest::endlich(h.ton));
    EXPECT_GT(vyxtest::spitze(h.ton), 0.05);
    EXPECT_LE(vyxtest::spitze(h.ton), 1.0);
    // The same song position gives the same sound.
    K_moffra zweiter;
    zweiter.vorbereiten(1024);
    zweiter.ladeZustand("");
    Host h2 { zweiter };
    h2.spielen(96000);
    EXPECT_EQ(h.ton.l, h2.ton.l);
}

TEST_F(Kern, MidiOfLongHostBlocksIsKeptAndUncollectedMidiIsDropped)
{
    k->ladeZustand("");
    Host h { *k };
    h.block(16384);   // an offline bounce: one host block of 16 pieces
    EXPECT_GE(h.an(36), 1) << "the hit at beat 0 survives a block longer than 8192 samples";
    // A host that stops collecting: after two missed collections the list is emptied, so
    // only the third block's notes are left (a collecting host sees them as well).
    K_moffra sammelt;
    sammelt.vorbereiten(1024);
    sammelt.ladeZustand("");
    Host s { sammelt };
    s.block(16384);
    for (int b = 0; b < 3; ++b)
    {
        const size_t vorher = s.noten.size();
        s.block(24000);
        h.block(24000, false);
        if (b == 2)
        {
            KernEreignis e[256] = {};
            EXPECT_EQ((size_t) k->midiAbholen(e, 256, 24000), s.noten.size() - vorher);
        }
    }
}

TEST_F(Kern, MidiOffsetsAreScaledOntoTheHostBlock)
{
    k->ladeZustand("");
    k->transport(true, 120, 0, 4);
    std::vector<float> l(256), r(256);
    k->rechne(l.data(), r.data(), 256);
    KernEreignis e[256] = {};
    ASSERT_GE(k->midiAbholen(e, 256, 512), 1);
    EXPECT_EQ(e[0].versatz, 0);
    k->transport(true, 120, 3.5 - 128 / 24000.0, 4);   // the kick at beat 3.5 lies 128 samples in
    k->rechne(l.data(), r.data(), 256);
    const int z = k->midiAbholen(e, 256, 512);
    ASSERT_GE(z, 2);
    EXPECT_EQ(e[0].status, 0x80) << "the pending note ends where the next hit begins";
    EXPECT_EQ(e[1].status, 0x90);
    EXPECT_EQ(e[1].versatz, 256) << "a 96 kHz host block of 512 samples: offsets doubled";
}

TEST_F(Kern, LiveNotesAndPreviewsAuditionWithoutMidi)
{
    // Values nested beyond the JSON rule are not parsed: the hit sounds with the defaults, as after any malformed values.
    const std::string tief = "1:0.8|" + std::string(100000, '[');
    const struct { const char* name; int taste; int staerke; const char* preview; bool klingt; } faelle[] = {
        { "note 38 at 127", 38, 127, nullptr, true },
        { "note 41", 41, 127, nullptr, false },
        { "note 26 (38 an octave down)", 26, 127, nullptr, true },
        { "note 74 (38 three octaves up)", 38 + 36, 127, nullptr, true },
        { "note 86 (beyond the leader's shifts)", 38 + 48, 127, nullptr, false },
        { "note 0 (36 three octaves down)", 0, 100, nullptr, true },
        { "preview 2:0.9", 0, 0, "2:0.9", true },
        { "preview 2:0", 0, 0, "2:0", true },
        { "preview 5:0.9", 0, 0, "5:0.9", false },
        { "preview without colon", 0, 0, "2", false },
        { "preview with values", 0, 0, R"(1:0.8|{"seed":5,"place":0.3,"x":{"tn":-3}})", true },
        { "preview with values nested too deep", 0, 0, tief.c_str(), true },
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        K_moffra kk;
        kk.vorbereiten(1024);
        if (f.preview)
            kk.extra("preview", f.preview);
        else
        {
            vyxquib::NotenEreignis e {};
            e.typ = 1;
            e.a = (uint8_t) f.taste;
            e.b = (uint8_t) f.staerke;
            kk.ereignis(e);
        }
        Host h { kk };
        h.spielt = false;
        h.spielen(9600);
        EXPECT_EQ(vyxtest::spitze(h.ton) > 0, f.klingt);
        EXPECT_TRUE(h.noten.empty());
    }
}

TEST_F(Kern, StateRoundTripsExactly)
{
    std::string text = moffra::beispielMuster();
    text.replace(text.find(R"("bpm":120)"), 9, R"("bpm":0.30000000000000004,"name":"Gr\u00fcn \"x\"")");
    k->ladeZustand(text);
    const auto einmal = k->zustand();
    EXPECT_NE(einmal.find("0.30000000000000004"), std::string::npos) << einmal;
    K_moffra zweiter;
    zweiter.ladeZustand(einmal);
    EXPECT_EQ(zweiter.zustand(), einmal);
    EXPECT_EQ(zweiter.abfrage(3), einmal);
}

TEST_F(Kern, MalformedStateIsRefusedWithItsReasonAndTheOldStateKept)
{
    k->ladeZustand("");
    const auto vorher = k->zustand();
    const struct { std::string text; const char* grund; } faelle[] = {
        { "{\"format\":\"vyx-moffra-seq\"", "JSON: object" },
        { vorher.substr(0, vorher.size() / 2), "JSON: " },
        { "VYXV\x01garbage", "JSON: value" },
        { R"({"format":"other","ui":{"tracks":[{"mute":true}]}})", "falsches Format" },
    };
    for (const auto& f : faelle)
    {
        k->ladeZustand(f.text);
        EXPECT_EQ(k->letzterFehler().rfind(f.grund, 0), 0u) << k->letzterFehler();
        EXPECT_EQ(k->zustand(), vorher);
        EXPECT_NE(k->anzeigeJson().find("\"fehler\":\"" + K_moffra::jsonMaskieren(k->letzterFehler()) + "\""), std::string::npos);
    }
    Host h { *k };
    h.spielen(24000);
    EXPECT_EQ(h.an(36), 1) << "the old pattern still plays";
    k->ladeZustand(vorher);
    EXPECT_EQ(k->letzterFehler(), "");
}

TEST_F(Kern, MutingAStateCutsTheTrackAndEndsItsNote)
{
    k->ladeZustand("");
    Host h { *k };
    h.spielen(1024);
    ASSERT_EQ(h.an(36), 1);
    std::string stumm = moffra::beispielMuster();
    const std::string stummText = R"("mute":true,)";
    for (auto a = stumm.find(R"("blend":0,)"); a != std::string::npos; a = stumm.find(R"("blend":0,)", a + stummText.size() + 1))
        stumm.insert(a, stummText);
    k->extra("muster", stumm);
    const size_t vorher = h.noten.size();
    h.spielen(2048);
    ASSERT_GT(h.noten.size(), vorher);
    EXPECT_EQ(h.noten[vorher].status, 0x80);
    EXPECT_EQ(h.noten[vorher].zeit, 1024) << "the pending note-off goes at once";
    for (size_t i = vorher; i < h.noten.size(); ++i)
        EXPECT_EQ(h.noten[i].status, 0x80) << "muted tracks send no new notes";
    EXPECT_EQ(vyxtest::spitze(std::span<const float>(h.ton.l).subspan(1024 + 400)), 0.0) << "the sounding voices are cut";
}

TEST_F(Kern, ExampleCommandResetsTrackParameters)
{
    std::vector<std::pair<int, float>> echos;
    k->parameterEcho = [&](int i, float v) { echos.push_back({ i, v }); };
    k->setzeParam(0, 0.7f);
    k->extra("muster", "");
    ASSERT_EQ(echos.size(), 45u);
    EXPECT_EQ(echos.front().first, 3);
    EXPECT_EQ(echos.front().second, 0.38f);
    EXPECT_EQ(echos.back().first, 47);
    EXPECT_NE(k->zustand().find(R"({"id":1,"t":0,"vel":1,"place":0.5,"seed":1390851129})"), std::string::npos);
}

TEST_F(Kern, SampleBlendAndLength)
{
    auto smp = std::make_shared<moffra::Smp>();
    smp->daten.assign(48000, 0.5f);
    smp->dauer = 1.0;
    k->spurSampleSetzen(0, smp);
    k->setzeParam(29, 1.0f);   // t1_blend: sample only
    k->setzeParam(3 + 1, 0.6f);
    k->extra("preview", "0:1");
    Host h { *k };
    h.spielt = false;
    h.spielen(4096);
    EXPECT_NEAR(h.ton.l[100], 0.5f * 0.70710677f, 1e-4) << "the sample alone, at unity level";
    EXPECT_NEAR(h.ton.r[100], h.ton.l[100], 1e-6);

    // sdecay 0.5 on a one-second sample: 24000 samples, fading from 14400.
    std::string s = k->zustand();
    s.replace(s.find(R"("blend":0,)"), 10, R"("blend":1,"sdecay":0.5,)");
    k->ladeZustand(s);
    k->allesAus();
    k->extra("preview", "0:1");
    Host g { *k };
    g.spielt = false;
    g.spielen(30000);
    EXPECT_NEAR(g.ton.l[14000], 0.5f * 0.70710677f, 1e-4);
    EXPECT_LT(g.ton.l[20000], 0.5f * 0.70710677f * 0.5f);
    EXPECT_EQ(g.ton.l[24100], 0.0f);
}

// A sample voice reads between samples at its pitch, position added sample by sample, and
// ends when its next sample would pass the end, or fades over the last 40 % of its length:
// a wave sample at two pitches, alone and with a length limit, against the reading written
// out here.
TEST_F(Kern, SampleVoiceReadsBetweenSamplesAtItsPitch)
{
    auto smp = std::make_shared<moffra::Smp>();
    smp->daten.resize(30011);
    for (size_t i = 0; i < smp->daten.size(); ++i)
        smp->daten[i] = (float) (0.4 * std::sin((double) i * 0.0123) + 0.1 * std::sin((double) i * 0.71));
    smp->dauer = (double) smp->daten.size() / 48000.0;
    k->spurSampleSetzen(0, smp);
    k->setzeParam(29, 1.0f);   // t1_blend: sample only
    const std::string basis = k->zustand();
    const struct { float stune, sdecay; } faelle[] = { { 0.6f, 1 }, { 0.37f, 1 }, { 0.6f, 0.5f } };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.stune);
        SCOPED_TRACE(f.sdecay);
        std::string s = basis;
        char ui[80];
        std::snprintf(ui, sizeof ui, R"("blend":1,"stune":%g,"sdecay":%g,)", f.stune, f.sdecay);
        s.replace(s.find(R"("blend":0,)"), 10, ui);
        k->ladeZustand(s);
        k->allesAus();
        k->extra("preview", "0:1");
        Host h { *k };
        h.spielt = false;
        h.spielen(48000, 700);
        const double schritt = std::pow(2.0, ((double) f.stune - 0.5) * 4.0);
        const double laenge = (double) smp->daten.size(), maxLaenge = f.sdecay < 1 ? f.sdecay * smp->dauer / schritt * 48000.0 : 0.0;
        const float* d = smp->daten.data();
        double pos = 0;
        int ende = 48000;
        for (int i = 0; i < 48000; ++i)
        {
            if (pos + 1 >= laenge || (maxLaenge > 0 && i >= maxLaenge))
            {
                ende = i;
                break;
            }
            const int j = (int) pos;
            double g = 0.70710677;
            if (maxLaenge > 0 && i > 0.6 * maxLaenge)
                g *= (maxLaenge - i) / (0.4 * maxLaenge);
            const double erwartet = (d[j] + (float) (pos - j) * (d[j + 1] - d[j])) * g;
            ASSERT_NEAR(h.ton.l[(size_t) i], erwartet, 1e-6) << i;
            pos += schritt;
        }
        EXPECT_LT(ende, 48000);
        for (int i = ende; i < 48000; ++i)
            ASSERT_EQ(h.ton.l[(size_t) i], 0.0f) << i;
    }
}

TEST_F(Kern, HitsStayOnTheirBeatsThroughATempoRamp)
{
    k->ladeZustand("");
    Host h { *k };
    std::vector<std::pair<double, double>> bloecke;   // (start beat, tempo) per host block
    for (int b = 0; b < 300; ++b)
    {
        h.bpm = 120 + 60.0 * std::min(1.0, b / 150.0);
        bloecke.push_back({ h.ppq, h.bpm });
        h.block(512);
    }
    std::vector<double> kickBeats;
    for (const auto& n : h.noten)
        if (n.status == 0x90 && n.taste == 36)
        {
            const auto& [anfang, tempo] = bloecke[(size_t) (n.zeit / 512)];
            kickBeats.push_back(anfang + (double) (n.zeit % 512) * tempo / 2880000.0);
        }
    const double imTakt[] = { 0, 1.5, 2, 3.5 };   // the kick's hits in its 4-beat loop
    ASSERT_GE(kickBeats.size(), 8u);
    for (size_t i = 0; i < kickBeats.size(); ++i)
        EXPECT_NEAR(kickBeats[i], 4.0 * (double) (i / 4) + imTakt[i % 4], 180.0 / 2880000.0)
            << "kick " << i << " within a sample of its beat";
}

TEST_F(Kern, HitsKeepTheirSamplesHoweverTheSlotCutsTheBlocks)
{
    // Eight seconds of the example (near-simultaneous hits on two tracks, a kick and the
    // fifth track together at 7.5 beats): every host rate and block size gives the notes of
    // the 48 kHz run in blocks of 512 at the same kernel samples, without a host loop and
    // with loops of 6 beats and of 1.47 beats (whose end falls in the first half of the 2048
    // block before the kick at beat 1.5).
    constexpr int64_t samples = 8 * 48000;
    const SlotTakt faelle[] = {
        { 44100, 512, 0 },  { 44100, 256, 0 },  { 44100, 1024, 0 }, { 88200, 512, 0 },    { 96000, 64, 0 },
        { 96000, 2048, 0 }, { 48000, 2048, 0 }, { 48000, 64, 0 },   { 44100, 512, 6 },    { 88200, 256, 6 },
        { 96000, 100, 6 },  { 48000, 2048, 6 }, { 48000, 100, 6 },  { 48000, 2048, 1.47 }, { 44100, 2048, 1.47 },
    };
    const auto lauf = [&](const SlotTakt& t, double& energie) {
        K_moffra kern;
        kern.vorbereiten(1024);
        kern.ladeZustand("");
        vyxtest::Stereo ton;
        const auto noten = notenText(slotLauf(kern, t, samples, ton));
        energie = vyxtest::energie(ton);
        return noten;
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(std::to_string((int) f.rate) + " Hz, blocks of " + std::to_string(f.block) + ", loop "
                     + std::to_string(f.schleifeEnde));
        double e = 0, bezugEnergie = 0;
        const auto b = lauf({ 48000, 512, f.schleifeEnde }, bezugEnergie);
        if (f.schleifeEnde == 0)
            ASSERT_EQ(std::count_if(b.begin(), b.end(), [](const std::string& n) { return n.rfind("144 ", 0) == 0; }), 68);
        const auto a = lauf(f, e);
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        EXPECT_EQ(a.size(), b.size());
        if (i < a.size() || i < b.size())
            ADD_FAILURE() << "note " << i << ": " << (i < a.size() ? a[i] : "none") << " instead of "
                          << (i < b.size() ? b[i] : "none");
        EXPECT_NEAR(e / bezugEnergie, 1.0, 1e-3);
    }
}

TEST_F(Kern, StatusQueriesAndEscaping)
{
    EXPECT_EQ(k->anzeigeJson(),
              R"({"pool":{"v":0,"n":0,"busy":0,"ana":0,"done":0,"cap":0,"counts":[0,0,0,0,0,0,0,0,0,0,0],"folders":[],"missing":[],"skipped":[]},"sv":0,"ss":[0,0,0,0,0],"ab":0,"fehler":"","fz":0})");
    const auto klaenge = juce::JSON::parse(juce::String(k->abfrage(1)));
    ASSERT_TRUE(klaenge.isArray());
    EXPECT_EQ(klaenge.size(), 28);
    EXPECT_EQ(k->abfrage(3), moffra::startZustand());
    EXPECT_EQ(k->abfrage(4), "[null,null,null,null,null]");
    EXPECT_EQ(k->abfrage(9), "");
    EXPECT_EQ(K_moffra::jsonMaskieren(std::string("a\"b\\c\n\x01\xc3\xa9", 9)), "a\\\"b\\\\c\\n\\u0001\\u00e9");
}

// The page's synth envelopes: per track one text of points every 10 ms normalised to the
// peak, cut one point after the last above 3 % (at least four); a second request renders
// nothing, a changed tune renders only that track, level and pan leave the shape alone.
TEST_F(Kern, EnvelopePreviewPerTrackWithItsCache)
{
    auto huellen = [&] {
        const auto liste = juce::JSON::parse(juce::String(k->abfrage(5)));
        std::vector<juce::var> aus;
        for (int t = 0; t < liste.size(); ++t)
            aus.push_back(juce::JSON::parse(liste[t].toString()));
        return aus;
    };
    const auto h = huellen();
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(k->huellenRenderungen(), 5);
    for (int t = 0; t < 5; ++t)
    {
        const auto* a = h[(size_t) t]["a"].getArray();
        ASSERT_NE(a, nullptr);
        ASSERT_GE(a->size(), 4);
        ASSERT_LE(a->size(), 100);
        double groesst = 0;
        int letzter = 0;
        for (int i = 0; i < a->size(); ++i)
        {
            const double v = (*a)[i];
            EXPECT_TRUE(v >= 0 && v <= 1) << t << ": " << v;
            groesst = std::max(groesst, v);
            if (v > 0.03)
                letzter = i;
        }
        EXPECT_EQ(groesst, 1.0) << "track " << t;
        EXPECT_EQ(a->size(), std::min(std::max(letzter + 2, 4), 100)) << "track " << t;
        EXPECT_EQ((double) h[(size_t) t]["dt"], 0.01);
        EXPECT_NEAR((double) h[(size_t) t]["dur"], std::max(0.04, (letzter + 1) * 0.01), 1e-9) << "track " << t;
    }
    EXPECT_EQ(k->abfrage(5), k->abfrage(5));
    EXPECT_EQ(k->huellenRenderungen(), 5) << "an unchanged request renders nothing";
    k->setzeParam(8, 0.9f);    // t2_tune
    k->setzeParam(30, 0.9f);   // t1_level
    k->setzeParam(31, 0.1f);   // t1_pan
    const auto neu = huellen();
    EXPECT_EQ(k->huellenRenderungen(), 6) << "only the retuned track renders again";
    EXPECT_NE(juce::JSON::toString(neu[1]), juce::JSON::toString(h[1]));
    EXPECT_EQ(juce::JSON::toString(neu[0]), juce::JSON::toString(h[0]));
}
