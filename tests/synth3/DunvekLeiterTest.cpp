// dunvek in its single-module processor, following a running leader on a bus of its own:
// the figure moves to the leader's root and scale, and to the next section's, and the MIDI
// the chain takes from it carries the notes it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/LeiterProbe.h"
#include "synth3/dunvek/K_dunvek.h"

using namespace vyxvst;

namespace
{
class DunvekLeiter : public vyxtest::LeiterFolgeTest
{
protected:
    static void SetUpTestSuite() { busWaehlen("dunvek"); }

    void SetUp() override
    {
        LeiterFolgeTest::SetUp();
        starte("dunvek", [] { return dunvekKernErzeugen(); }, 48000.0);
        p->setNonRealtime(true);
    }

    // Plays n blocks and returns the keys of the note-ons the processor sent.
    std::vector<int> spielen(int n)
    {
        std::vector<int> tasten;
        for (int i = 0; i < n; ++i)
        {
            juce::AudioBuffer<float> b(2, 512);
            b.clear();
            juce::MidiBuffer m;
            p->processBlock(b, m);
            kopf.ppq += 512 / 48000.0 * 2.0;
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 512; ++j)
                {
                    EXPECT_TRUE(std::isfinite(b.getSample(c, j)));
                    EXPECT_LE(std::fabs(b.getSample(c, j)), 1.0f);
                }
            // The chain takes a sound module's MIDI from its processor after each block.
            KernEreignis ev[256];
            const int z = p->kernMidiAbholen(ev, 256);
            for (int j = 0; j < z; ++j)
                if ((ev[j].status & 0xF0) == 0x90 && ev[j].daten2 > 0)
                    tasten.push_back(ev[j].daten1);
        }
        return tasten;
    }
};
} // namespace

TEST_F(DunvekLeiter, DieFigurFolgtGrundtonUndTonleiter)
{
    const auto ohne = spielen(200);
    ASSERT_GE(ohne.size(), 4u);
    EXPECT_EQ(ohne.back(), 40);   // its own root without a leader

    leiter(2, {0, 200, 300, 500, 700, 900, 1000});   // D Dorian
    const auto dorisch = spielen(300);
    ASSERT_GE(dorisch.size(), 4u);
    EXPECT_EQ(dorisch.back(), 38);   // D, moved next to the own root

    leiter(7, {0, 200, 400, 500, 700, 900, 1100});   // G major
    const auto dur = spielen(300);
    ASSERT_GE(dur.size(), 4u);
    EXPECT_EQ(dur.back(), 43);
}

TEST_F(DunvekLeiter, MitLeiterAufDemBusSpieltSchonDieErsteNoteSeinenGrundton)
{
    // D Dorian, on the bus before the start; written again every 25 blocks, so that its
    // heartbeat stays fresh however slowly the blocks run.
    auto mitLeiter = [this](int bloecke) {
        std::vector<int> tasten;
        for (int i = 0; i < bloecke; i += 25)
        {
            leiter(2, {0, 200, 300, 500, 700, 900, 1000});
            const auto t = spielen(std::min(25, bloecke - i));
            tasten.insert(tasten.end(), t.begin(), t.end());
        }
        return tasten;
    };
    const auto anfang = mitLeiter(300);
    ASSERT_GE(anfang.size(), 4u);
    for (size_t i = 0; i < anfang.size(); ++i)
        EXPECT_EQ(anfang[i], 38) << "first run, note " << i;
    // The host prepares again while the leader stays: the restarted figure's first notes,
    // from the next bar on, are on the leader's root, not the own one.
    leiter(2, {0, 200, 300, 500, 700, 900, 1000});
    p->prepareToPlay(48000.0, 512);
    const auto danach = mitLeiter(130);
    ASSERT_GE(danach.size(), 2u);
    for (size_t i = 0; i < danach.size(); ++i)
        EXPECT_EQ(danach[i], 38) << "after preparing again, note " << i;
}

// Follow switched off while the leader plays withdraws its scale: the figure goes back to
// its own root; switched on again, the leader's root returns.
TEST_F(DunvekLeiter, FolgenAusZiehtDieLeiterSkalaZurueckUndAnBringtSieWieder)
{
    juce::AudioProcessorParameterWithID* folgen = nullptr;
    for (auto* q : p->getParameters())
        if (auto* mitId = dynamic_cast<juce::AudioProcessorParameterWithID*>(q); mitId != nullptr && mitId->paramID == "vyx_follow")
            folgen = mitId;
    ASSERT_NE(folgen, nullptr);
    const struct
    {
        const char* name;
        float follow;
        int taste;
    } schritte[] = {{"following", 1.0f, 38}, {"Follow off", 0.0f, 40}, {"Follow on again", 1.0f, 38}};
    for (const auto& s : schritte)
    {
        folgen->setValueNotifyingHost(s.follow);
        std::vector<int> tasten;
        for (int i = 0; i < 12; ++i)
        {
            leiter(2, {0, 200, 300, 500, 700, 900, 1000});   // D Dorian, its heartbeat kept fresh
            const auto t = spielen(25);
            tasten.insert(tasten.end(), t.begin(), t.end());
        }
        ASSERT_GE(tasten.size(), 4u) << s.name;
        EXPECT_EQ(tasten.back(), s.taste) << s.name;
    }
}
