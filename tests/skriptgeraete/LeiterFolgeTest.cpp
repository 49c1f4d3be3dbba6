// A script device in its engine host follows the sections a leader publishes on the bus:
// the root of each section reaches the device's notes from the section's first bar on.
#include <gtest/gtest.h>

#include <map>

#include "motor/GeraeteProfile.h"
#include "seq/SeqTestUmgebung.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{
BusAbschnitt abschnitt(double beginn, int grund)
{
    BusAbschnitt a;
    std::memset(&a, 0, sizeof a);
    a.beginn = beginn;
    a.grundton = grund;
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    a.stufenZahl = 7;
    a.periodeCent = 1200.0f;
    for (int i = 0; i < 7; ++i)
        a.stufenCent[i] = dur[i];
    return a;
}

void setzen(TestWerte& w, const SeqProfil& p, const std::string& id, float wert)
{
    for (size_t i = 0; i < p.parameter.size(); ++i)
        if (p.parameter[i].id == id)
            w.werte[i].store(wert);
}

struct Fall
{
    const char* name;
    const SeqProfil* (*profil)();
    std::vector<std::pair<std::string, float>> werte;   // settings that make one note a step
    int64_t vorTick;
    int vorHoehe;    // C major, before the section change
    int64_t nachTick;
    int nachHoehe;   // G major, from its first beat
    const char* vorbereitung = nullptr;   // script code run once the device is ready
    friend void PrintTo(const Fall& f, std::ostream* os) { *os << f.name; }
};

// One voice, no folds, every node on the root.
std::vector<std::pair<std::string, float>> clamborWerte()
{
    std::vector<std::pair<std::string, float>> w = {{"v1_mute", 1}, {"v2_mute", 1}, {"fold", 0}};
    for (int i = 0; i < 24; ++i)
        w.push_back({"n" + std::to_string(i) + "_degree", 0});
    return w;
}

std::vector<std::pair<std::string, float>> kettrinWerte()
{
    std::vector<std::pair<std::string, float>> w;
    for (int i = 0; i < 16; ++i)
    {
        w.push_back({"s" + std::to_string(i) + "_op", 0});
        w.push_back({"s" + std::to_string(i) + "_degree", 0});
    }
    return w;
}

std::vector<std::pair<std::string, float>> pellisWerte()
{
    return {{"melody", 0}, {"shift", 100}, {"vary", 0}, {"depth", 0}, {"spread", 0}, {"finesse", 0}};
}

// A take of one bar, F#4 on every beat, loaded as the device loads a stored one.
constexpr const char* pellisTake =
    "zustandLaden(['%7B%22v%22%3A1%2C%22nt%22%3A%5B0%2C180%2C66%2C90%2C192%2C180%2C66%2C90%2C384%2C180%2C66%2C90"
    "%2C576%2C180%2C66%2C90%5D%2C%22len%22%3A768%2C%22bar%22%3A768%2C%22ofs%22%3A0%2C%22bars%22%3A1%7D']) && (loesen(), true)";

const Fall faelle[] = {
    {"clambor", profilClambor, clamborWerte(), 48 * 16 * 2 - 48, 48, 48 * 16 * 2, 55},
    // RAISED DOT's root on every bar's first cell: C2, then G2.
    {"marvish", profilMarvish, {{"feel", 0}, {"swing", 0}, {"ghost", 0}, {"chromatic", 0}, {"runs", 0}}, 768, 36, 1536,
     43},
    // The default contour's step 8 is degree 4 (G3 in C), step 0 degree 8 (A4 in G).
    {"somnil", profilSomnil,
     {{"pedal", 0}, {"planing", 0}, {"gamelan", 0}, {"reflets", 0}, {"tide", 0}, {"breath", 0}, {"clouds", 100}}, 768,
     55, 1536, 69},
    // BOOGIE's root on every bar of ONE CHORD (the right hand rests on step 0): C2, then G1.
    {"mervok", profilMervok, {{"form", 6}, {"heat", 0}}, 768, 36, 1536, 31},
    // Every statement plays the root on every sixteenth: C3, then G3.
    {"kettrin", profilKettrin, kettrinWerte(), 48 * 16 * 2 - 48, 48, 48 * 16 * 2, 55},
    // The number 1 and sixteen hits: the root on every sixteenth, C4, then G4.
    {"vurmik", profilVurmik, {{"number", 0}, {"hits", 16}, {"tension", 0}}, 48 * 16 * 2 - 48, 60, 48 * 16 * 2, 67},
    // A model that knows only the root, asked for no surprise and no rests, on the leader's
    // root note: C3, then G3.
    {"zintra", profilZintra, {{"bias", -100}, {"rests", 0}, {"self", 100}}, 48 * 16 * 2 - 48, 48, 48 * 16 * 2, 55,
     "neuAufbauen(Array(64).fill([0,3])); ready"},
    // The default row's first value is the root, on every 4+4+4+4 bar: C3, then G3.
    {"dabbit", profilDabbit,
     {{"meter", 0}, {"density", 100}, {"phase", 0}, {"cluster", 0}, {"slide", 0}, {"stutter", 0}, {"radio", 0}}, 768,
     48, 1536, 55},
    // Alpha alone on the standard row without a staircase: step 14 is C5, step 0 of the
    // next round the root, G3.
    {"morvane", profilMorvane, {{"o_voices", 1}, {"o_stair", 0}, {"o_glint", 0}}, 1344, 72, 1536, 55},
    // A take of one F#4 on every beat, free to move: G in C major, then kept in G major.
    {"pellis", profilPellis, pellisWerte(), 1344, 67, 1536, 66, pellisTake},
};

class SkriptGeraetLeiter : public ::testing::TestWithParam<Fall>
{
};
} // namespace

TEST_P(SkriptGeraetLeiter, TakesEachSectionsRootFromItsFirstBeat)
{
    const Fall& f = GetParam();
    const SeqProfil& profil = *f.profil();
    ASSERT_FALSE(profil.parameter.empty());
    TestWerte werte(profil);
    for (const auto& [id, w] : f.werte)
        setzen(werte, profil, id, w);

    // C major for two bars, then G major.
    auto bild = std::make_unique<BusPlatz>();
    std::memset(static_cast<void*>(bild.get()), 0, sizeof(BusPlatz));
    bild->a4Hz = 440.0f;
    bild->abschnittZahl = 2;
    bild->basis = abschnitt(0.0, 0);
    bild->abschnitte[0] = abschnitt(0.0, 0);
    bild->abschnitte[1] = abschnitt(8.0, 7);
    BusPlatz* platz = busPlatz(leiterBus(), 0);
    busSchreiben(platz, bild.get());
    herzschlagSetzen(platz, jetztMs());

    SeqEinschub e(werte.anbindung(), &profil);
    e.vorbereiten(48000.0);
    e.starten();
    ASSERT_TRUE(e.warteBereit(3000)) << e.fehlerText();

    // Held transport first, so the worker has read the bus before playing.
    TransportStand t;
    for (int i = 0; i < 20; ++i)
    {
        juce::MidiBuffer midi;
        e.verarbeite(t, true, 512, midi);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (f.vorbereitung != nullptr)
    {
        // The script is ready once its start tasks ran on the held transport's clock.
        ASSERT_TRUE(warteAuf([&] {
            juce::MidiBuffer midi;
            e.verarbeite(t, true, 512, midi);
            return e.anfrage("ready").value_or("") == "true";
        }, 3000));
        ASSERT_TRUE(e.anfrage(f.vorbereitung).has_value());
    }
    std::map<int64_t, int> noten;   // tick of 1/192 quarter -> pitch
    t.spielt = true;
    int64_t sample = 0;
    for (int b = 0; b < 500; ++b)
    {
        t.ppq = static_cast<double>(sample) / 24000.0;
        herzschlagSetzen(platz, jetztMs());
        juce::MidiBuffer midi;
        e.verarbeite(t, true, 512, midi);
        for (const auto m : midi)
        {
            const auto msg = m.getMessage();
            if (msg.isNoteOn())
                noten[std::llround((static_cast<double>(sample + m.samplePosition)) / 24000.0 * 192.0)] = msg.getNoteNumber();
        }
        sample += 512;
    }
    e.anhalten(3000);
    ASSERT_FALSE(noten.empty()) << e.fehlerText();
    EXPECT_EQ(noten[f.vorTick], f.vorHoehe) << "C up to the section change";
    EXPECT_EQ(noten[f.nachTick], f.nachHoehe) << "G from the section's first beat";
}

INSTANTIATE_TEST_SUITE_P(Geraete, SkriptGeraetLeiter, ::testing::ValuesIn(faelle),
                         [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });
