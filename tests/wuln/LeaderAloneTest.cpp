// shorrin alone in a process: no editor open and no other following module, so nothing but
// the processor itself maps the leader bus; an offline bounce still plays in the leader's
// scale. A program of its own, as a process reads its bus name once.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include "host/LeiterBus.h"
#include "shorrin/Processor.h"

using namespace wuln;

TEST(LeaderAlone, OfflineBounceWithoutEditorPlaysInTheLeadersScale)
{
    const std::string name = "/vyx_shorrin_allein_" + std::to_string(getpid());
    vyxvst::busEntfernen(name);
    setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
    // The leader writes through a mapping of its own, not the process's.
    vyxvst::BusKopf* leiter = vyxvst::busAbbilden(name);
    ASSERT_NE(leiter, nullptr);
    ASSERT_EQ(vyxvst::leiterBusEchtzeit(), nullptr) << "nothing in this process may have mapped the bus yet";
    auto bild = std::make_unique<vyxvst::BusPlatz>();
    std::memset((void*) bild.get(), 0, sizeof(vyxvst::BusPlatz));
    bild->a4Hz = 432;
    const float dorisch[7] = {0, 200, 300, 500, 700, 900, 1000};
    bild->basis.grundton = 2;
    bild->basis.stufenZahl = 7;
    bild->basis.periodeCent = 1200;
    std::copy(dorisch, dorisch + 7, bild->basis.stufenCent);

    // As the module's registration builds it.
    Processor p;
    p.setNonRealtime(true);
    p.prepareToPlay(48000, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 100), 0);
    for (int i = 0; i < 8; ++i)
    {
        bild->herzschlagMs = vyxvst::jetztMs();
        vyxvst::busSchreiben(vyxvst::busPlatz(leiter, 0), bild.get());
        p.processBlock(b, midi);
        midi.clear();
    }
    auto r = std::make_unique<RuntimeState>();
    p.readPublishedRuntime(*r);
    const Scale& s = r->layerScale[0];
    EXPECT_EQ(p.referenceHz(), 432.0f);
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.root, 2);
    EXPECT_EQ(s.period, 12.0f);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(s.steps[i], dorisch[i] / 100.0f) << i;
    vyxvst::busEntfernen(name);
}
