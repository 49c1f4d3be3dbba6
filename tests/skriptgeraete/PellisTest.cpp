// pellis's key finding, recording, re-harmonised loop, stored take and leader key, driven
// through its motor with MIDI fed in as the engine host feeds it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "MotorTreiber.h"
#include "motor/GeraeteProfile.h"
#include "seq/SeqTestUmgebung.h"
#include "seq/VyxSeqProcessor.h"

using namespace vyxvst;
using vyxtest::MotorTreiber;
using vyxtest::Note;

namespace
{
// One note of a phrase, without velocity: spiele gives a whole phrase one value, and takeJson
// writes 90. The field order differs from the stored take, which puts the length before the pitch.
struct Ton
{
    int64_t tick;   // from the first bar line of the recording
    int pitch;
    // In ticks; 180 ends a quarter note 12 ticks before the next one at 192.
    int laenge;
};

// Feeds a single raw byte, so a note takes three calls in the order status, pitch, velocity. Tests
// that have not started the transport pass -1 as the tick.
void midiByte(JsSeqMotor& m, int b, int64_t tick) { m.nachricht("midi", {std::to_string(b), std::to_string(tick)}); }

// Plays notes (as MIDI at their ticks) from bar `ab` on while the motor runs tick by tick.
void spiele(MotorTreiber& t, int64_t ab, int64_t bis, const std::vector<Ton>& toene, int vel = 90)
{
    // A velocity of 0 marks the end of a note. Entries with the same tick keep the order they were
    // inserted in, so where one note ends as a later one in the list begins, the end is sent
    // first.
    std::multimap<int64_t, std::pair<int, int>> ereignisse;   // tick -> (pitch, velocity)
    for (const Ton& x : toene)
    {
        ereignisse.insert({ab + x.tick, {x.pitch, vel}});
        ereignisse.insert({ab + x.tick + x.laenge, {x.pitch, 0}});
    }
    // Runs from tick 0 and not from `ab`, because the motor has to live through the bars before
    // the phrase. In each tick the motor is run up and told its position before the MIDI goes in,
    // and the output is collected last, so it is stamped with this tick. Events at `bis` or later
    // are not sent.
    for (int64_t k = 0; k < bis; ++k)
    {
        t.motor.laufeBis(t.sampleVon(k));
        t.motor.nachricht("__pos", {std::to_string(k)});
        auto [a, b] = ereignisse.equal_range(k);
        for (auto it = a; it != b; ++it)
        {
            midiByte(t.motor, it->second.second > 0 ? 0x90 : 0x80, k);
            midiByte(t.motor, it->second.first, k);
            midiByte(t.motor, it->second.second, k);
        }
        t.sammeln(k);
    }
}

// A plain phrase in C major over two bars, and the same shape in A minor.
const std::vector<Ton> durPhrase = {{0, 60, 180},   {192, 64, 180}, {384, 67, 180}, {576, 65, 180},
                                    {768, 64, 180}, {960, 62, 180}, {1152, 59, 180}, {1344, 60, 360}};
// Same rhythm as the major phrase. Pitch 56 is G sharp, the raised seventh that leads back to A.
const std::vector<Ton> mollPhrase = {{0, 57, 180},   {192, 60, 180}, {384, 64, 180}, {576, 62, 180},
                                     {768, 60, 180}, {960, 59, 180}, {1152, 56, 180}, {1344, 57, 360}};

// Follow off leaves the key to the take itself, and keysvel 0 keeps the played velocities as they
// are. The value of "bars" is a choice and not a count: 0 stands for one bar, 1 for two.
void schlicht(JsSeqMotor& m)
{
    m.setzeParameter("g_folgen", 0);
    m.setzeParameter("keysvel", 0);
    m.setzeParameter("bars", 1);   // two bars
}

// Writes the notes as one flat list, four numbers each: tick, length, pitch, velocity. The note
// {0, 60, 180} becomes 0,180,60,90. The default length of 1536 is two bars of 768 ticks, or 4 *
// 192 each.
std::string takeJson(const std::vector<Ton>& toene, int len = 1536)
{
    std::string nt;
    for (const Ton& x : toene)
        nt += (nt.empty() ? "" : ",") + std::to_string(x.tick) + "," + std::to_string(x.laenge) + ","
              + std::to_string(x.pitch) + ",90";
    return "{\"v\":1,\"nt\":[" + nt + "],\"len\":" + std::to_string(len) + ",\"bar\":768,\"ofs\":0,\"bars\":2,\"seed\":1}";
}
} // namespace

TEST(Pellis, FindsThePlainMajorAndMinorKeyOfAPhrase)
{
    JsSeqMotor m(Geraet::pellis);
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    // Builds a script array literal and asks the key finder directly, with no recording involved.
    // The comma after the last note adds no element in JavaScript.
    auto finde = [&](const std::vector<Ton>& t) {
        std::string liste;
        for (const Ton& x : t)
            liste += "{s:" + std::to_string(x.tick) + ",l:" + std::to_string(x.laenge) + ",p:" + std::to_string(x.pitch)
                     + ",v:90},";
        return m.auswerten(("tonartText(tonartFinden([" + liste + "]))").c_str());
    };
    EXPECT_EQ(finde(durPhrase), "C major");
    EXPECT_EQ(finde(mollPhrase), "A minor");
    // Moving all notes by the same interval must move the key by it too. The old leading note 59
    // becomes 66, the F sharp that G major has and C major lacks.
    std::vector<Ton> g = durPhrase;
    for (Ton& x : g)
        x.pitch += 7;   // the major phrase a fifth up, with F# for F
    EXPECT_EQ(finde(g), "G major");
}

// The motor is started, but spielen() is not called. A whole note-on arrives while armed, and
// state 1 must remain; a finished take shows state 3 in the tests below.
TEST(Pellis, ArmedWithTheTransportStoppedRecordsNothing)
{
    MotorTreiber t(Geraet::pellis);
    schlicht(t.motor);
    t.motor.nachricht("rec", {"1"});
    midiByte(t.motor, 0x90, -1);
    midiByte(t.motor, 60, -1);
    midiByte(t.motor, 100, -1);
    EXPECT_EQ(t.motor.auswerten("LETZT_STATUS"), "Armed \u2013 the host transport must be running (press play)");
    EXPECT_EQ(t.motor.auswerten("zustand"), "1");
    EXPECT_EQ(t.motor.meldungsZahl(), 0) << t.motor.meldungen();
}

TEST(Pellis, ARecordedPhraseLoopsReharmonisedWithItsRhythmAndVelocities)
{
    MotorTreiber t(Geraet::pellis);
    schlicht(t.motor);
    t.spielen();
    t.motor.nachricht("rec", {"1"});
    spiele(t, 768, 768 + 1536 + 1536, durPhrase);
    ASSERT_EQ(t.motor.auswerten("zustand"), "3") << t.motor.meldungen();
    EXPECT_EQ(t.motor.auswerten("tk.len + ' ' + tk.ofs + ' ' + tk.nt.length"), "1536 768 8");
    EXPECT_NE(t.motor.auswerten("LETZT_STATUS").find("C major \u00b7 "), std::string::npos)
        << t.motor.auswerten("LETZT_STATUS");

    // The loop's second pass: one note per recorded note, on its tick, each a chord tone.
    std::map<int64_t, int> pass;
    // The window is 2304 to 3839, the stretch after the recording, and subtracting 768 + 1536
    // makes the ticks comparable with those of the phrase. Extra notes at other ticks would raise
    // the map's size above 8.
    for (const Note& n : t.an)
        if (n.tick >= 768 + 1536 * 2 - 1536 && n.tick < 768 + 1536 * 2)
            pass[n.tick - 768 - 1536] = n.pitch;
    ASSERT_EQ(pass.size(), durPhrase.size()) << t.motor.meldungen();
    for (const Ton& x : durPhrase)
    {
        // Checked before the lookup, since reading a tick that is not there would insert pitch 0.
        ASSERT_TRUE(pass.count(x.tick)) << x.tick;
        EXPECT_LE(std::abs(pass[x.tick] - x.pitch), 4) << "a note moves a few semitones at most";
    }
    // The phrase went in at velocity 90, so the solved notes may carry that or the slightly raised
    // 95, and no other value.
    EXPECT_EQ(t.motor.auswerten("sol.noten.every(function(n){return n.v===90 || n.v===95;})"), "true");
    EXPECT_EQ(t.motor.meldungsZahl(), 0) << t.motor.meldungen();
}

TEST(Pellis, ANoteJustBeforeTheBarLineIsAPickupPlacedAtTheLoopEnd)
{
    MotorTreiber t(Geraet::pellis);
    schlicht(t.motor);
    t.motor.setzeParameter("bars", 0);   // one bar
    t.spielen();
    t.motor.nachricht("rec", {"1"});
    // Here `ab` is 100 ticks before the bar line. The first note sounds at 668 and the second at
    // 668 + 292 = 960, which is 192 after the line. The run goes ten ticks past the end of the
    // bar, so the recording can close and the loop state is reached.
    spiele(t, 768 - 100, 768 + 768 + 10, {{0, 60, 50}, {100 + 192, 64, 100}});
    ASSERT_EQ(t.motor.auswerten("zustand"), "3") << t.motor.meldungen();
    EXPECT_EQ(t.motor.auswerten("tk.ofs"), "0") << "the recording starts at the bar line";
    // The early note wraps to the end of the one-bar loop: 768 - 100 = 668. The recorded order is
    // not part of the check, so the entries are sorted first, as text.
    EXPECT_EQ(t.motor.auswerten("tk.nt.map(function(n){return n.s+':'+n.p;}).sort().join(' ')"), "192:64 668:60");
}

TEST(Pellis, TheLoopFollowsTheLeadersKeyAndTheTakeSurvivesTheState)
{
    MotorTreiber t(Geraet::pellis);
    schlicht(t.motor);
    t.motor.setzeZustand(vyxtest::blobZustand(takeJson(durPhrase)));
    EXPECT_EQ(t.motor.auswerten("tonartText(tonart())"), "C major");
    const std::string eigen = t.motor.zustand();
    ASSERT_NE(eigen.find("\"blob\":\"%7B%22v%22%3A1%2C%22nt%22"), std::string::npos) << eigen;

    // A leader in D major: the same take is solved again in D, its melody free to move.
    t.motor.setzeParameter("melody", 0);
    t.motor.setzeParameter("shift", 100);
    t.motor.setzeParameter("g_folgen", 1);
    const std::string id = "1990000001";
    t.motor.nachricht("fronwy", {"wendril", id, "1", "1", ""});
    t.motor.nachricht("fronwy", {"leiter", id, "0", "3", "1", "0", "50", "1200", "7", "200", "400", "500", "700", "900",
                                 "1100", "1200", "VYX_Tessick", "Tessick_A", "D_major"});
    EXPECT_EQ(t.motor.auswerten("tonartText(tonart())"), "D major");
    t.spielen();
    t.ticks(0, 1536);
    ASSERT_EQ(t.an.size(), durPhrase.size()) << t.motor.meldungen();
    // Pitch classes of D major. The unchanged take would score only 5 of 8, since its two Cs and
    // its F lie outside, so the 7 asked for below cannot be reached without a new solution.
    std::set<int> d = {2, 4, 6, 7, 9, 11, 1};
    int imD = 0;
    for (const Note& n : t.an)
        imD += d.count(n.pitch % 12) ? 1 : 0;
    EXPECT_GE(imD, 7) << "the take is heard in the leader's key";
    EXPECT_EQ(t.motor.zustand(), eigen) << "the take itself is kept as recorded";

    // A second motor has to give back the identical text, so loading and saving together neither
    // drop nor reorder anything in the take.
    JsSeqMotor neu(Geraet::pellis);
    neu.start();
    neu.setzeZustand(eigen);
    EXPECT_EQ(neu.zustand(), eigen);
}

TEST(Pellis, MalformedOrOverlongTakesAreRefusedAndTheTakeInHandStays)
{
    JsSeqMotor m(Geraet::pellis);
    m.start();
    m.setzeZustand(vyxtest::blobZustand(takeJson(durPhrase)));
    const std::string eigen = m.zustand();
    // Makes sure a take is really loaded. Otherwise the comparisons below would pass on two empty
    // states.
    ASSERT_NE(eigen, "{\"v\":1,\"presets\":\"\"}");
    // 5000 notes make 20000 numbers, each note valid by itself, so only the amount can be the
    // reason for the refusal.
    std::string lang = "{\"v\":1,\"nt\":[";
    for (int i = 0; i < 5000; ++i)
        lang += (i ? "," : "") + std::string("0,10,60,90");
    lang += "],\"len\":768,\"bar\":768}";
    // The take with no usable note holds four, each failing in a different field: start 900 beyond
    // the length of 768, length 0, pitch 128, velocity 0.
    const std::string boese[] = {
        vyxtest::blobZustand("{\"v\":1,\"nt\":[0,10,60,90,5,5,61],\"len\":768,\"bar\":768}"),   // seven entries
        vyxtest::blobZustand("{\"v\":1,\"nt\":[0,10,60,90],\"len\":0,\"bar\":768}"),
        vyxtest::blobZustand("{\"v\":1,\"nt\":[0,10,60,90],\"len\":768,\"bar\":-1}"),
        vyxtest::blobZustand("{\"v\":1,\"nt\":[900,10,60,90,0,0,60,90,0,10,128,90,0,10,60,0],\"len\":768,\"bar\":768}"),   // no usable note
        vyxtest::blobZustand("{\"v\":1,\"nt\":[0,10,60,90],\"len\":99999999,\"bar\":768}"),
        vyxtest::blobZustand(lang),
        vyxtest::blobZustand("{\"v\":1,\"nt\":[0,10,60"),
        "{\"v\":1,\"presets\":\"\",\"blob\":\"%7B%22v%22%3A1\\\");tk=null;(\\\"\"}",
        "{\"v\":1,\"presets\":\"\",\"blob\":\"short\"}",
    };
    // The good take is loaded once, before the loop, so each refusal must leave it intact for the
    // next one. The failure text is cut to 120 characters because one of the blobs is huge.
    for (const std::string& b : boese)
    {
        m.setzeZustand(b);
        EXPECT_EQ(m.zustand(), eigen) << b.substr(0, 120);
    }
    EXPECT_EQ(m.auswerten("tk.nt.length"), "8");
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(Pellis, KeysVelVariesOnlyFixedLevelVelocities)
{
    JsSeqMotor m(Geraet::pellis);
    m.start();
    // The result varies from call to call, so twenty tries check its range and not a value. An
    // answer that is not a number becomes 0 in atoi and falls outside 70..100.
    for (int i = 0; i < 20; ++i)
    {
        const int v = std::atoi(m.auswerten("keysVel(100)").c_str());
        EXPECT_TRUE(v >= 70 && v <= 100) << v;
    }
    EXPECT_EQ(m.auswerten("keysVel(99)"), "99");
}

TEST(Pellis, DirectModeVoicesAChordPlayedTogetherAtOnce)
{
    MotorTreiber t(Geraet::pellis);
    schlicht(t.motor);
    t.motor.setzeParameter("direct", 1);
    t.spielen();
    t.ticks(0, 10);
    // The three notes arrive out of pitch order and within one tick, with no position message
    // between them. The ticks run afterwards give the motor time to answer, and the check asks for
    // three different pitches without fixing which ones.
    for (int p : {64, 60, 67})
    {
        midiByte(t.motor, 0x90, 10);
        midiByte(t.motor, p, 10);
        midiByte(t.motor, 100, 10);
    }
    t.ticks(10, 20);
    std::set<int> an;
    for (const Note& n : t.an)
        an.insert(n.pitch);
    EXPECT_EQ(an.size(), 3u) << t.motor.meldungen();
    EXPECT_NE(t.motor.auswerten("LETZT_STATUS").find("Direct \u00b7 "), std::string::npos);
}

TEST(Pellis, SeededSolvesRepeatAndAPhrasePlaysItsGoldenLoop)
{
    // Three-note chords under the melody, each of them on a beat.
    std::vector<Ton> akkorde;
    // The top note of each chord; the other two lie 5 and 9 semitones below, so the first chord is
    // 72, 67, 63. Chords are 384 ticks apart, two beats.
    const int oben[] = {72, 71, 69, 67};
    for (int i = 0; i < 4; ++i)
        for (int d : {0, 5, 9})
            akkorde.push_back({i * 384, oben[i] - d, 360});
    // Seed and variation are set before the take is loaded, and each run has its own motor, so
    // equal settings must lead to equal notes.
    auto lauf = [&](int seed, int vary) {
        MotorTreiber t(Geraet::pellis);
        schlicht(t.motor);
        t.motor.setzeParameter("seed", seed);
        t.motor.setzeParameter("vary", vary);
        t.motor.setzeZustand(vyxtest::blobZustand(takeJson(akkorde)));
        t.spielen();
        t.ticks(0, 1536);
        return t.an;
    };
    const auto a = lauf(1, 40), b = lauf(1, 40);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].pitch, b[i].pitch);
    // The top notes stay (Melody 100); the inner voices move onto chord tones of the key, and
    // Finesse rolls each chord from below and weights its voices (tick, pitch, velocity).
    const std::vector<Note> golden = {{0, 66, 84},   {0, 62, 92},   {0, 72, 95},   {381, 62, 92},
                                      {382, 64, 84}, {384, 71, 95}, {765, 60, 92}, {766, 64, 84},
                                      {768, 69, 95}, {1149, 59, 92}, {1150, 64, 84}, {1152, 67, 95}};
    // Four chords of three notes make twelve. The roll ends on the beat: the chord due at 384
    // starts with 62 at 381 and 64 at 382, and its top note 71 falls on 384. The chord at tick 0
    // has no room before it and sounds whole at 0.
    ASSERT_EQ(a.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        EXPECT_EQ(a[i].tick, golden[i].tick) << i;
        EXPECT_EQ(a[i].pitch, golden[i].pitch) << i;
        EXPECT_EQ(a[i].velocity, golden[i].velocity) << i;
    }
}

// Here the state comes before start(), the reverse of the other tests. The take has to be kept
// until the script can read it, and state 3 shows that it is then ready to loop.
TEST(Pellis, AStateGivenBeforeTheStartIsLoadedWhenTheDeviceBecomesReady)
{
    JsSeqMotor m(Geraet::pellis);
    m.setzeZustand(vyxtest::blobZustand(takeJson(durPhrase)));
    m.start();
    EXPECT_EQ(m.auswerten("String(tk && tk.nt.length) + ' ' + zustand"), "8 3") << m.meldungen();
    EXPECT_NE(m.zustand().find("\"blob\":\"%7B"), std::string::npos);
}

TEST(Pellis, ATakeSurvivesTheDeviceProcessorsStateIntoANewDevice)
{
    VyxSeqProcessor proz(profilPellis());
    proz.prepareToPlay(48000.0, 512);
    SeqEinschub& e = *proz.einschub();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
    // The processor's device answers in its own time, so the test polls with a limit here and
    // after each state it hands over. Saving before the take has arrived would store a state
    // without it.
    ASSERT_TRUE(vyxtest::warteAuf([&] { return e.anfrage("ready").value_or("") == "true"; }, 3000));
    const std::string zustand = vyxtest::blobZustand(takeJson(durPhrase));
    e.setzeZustand(zustand);
    ASSERT_TRUE(vyxtest::warteAuf([&] { return e.anfrage("String(tk && tk.nt.length)").value_or("") == "8"; }, 3000));
    juce::MemoryBlock gut;
    proz.getStateInformation(gut);
    proz.releaseResources();

    VyxSeqProcessor neu(profilPellis());
    neu.prepareToPlay(48000.0, 512);
    SeqEinschub& f = *neu.einschub();
    ASSERT_TRUE(f.warteBereit(3000)) << f.fehlerText();
    // Goes in without waiting for "ready", so the new device must cope with a state that comes
    // early. The pitches compared below are those of the major phrase in their recorded order.
    neu.setStateInformation(gut.getData(), static_cast<int>(gut.getSize()));
    ASSERT_TRUE(vyxtest::warteAuf([&] { return f.anfrage("String(tk && tk.nt.length)").value_or("") == "8"; }, 3000))
        << f.anfrage("LETZT_STATUS").value_or("?");
    EXPECT_EQ(f.anfrage("tk.nt.map(function(n){return n.p;}).join(' ')").value_or(""), "60 64 67 65 64 62 59 60");
    neu.releaseResources();
}

TEST(Pellis, FillsAddGraceNotesAndRunsOnlyWhenAskedFor)
{
    JsSeqMotor m(Geraet::pellis);
    m.start();
    m.setzeParameter("g_folgen", 0);
    // The last note ends at 768 + 500 = 1268, which leaves 268 ticks up to the loop end at 1536 as
    // room for a run.
    m.setzeZustand(vyxtest::blobZustand(takeJson({{0, 72, 300}, {384, 71, 300}, {768, 67, 500}}, 1536)));
    const char* fuellung = "String(sol.noten.filter(function(n){return n.fill;}).length)";
    EXPECT_EQ(m.auswerten(fuellung), "0");
    m.setzeParameter("fills", 100);
    // Solves again explicitly, so the count read next belongs to the new fill setting.
    m.auswerten("loesen()");
    const int n = std::atoi(m.auswerten(fuellung).c_str());
    EXPECT_GE(n, 2) << "a run after the phrase's last note";
    EXPECT_LE(n, 24);
    // Fills must stay within pitches 28 to 100 and inside the loop; one reaching past 1536 would
    // run into the next pass. Notes that are not fills are left out of this check.
    EXPECT_EQ(m.auswerten("String(sol.noten.every(function(x){return !x.fill || (x.p >= 28 && x.p <= 100 && x.s >= 0 && x.s + x.l <= 1536);}))"),
              "true");
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

// With Direct on, played channel messages other than notes pass through whole, the two-byte
// ones included; with Direct off nothing of the input goes out.
TEST(Pellis, DirectPassesTwoAndThreeByteChannelMessages)
{
    struct Fall
    {
        std::vector<int> bytes;
        uint8_t laenge, status, d1, d2;
    };
    const Fall faelle[] = {
        {{0xC0, 12}, 2, 0xC0, 12, 0},
        {{0xD1, 70}, 2, 0xD1, 70, 0},
        {{0xB0, 64, 127}, 3, 0xB0, 64, 127},
        {{0xE0, 0, 80}, 3, 0xE0, 0, 80},
    };
    // Each mode gets a fresh motor, so nothing from the direct pass can reach the silent one. The
    // transport is not started, which shows that passing through does not depend on it.
    for (const bool direkt : {true, false})
    {
        MotorTreiber t(Geraet::pellis);
        schlicht(t.motor);
        t.motor.setzeParameter("direct", direkt ? 1 : 0);
        // Drops what the start and the settings put out, so the first case counts only its own
        // events.
        t.motor.nimmEreignisse();
        for (const Fall& f : faelle)
        {
            SCOPED_TRACE(std::to_string(f.status) + (direkt ? " direct" : " not direct"));
            for (int b : f.bytes)
                midiByte(t.motor, b, -1);
            const auto raus = t.motor.nimmEreignisse();
            if (!direkt)
            {
                EXPECT_TRUE(raus.empty());
                continue;
            }
            ASSERT_EQ(raus.size(), 1u) << t.motor.meldungen();
            EXPECT_EQ(raus[0].laenge, f.laenge);
            EXPECT_EQ(raus[0].status, f.status);
            EXPECT_EQ(raus[0].daten1, f.d1);
            EXPECT_EQ(raus[0].daten2, f.d2);
        }
    }
}
