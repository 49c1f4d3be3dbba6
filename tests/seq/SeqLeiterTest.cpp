// Leader following: a bus image written with the bus API reaches the test motor as the
// "wendril", "leiter" and "grund" words, with section look-ahead and chain delays.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "SeqTestUmgebung.h"
#include "seq/ZahlAlsText.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{

using Worte = std::vector<std::string>;

// Builds one bus section from a root, its steps in cents and the period. The steps must fit into
// stufenCent, since the loop copies them without a bound of its own.
BusAbschnitt abschnitt(double beginn, int grund, std::vector<float> stufen, float periode = 1200.0f)
{
    BusAbschnitt a;
    // Clears padding and unused steps too, so the bytes that go to the bus are the same on every
    // run.
    std::memset(&a, 0, sizeof a);
    a.beginn = beginn;
    a.grundton = grund;
    a.stufenZahl = static_cast<int32_t>(stufen.size());
    a.periodeCent = periode;
    for (size_t i = 0; i < stufen.size(); ++i)
        a.stufenCent[i] = stufen[i];
    return a;
}

// Cents above the root, beginning with the root's own 0. The period is not part of the list; it
// travels separately in periodeCent.
const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100};
const std::vector<float> mollPenta = {0, 300, 500, 700, 1000};

// Content of one bus slot, held on the heap. Everything starts as zero except the tuning pitch, so
// a test fills in only what it needs. The unique_ptr makes it movable but not copyable.
struct Bild
{
    std::unique_ptr<BusPlatz> p = std::make_unique<BusPlatz>();
    Bild() { std::memset(static_cast<void*>(p.get()), 0, sizeof(BusPlatz)); p->a4Hz = 440.0f; }
};

// Publishes an image on channel k with a fresh heartbeat.
void veroeffentlichen(int kanal, const Bild& b)
{
    BusKopf* bus = leiterBus();
    ASSERT_NE(bus, nullptr);
    BusPlatz* platz = busPlatz(bus, kanal);
    busSchreiben(platz, b.p.get());
    // The heartbeat follows the image, so a slot that was dead turns live only when its new
    // content is already in place.
    herzschlagSetzen(platz, jetztMs());
}

// A heartbeat of 0 marks the leader as gone. The image itself stays in the slot, so readers have
// to judge by the heartbeat and not by the content.
void verlassen(int kanal) { herzschlagSetzen(busPlatz(leiterBus(), kanal), 0); }

// Three sections at 0, 16 and 32 quarter notes: C major, D minor pentatonic, E major.
Bild dreiAbschnitte()
{
    Bild b;
    b.p->abschnittZahl = 3;
    b.p->basis = abschnitt(0.0, 0, dur);
    b.p->abschnitte[0] = abschnitt(0.0, 0, dur);
    b.p->abschnitte[1] = abschnitt(16.0, 2, mollPenta);
    b.p->abschnitte[2] = abschnitt(32.0, 4, dur);
    return b;
}

std::vector<MotorNachricht> fronwy(MotorLog& log, const std::string& wort)
{
    std::vector<MotorNachricht> v;
    for (auto& n : log.mitNamen("fronwy", wort))
        v.push_back(n);
    return v;
}

void haltBloecke(SeqEinschub& e, int n, double ppq = 0.0)
{
    TransportStand t;
    t.ppq = ppq;
    for (int i = 0; i < n; ++i)
    {
        juce::MidiBuffer midi;
        e.verarbeite(t, true, 512, midi);
    }
}

// Plays at 120 bpm / 48 kHz from ppq p0 up to ppq bis, offline.
void spielen(SeqEinschub& e, double p0, double bis)
{
    TransportStand t;
    t.spielt = true;
    // At 120 bpm and 48 kHz a quarter note is 24000 samples, so each block advances 0.0213. The
    // last block starts before bis but is rendered whole and can reach a little beyond it.
    for (double p = p0; p < bis; p += 512.0 / 24000.0)
    {
        t.ppq = p;
        juce::MidiBuffer midi;
        e.verarbeite(t, true, 512, midi);
    }
}

// The "__pos" tick that followed a message: the look-ahead runs just before that tick.
struct LeiterBeiTick
{
    Worte leiter;
    long tick;
};

// Pairs every "leiter" message with the nearest "__pos" logged after it. The tick stays -1 when
// none followed, as happens with a stopped transport.
std::vector<LeiterBeiTick> leiterMitTick(MotorLog& log)
{
    std::vector<LeiterBeiTick> v;
    auto alle = log.kopie();
    for (size_t i = 0; i < alle.size(); ++i)
    {
        if (alle[i].name != "fronwy" || alle[i].worte.empty() || alle[i].worte[0] != "leiter")
            continue;
        long tick = -1;
        for (size_t j = i + 1; j < alle.size(); ++j)
            if (alle[j].name == "__pos")
            {
                tick = std::stol(alle[j].worte[0]);
                break;
            }
        v.push_back({alle[i].worte, tick});
    }
    return v;
}

} // namespace

TEST(seqLeiter, KanalBGestopptSendetWendrilLeiterUndGrund)
{
    veroeffentlichen(1, dreiAbschnitte());
    TestEinschub t;
    t.werte.kanal = 1;
    t.starten(48000);
    haltBloecke(*t.einschub, 4);
    // "grund" is the last of the three words, so once it is logged the other two are there as
    // well.
    ASSERT_TRUE(warteAuf([&] { return !fronwy(*t.log, "grund").empty(); }));

    // The id depends on the channel: 1990000001 for channel 0, 1990000002 for channel 1, and so
    // on. The words after it say section 1 of 3.
    EXPECT_EQ(fronwy(*t.log, "wendril")[0].worte, (Worte{"wendril", "1990000002", "1", "3", ""}));
    // Word 5 is the lead in ticks, word 6 the root as 48 + grundton, word 7 the period and word 8
    // the number of steps. The steps follow without the leading 0 and end with the period, so the
    // position of the names behind them depends on the step count.
    EXPECT_EQ(fronwy(*t.log, "leiter")[0].worte,
              (Worte{"leiter", "1990000002", "0", "3", "1", "0", "48", "1200", "7", "200", "400", "500", "700", "900",
                     "1100", "1200", "VYX_Tessick", "Tessick_B", "Tessick_scale"}));
    EXPECT_EQ(fronwy(*t.log, "grund")[0].worte, (Worte{"grund", "1990000002", "0", "0", "2"}));
    // The three words come in this order.
    auto alle = t.log->mitNamen("fronwy");
    ASSERT_GE(alle.size(), 3u);
    EXPECT_EQ(alle[0].worte[0], "wendril");
    EXPECT_EQ(alle[1].worte[0], "leiter");
    EXPECT_EQ(alle[2].worte[0], "grund");

    EXPECT_TRUE(t.einschub->leiterLebt.load());
    EXPECT_EQ(t.einschub->leiterStufen.load(), 7);
    EXPECT_EQ(t.einschub->leiterGrund.load(), 0);
    EXPECT_TRUE(t.einschub->leiterZwoelfton.load());
    // The scale name is a string and needs its mutex, unlike the values above, which are read with
    // load().
    std::lock_guard<std::mutex> s(t.einschub->skalaMutex);
    EXPECT_EQ(t.einschub->leiterSkalaName, "Major (Ionian)");
}

TEST(seqLeiter, AbschnittsWechselWirdVorausAngesagt)
{
    struct Fall
    {
        double start;
        long tick;           // the "__pos" the announcement precedes
        std::string vorlauf; // ticks until the section starts, counting the current one
    };
    // Section 1 starts at 16 * 192 = 3072 and is announced 60 ticks earlier, at 3012; counting the
    // current tick, the lead is 61. A start at 15.9 lies inside that window already: 3052.8 makes
    // 3053 the first tick, and 3072 - 3053 + 1 = 20 are left.
    for (const Fall f : {Fall{0.0, 3012, "61"}, Fall{15.9, 3053, "20"}})
    {
        veroeffentlichen(0, dreiAbschnitte());
        TestEinschub t;
        t.starten(48000);
        spielen(*t.einschub, f.start, 16.5);
        auto l = leiterMitTick(*t.log);
        ASSERT_GE(l.size(), 2u) << f.start;
        EXPECT_EQ(l[0].leiter[6], "48");   // section 0 at the start
        // Searched by its root, 48 + 2 = 50, and not taken as the second entry, because the
        // current harmony is repeated about once a second and those repeats stand in between.
        const auto zweiter = std::find_if(l.begin(), l.end(), [](auto& x) { return x.leiter[6] == "50"; });
        ASSERT_NE(zweiter, l.end());
        EXPECT_EQ(zweiter->tick, f.tick) << f.start;
        EXPECT_EQ(zweiter->leiter[5], f.vorlauf) << f.start;
        EXPECT_EQ(zweiter->leiter[8], "5");   // minor pentatonic
        std::lock_guard<std::mutex> s(t.einschub->skalaMutex);
        EXPECT_EQ(t.einschub->leiterSkalaName, "Minor pentatonic");
    }
}

TEST(seqLeiter, KettenVerzugVerschiebtDenWechsel)
{
    struct Fall
    {
        KettenModus modus;
        int versatzIndex;
        int versatz;
        int position, anzahl, ebene;
        long tick;
    };
    // With an offset of 8, the three devices of a chain are 2, 1 and 0 quarter notes late going
    // down, and the last one is 2 late going up. By layers, 4 gives one quarter note and 2 gives
    // half of one, 96 ticks. A layer of -1 leaves the choice to the device.
    const Fall faelle[] = {
        {KettenModus::abwaerts, 0, 8, 0, 3, -1, (16 + 2) * 192 - 60},
        {KettenModus::abwaerts, 0, 8, 1, 3, -1, (16 + 1) * 192 - 60},
        {KettenModus::abwaerts, 0, 8, 2, 3, -1, 16 * 192 - 60},
        {KettenModus::aufwaerts, 0, 8, 2, 3, -1, (16 + 2) * 192 - 60},
        {KettenModus::ebenen, 3, 4, 0, 1, 3, (16 + 1) * 192 - 60},
        {KettenModus::ebenen, 2, 2, 0, 1, -1, 16 * 192 + 96 - 60},   // the test device's key is on layer mel
    };
    for (const Fall& f : faelle)
    {
        Bild b = dreiAbschnitte();
        Kettenwort w;
        w.modus = f.modus;
        w.versatz[f.versatzIndex] = static_cast<uint8_t>(f.versatz);
        // The chain word travels inside the base section, so it has to be set before the image is
        // published.
        kettenBitsSetzen(b.p->basis, w.packen());
        veroeffentlichen(0, b);
        TestEinschub t;
        t.starten(48000);
        t.einschub->kettenPosition = f.position;
        t.einschub->kettenAnzahl = f.anzahl;
        t.einschub->kettenEbene = f.ebene;
        // The longest delay moves the change to quarter note 18, so playing to 19 covers every
        // case and still ends before the third section at 32.
        spielen(*t.einschub, 0.0, 19.0);
        auto l = leiterMitTick(*t.log);
        const auto zweiter = std::find_if(l.begin(), l.end(), [](auto& x) { return x.leiter[6] == "50"; });
        ASSERT_NE(zweiter, l.end()) << f.position;
        EXPECT_EQ(zweiter->tick, f.tick) << static_cast<int>(f.modus) << " " << f.position;
        // The delay moves the announcement and the section start together, so the lead stays at 61
        // ticks however late the device is.
        EXPECT_EQ(zweiter->leiter[5], "61");
    }
}

TEST(seqLeiter, KanalWechselSendetAbschiedVorDerNeuenHarmonie)
{
    veroeffentlichen(0, dreiAbschnitte());
    Bild c;
    c.p->abschnittZahl = 0;
    c.p->basis = abschnitt(0.0, 7, mollPenta, 1201.5f);
    veroeffentlichen(2, c);
    TestEinschub t;
    t.starten(48000);
    haltBloecke(*t.einschub, 2);
    ASSERT_TRUE(warteAuf([&] { return !fronwy(*t.log, "leiter").empty(); }));
    // No block is rendered after this, so the worker has to notice the new channel by itself. The
    // back() below is allowed because a "leiter" has already been logged.
    t.werte.kanal = 2;
    ASSERT_TRUE(warteAuf([&] {
        auto l = fronwy(*t.log, "leiter");
        return l.back().worte[1] == "1990000003";
    }));
    auto alle = t.log->mitNamen("fronwy");
    // 0 means not found for both indices. That works because the first channel's "wendril" and
    // "leiter" come before any goodbye, so a real hit is never at index 0.
    size_t weg = 0, neu = 0;
    for (size_t i = 0; i < alle.size(); ++i)
    {
        if (alle[i].worte[0] == "leiterweg" && weg == 0)
        {
            EXPECT_EQ(alle[i].worte, (Worte{"leiterweg", "1990000001"}));
            EXPECT_EQ(alle[i + 1].worte, (Worte{"weg", "1990000001"}));
            weg = i;
        }
        if (alle[i].worte[0] == "leiter" && alle[i].worte[1] == "1990000003" && neu == 0)
            neu = i;
    }
    ASSERT_GT(weg, 0u);
    EXPECT_GT(neu, weg);
    // No sections: the base goes out as section 1 of 1; the odd period is not twelve-tone.
    EXPECT_EQ(alle[neu - 1].worte, (Worte{"wendril", "1990000003", "1", "1", ""}));
    EXPECT_EQ(alle[neu].worte[6], "55");
    EXPECT_EQ(alle[neu].worte[7], "1201.5");
    // With five steps the scale words fill 9 to 13, which puts the two names at 14 and 15. With
    // seven steps they would be at 16 and 17.
    EXPECT_EQ(alle[neu].worte[15], "Tessick_C");
    EXPECT_FALSE(t.einschub->leiterZwoelfton.load());
    // The bus outlives this test, so the channel is given up here; otherwise a later test could
    // still find a live leader on it.
    verlassen(2);
}

TEST(seqLeiter, OhneFolgenOderOhneLeiterKeineHarmonie)
{
    veroeffentlichen(3, dreiAbschnitte());
    {
        TestEinschub t;
        t.werte.kanal = 3;
        t.werte.werte[0] = 0.0f;   // g_folgen off
        t.starten(48000);
        haltBloecke(*t.einschub, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(t.log->mitNamen("fronwy").empty());
        // Switching off following only keeps the harmony from the script. The leader is still seen
        // as alive, which separates this case from the one below, where there is none.
        EXPECT_TRUE(t.einschub->leiterLebt.load());
    }
    verlassen(3);
    {
        TestEinschub t;
        t.werte.kanal = 3;
        t.starten(48000);
        haltBloecke(*t.einschub, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(t.log->mitNamen("fronwy").empty());
        EXPECT_FALSE(t.einschub->leiterLebt.load());
    }
}

// Sections no reader can use (non-finite or out-of-period steps, absurd counts) never
// reach the script; the usable one after them does.
TEST(seqLeiter, UnbrauchbarerAbschnittErreichtDasSkriptNicht)
{
    Bild b = dreiAbschnitte();
    b.p->basis.stufenCent[2] = std::numeric_limits<float>::quiet_NaN();
    // Each section fails for another reason: a step that is not a number, a count of 100000, and a
    // step of 5000 cents in a period of 1200. The base shares the first flaw, so it can't step in
    // for them.
    b.p->abschnitte[0] = b.p->basis;
    b.p->abschnitte[1].stufenZahl = 100000;
    b.p->abschnitte[2].stufenCent[3] = 5000.0f;
    veroeffentlichen(3, b);
    TestEinschub t;
    t.werte.kanal = 3;
    t.starten(48000);
    haltBloecke(*t.einschub, 2);
    // Waits until the leader is recognised. Without this the missing words could simply mean that
    // nobody had read the bus yet.
    ASSERT_TRUE(warteAuf([&] { return t.einschub->leiterLebt.load(); }));
    spielen(*t.einschub, 0.0, 40.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fronwy(*t.log, "leiter").empty());
    EXPECT_EQ(t.einschub->leiterStufen.load(), 0);
    EXPECT_TRUE(fronwy(*t.log, "grund").empty());
    verlassen(3);
}

TEST(seqLeiter, LeiterGehtSendetAbschied)
{
    veroeffentlichen(1, dreiAbschnitte());
    TestEinschub t;
    t.werte.kanal = 1;
    t.starten(48000);
    haltBloecke(*t.einschub, 2);
    ASSERT_TRUE(warteAuf([&] { return !fronwy(*t.log, "leiter").empty(); }));
    verlassen(1);
    // "weg" is sent right after "leiterweg", so waiting for it guarantees that the entry read next
    // exists.
    ASSERT_TRUE(warteAuf([&] { return !fronwy(*t.log, "weg").empty(); }));
    EXPECT_EQ(fronwy(*t.log, "leiterweg")[0].worte, (Worte{"leiterweg", "1990000002"}));
    EXPECT_EQ(t.einschub->leiterStufen.load(), 0);
    // No root is -1, because 0 is a valid one (C).
    EXPECT_EQ(t.einschub->leiterGrund.load(), -1);
}

TEST(seqLeiter, FrageDesSkriptsSendetDieHarmonieSofort)
{
    veroeffentlichen(1, dreiAbschnitte());
    TestEinschub t;
    t.werte.kanal = 1;
    t.starten(48000);
    haltBloecke(*t.einschub, 2);
    ASSERT_TRUE(warteAuf([&] { return !fronwy(*t.log, "leiter").empty(); }));
    // The harmony has gone out already, so only a growing count shows an answer to the question.
    // No block is rendered in between.
    const size_t vorher = fronwy(*t.log, "leiter").size();
    const auto anfang = std::chrono::steady_clock::now();
    t.einschub->editorBefehl("sende", {"frage", "1"});
    ASSERT_TRUE(warteAuf([&] { return fronwy(*t.log, "leiter").size() > vorher; }));
    // Well before the once-a-second repeat.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count();
    EXPECT_LT(ms, 500.0);
}

TEST(seqLeiter, ZahlAlsText)
{
    // Ten decimals are kept, so 1200.0000000001 turns into 1200 and a third ends after ten digits.
    // Whole numbers keep all their digits, as 123456789012 does, while 1e15 is written with an
    // exponent. Negative zero loses its sign.
    const std::pair<double, const char*> faelle[] = {
        {700.0, "700"},         {150.5, "150.5"},        {-3.0, "-3"},       {1200.0000000001, "1200"},
        {1e15, "1e+15"},        {2.5e15, "2.5e+15"},     {0.1, "0.1"},       {1901.955, "1901.955"},
        {1.0 / 3.0, "0.3333333333"}, {-0.0, "0"},       {123456789012.0, "123456789012"},
    };
    for (const auto& [x, text] : faelle)
        EXPECT_EQ(zahlAlsText(x), text) << x;
}
