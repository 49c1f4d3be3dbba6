// A new main sequencer in its processor behind a running leader: whatever the leader's
// scale, the fresh insert starts with "First Sound" and plays its tune in that scale.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../SeqTestUmgebung.h"
#include "seq/SeqHauptQuelle.h"
#include "seq/VyxSeqProcessor.h"
#include "seq/vyx/VyxMotorSeq.h"
#include "support/LeiterProbe.h"

using namespace vyxvst;
using namespace vyxtest;

namespace
{

struct Leiter
{
    const char* name;
    std::vector<float> stufen;
};

// Renders sekunden of 512-sample blocks offline at 48 kHz with the leader written afresh
// every block; the note numbers of the note-ons from ab seconds on.
std::vector<int> notenSpielen(VyxSeqProcessor& p, FesterKopf& kopf, const Leiter& l, double sekunden, double ab)
{
    std::vector<int> noten;
    juce::AudioBuffer<float> audio(2, 512);
    for (int b = 0; b < static_cast<int>(sekunden * 48000.0 / 512); ++b)
    {
        leiterSchreiben(leiterBus(), 2, l.stufen);   // D
        juce::MidiBuffer midi;
        audio.clear();
        p.processBlock(audio, midi);
        if (b * 512.0 / 48000.0 >= ab)
            for (const auto m : midi)
                if (m.getMessage().isNoteOn())
                    noten.push_back(m.getMessage().getNoteNumber());
        kopf.ppq += 512.0 / 24000.0;   // 120 bpm
    }
    return noten;
}

} // namespace

TEST(vyxErststartUnterLeiter, NeuerEinschubSpieltFirstSoundInJederSkalaDesLeiters)
{
    registriereHauptSequenzer(vyxHauptQuelle());
    const Leiter faelle[] = {
        {"major", {0, 200, 400, 500, 700, 900, 1100}},
        {"natural minor", {0, 200, 300, 500, 700, 800, 1000}},
        {"minor pentatonic", {0, 300, 500, 700, 1000}},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.name);
        FesterKopf kopf;
        VyxSeqProcessor p(nullptr);
        p.setPlayHead(&kopf);
        p.setNonRealtime(true);
        p.prepareToPlay(48000, 512);
        ASSERT_TRUE(p.einschub()->warteBereit(5000));

        // The first-start check runs 1.5 s in; the tune of the program is heard after it.
        const auto noten = notenSpielen(p, kopf, f, 8.0, 3.0);
        EXPECT_EQ(p.einschub()->anfrage("auswahlName").value_or("?"), "First Sound");
        EXPECT_EQ(p.einschub()->anfrage("String(folgeWurzel())").value_or("?"), "2");
        ASSERT_GE(noten.size(), 8u);
        std::set<int> tonklassen;
        for (int n : noten)
            tonklassen.insert(n % 12);
        EXPECT_GE(tonklassen.size(), 3u) << "the tracks repeat one pitch class";
        p.setPlayHead(nullptr);
    }
}
