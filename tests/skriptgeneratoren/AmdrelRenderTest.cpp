// amdrel inserted in Zandrup and rendered by vyx-render at three rates beside a leader
// written onto a bus of the test's own: the MIDI it sends plays the leader's scale from
// its root, follows the leader when the bus changes to another scale and root (quarter
// tones carried by the bends), and keeps to its own C major without a leader.
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TestLeiter.h"

using namespace vyxtest;
using namespace vyxvst;

namespace
{
struct Ton
{
    int note;
    double halbtoene;   // the note with its channel's bend (range 48)
};

// Renders amdrel alone for two seconds with the transport playing; its note-ons after the first half second.
std::vector<Ton> rendern(const juce::File& dir, const std::string& name, double rate)
{
    const juce::MidiFile midi = renderMidi(dir, name, "amdrel\n", rate, 2);
    std::vector<Ton> v;
    juce::MidiMessageSequence alle;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        alle.addSequence(*midi.getTrack(t), 0.0);
    alle.sort();
    int bend[17] = {};
    for (auto& b : bend)
        b = 8192;
    for (const auto* e : alle)
    {
        const auto& m = e->message;
        if (m.isPitchWheel())
            bend[m.getChannel()] = m.getPitchWheelValue();
        else if (m.isNoteOn() && e->message.getTimeStamp() >= 0.5)   // after the host attached to the bus
            v.push_back({m.getNoteNumber(), m.getNoteNumber() + (bend[m.getChannel()] - 8192) / 8192.0 * 48.0});
    }
    return v;
}

// True when every tone lies (within 2 cents) on the scale from the root's pitch class.
bool aufSkala(const std::vector<Ton>& toene, int grundton, const std::vector<double>& stufen)
{
    for (const auto& t : toene)
    {
        const double rel = std::fmod(std::fmod(t.halbtoene - grundton, 12.0) + 12.0, 12.0);
        bool drauf = false;
        for (double s : stufen)
            drauf = drauf || std::fabs(rel - s / 100.0) < 0.02 || std::fabs(rel - s / 100.0 - 12.0) < 0.02 ||
                    std::fabs(rel - s / 100.0 + 12.0) < 0.02;
        if (!drauf)
            return false;
    }
    return true;
}

class AmdrelRender : public ::testing::TestWithParam<double>
{
};

TEST_P(AmdrelRender, FollowsALeaderChangeOnTheBus)
{
    const double rate = GetParam();
    TestLeiter leiter("amdrel_e2e_" + std::to_string(static_cast<int>(rate)));
    ASSERT_TRUE(leiter.bereit());
    const auto schreiben = [&](int grundton, const std::vector<float>& stufen) { leiter.schreiben(grundton, stufen); };
    const auto dir = workFolder();

    const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100};
    const std::vector<float> viertel = {0, 200, 350, 500, 700, 900, 1050};
    schreiben(2, dur);   // D major
    const auto d = rendern(dir, "d", rate);
    ASSERT_GE(d.size(), 3u);
    EXPECT_TRUE(aufSkala(d, 2, {dur.begin(), dur.end()}));
    EXPECT_FALSE(aufSkala(d, 0, {dur.begin(), dur.end()})) << "it still plays C major";

    schreiben(5, viertel);   // the leader moves to F with a quarter-tone-low third and seventh
    const auto f = rendern(dir, "f", rate);
    ASSERT_GE(f.size(), 3u);
    EXPECT_TRUE(aufSkala(f, 5, {viertel.begin(), viertel.end()}));
    EXPECT_FALSE(aufSkala(f, 2, {dur.begin(), dur.end()})) << "it still plays D major";

    leiter.verlassen();   // the leader left
    const auto c = rendern(dir, "c", rate);
    ASSERT_GE(c.size(), 3u);
    EXPECT_TRUE(aufSkala(c, 0, {dur.begin(), dur.end()}));
}

INSTANTIATE_TEST_SUITE_P(Raten, AmdrelRender, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });
} // namespace
