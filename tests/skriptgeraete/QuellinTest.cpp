// quellin driven through its motor: the MIDI byte parser, track texts and the device
// state, a gesture played on the harp, recorded and looped as MPE notes, presets, the
// tuning tables and following a leader on a bus section of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "quellin/MidiByteLeser.h"
#include "quellin/QuellinMotor.h"
#include "quellin/QuellinProfil.h"
#include "seq/SeqTestUmgebung.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{
// Drives the motor as the engine host does: one position message per tick, the motor
// run up to that tick's sample first.
struct Treiber
{
    explicit Treiber(double bpm = 120.0) : bpm_(bpm)
    {
        motor.start();
        // Tick 0 is pinned to the sample the motor stands at after start(), so sampleVon() stays
        // right even if starting already moved the motor's clock.
        basis = motor.stand();
    }
    void spielen()
    {
        motor.nachricht("__zeit", {"4", "4"});
        motor.setzeTempo(bpm_);
        motor.nachricht("__run", {"1"});
    }
    // There are 192 ticks to a beat at 48 kHz. At 120 bpm a tick is 48000 * 60 / (120 * 192) = 125
    // samples, so tick 768, the second 4/4 bar, lies 96000 samples after basis. Other tempos may
    // give a fraction, which the cast cuts off.
    int64_t sampleVon(int64_t tick) const { return basis + static_cast<int64_t>(tick * 48000.0 * 60.0 / (bpm_ * 192.0)); }
    // Runs ticks [von, bis); jeTick runs after each tick's position, as page commands would.
    void ticks(int64_t von, int64_t bis, const std::function<void(int64_t)>& jeTick = {})
    {
        for (int64_t t = von; t < bis; ++t)
        {
            // The clock has to reach the tick's sample before the position message arrives.
            // Otherwise the script would handle the new position at the time of the tick before.
            motor.laufeBis(sampleVon(t));
            motor.nachricht("__pos", {std::to_string(t)});
            if (jeTick)
                jeTick(t);
            // Emptying the queue after each tick is what dates the events: they are filed under
            // the tick that produced them, and the tests compare that tick rather than the event's
            // own sample time.
            for (const auto& e : motor.nimmEreignisse())
                ereignisse.push_back({t, e});
        }
    }
    // Note-ons of the ticks from `ab` on: tick -> (channel, key, bend sent before it on that channel).
    struct An
    {
        int64_t tick;
        int kanal, taste, bend;
    };
    // Walks the whole record, not just the part from `ab` on, so that a bend sent earlier is still
    // known when a later note uses its channel. The bend is 14 bits, low seven first: 0 and 64
    // give 64 << 7 = 8192, the centre. A note-on with velocity 0 is a release and is left out; a
    // bend of -1 means none was seen on that channel.
    std::vector<An> noteOns(int64_t ab) const
    {
        std::map<int, int> bend;
        std::vector<An> v;
        for (const auto& [t, e] : ereignisse)
        {
            const int kanal = (e.status & 0x0F) + 1;
            if ((e.status & 0xF0) == 0xE0)
                bend[kanal] = e.daten1 | (e.daten2 << 7);
            else if ((e.status & 0xF0) == 0x90 && e.daten2 > 0 && t >= ab)
                v.push_back({t, kanal, e.daten1, bend.count(kanal) ? bend[kanal] : -1});
        }
        return v;
    }
    QuellinMotor motor;
    // Grows over all calls of ticks(). A test that wants only what follows clears it first, which
    // also makes noteOns() forget the bends sent until then.
    std::vector<std::pair<int64_t, SeqEreignis>> ereignisse;

private:
    double bpm_;
    // Sample position of tick 0; sampleVon() adds each tick's offset to it.
    int64_t basis = 0;
};

// Six decimals are fine enough for a harp position: the middle of string 2 of 14 is 2.5 / 14,
// written 0.178571, which is still well inside that string when multiplied back.
std::string zahl(double x)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.6f", x);
    return b;
}

// The harp position of degree d on a harp of `breite` strings.
std::string harfeX(int d, int breite) { return zahl((d + 0.5) / breite); }

// Records degrees 0, 2 and 4, one beat each, on track 1 of a one-bar loop (4/4, no
// count-in): recording runs over ticks 768..1536, the loop plays from 1536 on; runs up to
// tick 1536.
void gesteAufnehmen(Treiber& t, int breite)
{
    // These are set before the transport starts, so the whole run happens under one set of values
    // and the bar numbers below hold.
    t.motor.setzeParameter("v_vorz", 0);
    t.motor.setzeParameter("v_laenge", 0);
    t.motor.setzeParameter("v_folgen", 0);
    t.spielen();
    // The end is exclusive, so 1537 makes tick 1536, the loop's first, the last one sent. Callers
    // go on from 1537; starting at 1536 would send that position twice. The record command at tick
    // 10 falls in the first bar, and recording waits for the next bar line at 768.
    t.ticks(0, 1537, [&](int64_t k) {
        if (k == 10)
            t.motor.nachricht("aufnehmen", {"0"});
        // The keys are ticks: degree 0 is held from 768, 2 from 960, 4 from 1152, and the release
        // at 1344 leaves the bar's fourth beat silent. A full loop pass therefore has three
        // note-ons.
        const std::map<int64_t, std::pair<std::string, int>> geste = {
            {768, {"down", 0}}, {768 + 192, {"drag", 2}}, {768 + 384, {"drag", 4}}, {768 + 576, {"up", 4}}};
        const auto it = geste.find(k);
        if (it != geste.end())
            t.motor.nachricht("harfe", {it->second.first, harfeX(it->second.second, breite), "0.8", "0"});
    });
}

// The state of a device whose four tracks are all empty: the tracks field is left out altogether.
// Tests compare against it to tell whether anything was recorded or loaded.
const std::string leerZustand = "{\"v\":1,\"presets\":\"\"}";
} // namespace

TEST(QuellinMidiBytes, TableOfStreams)
{
    struct Fall
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::vector<int>> erwartet;   // length, status, data 1, data 2
    };
    // The rows cover when a status byte stays in force. In the first, 64 and 0 reuse the 0x90
    // before them. In the song position row, 10 and 20 belong to 0xF2, and 30 is dropped because
    // 0xF2 ended the running status of 0xE1. Two-byte messages are expected with data 2 at 0.
    const Fall faelle[] = {
        {"running status", {0x90, 60, 100, 64, 0}, {{3, 0x90, 60, 100}, {3, 0x90, 64, 0}}},
        {"two-byte message with a clock byte inside", {0xC0, 0xF8, 5}, {{2, 0xC0, 5, 0}}},
        {"channel pressure runs on", {0xD3, 10, 20}, {{2, 0xD3, 10, 0}, {2, 0xD3, 20, 0}}},
        {"real-time bytes between data bytes", {0x91, 0xFE, 61, 0xFA, 90, 0xFF}, {{3, 0x91, 61, 90}}},
        {"data before any status", {60, 100, 0xB0, 7, 99}, {{3, 0xB0, 7, 99}}},
        {"a new status drops a message cut short", {0x90, 60, 0x80, 62, 0}, {{3, 0x80, 62, 0}}},
        {"system exclusive data never becomes notes", {0x90, 60, 100, 0xF0, 1, 2, 3, 0xF7, 64, 0}, {{3, 0x90, 60, 100}}},
        {"song position ends running status", {0xE1, 0, 64, 0xF2, 10, 20, 30}, {{3, 0xE1, 0, 64}}},
        {"a cut end leaves nothing", {0x92, 60}, {}},
    };
    for (const auto& f : faelle)
    {
        // A new parser for each row, since a running status or half a message left from the row
        // before would change the result.
        MidiByteLeser l;
        std::vector<SeqEreignis> v;
        // The 7 is an arbitrary time; the loop below checks that each message carries it
        // unchanged.
        l.bytes(f.bytes.data(), f.bytes.size(), 7, v);
        std::vector<std::vector<int>> ist;
        for (const auto& e : v)
        {
            ist.push_back({e.laenge, e.status, e.daten1, e.daten2});
            EXPECT_EQ(e.zeit, 7);
        }
        EXPECT_EQ(ist, f.erwartet) << f.name;
    }
}

TEST(QuellinMidiBytes, AnyByteStreamGivesOnlyWellFormedChannelMessages)
{
    // A fixed seed repeats the same streams from run to run, so the round number in a failure
    // message is enough to find the stream again.
    std::mt19937 zufall(20261216);
    std::uniform_int_distribution<int> byte(0, 255), laenge(0, 64);
    for (int runde = 0; runde < 20000; ++runde)
    {
        // Each stream in a buffer of its exact size, so a read past it would be caught by ASan.
        std::vector<uint8_t> strom(static_cast<size_t>(laenge(zufall)));
        // In every third round only about one byte in six (40 of 256) gets the top bit, so long
        // runs of data bytes exercise running status. In the other rounds half the bytes are
        // status bytes on average, which mostly cuts messages short.
        for (auto& b : strom)
            b = static_cast<uint8_t>(runde % 3 == 0 ? (byte(zufall) & 0x7F) | (byte(zufall) < 40 ? 0x80 : 0) : byte(zufall));
        MidiByteLeser ganz, stueckweise;
        std::vector<SeqEreignis> a, b;
        ganz.bytes(strom.data(), strom.size(), 0, a);
        // The cut may fall inside a message, so the second parser has to keep its half-read state
        // between calls. The empty stream is handled apart because a remainder by zero is
        // undefined.
        const size_t teil = strom.empty() ? 0 : static_cast<size_t>(zufall() % strom.size());
        stueckweise.bytes(strom.data(), teil, 0, b);
        stueckweise.bytes(strom.data() + teil, strom.size() - teil, 0, b);
        ASSERT_EQ(a.size(), b.size()) << "a stream cut in two reads differently, round " << runde;
        for (const auto& e : a)
        {
            ASSERT_GE(e.status, 0x80);
            ASSERT_LT(e.status, 0xF0);
            ASSERT_LT(e.daten1, 0x80);
            ASSERT_LT(e.daten2, 0x80);
            const int art = e.status & 0xF0;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
            // channel messages two.
            ASSERT_EQ(e.laenge, art == 0xC0 || art == 0xD0 ? 2 : 3);
        }
    }
}

TEST(QuellinMidiBytes, TheScriptsOutletReachesTheParserByteByByte)
{
    QuellinMotor m;
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    // Drops whatever the motor put out while loading, so that the count of two below covers only
    // the bytes sent by the next line.
    m.nimmEreignisse();
    m.auswerten("outlet(0, 0x93); outlet(0, 'x'); outlet(0, 61); outlet(0, 0xF8); outlet(0, 99); outlet(0, 1e300);"
                "outlet(0, NaN); outlet(0, 62); outlet(0, 0);");
    const auto v = m.nimmEreignisse();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].status, 0x93);
    EXPECT_EQ(v[0].daten1, 61);
    EXPECT_EQ(v[0].daten2, 99);
    EXPECT_EQ(v[1].daten1, 62);
}

TEST(QuellinSpuren, TrackTextsEncodeAndDecode)
{
    QuellinMotor m;
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    struct Fall
    {
        const char* ausdruck;
        const char* erwartet;
    };
    // After M1 come two base-64 digits for the length in quarter beats and two for the point
    // count, then seven digits a point: three for the tick, two for the position, one for
    // pressure, one for pressed. In 0304e00 the tick is 3 * 64 = 192, beat 1, and 4e is 4 * 64 +
    // 40 = 296 = (2.5 + 16) * 16, degree 2.5. Decoding refuses a text whose length does not fit
    // its count, and points in a track of length 0.
    const Fall faelle[] = {
        {"spurEncode(null)", "M10000"},
        {"JSON.stringify(spurDecode('M10000'))", "{\"len\":0,\"pts\":[]}"},
        // Four beats, two points: beat 0 at degree 0 pressed, beat 1 at degree 2.5 released.
        {"spurEncode({len:4,pts:[[0,0,1,1],[1,2.5,0,0]]})", "M10G0200040.10304e00"},
        {"JSON.stringify(spurDecode('M10G0200040.10304e00'))", "{\"len\":4,\"pts\":[[0,0,1,1],[1,2.5,0,0]]}"},
        // Negative and oversized values: 0 and the top of the digits.
        {"spurEncode({len:1,pts:[[-1,-40,-1,1],[2,900,2,3]]})", "M104020000001060...3"},
        {"String(spurDecode('M10G0200040.10304e0'))", "null"},
        {"String(spurDecode('M10G0200040.10304e000'))", "null"},
        {"String(spurDecode('M10G0300040.10304e00'))", "null"},
        {"String(spurDecode('M20G0200040.10304e00'))", "null"},
        {"String(spurDecode('M10G0200040.1030#e00'))", "null"},
        {"String(spurDecode('M100010000000'))", "null"},
        {"String(spurDecode(''))", "null"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(m.auswerten(f.ausdruck), f.erwartet) << f.ausdruck;
}

TEST(QuellinSpuren, EveryFactoryPresetTrackDecodesAndEncodesBack)
{
    QuellinMotor m;
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    EXPECT_EQ(m.auswerten("PRESETS.werk.length"), "72");
    EXPECT_EQ(m.auswerten("SKALEN.length"), "409");
    // Counts the presets with a filled track that does not decode, or that encodes to a different
    // text; a single bad track is enough to make the result differ from 0.
    EXPECT_EQ(m.auswerten("PRESETS.werk.filter(function(e){return e.sp.some(function(t){return t!==''&&"
                          "(spurDecode(t)===null||spurEncode(spurDecode(t))!==t);});}).length"),
              "0");
    EXPECT_EQ(m.auswerten("PRESETS.werk.filter(function(e){return e.sp.every(function(t){return t==='';});}).length"),
              "0");
}

TEST(QuellinProfil, RowsGroupsAndPrograms)
{
    const SeqProfil& p = *profilQuellin();
    ASSERT_EQ(p.parameter.size(), 27u);
    EXPECT_EQ(p.kennung, "quellin");
    EXPECT_EQ(p.anzeigeName, "QUELLIN");
    EXPECT_EQ(p.modus, "v_eingang");
    ASSERT_EQ(p.programme.size(), 72u);
    EXPECT_EQ(p.programme[0], "Melodies \u00b7 Rising line");
    std::map<std::string, std::string> gruppe;
    for (const auto& q : p.parameter)
    {
        EXPECT_TRUE(q.ganzzahlig) << q.id;
        gruppe[q.id] = q.gruppe;
    }
    // A row that is not in the profile gives an empty string here, so the comparison fails with a
    // readable message.
    EXPECT_EQ(gruppe["v_stumm3"], "TRACKS");
    EXPECT_EQ(gruppe["v_streuen"], "PLAY");
    EXPECT_EQ(gruppe["v_skala"], "MAIN");
}

TEST(QuellinGeste, ARecordedGestureLoopsAsMpeNotesAtTheScalesExactPitch)
{
    // A just-intonation twelve: degrees 0, 2 and 4 lie off the equal semitones.
    Treiber t;
    t.motor.setzeParameter("v_skala", 192);
    const int n = std::atoi(t.motor.auswerten("SKALEN[192].c.length").c_str());
    ASSERT_GT(n, 4);
    // The gesture's positions are fractions of the harp's width, so this must equal the number of
    // strings the script lays out for the scale. With another width the same fractions would land
    // on other degrees.
    gesteAufnehmen(t, std::min(48, 2 * n));
    ASSERT_NE(t.motor.zustand(), leerZustand) << t.motor.meldungen() << t.motor.auswerten("JSON.stringify(__uiB)");
    t.ticks(1537, 1536 + 2 * 768);

    // Counting from 1536 leaves out the notes heard live while recording; what remains is the loop
    // alone, two passes of three notes.
    const auto an = t.noteOns(1536);
    ASSERT_EQ(an.size(), 6u) << t.motor.meldungen();
    const int degree[] = {0, 2, 4};
    for (size_t i = 0; i < an.size(); ++i)
    {
        EXPECT_EQ(an[i].tick, 1536 + static_cast<int64_t>(i / 3) * 768 + static_cast<int64_t>(i % 3) * 192);
        EXPECT_GE(an[i].kanal, 2);
        EXPECT_LE(an[i].kanal, 16);
        const int d = degree[i % 3];
        // The scale's table starts at the degree above the root, so degree d is entry d - 1, and
        // degree 0 is 0 cents by definition.
        const double cent = d == 0 ? 0.0 : std::atof(t.motor.auswerten("SKALEN[192].c[" + std::to_string(d - 1) + "]").c_str());
        const double hoehe = 60.0 + cent / 100.0;
        const int taste = static_cast<int>(std::lround(hoehe));
        EXPECT_EQ(an[i].taste, taste) << "degree " << d;
        // The key is the nearest semitone and the bend carries the rest over a range of 48
        // semitones. A degree at 386.3 cents, for instance, is pitch 63.863: key 64, 0.137
        // semitones too high, so the bend is 8192 - 0.137 / 48 * 8192, rounded to 8169.
        const int bend = static_cast<int>(std::lround(8192 + (hoehe - taste) / 48.0 * 8192));
        EXPECT_EQ(an[i].bend, bend) << "degree " << d << " at " << cent << " cents";
    }
    // Consecutive notes take the next member channel.
    EXPECT_NE(an[0].kanal, an[1].kanal);
}

TEST(QuellinGeste, TracksPlayingTogetherSoundOnMemberChannelsOfTheirOwn)
{
    Treiber t;
    // In the state below, 40 is position 256, degree 0, and 50 is 320, degree 4. Both are released
    // at 02j, which is 2 * 64 + 45 = 173 ticks, so each track lets go before its one-beat loop
    // begins again.
    t.motor.setzeParameter("v_folgen", 0);
    // Two one-beat tracks pressing degrees 0 and 4 for most of the beat.
    t.motor.setzeZustand("{\"v\":1,\"presets\":\"\",\"tracks\":\"M1040200040.102j4000,M1040200050.102j5000,,\"}");
    t.spielen();
    t.ticks(0, 192 * 4);
    const auto an = t.noteOns(0);
    ASSERT_EQ(an.size(), 8u) << t.motor.meldungen();
    // Two tracks sounding on four beats give eight notes, taken here in pairs. A bend acts on a
    // whole channel, so two notes sharing one could not each have a pitch of their own.
    for (size_t i = 0; i + 1 < an.size(); i += 2)
    {
        EXPECT_EQ(an[i].tick, an[i + 1].tick);
        EXPECT_NE(an[i].kanal, an[i + 1].kanal) << "two sounding notes share a channel";
    }
    // The MPE set-up before any note: 15 member channels on channel 1 (RPN 6), then the bend
    // range of 48 semitones (RPN 0) on each member channel.
    std::vector<std::vector<int>> regler;
    for (const auto& [tick, e] : t.ereignisse)
        if ((e.status & 0xF0) == 0xB0)
            regler.push_back({(e.status & 0x0F) + 1, e.daten1, e.daten2});
    // Five controllers for each of 16 channels: select the parameter with 101 and 100, set it with
    // 6, then deselect it with 127 twice.
    ASSERT_GE(regler.size(), 80u);
    EXPECT_EQ(std::vector<std::vector<int>>(regler.begin(), regler.begin() + 5),
              (std::vector<std::vector<int>>{{1, 101, 0}, {1, 100, 6}, {1, 6, 15}, {1, 101, 127}, {1, 100, 127}}));
    for (int kanal = 2; kanal <= 16; ++kanal)
    {
        // Channel 1's block comes first, so channel 2 starts at index 5 and channel 16 at 75.
        const size_t i = static_cast<size_t>(5 * (kanal - 1));
        EXPECT_EQ(regler[i + 1], (std::vector<int>{kanal, 100, 0}));
        EXPECT_EQ(regler[i + 2], (std::vector<int>{kanal, 6, 48}));
    }
}

TEST(QuellinZustand, TracksRoundTripThroughTheDeviceState)
{
    Treiber t;
    // 14 strings are two octaves of the seven-degree scale a fresh motor starts with, on which
    // degrees 0, 2 and 4 are keys 60, 64 and 67.
    gesteAufnehmen(t, 14);
    const std::string z = t.motor.zustand();
    ASSERT_EQ(z.rfind("{\"v\":1,\"presets\":\"\",\"tracks\":\"M1", 0), 0u) << z;

    // A second motor that never recorded: its notes can only come from the state. The loaded loop
    // plays from tick 0, so one bar is enough to hear all three.
    Treiber wieder;
    wieder.motor.setzeParameter("v_folgen", 0);
    wieder.motor.setzeZustand(z);
    EXPECT_EQ(wieder.motor.zustand(), z);
    wieder.spielen();
    wieder.ticks(0, 768);
    const auto an = wieder.noteOns(0);
    ASSERT_EQ(an.size(), 3u) << wieder.motor.meldungen();
    EXPECT_EQ(an[0].taste, 60);
    EXPECT_EQ(an[1].taste, 64);
    EXPECT_EQ(an[2].taste, 67);
}

TEST(QuellinZustand, EmptyTracksGiveTheEmptyState)
{
    QuellinMotor m;
    m.start();
    m.setzeZustand("{\"v\":1,\"presets\":\"\",\"tracks\":\"M1040200040.102j4000,,,\"}");
    // Makes sure the first state really filled a track; otherwise the next step would prove
    // nothing about clearing it.
    ASSERT_NE(m.zustand(), leerZustand);
    m.setzeZustand("{\"v\":1,\"presets\":\"\",\"tracks\":\"M10000,M10000,,\"}");
    EXPECT_EQ(m.zustand(), leerZustand);
}

TEST(QuellinZustand, AMalformedStateIsRefusedAndTheTracksKept)
{
    QuellinMotor m;
    m.start();
    const std::string gut = "{\"v\":1,\"presets\":\"\",\"tracks\":\"M1040200040.102j4000,,M1040200050.102j5000,\"}";
    m.setzeZustand(gut);
    // The state is read back rather than compared with `gut`, so the test does not depend on both
    // being spelled the same way.
    const std::string vorher = m.zustand();
    ASSERT_NE(vorher, leerZustand);
    const char* faelle[] = {
        "M1040200040.102j400,,,",                         // a digit short of its point count
        "M1040200040.102j40000,,,",                       // a digit too many
        "M1040300040.102j4000,,,",                        // three points announced, two there
        "M2040200040.102j4000,,,",                        // another format
        "M1040200040.102j4000,M1,,",                      // the second track cut off
        "M1040200040.102j4000,,,,M10000",                 // a fifth track
        "M1040200040.102j4000\\\",\\\"x\\\":\\\"1,,,",    // quotes: outside the alphabet
        "M1040200(40.102j4000,,,",                        // outside the alphabet
        "",
    };
    for (const char* f : faelle)
    {
        // The good state is not loaded again between cases, so one that gets through also fails
        // the cases after it. An empty tracks field counts as malformed too: it must not clear the
        // tracks.
        m.setzeZustand(std::string("{\"v\":1,\"presets\":\"\",\"tracks\":\"") + f + "\"}");
        EXPECT_EQ(m.zustand(), vorher) << f;
    }
    m.setzeZustand("{\"v\":1,\"presets\":\"\",\"tracks\":\"M1040200040.102j4000");   // truncated
    m.setzeZustand("{\"v\":1");
    EXPECT_EQ(m.zustand(), vorher);
    // Refusal is silent: a bad state in a host's project leaves no script message behind.
    EXPECT_EQ(m.meldungsZahl(), 0) << m.meldungen();
}

TEST(QuellinBedienung, TrackPresetAndTuningCommands)
{
    Treiber t;
    // The two commands count differently: spurwahl starts at 1, so "3" stores 2, while waehleSpur
    // takes the stored number itself.
    t.motor.nachricht("spurwahl", {"3"});
    EXPECT_EQ(t.motor.parameterWert("v_spur"), 2.0);
    t.motor.nachricht("waehleSpur", {"0"});
    EXPECT_EQ(t.motor.parameterWert("v_spur"), 0.0);

    const std::string vorher = t.motor.zustand();
    // Programs run from 0 to 71. Numbers just outside either end must leave the tracks alone.
    t.motor.waehleProgramm(72);
    t.motor.waehleProgramm(-1);
    EXPECT_EQ(t.motor.zustand(), vorher);
    t.motor.waehleProgramm(3);
    EXPECT_NE(t.motor.zustand(), leerZustand);
    EXPECT_EQ(t.motor.parameterWert("v_skala"), 7.0);   // the Dorian walk
    EXPECT_EQ(t.motor.parameterWert("v_laenge"), 2.0);

    // The tuning tables reach the script whole: 128 values after the command's name.
    std::vector<std::string> tabelle;
    // The values repeat every seven entries from -3.5 to 3.5. The last one, 127 % 7 - 3 = -2,
    // gives -2.5, so checking the length and the last entry shows a list that was cut or shifted.
    for (int i = 0; i < 128; ++i)
        tabelle.push_back(std::to_string(i % 7 - 3) + ".5");
    t.motor.nachricht("mts", tabelle);
    EXPECT_EQ(t.motor.auswerten("mtsTabelle.length + ':' + mtsTabelle[127]"), "128:-2.5");
    std::vector<std::string> flags(128, "1");
    t.motor.nachricht("mtsplay", flags);
    EXPECT_EQ(t.motor.auswerten("mtsSpielbar.length"), "128");

    // A command that is not the page's is refused.
    t.motor.nachricht("__spurenSetze", {"M10000"});
    EXPECT_NE(t.motor.meldungen().find("refused command: __spurenSetze"), std::string::npos);
}

TEST(QuellinBedienung, RecordingNeedsARunningTransportAndAPressedPoint)
{
    Treiber t;
    t.motor.nachricht("aufnehmen", {"0"});
    EXPECT_EQ(t.motor.auswerten("__uiB.p.status"), "Start the transport first (Play in the host), then Record.");
    t.motor.setzeParameter("v_vorz", 0);
    t.motor.setzeParameter("v_laenge", 0);
    t.spielen();
    t.ticks(0, 10);
    t.motor.nachricht("aufnehmen", {"0"});
    // Runs past the recording bar, 768 to 1536, without touching the harp. Ending the recording
    // must report that nothing came in and must not store an empty track.
    t.ticks(10, 1600);
    EXPECT_EQ(t.motor.auswerten("__uiB.p.status"), "Nothing recorded: the track stays as it was.");
    EXPECT_EQ(t.motor.zustand(), leerZustand);
}

namespace
{
BusAbschnitt pentatonikAufD()
{
    BusAbschnitt a;
    std::memset(&a, 0, sizeof a);
    a.grundton = 2;
    // Cents above the root D: E, F#, A and B follow it.
    const float stufen[] = {0, 200, 400, 700, 900};
    a.stufenZahl = 5;
    a.periodeCent = 1200.0f;
    for (int i = 0; i < 5; ++i)
        a.stufenCent[i] = stufen[i];
    return a;
}
} // namespace

TEST(QuellinLeiter, TheLoopsFollowTheLeadersScale)
{
    const SeqProfil& profil = *profilQuellin();
    TestWerte werte(profil);
    auto bild = std::make_unique<BusPlatz>();
    std::memset(static_cast<void*>(bild.get()), 0, sizeof(BusPlatz));
    bild->a4Hz = 440.0f;
    bild->abschnittZahl = 1;
    bild->basis = pentatonikAufD();
    // The same scale goes into the base and into the only section, so the expected notes do not
    // depend on which of the two is read.
    bild->abschnitte[0] = pentatonikAufD();
    BusPlatz* platz = busPlatz(leiterBus(), 0);
    busSchreiben(platz, bild.get());
    herzschlagSetzen(platz, jetztMs());

    SeqEinschub e(werte.anbindung(), &profil);
    e.vorbereiten(48000.0);
    e.starten();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();
    // Degrees 0, 1, 2 and 3, a beat each: D, E, F# and A in the leader's pentatonic.
    e.setzeZustand("{\"v\":1,\"presets\":\"\",\"tracks\":\"M10G0800040.102j40000304G.105j4G000604W.108j4W000904m.10Bj4m00,,,\"}");

    TransportStand t;
    // Runs blocks with the transport stopped for about 200 ms of real time, so that the leader's
    // scale and the track can reach the engine before playing begins. The heartbeat is renewed
    // with each block to keep the leader's slot current.
    for (int i = 0; i < 40; ++i)
    {
        herzschlagSetzen(platz, jetztMs());
        juce::MidiBuffer midi;
        e.verarbeite(t, true, 512, midi);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::set<int> klassen;
    t.spielt = true;
    int64_t sample = 0;
    for (int b = 0; b < 500; ++b)
    {
        // 24000 samples a beat is 120 bpm at 48 kHz, the rate given to vorbereiten().
        t.ppq = static_cast<double>(sample) / 24000.0;
        herzschlagSetzen(platz, jetztMs());
        juce::MidiBuffer midi;
        e.verarbeite(t, true, 512, midi);
        // Notes of the first two seconds, one pass of the four-beat track, are ignored as settling
        // time. 500 blocks of 512 are 256000 samples, which leaves more than six beats, enough for
        // each degree to sound again.
        for (const auto m : midi)
            if (m.getMessage().isNoteOn() && sample > 48000 * 2)
                klassen.insert(m.getMessage().getNoteNumber() % 12);
        sample += 512;
    }
    e.anhalten(3000);
    // Pitch classes of D, E, F# and A. In C major the same degrees would give C, D, E and F, so
    // the set tells the two scales apart.
    EXPECT_EQ(klassen, (std::set<int>{2, 4, 6, 9})) << e.fehlerText();
}

TEST(QuellinBus, OtherDevicesFetchTheTracksNotes)
{
    QuellinMotor m;
    std::vector<std::vector<std::string>> worte;
    m.nachBus = [&](const WertListe& w) {
        std::vector<std::string> t;
        for (const auto& x : w)
            t.push_back(x.alsText());
        worte.push_back(t);
    };
    m.start();
    m.setzeParameter("v_folgen", 0);
    m.setzeZustand("{\"v\":1,\"presets\":\"\",\"tracks\":\"M1040200040.102j4000,M1040200050.102j5000,,\"}");
    const std::string id = m.auswerten("link.id");
    // Starting and loading may already have sent words on the bus; only the answers to the
    // question below should be counted.
    worte.clear();
    m.nachricht("fronwy", {"muster_frage", "77"});
    // Two filled tracks give three answers: the first offers track 0, the last has -1 in the
    // track's place. Fetching -1 further down returns the notes of both tracks together.
    ASSERT_EQ(worte.size(), 3u);
    EXPECT_EQ(worte[0], (std::vector<std::string>{"muster_da", id, "77", "0", "VYX_Quellin", "Quellin_track_1", "1"}));
    EXPECT_EQ(worte[2][3], "-1");

    worte.clear();
    m.nachricht("fronwy", {"muster_hol", "77", "12345", "-1"});
    EXPECT_TRUE(worte.empty()) << "a fetch addressed to another device";
    m.nachricht("fronwy", {"muster_hol", "77", id, "-1"});
    ASSERT_EQ(worte.size(), 1u);
    // One beat (192 ticks), two notes at 0: C4 and G4 of C major, both a whole 0.9 beat long.
    EXPECT_EQ(worte[0], (std::vector<std::string>{"muster", id, "77", "VYX_Quellin", "192", "2", "0", "173", "60", "127",
                                                  "0", "0", "173", "67", "127", "0", "0"}));
}

TEST(QuellinBus, ADrumCircleClockStepsTheTracksPulseByPulse)
{
    Treiber t;
    t.motor.setzeParameter("v_folgen", 0);
    // Degrees 0, 1, 2 and 3 a beat each on a four-beat track.
    t.motor.setzeZustand(
        "{\"v\":1,\"presets\":\"\",\"tracks\":\"M10G0800040.102j40000304G.105j4G000604W.108j4W000904m.10Bj4m00,,,\"}");
    const std::string id = t.motor.auswerten("link.id");
    t.spielen();
    // Lets the track begin on the transport first, so the clock takes over a loop that is already
    // playing. The clear() further down removes the note from this stretch.
    t.ticks(0, 10);
    t.motor.nachricht("fronwy", {"taktgeber", "555", "1", "999"});
    EXPECT_EQ(t.motor.auswerten("String(takt.geber)"), "null") << "a clock addressed to another device";
    t.motor.nachricht("fronwy", {"taktgeber", "555", "1", id});
    t.ereignisse.clear();
    // Three pulses, 120 ticks of 480 (a quarter beat, 48 ticks) ahead each, one of them twice.
    t.ticks(10, 400, [&](int64_t k) {
        // Tick 101 repeats the pulse stamped 100 and must not step the track again. The notes fall
        // 48 ticks after the stamp: 20, 100 and 300 become 68, 148 and 348. The gaps are uneven on
        // purpose, since the track's own beat would not produce them.
        if (k == 20 || k == 100 || k == 101 || k == 300)
            t.motor.nachricht("fronwy", {"puls", "555", "120", std::to_string(k == 101 ? 100 : k), k == 300 ? "64" : "127"});
    });
    const auto an = t.noteOns(0);
    ASSERT_EQ(an.size(), 3u) << t.motor.meldungen();
    EXPECT_EQ(an[0].tick, 68);
    EXPECT_EQ(an[1].tick, 148);
    EXPECT_EQ(an[2].tick, 348);
    EXPECT_EQ(an[0].taste, 60);
    EXPECT_EQ(an[1].taste, 62);
    EXPECT_EQ(an[2].taste, 64);
    // Switched off, the tracks play on the transport again, from where they stand.
    t.motor.nachricht("fronwy", {"taktgeber", "555", "0"});
    t.ereignisse.clear();
    t.ticks(400, 400 + 192 * 4);
    const auto wieder = t.noteOns(0);
    ASSERT_EQ(wieder.size(), 4u);
    // Tick 400 lies between beats 384 and 576, so a note there shows that the track resumes at
    // once and does not wait for the next beat.
    EXPECT_EQ(wieder[0].tick, 400);
    EXPECT_EQ(wieder[0].taste, 60);
}

TEST(QuellinBus, ALeadersPresetWordLoadsAFactoryPresetOnlyWhileFollowing)
{
    QuellinMotor m;
    m.start();
    // v_folgen is left untouched here, so this also relies on a fresh motor following by default.
    m.nachricht("fronwy", {"preset", "1990000001", "0", "VYX_Quellin", "3"});
    EXPECT_EQ(m.parameterWert("v_skala"), 7.0) << "the Dorian walk";
    m.nachricht("fronwy", {"preset", "1990000001", "0", "VYX_Somnil", "9"});
    m.nachricht("fronwy", {"preset", "1990000001", "0", "*", "72"});
    EXPECT_EQ(m.parameterWert("v_skala"), 7.0) << "another device's word, or no such preset";
    m.setzeParameter("v_folgen", 0);
    // This word differs from the refused ones above: it is addressed to all and its number exists,
    // so only the switched-off v_folgen can hold it back.
    m.nachricht("fronwy", {"preset", "1990000001", "0", "*", "9"});
    EXPECT_EQ(m.parameterWert("v_skala"), 7.0) << "not while Follow is off";
}
