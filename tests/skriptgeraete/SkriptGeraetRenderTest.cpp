// The script devices played through the bundle: each before sefiro in a Zandrup chain,
// transport playing, at several rates and block sizes, on a leader bus of the test's own.
#include "support/RenderTool.h"
#include "QuellinSpur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "host/LeiterBus.h"

using namespace vyxtest;

namespace
{
struct Fall
{
    const char* geraet;
    double rate;
    int block;
    int raster;               // ticks of 1/192 quarter every note starts on
    const char* einstellung;  // slot parameters that keep the notes on that raster
    bool lernt = false;       // keeps what it learned while playing in its state
    friend void PrintTo(const Fall& f, std::ostream* os) { *os << f.geraet << "_" << f.rate << "_" << f.block; }
};

// clambor walks on its 1/64-note clock. marvish without swing and feel (u1_6, u1_9)
// splits its sixteenths into halves, thirds and run notes of 12 ticks; somnil without
// breath (u1_9) splits its eighths into two to six arpeggio notes; dabbit's stutters
// split its sixteenths into halves, thirds and quarters.
constexpr const char* marvishGerade = "--param u1_6=0 --param u1_9=0";
constexpr const char* somnilGerade = "--param u1_9=0";
// mervok without heat and lay back (u1_5, u1_8) plays on its triplet eighths.
constexpr const char* mervokGerade = "--param u1_5=0 --param u1_8=0";
// dabbit without slides (u1_9), whose grace notes split a sixteenth into fifths. morvane's
// Alpha walks its eighths alone by default.
constexpr const char* dabbitGerade = "--param u1_9=0";
const Fall faelle[] = {
    {"clambor", 44100.0, 512, 12, ""},           {"clambor", 48000.0, 64, 12, ""},
    {"clambor", 48000.0, 1000, 12, ""},          {"clambor", 96000.0, 256, 12, ""},
    {"marvish", 44100.0, 512, 4, marvishGerade}, {"marvish", 48000.0, 1000, 4, marvishGerade},
    {"marvish", 96000.0, 256, 4, marvishGerade}, {"somnil", 44100.0, 512, 8, somnilGerade},
    {"somnil", 48000.0, 1000, 8, somnilGerade},  {"somnil", 96000.0, 256, 8, somnilGerade},
    {"mervok", 44100.0, 512, 64, mervokGerade},  {"mervok", 48000.0, 1000, 64, mervokGerade},
    {"mervok", 96000.0, 256, 64, mervokGerade},
    {"dabbit", 44100.0, 512, 4, dabbitGerade},   {"dabbit", 48000.0, 1000, 4, dabbitGerade},
    {"dabbit", 96000.0, 256, 4, dabbitGerade},
    {"morvane", 44100.0, 512, 96, ""},           {"morvane", 48000.0, 1000, 96, ""},
    {"morvane", 96000.0, 256, 96, ""},
    // kettrin and vurmik without swing play on their sixteenths; zintra's default rate is the sixteenth.
    {"kettrin", 44100.0, 512, 48, ""},           {"kettrin", 48000.0, 1000, 48, ""},
    {"kettrin", 96000.0, 256, 48, ""},
    {"vurmik", 44100.0, 512, 48, ""},            {"vurmik", 48000.0, 1000, 48, ""},
    {"vurmik", 96000.0, 256, 48, ""},
    {"zintra", 44100.0, 512, 48, "", true},      {"zintra", 48000.0, 1000, 48, "", true},
    {"zintra", 96000.0, 256, 48, "", true},
};

constexpr double bpm = 120.0;
constexpr double sekunden = 3.0;

struct Ergebnis
{
    SubprocessResult prozess;
    std::string fehlt;
    WavFacts wav;
    std::vector<double> anZeiten;   // note-on times of the MIDI out, in seconds
    std::vector<int> anHoehen;
};

std::vector<int> noteOnHoehen(const juce::File& mid)
{
    std::vector<int> v;
    juce::FileInputStream in(mid);
    juce::MidiFile datei;
    if (in.openedOk() && datei.readFrom(in))
        for (int s = 0; s < datei.getNumTracks(); ++s)
            for (const auto* ev : *datei.getTrack(s))
                if (ev->message.isNoteOn())
                    v.push_back(ev->message.getNoteNumber());
    return v;
}

Ergebnis rendern(const juce::File& dir, const std::string& name, const Fall& f)
{
    const auto demo = dir.getChildFile(name);
    demo.createDirectory();
    demo.getChildFile("demo.notes").replaceWithText("# the device plays by itself\n");
    demo.getChildFile("demo.modules").replaceWithText(juce::String(f.geraet) + "\nsefiro\n");
    demo.getChildFile("demo.args").replaceWithText(juce::String("--play --tempo 120 ") + f.einstellung);
    const auto wav = dir.getChildFile(name + ".wav");
    const auto mid = dir.getChildFile(name + ".mid");
    Ergebnis e;
    e.prozess = vyxRender({"--demo", demo.getFullPathName().toStdString(), "--plugin", zandrupBundle(), "--out",
                           wav.getFullPathName().toStdString(), "--midi-out", mid.getFullPathName().toStdString(),
                           "--rate", std::to_string(static_cast<int>(f.rate)), "--block", std::to_string(f.block),
                           "--seconds", std::to_string(sekunden), "--json"});
    if (!e.prozess.exitedWith(0))
        return e;
    const juce::var summe = juce::JSON::parse(juce::String(e.prozess.out));
    const auto* module = summe["modules"].getArray();
    if (module == nullptr || !module->contains(juce::String(f.geraet)))
        e.fehlt = f.geraet;
    e.wav = readWav(wav);
    juce::FileInputStream in(mid);
    juce::MidiFile datei;
    if (in.openedOk() && datei.readFrom(in))
    {
        datei.convertTimestampTicksToSeconds();
        for (int s = 0; s < datei.getNumTracks(); ++s)
            for (const auto* ev : *datei.getTrack(s))
                if (ev->message.isNoteOn())
                {
                    e.anZeiten.push_back(ev->message.getTimeStamp());
                    e.anHoehen.push_back(ev->message.getNoteNumber());
                }
    }
    return e;
}

class SkriptGeraetRender : public ::testing::TestWithParam<Fall>
{
protected:
    static void SetUpTestSuite()
    {
        const std::string bus = "/vyxtest_skriptgeraete_" + std::to_string(static_cast<long>(getpid()));
        setenv("VYX_LEITERBUS_NAME", bus.c_str(), 1);
    }
};
} // namespace

TEST_P(SkriptGeraetRender, PlaysTheInstrumentInStepWithTheTransport)
{
    const Fall f = GetParam();
    const auto dir = workFolder();
    const Ergebnis e = rendern(dir, "lauf", f);
    ASSERT_TRUE(e.prozess.exitedWith(0)) << e.prozess.describe();
    ASSERT_TRUE(e.fehlt.empty()) << "module not taken by the host: " << e.fehlt;
    ASSERT_TRUE(e.wav.readable);
    ASSERT_EQ(e.wav.nonFinite, 0);
    EXPECT_GT(e.wav.peak, 1.0e-3f) << "the instrument after the device stays silent";

    ASSERT_GE(e.anZeiten.size(), 8u) << "the device sent too few notes";
    // The device's notes fall on its raster of the host's beat.
    const double tickSek = 60.0 / (bpm * 192.0);
    for (double t : e.anZeiten)
    {
        const double ticks = t / tickSek / f.raster;
        EXPECT_NEAR(ticks, std::round(ticks), 0.05) << "note at " << t << " s is off the clock";
    }

    // The same seeded run, rendered again, sends the same notes at the same times.
    const Ergebnis wieder = rendern(dir, "wieder", f);
    ASSERT_TRUE(wieder.prozess.exitedWith(0)) << wieder.prozess.describe();
    EXPECT_EQ(wieder.anHoehen, e.anHoehen);
    ASSERT_EQ(wieder.anZeiten.size(), e.anZeiten.size());
    for (size_t i = 0; i < e.anZeiten.size(); ++i)
        EXPECT_NEAR(wieder.anZeiten[i], e.anZeiten[i], 1.0e-6);
}

TEST_P(SkriptGeraetRender, ItsSavedStateBringsBackTheSameDevice)
{
    const Fall f = GetParam();
    if (f.block != 512)
        GTEST_SKIP() << "once per device is enough";
    if (f.lernt)
        GTEST_SKIP() << "its state brings back what it learned, so it plays on from there (its own tests check the round trip)";
    const auto dir = workFolder();
    const auto zustand = dir.getChildFile("zustand.bin");
    const auto demo = dir.getChildFile("demo");
    demo.createDirectory();
    demo.getChildFile("demo.notes").replaceWithText("# nothing\n");
    demo.getChildFile("demo.modules").replaceWithText(juce::String(f.geraet) + "\nsefiro\n");
    demo.getChildFile("demo.args").replaceWithText("--play --tempo 120 --save-state " + zustand.getFullPathName() + " "
                                                   + f.einstellung);
    const auto mid1 = dir.getChildFile("eins.mid");
    const auto erst = vyxRender({"--demo", demo.getFullPathName().toStdString(), "--plugin", zandrupBundle(), "--out",
                                 dir.getChildFile("eins.wav").getFullPathName().toStdString(), "--midi-out",
                                 mid1.getFullPathName().toStdString(), "--seconds", "2"});
    ASSERT_TRUE(erst.exitedWith(0)) << erst.describe();
    ASSERT_TRUE(zustand.existsAsFile());

    const auto mid2 = dir.getChildFile("zwei.mid");
    const auto wieder = vyxRender({zandrupBundle(), "--load-state", zustand.getFullPathName().toStdString(), "--play",
                                   "--tempo", "120", "--seconds", "2", "--out",
                                   dir.getChildFile("zwei.wav").getFullPathName().toStdString(), "--midi-out",
                                   mid2.getFullPathName().toStdString()});
    ASSERT_TRUE(wieder.exitedWith(0)) << wieder.describe();
    const auto a = noteOnHoehen(mid1), b = noteOnHoehen(mid2);
    ASSERT_GE(a.size(), 8u);
    EXPECT_EQ(a, b) << "the reloaded chain plays other notes";
}

namespace
{
struct Zeitfall
{
    const char* name;
    double rate;
    int block;
    const char* args;   // transport of the render
    bool leiter;        // under a leader whose sections change every two bars
    double pass;        // seconds of a host loop's pass; 0 without a loop
    friend void PrintTo(const Zeitfall& f, std::ostream* os) { *os << f.name; }
};

const Zeitfall zeitfaelle[] = {
    {"sections_44100_64", 44100.0, 64, "--play --tempo 120", true, 0.0},
    {"sections_48000_333", 48000.0, 333, "--play --tempo 120", true, 0.0},
    {"sections_96000_2048", 96000.0, 2048, "--play --tempo 120", true, 0.0},
    {"loop_44100_333", 44100.0, 333, "--play --tempo 120 --loop 0:3", false, 1.5},
    {"loop_48000_2048", 48000.0, 2048, "--play --tempo 120 --loop 0:3", false, 1.5},
    {"loop_96000_64", 96000.0, 64, "--play --tempo 120 --loop 0:3", false, 1.5},
};

// A leader on channel A: C major, then a section a fifth higher every two bars.
void leiterSchreiben()
{
    auto bild = std::make_unique<vyxvst::BusPlatz>();
    std::memset(static_cast<void*>(bild.get()), 0, sizeof(vyxvst::BusPlatz));
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    auto abschnitt = [&](double beginn, int grund) {
        vyxvst::BusAbschnitt a;
        std::memset(&a, 0, sizeof a);
        a.beginn = beginn;
        a.grundton = grund;
        a.stufenZahl = 7;
        a.periodeCent = 1200.0f;
        std::copy(std::begin(dur), std::end(dur), a.stufenCent);
        return a;
    };
    bild->a4Hz = 440.0f;
    bild->basis = abschnitt(0.0, 0);
    bild->abschnittZahl = 3;
    for (int i = 0; i < 3; ++i)
        bild->abschnitte[i] = abschnitt(8.0 * (i + 1), 7 * (i + 1) % 12);
    vyxvst::BusPlatz* platz = vyxvst::busPlatz(vyxvst::leiterBus(), 0);
    vyxvst::busSchreiben(platz, bild.get());
    vyxvst::herzschlagSetzen(platz, vyxvst::jetztMs());
}

class MorvaneRender : public ::testing::TestWithParam<Zeitfall>
{
protected:
    static void SetUpTestSuite()
    {
        bus = "/vyxtest_morvane_render_" + std::to_string(static_cast<long>(getpid()));
        setenv("VYX_LEITERBUS_NAME", bus.c_str(), 1);
    }
    static void TearDownTestSuite() { vyxvst::busEntfernen(bus); }
    static inline std::string bus;
};
} // namespace

// morvane in the bundle under a leader's section changes or a host loop: never more keys at
// one instant than its three voices, and every pass of the loop as the first.
TEST_P(MorvaneRender, SoundsEachStepOnceAcrossSectionChangesAndLoopReturns)
{
    const Zeitfall f = GetParam();
    std::atomic<bool> fertig{false};
    std::thread herz;
    if (f.leiter)
    {
        leiterSchreiben();
        herz = std::thread([&] {
            while (!fertig.load())
            {
                vyxvst::herzschlagSetzen(vyxvst::busPlatz(vyxvst::leiterBus(), 0), vyxvst::jetztMs());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    const auto dir = workFolder();
    const auto demo = dir.getChildFile("demo");
    demo.createDirectory();
    demo.getChildFile("demo.notes").replaceWithText("# the device plays by itself\n");
    demo.getChildFile("demo.modules").replaceWithText("morvane\nsefiro\n");
    demo.getChildFile("demo.args").replaceWithText(f.args);
    const auto mid = dir.getChildFile("morvane.mid");
    const auto r = vyxRender({"--demo", demo.getFullPathName().toStdString(), "--plugin", zandrupBundle(), "--out",
                              dir.getChildFile("morvane.wav").getFullPathName().toStdString(), "--midi-out",
                              mid.getFullPathName().toStdString(), "--rate", std::to_string(static_cast<int>(f.rate)),
                              "--block", std::to_string(f.block), "--seconds", f.leiter ? "10" : "9"});
    fertig.store(true);
    if (herz.joinable())
        herz.join();
    if (f.leiter)
        vyxvst::herzschlagSetzen(vyxvst::busPlatz(vyxvst::leiterBus(), 0), 0);
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();

    juce::FileInputStream in(mid);
    juce::MidiFile datei;
    ASSERT_TRUE(in.openedOk() && datei.readFrom(in));
    datei.convertTimestampTicksToSeconds();
    std::map<int64_t, std::vector<int>> an;   // tenth of a millisecond -> keys struck
    for (int s = 0; s < datei.getNumTracks(); ++s)
        for (const auto* ev : *datei.getTrack(s))
            if (ev->message.isNoteOn())
                an[std::llround(ev->message.getTimeStamp() * 1.0e4)].push_back(ev->message.getNoteNumber());
    ASSERT_GT(an.size(), 12u);
    for (const auto& [t, tasten] : an)
        EXPECT_LE(tasten.size(), 3u) << "more keys than voices at " << static_cast<double>(t) * 1.0e-4 << " s";
    if (f.leiter)
    {
        for (double sekunde : {4.0, 8.0})
            EXPECT_EQ(an.count(std::llround(sekunde * 1.0e4)), 1u) << "no step at the section change at " << sekunde << " s";
    }
    if (f.pass > 0.0)
    {
        const int64_t pass = std::llround(f.pass * 1.0e4);
        std::vector<std::map<int64_t, std::vector<int>>> paesse(6);
        for (const auto& [t, tasten] : an)
            if (t / pass < 6)
                paesse[static_cast<size_t>(t / pass)][t % pass] = tasten;
        for (size_t i = 1; i < paesse.size(); ++i)
            EXPECT_EQ(paesse[i], paesse[0]) << "pass " << i << " differs from the first";
    }
}

// morvane with its pedal on, from the start of the transport: the pedal (C1, an octave
// below the range's foot on the root C) is struck once at the first sample and again at the
// next bar, never released and struck again at the start.
TEST(MorvanePedal, IsStruckOnceAtTheStartAndAgainAtTheNextBar)
{
    const auto dir = workFolder();
    const auto chunk = dir.getChildFile("morvane.state");
    const auto daten = geraetVorSefiro("morvane", {{"o_folgen", "0"}, {"o_pedal", "80"}});
    ASSERT_TRUE(chunk.replaceWithData(daten.getData(), daten.getSize()));
    const int pedal = 24;
    for (const auto& [rate, block] : {std::pair{44100, 64}, std::pair{48000, 333}, std::pair{96000, 2048}})
    {
        SCOPED_TRACE(std::to_string(rate) + " Hz, blocks of " + std::to_string(block));
        const auto liste = dir.getChildFile("pedal.txt");
        const auto r = vyxRender({zandrupBundle(), "--load-state", chunk.getFullPathName().toStdString(), "--play", "--tempo",
                                  "120", "--rate", std::to_string(rate), "--block", std::to_string(block), "--seconds",
                                  "2.5", "--out", dir.getChildFile("pedal.wav").getFullPathName().toStdString(),
                                  "--midi-list", liste.getFullPathName().toStdString()});
        ASSERT_TRUE(r.exitedWith(0)) << r.describe();
        int anAmAnfang = 0, ausAmAnfang = 0;
        std::vector<juce::int64> spaeter;
        juce::StringArray zeilen;
        zeilen.addLines(liste.loadFileAsString());
        for (const auto& zeile : zeilen)
        {
            const auto w = juce::StringArray::fromTokens(zeile, " ", "");
            if (w.size() != 4 || (w[1].getHexValue32() & 0x0F) != 0 || w[2].getHexValue32() != pedal)
                continue;
            const int art = w[1].getHexValue32() & 0xF0;
            const bool an = art == 0x90 && w[3].getHexValue32() > 0;
            const bool aus = art == 0x80 || (art == 0x90 && !an);
            const juce::int64 sample = w[0].getLargeIntValue();
            if (sample == 0)
            {
                anAmAnfang += an ? 1 : 0;
                ausAmAnfang += aus ? 1 : 0;
            }
            else if (an)
                spaeter.push_back(sample);
        }
        EXPECT_EQ(anAmAnfang, 1) << "pedal strikes at the start";
        EXPECT_EQ(ausAmAnfang, 0) << "pedal releases at the start";
        EXPECT_EQ(spaeter, (std::vector<juce::int64>{2 * static_cast<juce::int64>(rate)})) << "the next strike comes with the next bar alone";
    }
}

// Keys played into the slot exactly on a step's sample reach that step, through the bundle.
TEST(TasteAufDemSchritt, ReachesTheStepOfItsTick)
{
    using Anschlaege = std::map<juce::int64, std::vector<int>>;   // sample -> keys struck
    struct Fall
    {
        const char* name;
        const char* geraet;
        std::vector<std::pair<std::string, std::string>> werte;
        std::string zustand;
        const char* noten;   // the keys, a quarter beat each
        std::function<void(const Anschlaege&, juce::int64)> pruefen;
    };
    const Fall faelle[] = {
        // Run off, the key an offset: the key's note sounds on its own step.
        {"quellin", "quellin", {{"v_folgen", "0"}, {"v_lauf", "0"}, {"v_eingang", "1"}, {"v_taste", "1"}},
         quellinSpur({0, 1, 2, 3}), "2 E4 100 0.25\n",
         [](const Anschlaege& an, juce::int64 proBeat) {
             EXPECT_TRUE(an.count(2 * proBeat)) << "no note on the key's step";
         }},
        // Hold on: the step of the second key already plays its offset, as the next one does.
        {"quellin held", "quellin",
         {{"v_folgen", "0"}, {"v_lauf", "0"}, {"v_eingang", "1"}, {"v_taste", "1"}, {"v_haelt", "1"}},
         quellinSpur({0, 1, 2, 3}), "1 C4 100 0.25\n3 G4 100 0.25\n",
         [](const Anschlaege& an, juce::int64 proBeat) {
             ASSERT_TRUE(an.count(2 * proBeat) && an.count(3 * proBeat) && an.count(4 * proBeat));
             EXPECT_NE(an.at(3 * proBeat), an.at(2 * proBeat)) << "the key's step keeps the old offset";
             EXPECT_EQ(an.at(3 * proBeat), an.at(4 * proBeat));
         }},
        // zintra leaves its step at beat 2 to the player: only the played D4 sounds there.
        {"zintra", "zintra", {{"g_folgen", "0"}}, "", "2 D4 100 0.25\n",
         [](const Anschlaege& an, juce::int64 proBeat) {
             ASSERT_TRUE(an.count(2 * proBeat));
             EXPECT_EQ(an.at(2 * proBeat), std::vector<int>{62}) << "zintra played its own note with the key";
         }},
    };
    const auto dir = workFolder();
    for (const Fall& f : faelle)
        for (const auto& [rate, block] : {std::pair{44100, 64}, std::pair{48000, 333}, std::pair{96000, 2048}})
        {
            SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(rate) + " Hz, blocks of " + std::to_string(block));
            const auto chunk = dir.getChildFile("geraet.state");
            const auto daten = geraetVorSefiro(f.geraet, f.werte, f.zustand);
            ASSERT_TRUE(chunk.replaceWithData(daten.getData(), daten.getSize()));
            const auto noten = dir.getChildFile("tasten.notes");
            ASSERT_TRUE(noten.replaceWithText(f.noten));
            const auto liste = dir.getChildFile("geraet.txt");
            const auto r = vyxRender({zandrupBundle(), "--load-state", chunk.getFullPathName().toStdString(), "--notes",
                                      noten.getFullPathName().toStdString(), "--play", "--tempo", "120", "--rate",
                                      std::to_string(rate), "--block", std::to_string(block), "--seconds", "3", "--out",
                                      dir.getChildFile("geraet.wav").getFullPathName().toStdString(), "--midi-list",
                                      liste.getFullPathName().toStdString()});
            ASSERT_TRUE(r.exitedWith(0)) << r.describe();
            Anschlaege an;
            for (const auto& n : readMidiListNotes(liste))
                an[n.sample].push_back(n.key);
            f.pruefen(an, rate / 2);
        }
}

INSTANTIATE_TEST_SUITE_P(Faelle, MorvaneRender, ::testing::ValuesIn(zeitfaelle),
                         [](const ::testing::TestParamInfo<Zeitfall>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(Faelle, SkriptGeraetRender, ::testing::ValuesIn(faelle),
                         [](const ::testing::TestParamInfo<Fall>& i) {
                             return std::string(i.param.geraet) + "_" + std::to_string(static_cast<int>(i.param.rate))
                                    + "_" + std::to_string(i.param.block);
                         });
