// cyrrelnotes' kernel on its worker, beside the host's drum-circle hub: hits published on
// the hub become notes in the leader's scale, Follow off withdraws it, the page reply joins
// the display output, and every instance has its own id. The worker runs on wall time, so
// each step waits for its outcome with a generous bound.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cyrrelnotes/K_cyrrelnotes.h"
#include "host/SchlagHub.h"

using vyxvst::K_cyrrelnotes;
using vyxvst::KernEreignis;
using vyxvst::SchlagHub;

namespace
{
struct Aufbau
{
    Aufbau()
    {
        vyxvst::SchlagAnschluss a;
        a.anmelden = [h = hub](std::function<void(const std::vector<std::string>&)> f) { return h->anmelden(std::move(f)); };
        a.abmelden = [h = hub](int id) { h->abmelden(id); };
        k = std::make_unique<K_cyrrelnotes>(a);
        setze("gravity", 0);
        setze("leap", 7);
        k->transport(true, 120.0, 0.0, 4.0);
    }
    void setze(const std::string& id, float v)
    {
        for (int i = 0; i < k->paramAnzahl(); ++i)
            if (id == k->paramInfo(i)->id)
                k->setzeParam(i, v);
    }
    // Polls like an audio thread and a page until the condition holds (at most 60 s).
    bool bis(const std::function<bool()>& fertig)
    {
        for (int i = 0; i < 12000; ++i)
        {
            KernEreignis puffer[64];
            const int n = k->noten(puffer, 64, 0, 512, false);
            for (int j = 0; j < n; ++j)
                if ((puffer[j].status & 0xF0) == 0x90)
                    tasten.push_back(puffer[j].daten1);
            seite += k->abfrage(0);
            if (fertig())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    int schlag(double winkel)
    {
        const size_t vorher = tasten.size();
        hub->melden({"schlag", "777", "0", "0", "100", std::to_string(winkel), "0"});
        if (!bis([&] { return tasten.size() > vorher; }))
            return -1;
        return tasten.back();
    }
    bool zeigt(const std::string& text)
    {
        return bis([&] { return seite.find(text) != std::string::npos; });
    }

    std::shared_ptr<SchlagHub> hub = std::make_shared<SchlagHub>();
    std::unique_ptr<K_cyrrelnotes> k;
    std::vector<int> tasten;
    std::string seite;
};

const float cisDur[] = {0, 200, 400, 500, 700, 900, 1100};

TEST(CyrrelNotesKern, HubHitsBecomeNotesInTheLeadersScaleUntilFollowGoesOff)
{
    Aufbau a;
    EXPECT_EQ(a.hub->hoererZahl(), 1);
    EXPECT_EQ(a.k->paramAnzahl(), 20);
    EXPECT_STREQ(a.k->paramInfo(5)->label, "Follow Tessick");
    EXPECT_EQ(a.k->abfrage(1), "");

    a.k->setzeSkala(61, cisDur, 7, 1200.0f, 440.0);
    ASSERT_TRUE(a.zeigt("Follows VYX Tessick \\u00b7 C# Tessick scale")) << a.seite;
    EXPECT_EQ(a.schlag(0), 61);
    EXPECT_EQ(a.schlag(180), 73);

    a.k->setzeFolgeGrundton(true, 3);   // Follow still on: the scale stays
    EXPECT_EQ(a.schlag(0), 61);
    a.k->setzeFolgeGrundton(false, 0);
    ASSERT_TRUE(a.zeigt("Waiting for a Tessick \\u00b7 own scale C Major")) << a.seite;
    EXPECT_EQ(a.schlag(0), 60);

    a.k->setzeSkala(61, cisDur, 7, 1200.0f, 440.0);   // the leader again, at once
    a.seite.clear();
    ASSERT_TRUE(a.zeigt("Follows VYX Tessick")) << a.seite;
    EXPECT_EQ(a.schlag(0), 61);

    // No state beyond the parameters: any text leaves the kernel as it was.
    EXPECT_EQ(a.k->zustand(), "");
    a.k->ladeZustand("{\"kaputt");
    EXPECT_EQ(a.schlag(180), 73);
}

TEST(CyrrelNotesKern, LeavesTheHubAndInstancesHaveTheirOwnIds)
{
    auto hub = std::make_shared<SchlagHub>();
    {
        Aufbau a, b;
        EXPECT_NE(a.k->geraetId(), b.k->geraetId());
        EXPECT_GT(a.k->geraetId(), 0.0);
        EXPECT_LT(a.k->geraetId(), 1073741824.0);
        hub = a.hub;
        ASSERT_TRUE(a.bis([&] { return a.k->laeuftSkript(); }));
    }
    EXPECT_EQ(hub->hoererZahl(), 0);
}
} // namespace
