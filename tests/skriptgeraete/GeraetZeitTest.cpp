// The sequencer devices in their engine host, rendered offline at several rates and block
// sizes: a step on a leader's section change or on a host loop's return sounds once, a
// looping track stays on the host's beat, a key pressed on a step's tick reaches that step,
// and a followed scale goes by its own name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motor/GeraeteProfile.h"
#include "quellin/QuellinProfil.h"
#include "QuellinSpur.h"
#include "seq/SeqTestUmgebung.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{
constexpr double bpm = 120.0;

struct Raster
{
    double rate;
    int block;
    friend void PrintTo(const Raster& r, std::ostream* os) { *os << r.rate << "_" << r.block; }
};

const Raster raster[] = {{44100.0, 64}, {44100.0, 333}, {44100.0, 2048}, {48000.0, 64},  {48000.0, 333},
                         {48000.0, 2048}, {96000.0, 64}, {96000.0, 333},  {96000.0, 2048}};

struct Ereignis
{
    int64_t sample;   // of the transport since it started playing, not folded into a loop
    uint8_t status, d1, d2;
    bool an() const { return (status & 0xF0) == 0x90 && d2 > 0; }
    bool aus() const { return (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && d2 == 0); }
};

BusAbschnitt abschnitt(double beginn, int grund, const std::vector<float>& stufen)
{
    BusAbschnitt a;
    std::memset(&a, 0, sizeof a);
    a.beginn = beginn;
    a.grundton = grund;
    a.stufenZahl = static_cast<int>(stufen.size());
    a.periodeCent = 1200.0f;
    for (size_t i = 0; i < stufen.size(); ++i)
        a.stufenCent[i] = stufen[i];
    return a;
}

const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100};
const std::vector<float> dorisch = {0, 200, 300, 500, 700, 900, 1000};

// Channel A: a leader with this base section and these sections, or a dead channel without one.
void leiterSetzen(const std::vector<BusAbschnitt>& abschnitte, const BusAbschnitt* basis)
{
    auto bild = std::make_unique<BusPlatz>();
    std::memset(static_cast<void*>(bild.get()), 0, sizeof(BusPlatz));
    BusPlatz* platz = busPlatz(leiterBus(), 0);
    if (basis != nullptr)
    {
        bild->a4Hz = 440.0f;
        bild->basis = *basis;
        bild->abschnittZahl = static_cast<int32_t>(abschnitte.size());
        for (size_t i = 0; i < abschnitte.size(); ++i)
            bild->abschnitte[i] = abschnitte[i];
    }
    busSchreiben(platz, bild.get());
    herzschlagSetzen(platz, basis != nullptr ? jetztMs() : 0.0);
}

// One device in its engine host on a transport the test runs: 120 bpm from beat 0, looping
// over [0, schleifeBeats) when that is set, with blocks split at the loop end as hosts do.
class Lauf
{
public:
    Lauf(const SeqProfil& p, Raster r) : profil(p), werte(p), r_(r), proBeat(static_cast<int64_t>(r.rate * 60.0 / bpm)) {}
    ~Lauf()
    {
        if (e)
            e->anhalten(3000);
    }

    void setzen(const std::string& id, float w)
    {
        for (size_t i = 0; i < profil.parameter.size(); ++i)
            if (profil.parameter[i].id == id)
                werte.werte[i].store(w);
    }

    // Starts the engine. Without `bereit` the transport plays from the first block, as in a
    // bounce; with it the transport is held until the script text `bereit` gives true, so
    // the script takes input and state from the first played block on.
    void starten(const char* bereit = nullptr)
    {
        e = std::make_unique<SeqEinschub>(werte.anbindung(), &profil);
        e->vorbereiten(r_.rate);
        e->starten();
        ASSERT_TRUE(e->warteBereit(10000)) << e->fehlerText();
        if (bereit == nullptr)
            return;
        for (int i = 0; i < 20; ++i)
        {
            halten();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(warteAuf([&] {
            halten();
            return e->anfrage(bereit).value_or("") == "true";
        }, 10000)) << e->fehlerText();
    }

    void halten()
    {
        herzschlagSetzen(busPlatz(leiterBus(), 0), leiterLebt ? jetztMs() : 0.0);
        TransportStand t;
        t.bpm = bpm;
        juce::MidiBuffer midi;
        e->verarbeite(t, true, r_.block, midi);
    }

    // Plays up to transport sample bis, handing in the MIDI of `ein` at its samples.
    void spielen(int64_t bis, const std::multimap<int64_t, juce::MidiMessage>& ein = {})
    {
        const int64_t schleife = schleifeBeats * proBeat;
        while (sample < bis)
        {
            int64_t n = std::min<int64_t>(r_.block, bis - sample);
            if (schleife > 0)
                n = std::min(n, schleife - sample % schleife);
            TransportStand t;
            t.spielt = true;
            t.bpm = bpm;
            t.ppq = static_cast<double>(schleife > 0 ? sample % schleife : sample) / static_cast<double>(proBeat);
            t.schleife = schleife > 0;
            t.schleifeEnde = static_cast<double>(schleifeBeats);
            juce::MidiBuffer midi;
            for (auto it = ein.lower_bound(sample); it != ein.end() && it->first < sample + n; ++it)
                midi.addEvent(it->second, static_cast<int>(it->first - sample));
            if (leiterLebt)
                herzschlagSetzen(busPlatz(leiterBus(), 0), jetztMs());
            e->verarbeite(t, true, static_cast<int>(n), midi);
            for (const auto m : midi)
            {
                const auto* d = m.data;
                raus.push_back({sample + m.samplePosition, d[0], m.numBytes > 1 ? d[1] : uint8_t(0),
                                m.numBytes > 2 ? d[2] : uint8_t(0)});
            }
            sample += n;
        }
    }

    // Note-ons by sample.
    std::map<int64_t, std::vector<int>> anschlaege() const
    {
        std::map<int64_t, std::vector<int>> m;
        for (const auto& x : raus)
            if (x.an())
                m[x.sample].push_back(x.d1);
        return m;
    }

    const SeqProfil& profil;
    TestWerte werte;
    std::unique_ptr<SeqEinschub> e;
    Raster r_;
    const int64_t proBeat;
    int schleifeBeats = 0;
    bool leiterLebt = false;
    int64_t sample = 0;
    std::vector<Ereignis> raus;
};

class GeraetZeit : public ::testing::TestWithParam<Raster>
{
};

bool inSkala(int taste, int grund, const std::vector<float>& stufen)
{
    const int pc = ((taste - grund) % 12 + 12) % 12;
    for (float c : stufen)
        if (std::lround(c / 100.0f) == pc)
            return true;
    return false;
}

} // namespace

// quellin's one-bar track under a host loop of the same bar: the first note of every pass,
// the fifteenth too, lands on the loop's first sample.
TEST_P(GeraetZeit, QuellinStaysOnTheBeatOfAHostLoop)
{
    leiterSetzen({}, nullptr);
    Lauf l(*profilQuellin(), GetParam());
    l.setzen("v_folgen", 0);
    l.schleifeBeats = 4;
    l.starten("bereitS");
    l.e->setzeZustand(quellinSpur({0}));
    ASSERT_TRUE(warteAuf([&] {
        l.halten();
        return l.e->anfrage("spuren[0] !== null && spuren[0].pts.length > 0").value_or("") == "true";
    }, 10000)) << l.e->fehlerText();
    const int64_t pass = 4 * l.proBeat;
    l.spielen(15 * pass);
    std::map<int64_t, int64_t> erste;   // pass -> sample of its first note
    for (const auto& [s, tasten] : l.anschlaege())
        erste.emplace(s / pass, s);
    ASSERT_EQ(erste.size(), 15u) << l.e->fehlerText();
    for (const auto& [p, s] : erste)
        EXPECT_NEAR(static_cast<double>(s), static_cast<double>(p * pass), 1.0) << "pass " << p + 1;
}

// Sections change every two bars, from C major to F# major and back: the step on each
// change sounds once, in the new section's scale, never with more keys than morvane's voices.
TEST_P(GeraetZeit, MorvaneSoundsTheStepOnASectionChangeOnceInTheNewScale)
{
    const BusAbschnitt c = abschnitt(0.0, 0, dur), fis = abschnitt(8.0, 6, dur), c2 = abschnitt(16.0, 0, dur);
    leiterSetzen({fis, c2}, &c);
    Lauf l(*profilMorvane(), GetParam());
    l.leiterLebt = true;
    l.starten();
    l.spielen(18 * l.proBeat);
    leiterSetzen({}, nullptr);
    const auto an = l.anschlaege();
    ASSERT_GT(an.size(), 20u) << l.e->fehlerText();
    for (const auto& [s, tasten] : an)
        EXPECT_LE(tasten.size(), 3u) << "more keys than voices at beat " << static_cast<double>(s) / l.proBeat;
    for (const auto& [beat, grund] : {std::pair{8, 6}, std::pair{16, 0}})
    {
        const auto it = an.find(beat * l.proBeat);
        ASSERT_NE(it, an.end()) << "no step at the section change on beat " << beat;
        for (int taste : it->second)
            EXPECT_TRUE(inSkala(taste, grund, dur)) << "key " << taste << " on beat " << beat << " is of the old scale";
    }
}

// A host loop of three beats: every pass plays what the first one played, and no step from
// beat three joins the loop's first chord.
TEST_P(GeraetZeit, MorvanePlaysEveryPassOfAHostLoopAsTheFirst)
{
    leiterSetzen({}, nullptr);
    Lauf l(*profilMorvane(), GetParam());
    l.setzen("o_folgen", 0);
    l.schleifeBeats = 3;
    l.starten();
    const int64_t pass = 3 * l.proBeat;
    l.spielen(6 * pass);
    std::vector<std::map<int64_t, std::vector<int>>> paesse(6);
    for (const auto& [s, tasten] : l.anschlaege())
        paesse[static_cast<size_t>(s / pass)][s % pass] = tasten;
    ASSERT_FALSE(paesse[0].empty()) << l.e->fehlerText();
    EXPECT_EQ(paesse[0].begin()->first, 0);
    for (size_t i = 1; i < paesse.size(); ++i)
        EXPECT_EQ(paesse[i], paesse[0]) << "pass " << i << " differs from the first";
}

// Transport start with the pedal on: it is struck once, not struck, released and struck again.
TEST_P(GeraetZeit, MorvaneStrikesItsPedalOnceAtTheStart)
{
    leiterSetzen({}, nullptr);
    Lauf l(*profilMorvane(), GetParam());
    l.setzen("o_folgen", 0);
    l.setzen("o_pedal", 80);
    l.starten();
    l.spielen(l.proBeat * 5);
    const int pedal = 24;   // an octave below the range's foot at C2, on the root C
    int an = 0, aus = 0;
    std::vector<int64_t> spaeter;
    for (const auto& x : l.raus)
    {
        if (x.d1 != pedal || (x.status & 0x0F) != 0)
            continue;
        if (x.sample == 0)
        {
            an += x.an() ? 1 : 0;
            aus += x.aus() ? 1 : 0;
        }
        else if (x.an())
            spaeter.push_back(x.sample);
    }
    EXPECT_EQ(an, 1) << "pedal strikes at the start";
    EXPECT_EQ(aus, 0) << "pedal releases at the start";
    EXPECT_EQ(spaeter, (std::vector<int64_t>{4 * l.proBeat})) << "the next strike comes with the next bar alone";
}

// A key pressed on the very sample of a step reaches the device before that step.
TEST_P(GeraetZeit, AKeyOnAStepsTickReachesThatStep)
{
    struct Fall
    {
        const char* name;
        const SeqProfil* (*profil)();
        std::vector<std::pair<std::string, float>> werte;
        const char* bereit;
        std::string zustand;                          // device state loaded before playing
        std::vector<std::pair<int, int>> tasten;      // beat, key: held for a quarter beat
        int beats;
        std::function<void(const std::map<int64_t, std::vector<int>>&, int64_t)> pruefen;
    };
    const Fall faelle[] = {
        // Run off, the key an offset: the key's note sounds on its own step.
        {"quellin", profilQuellin, {{"v_folgen", 0}, {"v_lauf", 0}, {"v_eingang", 1}, {"v_taste", 1}}, "bereitS",
         quellinSpur({0, 1, 2, 3}), {{2, 64}}, 4,
         [](const std::map<int64_t, std::vector<int>>& an, int64_t proBeat) {
             EXPECT_TRUE(an.count(2 * proBeat)) << "no note on the key's step";
         }},
        // Hold on: the step of the second key already plays its offset, as the next one does.
        {"quellin held", profilQuellin,
         {{"v_folgen", 0}, {"v_lauf", 0}, {"v_eingang", 1}, {"v_taste", 1}, {"v_haelt", 1}}, "bereitS",
         quellinSpur({0, 1, 2, 3}), {{1, 60}, {3, 67}}, 6,
         [](const std::map<int64_t, std::vector<int>>& an, int64_t proBeat) {
             ASSERT_TRUE(an.count(2 * proBeat) && an.count(3 * proBeat) && an.count(4 * proBeat));
             EXPECT_NE(an.at(3 * proBeat), an.at(2 * proBeat)) << "the key's step keeps the old offset";
             EXPECT_EQ(an.at(3 * proBeat), an.at(4 * proBeat));
         }},
        // zintra leaves the step to the player from the first key on.
        {"zintra", profilZintra, {{"g_folgen", 0}, {"bias", -100}, {"rests", 0}, {"self", 100}},
         "ready && (neuAufbauen(Array(64).fill([0,3])), true)", "", {{2, 62}}, 3,
         [](const std::map<int64_t, std::vector<int>>& an, int64_t proBeat) {
             EXPECT_TRUE(an.count(2 * proBeat - proBeat / 4)) << "zintra played nothing before the key";
             EXPECT_FALSE(an.count(2 * proBeat)) << "zintra played its own note with the key";
         }},
    };
    leiterSetzen({}, nullptr);
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        Lauf l(*f.profil(), GetParam());
        for (const auto& [id, w] : f.werte)
            l.setzen(id, w);
        l.starten(f.bereit);
        if (!f.zustand.empty())
        {
            l.e->setzeZustand(f.zustand);
            ASSERT_TRUE(warteAuf([&] {
                l.halten();
                return l.e->anfrage("spuren[0] !== null && spuren[0].pts.length > 0").value_or("") == "true";
            }, 10000)) << l.e->fehlerText();
        }
        std::multimap<int64_t, juce::MidiMessage> ein;
        for (const auto& [beat, taste] : f.tasten)
        {
            ein.emplace(beat * l.proBeat, juce::MidiMessage::noteOn(1, taste, static_cast<uint8_t>(100)));
            ein.emplace(beat * l.proBeat + l.proBeat / 4, juce::MidiMessage::noteOff(1, taste));
        }
        l.spielen(f.beats * l.proBeat, ein);
        f.pruefen(l.anschlaege(), l.proBeat);
    }
}

INSTANTIATE_TEST_SUITE_P(Raster, GeraetZeit, ::testing::ValuesIn(raster), [](const ::testing::TestParamInfo<Raster>& i) {
    return std::to_string(static_cast<int>(i.param.rate)) + "_" + std::to_string(i.param.block);
});

// Following a leader, the devices name its scale as the scale table does, in every text and
// page field that shows it; a scale the table does not hold keeps the leader's own label.
TEST(GeraetFolge, TheDevicesNameTheLeadersScale)
{
    struct Fall
    {
        const char* name;
        const SeqProfil* (*profil)();
        const char* bereit;
        const std::vector<float>* stufen;
        const char* text;   // the device's header, status line or page field
        const char* soll;
    };
    static const std::vector<float> ohneNamen = {0, 100, 600};
    const Fall faelle[] = {
        {"morvane", profilMorvane, "ready", &dorisch, "skalaText", "Tuned to Tessick \xC2\xB7 Dorian D"},
        {"quellin", profilQuellin, "bereitS", &dorisch, "skalaText()", "D Dorian"},
        {"zintra", profilZintra, "ready", &dorisch, "linkText()", "Follows VYX Tessick \xC2\xB7 D Dorian"},
        {"kettrin", profilKettrin, "true", &dorisch, "link.text('')", "Follows VYX Tessick \xC2\xB7 D Dorian"},
        {"kettrin page", profilKettrin, "true", &dorisch, "tonart().name", "Dorian"},
        {"marvish", profilMarvish, "ready", &dorisch, "skala().name", "Dorian"},
        {"somnil", profilSomnil, "ready", &dorisch, "farbe().name", "Dorian"},
        {"mervok", profilMervok, "ready", &dorisch, "tonart().name", "Dorian"},
        {"vurmik", profilVurmik, "ready", &dorisch, "tonart().name", "Dorian"},
        {"dabbit", profilDabbit, "ready", &dorisch, "modus().name", "Dorian"},
        {"pellis", profilPellis, "ready", &dorisch, "folgText()", "Follows VYX Tessick \xC2\xB7 D Dorian"},
        {"zintra, a scale the table does not hold", profilZintra, "ready", &ohneNamen, "linkText()",
         "Follows VYX Tessick \xC2\xB7 D Tessick scale"},
    };
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        const BusAbschnitt d = abschnitt(0.0, 2, *f.stufen);
        leiterSetzen({}, &d);
        Lauf l(*f.profil(), {48000.0, 512});
        l.leiterLebt = true;
        l.starten(f.bereit);
        std::string zuletzt;
        EXPECT_TRUE(warteAuf([&] {
            l.halten();
            zuletzt = l.e->anfrage(f.text).value_or("").toStdString();
            return zuletzt == f.soll;
        }, 10000)) << zuletzt;
        leiterSetzen({}, nullptr);
    }
}

