// quellin through the bundle: a gesture played on the harp as the page sends it is
// recorded by the motor, its tracks go into a host chunk, and vyx-render loops them in
// step with the transport before sefiro, as MPE notes at the scale's exact pitch.
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <unistd.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "quellin/QuellinMotor.h"

using namespace vyxtest;

namespace
{
constexpr double bpm = 120.0;
constexpr int skala = 192;   // a just-intonation twelve: its degrees lie off the equal semitones

// Plays degrees 0, 2 and 4 a beat each on the harp while track 1 records one bar, as the
// page does (positions 0..1 across the harp's strings); returns the device state.
std::string gesteAufnehmen(vyxvst::QuellinMotor& m)
{
    m.start();
    const int64_t basis = m.stand();
    for (const char* id : {"v_vorz", "v_laenge", "v_folgen"})
        m.setzeParameter(id, 0);
    m.setzeParameter("v_skala", skala);
    const int breite = std::atoi(m.auswerten("harfeBreite()").c_str());
    m.nachricht("__zeit", {"4", "4"});
    m.setzeTempo(bpm);
    m.nachricht("__run", {"1"});
    const std::map<int64_t, std::pair<std::string, int>> geste = {
        {768, {"down", 0}}, {768 + 192, {"drag", 2}}, {768 + 384, {"drag", 4}}, {768 + 576, {"up", 4}}};
    for (int64_t t = 0; t <= 1536; ++t)
    {
        m.laufeBis(basis + static_cast<int64_t>(t * 48000.0 * 60.0 / (bpm * 192.0)));
        m.nachricht("__pos", {std::to_string(t)});
        if (t == 10)
            m.nachricht("aufnehmen", {"0"});
        const auto it = geste.find(t);
        if (it != geste.end())
            m.nachricht("harfe", {it->second.first, std::to_string((it->second.second + 0.5) / breite), "0.8", "0"});
    }
    return m.zustand();
}

// A host chunk with quellin before sefiro.
juce::MemoryBlock hostChunk(const std::string& zustand)
{
    return geraetVorSefiro("quellin", {{"v_folgen", "0"}, {"v_skala", std::to_string(skala)}}, zustand);
}

struct An
{
    double sekunde;
    int kanal, taste, bend;
};

class QuellinRender : public ::testing::TestWithParam<double>
{
protected:
    static void SetUpTestSuite()
    {
        const std::string bus = "/vyxtest_quellin_" + std::to_string(static_cast<long>(getpid()));
        setenv("VYX_LEITERBUS_NAME", bus.c_str(), 1);
    }
};
} // namespace

TEST_P(QuellinRender, ARecordedGestureLoopsInStepAsMpeNotes)
{
    const double rate = GetParam();
    vyxvst::QuellinMotor motor;
    ASSERT_TRUE(motor.bereit()) << motor.meldungen();
    const std::string zustand = gesteAufnehmen(motor);
    ASSERT_NE(zustand.find("\"tracks\":\"M1"), std::string::npos) << zustand << motor.meldungen();
    double cent[5] = {0, 0, 0, 0, 0};
    for (int d = 1; d <= 4; ++d)
        cent[d] = std::atof(motor.auswerten("SKALEN[" + std::to_string(skala) + "].c[" + std::to_string(d - 1) + "]").c_str());

    const auto dir = workFolder();
    const auto chunk = dir.getChildFile("quellin.state");
    ASSERT_TRUE(chunk.replaceWithData(hostChunk(zustand).getData(), hostChunk(zustand).getSize()));
    const auto wav = dir.getChildFile("quellin.wav");
    const auto mid = dir.getChildFile("quellin.mid");
    const auto r = vyxRender({zandrupBundle(), "--load-state", chunk.getFullPathName().toStdString(), "--play", "--tempo",
                              "120", "--rate", std::to_string(static_cast<int>(rate)), "--block", "512", "--seconds", "3.9",
                              "--out", wav.getFullPathName().toStdString(), "--midi-out", mid.getFullPathName().toStdString()});
    ASSERT_TRUE(r.exitedWith(0)) << r.describe();
    const WavFacts w = readWav(wav);
    ASSERT_TRUE(w.readable);
    EXPECT_EQ(w.nonFinite, 0);
    EXPECT_GT(w.peak, 1.0e-3f) << "sefiro after quellin stays silent";

    juce::FileInputStream in(mid);
    juce::MidiFile datei;
    ASSERT_TRUE(in.openedOk() && datei.readFrom(in));
    datei.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence alle;
    for (int s = 0; s < datei.getNumTracks(); ++s)
        alle.addSequence(*datei.getTrack(s), 0.0);
    alle.sort();
    std::map<int, int> bend;
    std::vector<An> an;
    for (const auto* e : alle)
    {
        const auto& m = e->message;
        if (m.isPitchWheel())
            bend[m.getChannel()] = m.getPitchWheelValue();
        else if (m.isNoteOn())
            an.push_back({m.getTimeStamp(), m.getChannel(), m.getNoteNumber(), bend.count(m.getChannel()) ? bend[m.getChannel()] : -1});
    }
    // Two rounds of the one-bar loop: degrees 0, 2 and 4 on beats 0, 1 and 2 of each bar.
    ASSERT_EQ(an.size(), 6u) << "the loop did not play twice";
    const int grad[] = {0, 2, 4};
    for (size_t i = 0; i < an.size(); ++i)
    {
        const double soll = (static_cast<double>(i / 3) * 4.0 + static_cast<double>(i % 3)) * 60.0 / bpm;
        EXPECT_NEAR(an[i].sekunde, soll, 1.5e-3) << "note " << i << " is off the transport's beat";
        EXPECT_GE(an[i].kanal, 2) << "notes go to member channels";
        EXPECT_LE(an[i].kanal, 16);
        if (i > 0)
            EXPECT_NE(an[i].kanal, an[i - 1].kanal) << "each new note takes the next member channel";
        const double hoehe = 60.0 + cent[grad[i % 3]] / 100.0;
        const int taste = static_cast<int>(std::lround(hoehe));
        EXPECT_EQ(an[i].taste, taste);
        EXPECT_EQ(an[i].bend, static_cast<int>(std::lround(8192 + (hoehe - taste) / 48.0 * 8192))) << "note " << i;
    }
}

// Under a host loop of the recorded bar the gesture stays on the host's beat: the first note
// of every pass, the fifteenth too, on the loop's first beat to the MIDI file's tick.
TEST_P(QuellinRender, TheLoopStaysOnTheBeatOfAHostLoopForFifteenPasses)
{
    const double rate = GetParam();
    vyxvst::QuellinMotor motor;
    ASSERT_TRUE(motor.bereit()) << motor.meldungen();
    const std::string zustand = gesteAufnehmen(motor);
    const auto dir = workFolder();
    const auto chunk = dir.getChildFile("quellin.state");
    const juce::MemoryBlock daten = hostChunk(zustand);
    ASSERT_TRUE(chunk.replaceWithData(daten.getData(), daten.getSize()));
    // The MIDI file's ticks are 25 samples long at 48 kHz; the list gives the exact sample.
    const double proPass = 4.0 * rate * 60.0 / bpm;
    for (const char* block : {"64", "333", "2048"})
    {
        SCOPED_TRACE(std::string("blocks of ") + block);
        const auto liste = dir.getChildFile("schleife.txt");
        const auto r = vyxRender({zandrupBundle(), "--load-state", chunk.getFullPathName().toStdString(), "--play", "--tempo",
                                  "120", "--loop", "0:4", "--rate", std::to_string(static_cast<int>(rate)), "--block", block,
                                  "--seconds", "30", "--out", dir.getChildFile("schleife.wav").getFullPathName().toStdString(),
                                  "--midi-list", liste.getFullPathName().toStdString()});
        ASSERT_TRUE(r.exitedWith(0)) << r.describe();
        std::map<int64_t, int64_t> erste;   // pass -> sample of its first note
        for (const auto& n : readMidiListNotes(liste))
        {
            const auto pass = static_cast<int64_t>(static_cast<double>(n.sample) / proPass + 0.01);
            if (!erste.count(pass) || n.sample < erste[pass])
                erste[pass] = n.sample;
        }
        ASSERT_EQ(erste.size(), 15u);
        for (const auto& [pass, sample] : erste)
            EXPECT_NEAR(static_cast<double>(sample), static_cast<double>(pass) * proPass, 1.0)
                << "pass " << pass + 1 << " is off the loop's beat";
    }
}

INSTANTIATE_TEST_SUITE_P(Raten, QuellinRender, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const ::testing::TestParamInfo<double>& i) { return std::to_string(static_cast<int>(i.param)); });
