// vandril inserted in Zandrup and rendered by vyx-render at three rates beside a leader
// written onto a bus of the test's own: its notes take the leader's scale and root, follow
// the leader to another root when the bus changes, and return to its own C major when the
// leader leaves. The offline render runs the script on the rendered time.
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "TestLeiter.h"

using namespace vyxtest;
using namespace vyxvst;

namespace
{
// Renders vandril alone for three seconds with the transport playing; its note-ons after
// the first 1.2 s (the script is ready after 0.8 s and asks for the leader then).
std::vector<int> rendern(const juce::File& dir, const std::string& name, double rate)
{
    const juce::MidiFile midi = renderMidi(dir, name, "vandril\n", rate, 3);
    std::vector<int> v;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack(t))
            if (e->message.isNoteOn() && e->message.getTimeStamp() >= 1.2)
                v.push_back(e->message.getNoteNumber());
    return v;
}

// True when every key lies on the major scale of the root.
bool durVon(const std::vector<int>& tasten, int grundton)
{
    static const std::set<int> dur = {0, 2, 4, 5, 7, 9, 11};
    for (int k : tasten)
        if (!dur.count(((k - grundton) % 12 + 12) % 12))
            return false;
    return true;
}

class VandrilRender : public ::testing::TestWithParam<double>
{
};

TEST_P(VandrilRender, FollowsALeaderChangeOnTheBus)
{
    const double rate = GetParam();
    TestLeiter leiter("vandril_e2e_" + std::to_string(static_cast<int>(rate)));
    ASSERT_TRUE(leiter.bereit());
    const auto schreiben = [&](int grundton, const std::vector<float>& stufen) { leiter.schreiben(grundton, stufen); };
    const auto dir = workFolder();

    const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100};
    schreiben(2, dur);   // D major
    const auto d = rendern(dir, "d", rate);
    ASSERT_GE(d.size(), 3u);
    EXPECT_TRUE(durVon(d, 2));
    EXPECT_FALSE(durVon(d, 0)) << "it still plays C major";

    schreiben(5, dur);   // the leader moves to F major
    const auto f = rendern(dir, "f", rate);
    ASSERT_GE(f.size(), 3u);
    EXPECT_TRUE(durVon(f, 5));
    EXPECT_FALSE(durVon(f, 2)) << "it still plays D major";

    leiter.verlassen();   // the leader left
    const auto c = rendern(dir, "c", rate);
    ASSERT_GE(c.size(), 3u);
    EXPECT_TRUE(durVon(c, 0));
}

INSTANTIATE_TEST_SUITE_P(Raten, VandrilRender, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });
} // namespace
