// The main sequencer's motor and script, headless: tables, clock, the "m" reader, notes in
// step with the ticks, stop and jumps without hanging notes, a golden trace, page command
// filtering, state texts and the call limit.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "seq/vyx/VyxMotor.h"
#include "seq/vyx/VyxMotorSeq.h"
#include "seq/vyx/VyxParameter.h"

using namespace vyxvst;

namespace
{

// A sounded note rebuilt from the event stream: an and aus are sample times, and aus stays -1
// until a matching note-off is found.
struct Note
{
    int64_t an;
    int64_t aus;
    // Zero-based, taken from the low nibble of the status byte, so MIDI channel 2 appears here as
    // 1.
    int kanal;
    int taste;
};

// Drives a motor like the worker does: ticks of 1/192 beat at a tempo, the clock between.
struct Fahrer
{
    VyxMotor motor{12345u, false};
    double bpm = 120.0;
    int64_t tick = 0;
    std::vector<SeqEreignis> alle;

    // Sample position of a tick at 48 kHz. At 120 bpm a tick is 125 samples, so the 48 ticks of a
    // sixteenth give 6000. Fractions are cut off at tempos that don't divide evenly.
    int64_t standVon(int64_t t) const { return static_cast<int64_t>(t * 48000.0 * 60.0 / (bpm * 192.0)); }
    // Sets the driver's tick counter only; the motor's own clock is left where it is.
    void starte(int64_t ab = 0)
    {
        motor.setzeTempo(bpm);
        motor.nachricht("__run", {"1"});
        tick = ab;
    }
    // Sends ticks von..bis-1 (raw positions from roh()) and collects the events.
    void spiele(int anzahl, const std::function<int64_t(int64_t)>& roh = {})
    {
        for (int i = 0; i < anzahl; ++i, ++tick)
        {
            // The clock reaches the tick's sample before the position word goes in, so whatever
            // the word triggers is computed at that time. The max keeps the goal from lying behind
            // a clock that has already run further.
            motor.laufeBis(std::max(motor.stand(), standVon(tick)));
            // roh changes only the position the motor is told. Tick and sample clock keep rising,
            // which is how a host loop looks from the motor: the position falls back while time
            // goes on.
            motor.nachricht("__pos", {std::to_string(roh ? roh(tick) : tick)});
        }
        nimm();
    }
    void nimm()
    {
        // Taking the events removes them from the motor, so alle is the only full record. Anything
        // sent after spiele(), such as a stop, needs another nimm() before noten() can see its
        // note-offs.
        for (auto& e : motor.nimmEreignisse())
            alle.push_back(e);
    }
    std::vector<Note> noten() const
    {
        std::vector<Note> n;
        // Maps channel and key to an index in n rather than a pointer, because push_back may move
        // the notes.
        std::map<std::pair<int, int>, size_t> offen;
        for (const auto& e : alle)
        {
            const int typ = e.status & 0xF0, k = e.status & 0x0F;
            if (typ == 0x90 && e.daten2 > 0)
            {
                // A second note-on for a key that is still open replaces the entry. The earlier
                // note then keeps aus at -1 and counts as hanging, so a missing note-off can't
                // hide behind a retrigger.
                offen[{k, e.daten1}] = n.size();
                n.push_back({e.zeit, -1, k, e.daten1});
            }
            else if (typ == 0x80 || (typ == 0x90 && e.daten2 == 0))
            {
                auto it = offen.find({k, e.daten1});
                // A note-off without an open note is ignored, so surplus offs, as a panic may
                // send, do no harm to the pairing.
                if (it != offen.end())
                {
                    n[it->second].aus = e.zeit;
                    offen.erase(it);
                }
            }
        }
        return n;
    }
    int haengend() const
    {
        int h = 0;
        for (auto& n : noten())
            h += n.aus < 0;
        return h;
    }
    void setze(const std::string& id, double w) { motor.setzeParameter(id, w); }
};

// A plain pattern: track 1, four SINGLE stages of one sixteenth each, pitches 0 2 4 7 in
// major from C; track 2 muted.
void einfachesMuster(Fahrer& f)
{
    f.setze("g_erststart", 1);
    f.setze("t2_mute", 1);
    f.setze("t1_len", 4);
    const int grade[] = {0, 2, 4, 7};
    for (int s = 1; s <= 4; ++s)
    {
        // Stage numbers in the parameter ids start at 1, the array at 0; hence grade[s - 1] below.
        f.setze("t1s" + std::to_string(s) + "_gate", 1);
        f.setze("t1s" + std::to_string(s) + "_pitch", grade[s - 1]);
    }
}

} // namespace

TEST(vyxTabellen, ParameterUndProgrammeStimmenMitDemSkriptUeberein)
{
    const auto& tab = vyxParameterTabelle();
    ASSERT_EQ(tab.size(), 276u);
    EXPECT_EQ(tab[0].id, "g_uebergang");
    // The fixed positions pin the table's order, not just its content. The two mute rows are 101
    // apart and m1_dest follows after another 101 (26, 127, 228), so a row inserted or removed in
    // between shifts the later checks.
    EXPECT_EQ(tab[26].id, "t1_mute");
    EXPECT_EQ(tab[127].id, "t2_mute");
    EXPECT_EQ(tab[228].id, "m1_dest");
    EXPECT_EQ(tab[242].id, "g_root");
    EXPECT_EQ(tab[251].id, "f1_skala");
    EXPECT_EQ(tab[275].id, "vyx_device_octave");
    // An index outside the table is clamped to the last or first row, whereas a program number
    // past the end gives an empty name.
    EXPECT_EQ(vyxParameter(999).id, "vyx_device_octave");
    EXPECT_EQ(vyxParameter(-5).id, "g_uebergang");
    std::set<std::string> ids;
    for (auto& z : tab)
        ids.insert(z.id);
    // A duplicate id would collapse in the set and leave fewer than 276.
    EXPECT_EQ(ids.size(), 276u);

    ASSERT_EQ(vyxProgrammNamen().size(), 337u);
    EXPECT_EQ(vyxProgrammName(0), "First Sound");
    EXPECT_EQ(vyxProgrammName(336), "Blank slate");
    EXPECT_EQ(vyxProgrammName(337), "");

    VyxMotor m(12345u, false);
    ASSERT_TRUE(m.bereit()) << m.meldungen();
    for (auto& z : tab)
        EXPECT_EQ(m.auswerten("String(__W[\"" + z.id + "\"])"), z.id == "vyx_device_octave" ? "0" : [&] {
            // The stream prints 2.0 as "2", the way the script's String() does; std::to_string
            // would give "2.000000" and never match.
            std::ostringstream s;
            s << z.init;
            return s.str();
        }()) << z.id;
    EXPECT_EQ(m.auswerten("__SD.skalen.namen.length"), "409");
    // The table's steps leave out the root and end with the octave at 1200, unlike a leader's
    // word, which carries a leading 0.
    EXPECT_EQ(m.auswerten("JSON.stringify(__SD.skalen['0'].c)"), "[200,400,500,700,900,1100,1200]");
    EXPECT_EQ(m.auswerten("__SD.presets.werk.length"), "337");
    EXPECT_EQ(m.auswerten("__SD.presets.gruppen.length"), "28");
}

TEST(vyxMotor, UhrLaeuftBisZumZielUndHaengerRueckenVor)
{
    VyxMotor m(12345u, false);
    ASSERT_TRUE(m.bereit());
    // Empties the script's task list so that only the tasks scheduled below can run while the
    // clock moves.
    m.auswerten("__tasks = []");
    m.laufeBis(480);
    EXPECT_EQ(m.stand(), 480);
    // A goal behind the clock is ignored: time stays at 480 and doesn't run backwards.
    m.laufeBis(100);
    EXPECT_EQ(m.stand(), 480);

    // Due exactly at the goal: runs; a microsecond later: does not (due 30 ms = 1440).
    m.auswerten("__now = 10; var __x = 0; new Task(function(){__x = 1;}).schedule(20);"
                "new Task(function(){__x = 2;}).schedule(20.001)");
    m.laufeBis(1440);
    EXPECT_EQ(m.auswerten("__x"), "1");
    // 30.001 ms is 1440.048 samples, so the second task is not yet due at 1440 but is at 1441.
    m.laufeBis(1441);
    EXPECT_EQ(m.auswerten("__x"), "2");

    // A task that reschedules itself at its own time cannot hold the clock.
    m.auswerten("var __h = new Task(function(){ __h.schedule(0); }); __h.schedule(0)");
    m.laufeBis(m.stand() + 1);
    EXPECT_GE(m.stand(), 1442);
    // The task rearms itself on every run, so only a cancel ends it.
    m.auswerten("__h.cancel()");
}

TEST(vyxMotor, MListenWerdenEreignisseMitDemStandDesEintritts)
{
    VyxMotor m(12345u, false);
    ASSERT_TRUE(m.bereit());
    // Discards what the start produced, so that the indices below count only this test's events.
    m.nimmEreignisse();
    m.laufeBis(96);
    // Five events result: the first list holds two notes sharing one status byte, the second a
    // two-byte program change, the third a note-on with a clock byte between its key and velocity.
    m.auswerten("outlet(0, 0x90, 60, 100, 60, 0); outlet(0, 0xC0, 5); outlet(0, 0x90, 61, 0xF8, 90)");
    auto ev = m.nimmEreignisse();
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].status, 0x90);
    EXPECT_EQ(ev[1].daten2, 0);   // running status
    EXPECT_EQ(ev[2].laenge, 2);
    EXPECT_EQ(ev[2].daten1, 5);
    EXPECT_EQ(ev[3].status, 0xF8);   // realtime byte at once, the note goes on
    EXPECT_EQ(ev[4].daten1, 61);
    EXPECT_EQ(ev[4].daten2, 90);
    for (auto& e : ev)
        EXPECT_EQ(e.zeit, 96);
    // Four data words are not a message.
    m.auswerten("__nativOutlet(0, 'm', 144, 1, 2, 3)");
    // The first three bytes, 144 1 2, would make a complete note-on, yet nothing comes out: the
    // list is dropped as a whole, not cut to length.
    EXPECT_TRUE(m.nimmEreignisse().empty());
}

TEST(vyxMotor, SkalaNameFindetDieErsteTabellenSkala)
{
    VyxMotor m(12345u, false);
    EXPECT_EQ(m.skalaName("200,400,500,700,900,1100,1200"), "Major (Ionian)");
    // The steps must match exactly; one cent off finds no name and gives the empty string. Text
    // that isn't a step list, as in the next check, ends the same way.
    EXPECT_EQ(m.skalaName("201,400"), "");
    EXPECT_EQ(m.skalaName("1);__x=(1"), "");
}

TEST(vyxSpiel, NotenImTaktMitMpeKanaelenUndBend)
{
    Fahrer f;
    ASSERT_TRUE(f.motor.bereit()) << f.motor.meldungen();
    einfachesMuster(f);
    f.starte();
    f.spiele(4 * 192);   // one bar

    auto n = f.noten();
    // 768 ticks at 48 per sixteenth make 16 notes, the four-stage pattern four times over.
    ASSERT_EQ(n.size(), 16u);
    const int tasten[] = {48, 52, 55, 60};   // degrees 0 2 4 7 of C major from C3
    std::set<int> kanaele;
    for (size_t i = 0; i < n.size(); ++i)
    {
        EXPECT_EQ(n[i].an, f.standVon(static_cast<int64_t>(48 * i))) << i;   // a sixteenth apart
        EXPECT_EQ(n[i].taste, tasten[i % 4]);
        // Fails for an open note too, since its aus is -1; each note has to be closed within the
        // bar.
        EXPECT_GT(n[i].aus, n[i].an);
        EXPECT_GE(n[i].kanal, 1);   // member channels 2..16
        kanaele.insert(n[i].kanal);
    }
    EXPECT_GT(kanaele.size(), 1u);   // round robin
    // The bend before each note is centred for a 12-tone scale.
    for (auto& e : f.alle)
        if ((e.status & 0xF0) == 0xE0)
            EXPECT_EQ(e.daten1 | (e.daten2 << 7), 8192);
}

TEST(vyxSpiel, MikrotonaleSkalaBiegtDieNote)
{
    Fahrer f;
    einfachesMuster(f);
    f.setze("g_skala", 170);   // bohlen-p: a tritave of 13 steps
    f.starte();
    // Ticks 0 to 96 reach the sixteenths at 0, 48 and 96. Degree 0 alone wouldn't do, as the root
    // itself needs no bend.
    f.spiele(2 * 48 + 1);
    // A bend value has 14 bits, the low seven in daten1 and the high seven in daten2; the centre
    // is 64 << 7 = 8192.
    int gebogen = 0;
    for (auto& e : f.alle)
        if ((e.status & 0xF0) == 0xE0 && (e.daten1 | (e.daten2 << 7)) != 8192)
            ++gebogen;
    EXPECT_GT(gebogen, 0);
}

TEST(vyxSpiel, StoppSchleifeUndSprungLassenKeineNoteHaengen)
{
    struct Fall
    {
        const char* name;
        std::function<void(Fahrer&)> ablauf;
    };
    const Fall faelle[] = {
        {"stop", [](Fahrer& f) {
             // 300 ticks end 12 ticks into the seventh sixteenth, so the stop doesn't fall on a
             // step boundary.
             f.spiele(300);
             f.motor.nachricht("__run", {"0"});
             f.nimm();
         }},
        {"loop back every bar",
         [](Fahrer& f) {
             // The reported position falls from 767 to 0 three times, and the run ends 10 ticks
             // into the fourth pass.
             f.spiele(3 * 768 + 10, [](int64_t t) { return t % 768; });
             f.motor.nachricht("__run", {"0"});
             f.nimm();
         }},
        {"jump ahead",
         [](Fahrer& f) {
             f.spiele(200);
             // Moves position and sample clock together: the next tick is 5200 instead of 200,
             // which is 625000 samples further on.
             f.tick += 5000;
             f.spiele(200);
             f.motor.nachricht("__run", {"0"});
             f.nimm();
         }},
        {"panic", [](Fahrer& f) {
             f.spiele(130);
             // No stop is sent here, so the panic has to close the notes while the transport is
             // still running.
             f.motor.nachricht("panik", {});
             f.nimm();
         }},
    };
    for (const auto& fall : faelle)
    {
        Fahrer f;
        einfachesMuster(f);
        f.setze("t1_gate", 100);
        f.setze("t2_mute", 0);   // default track 2: HOLD notes of one sixteenth
        f.starte();
        fall.ablauf(f);
        EXPECT_EQ(f.haengend(), 0) << fall.name;
        // Without this, a run that played nothing would pass the hanging-note check.
        EXPECT_GT(f.noten().size(), 4u) << fall.name;
    }
    // After a loop jump the notes keep their sixteenth spacing.
    Fahrer f;
    einfachesMuster(f);
    f.starte();
    f.spiele(2 * 768, [](int64_t t) { return t % 768; });
    auto n = f.noten();
    // The two passes must give 16 notes each; none may be lost or doubled where the position falls
    // back.
    ASSERT_EQ(n.size(), 32u);
    for (size_t i = 1; i < n.size(); ++i)
        EXPECT_EQ(n[i].an - n[i - 1].an, f.standVon(48)) << i;
}

TEST(vyxSpiel, GoldeneSpurUeberZweiTakte)
{
    // A busy fixed setting: both tracks, ratchets, swing, a lane on gate length.
    auto spur = [] {
        // Each call builds a new motor with the same seed, so comparing two runs shows that no
        // state or chance leaks into the result.
        Fahrer f;
        f.setze("g_erststart", 1);
        f.setze("g_skala", 13);   // minor pentatonic
        f.setze("g_root", 9);
        const int grade[] = {0, 2, 4, 3, 5, 4, 2, 7};
        for (int s = 1; s <= 8; ++s)
        {
            const std::string st = "t1s" + std::to_string(s) + "_";
            f.setze(st + "pitch", grade[s - 1]);
            // Stage 6 is silent: the first pass has a gap at 360, between the ratchet at 312 to
            // 352 and stage 7 at 432.
            f.setze(st + "gate", s == 6 ? 0 : (s == 3 ? 2 : 1));
        }
        f.setze("t1s3_pulse", 2);
        f.setze("t1s5_ratch", 3);
        // Swing 60 gives the first sixteenth of each pair 60 percent of its 12000 samples, so the
        // second starts at 7200, shown as 72 instead of 60.
        f.setze("t1_swing", 60);
        f.setze("t2_div", 4);
        f.setze("t2_len", 2);
        f.setze("t2s2_pitch", -3);
        f.setze("m1_dest", 4);
        f.setze("m1_div", 8);
        // Lowers the gate from 45 to 21 hundred samples of a 60 hundred step, that is from 75 to
        // 35 percent.
        f.setze("m1s2", -40);
        f.starte();
        f.spiele(2 * 768);
        // The stop arrives with the clock at tick 1535, sample 191875. It cuts the last bass note,
        // begun at 168000, to 23875 samples, hence the final 238 instead of 240.
        f.motor.nachricht("__run", {"0"});
        f.nimm();
        std::ostringstream t;
        for (auto& n : f.noten())
            t << n.an / 100 << ':' << n.taste << ':' << (n.aus - n.an) / 100 << ' ';
        return t.str();
    };
    const std::string erste = spur();
    EXPECT_EQ(erste, spur());
    // start:key:length, in hundreds of samples at 48 kHz: swung sixteenths, the ratchet
    // triplet, the lane's shortened gates in the second half bar, the held bass of track 2.
    EXPECT_EQ(erste, "0:57:45 0:57:240 72:62:45 120:67:45 192:67:45 240:64:45 240:50:240 312:69:15 332:69:15 352:69:7 432:62:45 480:74:21 480:57:240 552:57:21 600:62:21 672:67:21 720:67:21 720:50:240 792:64:21 840:69:7 860:69:7 880:69:7 960:62:45 960:57:240 1032:74:45 1080:57:45 1152:62:45 1200:67:45 1200:50:240 1272:67:"
                     "45 1320:64:45 1392:69:15 1412:69:15 1432:69:7 1440:57:240 1512:62:45 1560:74:45 1632:57:45 1680:62:45 1680:50:238 1752:67:45 1800:67:45 1872:64:45 ");
}

TEST(vyxBefehle, SeitenbefehleOhneInterneNamenUndMitAllenArgumenten)
{
    // The names are checked against a list as whole words: mtsListe is refused although mts is
    // allowed.
    for (const char* name : {"__setp", "__zustandText", "eval", "Function", "a.b", "", "zaehle", "mtsListe"})
        EXPECT_FALSE(VyxMotorSeq::befehlErlaubt(name)) << name;
    for (const char* name : {"pvor", "mts", "rueckgaengig"})
        EXPECT_TRUE(VyxMotorSeq::befehlErlaubt(name)) << name;

    VyxMotorSeq m;
    ASSERT_TRUE(m.bereit());
    // Replaces the listed command suche with a counter of its arguments, while zaehle exists in
    // the script but is not on the list. The start value -1 shows whether either was reached.
    m.auswerten("var __n = -1; function zaehle() { __n = -2; } suche = function() { __n = arguments.length; };");
    m.nachricht("__setp", {"g_root", "5"});
    EXPECT_EQ(m.parameterWert("g_root"), 0.0);
    m.nachricht("zaehle", {});
    EXPECT_EQ(m.auswerten("__n"), "-1") << "a script function off the page's list";
    std::vector<std::string> werte(130, "0.25");
    m.nachricht("suche", werte);
    EXPECT_EQ(m.auswerten("__n"), "130");
    EXPECT_EQ(m.parameterWert("gibtsnicht"), 0.0);
}

TEST(vyxStart, VerbundRolleBeginntBei2UndDieVorgabeStimmtDamitUeberein)
{
    VyxMotorSeq m;
    m.start();
    EXPECT_EQ(m.parameterWert("g_sync"), 2.0);
    for (auto& z : vyxParameterTabelle())
        if (z.id == "g_sync")
            EXPECT_EQ(z.init, 2.0);
}

TEST(vyxZustand, RundreiseUndFehlerhafteTexteBehaltenDenAltenZustand)
{
    VyxMotor m(12345u, false);
    ASSERT_TRUE(m.bereit());
    // A preset file well beyond 512 characters comes back whole.
    std::string datei = "{\"eigene\":[";
    for (int i = 0; i < 40; ++i)
        datei += std::string(i ? "," : "") + "{\"n\":\"Mine " + std::to_string(i) + "\",\"b\":\"saved\",\"w\":{\"t1_div\":2}}";
    datei += "],\"geloescht\":[]}";
    // The inner stringify makes the preset file's text, the outer one quotes and escapes it,
    // because the state holds presets as a string and not as an object.
    const std::string text = "{\"v\":1,\"presets\":" + m.auswerten("JSON.stringify(JSON.stringify(" + datei + "))") + "}";
    ASSERT_GT(text.size(), 1500u);
    ASSERT_TRUE(m.setzeZustand(text));
    EXPECT_EQ(m.zustand(), text);
    EXPECT_EQ(m.auswerten("eigenePresets.length"), "40");

    // Covers each layer: broken outer JSON, a wrong version, presets missing or not a string, and
    // a string whose own content doesn't parse.
    const std::string kaputt[] = {"", "{", "[1,2]", "{\"v\":2,\"presets\":\"\"}", "{\"v\":1}", "{\"v\":1,\"presets\":5}",
                                  "{\"v\":1,\"presets\":\"{nicht json\"}", "{\"v\":1,\"presets\":\"{\\\"eigene\\\":[\"}",
                                  // nested deeper than any parser's stack should go, outside and in the preset text
                                  std::string(100000, '['), "{\"v\":1,\"presets\":\"" + std::string(100000, '[') + "\"}"};
    for (const auto& k : kaputt)
    {
        EXPECT_FALSE(m.setzeZustand(k)) << k;
        // Compared after each text, so a refusal that had already changed part of the state would
        // show up at once.
        EXPECT_EQ(m.zustand(), text) << k;
        EXPECT_NE(m.meldungen().find("VYX state refused"), std::string::npos);
    }
}

TEST(vyxGrenze, EinDurchlaufenderAufrufWirdAbgebrochenUndGemeldet)
{
    VyxMotor m(12345u, true);
    std::vector<std::string> status;
    m.nachEditor = [&](const std::vector<JsWert>& w) {
        if (w.size() >= 4 && w[1].text == "status" && w[2].text == "set")
            status.push_back(w[3].text);
    };
    m.auswerten("function endlos() { for (;;) {} }");
    // The motor itself calls a script function by its message name; the list of page commands
    // belongs to VyxMotorSeq. This call returns only because the motor ends it.
    m.nachricht("endlos", {});
    ASSERT_FALSE(status.empty());
    EXPECT_NE(status.back().find("was cut"), std::string::npos);
    EXPECT_EQ(m.auswerten("1+1"), "2");   // the motor goes on
}

TEST(vyxFolgen, LeiterSkalaUndGrundtonGeltenUndDieAnzeigeSagtEs)
{
    Fahrer f;
    einfachesMuster(f);
    std::vector<std::string> status;
    f.motor.nachEditor = [&](const std::vector<JsWert>& w) {
        if (w.size() >= 4 && w[1].text == "status" && w[2].text == "set")
            status.push_back(w[3].text);
    };
    f.motor.auswerten("__ui = 1");
    // Leader 77: D (MIDI 62) minor pentatonic with a leading 0 step.
    const std::vector<std::string> leiter = {"leiter", "77", "0", "3", "1", "0", "62", "1200", "6", "0", "300", "500",
                                             "700", "1000", "1200", "VYX_Tessick", "0", "Minor", "pentatonic"};
    f.motor.nachricht("fronwy", leiter);
    ASSERT_FALSE(status.empty()) << f.motor.meldungen();
    // The underscore in the leader's name becomes a space, and the trailing words are joined into
    // the scale's name.
    EXPECT_EQ(status.back(), "Scale from the link: from VYX Tessick: Minor pentatonic on D");
    EXPECT_EQ(f.motor.auswerten("String(__W.g_skala)"), "13");   // the table's matching scale
    const size_t vorher = status.size();
    f.motor.nachricht("fronwy", leiter);   // the same scale again changes nothing
    EXPECT_EQ(status.size(), vorher);

    f.starte();
    f.spiele(4 * 48);
    auto n = f.noten();
    ASSERT_EQ(n.size(), 4u);
    // Only the pitch class of the root 62 is used: the tune starts at 50, and degree 7 lies past
    // the five-tone octave, at 62 + 5 = 67.
    const int tasten[] = {50, 55, 60, 67};   // degrees 0 2 4 7 of D minor pentatonic from D3
    for (size_t i = 0; i < n.size(); ++i)
        EXPECT_EQ(n[i].taste, tasten[i]) << i;

    // Malformed words are ignored; the leader going away gives the chosen scale back.
    auto kaputt = leiter;
    // Word 8 is the number of steps that follow; 129 doesn't fit the six given, and the word is
    // dropped without a status text.
    kaputt[8] = "129";
    const size_t davor = status.size();
    f.motor.nachricht("fronwy", kaputt);
    EXPECT_EQ(status.size(), davor);
    f.motor.nachricht("fronwy", {"weg", "77"});
    EXPECT_EQ(status.back(), "Back to the chosen scale");
    // -1 stands for no leader root, as 0 would be a valid one, C.
    EXPECT_EQ(f.motor.auswerten("folgeWurzel()"), "-1");
}
