// The engine host's exchanges apart from timing: what goes out of the insert, page
// messages, programs, the in-process link, and the transport snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "SeqTestUmgebung.h"
#include "script/Taktfunk.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{

// Result of one bloecke() run. Whatever is neither note-on nor note-off lands in andere, and
// versaetze holds offsets within the block, so they start again from 0 with every block.
struct Zaehlung
{
    int an = 0, aus = 0, andere = 0;
    std::vector<int> versaetze;
};

// Renders stopped offline blocks and counts what comes out.
Zaehlung bloecke(SeqEinschub& e, int anzahl, int groesse = 512)
{
    Zaehlung z;
    TransportStand t;
    for (int i = 0; i < anzahl; ++i)
    {
        // verarbeite() reads incoming MIDI from this buffer and writes its output into the same
        // one. A buffer kept across blocks would feed the last block's output back in as input.
        juce::MidiBuffer midi;
        e.verarbeite(t, true, groesse, midi);
        for (const auto m : midi)
        {
            const auto msg = m.getMessage();
            // JUCE reports a note-on with velocity 0 as a note-off here, so such a message would
            // be counted in aus.
            if (msg.isNoteOn())
                ++z.an;
            else if (msg.isNoteOff())
                ++z.aus;
            else
                ++z.andere;
            z.versaetze.push_back(m.samplePosition);
        }
    }
    return z;
}

void befehl(SeqEinschub& e, const juce::String& name, const juce::StringArray& worte)
{
    e.editorBefehl(name, worte);
}

} // namespace

TEST(seqEinschubAusgabe, NotenZaehlerBegrenzenNoteOffs)
{
    TestEinschub t;
    t.starten(48000);
    bloecke(*t.einschub, 2);
    // The words are a repeat count, the time ("jetzt" or a motor position) and the three MIDI
    // bytes. This one line therefore makes 300 note-ons for note 60.
    befehl(*t.einschub, "ereignis", {"300", "jetzt", "144", "60", "100"});
    befehl(*t.einschub, "ereignis", {"300", "jetzt", "128", "60", "0"});
    befehl(*t.einschub, "ereignis", {"1", "jetzt", "128", "61", "0"});   // never sounded
    befehl(*t.einschub, "ereignis", {"1", "jetzt", "145", "62", "0"});   // note-on with velocity 0 is a note-off
    befehl(*t.einschub, "ereignis", {"1", "jetzt", "60", "60", "60"});   // no status byte: not sent
    const auto z = bloecke(*t.einschub, 20);
    EXPECT_EQ(z.an, 300);
    // The count of sounding notes stops at 255, so of 300 note-offs for note 60 the first 255 pass
    // and 45 are held back. Notes 61 and 62 never sounded and add nothing.
    EXPECT_EQ(z.aus, 255);
    EXPECT_EQ(z.andere, 0);
}

TEST(seqEinschubAusgabe, VerspaeteteEreignisseAnAnfangUndGezaehlt)
{
    TestEinschub t;
    t.starten(48000);
    bloecke(*t.einschub, 4);
    befehl(*t.einschub, "ereignis", {"1", "0", "176", "7", "100"});   // motor position 0: long past
    const auto z = bloecke(*t.einschub, 6);
    ASSERT_EQ(z.andere, 1);
    // A late event is not dropped: it goes out at offset 0 of the block that picks it up, and
    // verspaetet rises by one for it.
    EXPECT_EQ(z.versaetze.front(), 0);
    EXPECT_EQ(t.einschub->verspaetet.load(), 1);
}

TEST(seqEinschubAusgabe, ProgrammBefehle)
{
    TestEinschub t;
    t.starten(48000);
    befehl(*t.einschub, "preset", {"2"});
    // The script's "preset" passes any number on, even 400 with three programs in the list. Only
    // waehleProgramm() is held to the list, so its 3 leaves no entry in the log.
    befehl(*t.einschub, "preset", {"400"});
    t.einschub->waehleProgramm(1);
    t.einschub->waehleProgramm(3);   // beyond the list: nothing
    ASSERT_TRUE(warteAuf([&] { std::lock_guard<std::mutex> s(t.log->mutex); return t.log->programme.size() >= 3; }));
    // The wait above ends at the third entry. The pause gives a wrong fourth one time to arrive,
    // and the log's mutex is taken only afterwards so that the worker could still write it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> s(t.log->mutex);
    EXPECT_EQ(t.log->programme, (std::vector<int>{2, 400, 1}));
    EXPECT_EQ(t.einschub->aktuellesProgramm.load(), 1);
    // Program numbers count from 0, so "Drei" is number 2 and 3 is the first one beyond the end. A
    // number outside the list gives an empty name.
    EXPECT_EQ(t.einschub->programmName(2), "Drei");
    EXPECT_EQ(t.einschub->programmName(-1), "");
}

TEST(seqEinschubSeite, MeldungenNurBeiOffenerSeite)
{
    TestEinschub t;
    t.starten(48000);
    befehl(*t.einschub, "zeige", {"3", "zu"});
    // Lets the worker handle the three "zu" texts while the page is still closed. Without the
    // pause they could be handled after the opening and turn up in ziel.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    t.einschub->setzeEditorOffen(true);
    befehl(*t.einschub, "zeige", {"1", "x", "2.5"});
    juce::StringArray ziel;
    ASSERT_TRUE(warteAuf([&] {
        t.einschub->holeUiMeldungen(ziel, 3000, 40000, 1500);
        return !ziel.isEmpty();
    }));
    // Only the text made after the opening arrives: those from before are discarded, not kept for
    // later. In the JSON array the word 2.5 has become a number, while x stays a string.
    ASSERT_EQ(ziel.size(), 1);
    EXPECT_EQ(ziel[0], "[\"bild\",\"x\",2.5]");
    EXPECT_FALSE(t.log->mitNamen("editoroffen").empty());
    EXPECT_FALSE(t.log->mitNamen("bildStand").empty());
}

TEST(seqEinschubSeite, HoleUiMeldungenBehaeltUndBegrenzt)
{
    TestEinschub t;
    t.starten(48000);
    t.einschub->setzeEditorOffen(true);
    befehl(*t.einschub, "zeige", {"2000", "abc"});
    juce::StringArray ziel;
    // The answer to "sync" comes from the worker after the command queued before it, so from here
    // on all 2000 texts are waiting to be fetched.
    ASSERT_TRUE(warteAuf([&] { return t.einschub->anfrage("sync").has_value(); }));
    // The limits are the number of texts per call, their total length and the backlog to keep.
    // Only the last one bites here: 2000 texts are cut to 1500, and 1500 texts of 14 characters
    // make 21000, below 40000.
    t.einschub->holeUiMeldungen(ziel, 3000, 40000, 1500);
    EXPECT_EQ(ziel.size(), 1500);   // 500 oldest dropped first

    befehl(*t.einschub, "zeige", {"2", std::string(50, 'y')});
    ASSERT_TRUE(t.einschub->anfrage("sync").has_value());
    // Each call replaces the content of ziel, so the size falls from 1500 to 1. Both texts exceed
    // the length limit of 10 and come one per call; the backlog limit of 0 discards neither of
    // them.
    t.einschub->holeUiMeldungen(ziel, 3000, 10, 0);
    EXPECT_EQ(ziel.size(), 1);   // one text longer than the limit still comes alone
    t.einschub->holeUiMeldungen(ziel, 3000, 10, 0);
    EXPECT_EQ(ziel.size(), 1);
}

TEST(seqEinschubLink, QuellinSprichtUeberDenLink)
{
    std::mutex m;
    std::vector<taktfunk::Nachricht> empfangen;
    // The callback can run on another thread, hence the lock. m and empfangen are declared before
    // partner so that they outlive it and its callback.
    taktfunk::Anschluss partner([&](taktfunk::Nachricht n) {
        std::lock_guard<std::mutex> s(m);
        empfangen.push_back(std::move(n));
    });

    TestEinschub t("quellin");
    t.starten(48000);
    bloecke(*t.einschub, 2);
    // Stopped: a pulse goes to the script as it came.
    partner.senden({"puls", "77", "960"});
    ASSERT_TRUE(warteAuf([&] { return !t.log->mitNamen("fronwy", "puls").empty(); }));
    const auto puls = t.log->mitNamen("fronwy", "puls")[0].worte;
    ASSERT_EQ(puls.size(), 3u);
    // The second word does not arrive as sent: "77" is replaced by the id of the sending
    // connection, so a sender can't pass under another name.
    EXPECT_EQ(puls[1], std::to_string(partner.id()));
    EXPECT_EQ(puls[2], "960");

    // The script's link words go out with the connection's id; others do not.
    befehl(*t.einschub, "sende", {"taktgeber", "meinname", "1"});
    befehl(*t.einschub, "sende", {"leiter", "x"});
    ASSERT_TRUE(warteAuf([&] { std::lock_guard<std::mutex> s(m); return !empfangen.empty(); }));
    // Time for a wrongly forwarded "leiter" to arrive. The lock must come after the pause, as
    // holding it would block the callback and hide a second message.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> s(m);
    ASSERT_EQ(empfangen.size(), 1u);
    EXPECT_EQ(empfangen[0][0], "taktgeber");
    EXPECT_NE(empfangen[0][1], "meinname");
}

TEST(seqEinschubLink, AndereGeraeteHabenKeinenLink)
{
    int n = 0;
    std::mutex m;
    taktfunk::Anschluss partner([&](taktfunk::Nachricht) { std::lock_guard<std::mutex> s(m); ++n; });
    TestEinschub t;
    t.starten(48000);
    befehl(*t.einschub, "sende", {"taktgeber", "a", "1"});
    partner.senden({"frage", "1"});
    // Once "sync" is answered, the "sende" before it has been handled, so the count of 0 below
    // doesn't come from looking too early.
    ASSERT_TRUE(t.einschub->anfrage("sync").has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(t.log->mitNamen("fronwy").empty());
    std::lock_guard<std::mutex> s(m);
    EXPECT_EQ(n, 0);
}

namespace
{
// A play head that reports whatever p holds; an empty p stands for a host without a position. The
// test edits its own PositionInfo, which must be copied into k.p before each read.
struct FesterKopf : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> p;
    juce::Optional<PositionInfo> getPosition() const override { return p; }
};
} // namespace

TEST(seqTransport, TransportLesen)
{
    EXPECT_FALSE(transportLesen(nullptr).spielt);
    EXPECT_EQ(transportLesen(nullptr).bpm, 120.0);

    FesterKopf k;
    EXPECT_EQ(transportLesen(&k).taktZaehler, 4);   // no position at all

    juce::AudioPlayHead::PositionInfo p;
    p.setIsPlaying(true);
    p.setBpm(0.0);
    k.p = p;
    auto t = transportLesen(&k);
    EXPECT_FALSE(t.spielt);   // playing, but no ppq position
    EXPECT_EQ(t.bpm, 120.0);

    p.setBpm(5000.0);
    p.setPpqPosition(3.5);
    p.setTimeSignature(juce::AudioPlayHead::TimeSignature{7, 8});
    p.setIsLooping(true);
    k.p = p;
    t = transportLesen(&k);
    EXPECT_TRUE(t.spielt);
    // A tempo of 5000 is refused just like 0 above, and the default of 120 stands in for it. The
    // 90 further down is taken as it is.
    EXPECT_EQ(t.bpm, 120.0);
    EXPECT_EQ(t.ppq, 3.5);
    EXPECT_EQ(t.taktZaehler, 7);
    EXPECT_EQ(t.taktNenner, 8);
    EXPECT_FALSE(t.schleife);   // looping without loop points

    p.setBpm(90.0);
    p.setLoopPoints(juce::AudioPlayHead::LoopPoints{4.0, 8.0});
    p.setPpqPosition(std::numeric_limits<double>::quiet_NaN());
    k.p = p;
    t = transportLesen(&k);
    EXPECT_EQ(t.bpm, 90.0);
    EXPECT_TRUE(t.schleife);
    EXPECT_EQ(t.schleifeEnde, 8.0);
    EXPECT_FALSE(t.spielt);   // a position that is not a number counts as none
}

// The discontinuity test of the audio side: which second block starts a new generation.
TEST(seqEinschubAusgabe, SprungErkennung)
{
    struct Fall
    {
        const char* was;
        bool spielt1, spielt2;
        double ppq1, ppq2;
        bool schleife;
        bool neu;
    };
    const double schritt = 512.0 * 120.0 / (48000.0 * 60.0);   // 0.0213 quarter notes
    // With a loop, the expected position is folded first: 7.99 + 0.0213 = 8.0113 becomes 4.0113 in
    // the loop 4 to 8. Without one, the same pair is a jump. The "hair short" row expects 8 -
    // 1e-9, which must count as the loop end although it lies just before it.
    const Fall faelle[] = {
        {"continuous", true, true, 1.0, 1.0 + schritt, false, false},
        {"within 0.02", true, true, 1.0, 1.0 + schritt + 0.019, false, false},
        {"within -0.02", true, true, 1.0, 1.0 + schritt - 0.019, false, false},
        {"jump 0.5", true, true, 1.0, 1.0 + schritt + 0.5, false, true},
        {"loop end crossed", true, true, 7.99, 4.0 + (7.99 + schritt - 8.0), true, false},
        {"loop end ignored without loop", true, true, 7.99, 4.0 + (7.99 + schritt - 8.0), false, true},
        {"block split at the loop end, a hair short", true, true, 8.0 - schritt - 1e-9, 4.0, true, false},
        {"stop", true, false, 1.0, 1.0 + schritt, false, true},
        {"start", false, true, 1.0, 1.0, false, true},
        {"stopped", false, false, 1.0, 9.0, false, false},
        {"not a number", true, true, 1.0, std::numeric_limits<double>::quiet_NaN(), false, false},
    };
    for (const Fall& f : faelle)
    {
        TestEinschub t;
        t.starten(48000);
        TransportStand a, b;
        a.spielt = f.spielt1;
        a.ppq = f.ppq1;
        b.spielt = f.spielt2;
        b.ppq = f.ppq2;
        a.schleife = b.schleife = f.schleife;
        a.schleifeAnfang = b.schleifeAnfang = 4.0;
        a.schleifeEnde = b.schleifeEnde = 8.0;
        juce::MidiBuffer midi;
        t.einschub->verarbeite(a, false, 512, midi);
        // Read after the first block, because that block may itself start a generation. Only the
        // step from a to b is judged.
        const int g = t.einschub->aktuelleGeneration();
        t.einschub->verarbeite(b, false, 512, midi);
        EXPECT_EQ(t.einschub->aktuelleGeneration() != g, f.neu) << f.was;
    }
}
