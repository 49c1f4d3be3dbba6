// A leader in another process: its harmony arrives in this one, and once it is gone
// without saying goodbye its heartbeat runs out after 1500 ms.
#include <gtest/gtest.h>

#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestBus.h"
#include "support/ProzessorHilfe.h"

using namespace vyxvst;

TEST(LeiterZweiProzesse, HarmonyArrivesAndAVanishedLeaderTimesOut)
{
    BusKopf* bus = testBus();
    ASSERT_NE(bus, nullptr);
    // Cleared before the fork, so a beat left over in slot 1 cannot pass for the child's, and the
    // clear cannot wipe out one the child has already written.
    herzschlagSetzen(busPlatz(bus, 1), 0);
    const pid_t kind = fork();
    ASSERT_GE(kind, 0);
    // The child has to end inside this branch; if it returned to gtest, it would run the rest of
    // the suite a second time.
    if (kind == 0)
    {
        {
            TessickProcessor p;
            TestKopf kopf;
            p.setPlayHead(&kopf);
            vyxtest::setzeParameter(p, "tesk_channel", 1);
            vyxtest::setzeParameter(p, "tesk_root", 5);
            vyxtest::setzeParameter(p, "tesk_scale", 42);
            p.abschnitteSetzen(abschnitte({{1, 0, 0, 0, 1}, {3, 7, 1, 0, 1}}));
            p.prepareToPlay(48000.0, 512);
            Lauf lauf{p, kopf};
            for (int i = 0; i < 60; ++i) // about 600 ms at roughly real-time pace
            {
                lauf.bloecke(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Vanish without releasing: no destructor, no releaseResources.
            _exit(0);
        }
    }
    const BusPlatz* slot = busPlatz(bus, 1);
    auto kopie = std::make_unique<BusPlatz>();
    bool angekommen = false;
    const int64_t bis = jetztMs() + 5000;
    while (!angekommen && jetztMs() < bis)
    {
        uint32_t s = 0;
        // Root and section count must both match in one copy, so other contents of the slot do not
        // end the wait.
        if (leiterLebt(slot, jetztMs()) && busLesen(slot, kopie.get(), &s))
            angekommen = kopie->basis.grundton == 5 && kopie->abschnittZahl == 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(angekommen);
    EXPECT_EQ(kopie->basis.stufenZahl, 12);
    // Bar 3 begins after two bars of four quarter notes: (3 - 1) * 4 = 8.
    EXPECT_DOUBLE_EQ(kopie->abschnitte[1].beginn, 8.0);
    EXPECT_EQ(kopie->abschnitte[1].grundton, 7);

    int status = 0;
    // Once the child has been reaped it cannot beat again, so the heartbeat read below is its last
    // one.
    waitpid(kind, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const int64_t letzter = herzschlagLesen(slot);
    ASSERT_GT(letzter, 0);
    // The limit itself counts as gone: an age of 1499 ms is alive, 1500 ms is not.
    EXPECT_TRUE(leiterLebt(slot, letzter + 1499));
    EXPECT_FALSE(leiterLebt(slot, letzter + 1500));
    while (jetztMs() < letzter + 1500)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(leiterLebt(slot, jetztMs()));
}
