// cyrrelnotes' kernel on its worker, beside the host's drum-circle hub: hits published on
// the hub become notes in the leader's scale, Follow off withdraws it, the page reply joins
// the display output, every instance has its own id, and an offline bounce plays each hit
// on its own sample. The worker runs on wall time, so each live step waits for its outcome
// with a generous bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cyrrelnotes/K_cyrrelnotes.h"
#include "gemeinsam/SchlagZeit.h"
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

// The MIDI of an offline bounce from the start of the transport in blocks of the given size,
// fed hits as the drum circle's slot publishes them: each with the 48 kHz sample of the tick
// that fired it, in the host block the slot renders that tick in, which a converting slot
// runs up to vorlauf48 samples beyond the block's end. Every event (host sample, status, key,
// velocity) before the end, and the samples the hits are due on.
struct Bounce
{
    std::vector<std::array<int64_t, 4>> midi;
    std::vector<int64_t> faellig;
};

Bounce bounce(double rate, int block, int64_t vorlauf48)
{
    auto hub = std::make_shared<SchlagHub>();
    vyxvst::SchlagAnschluss a;
    a.anmelden = [hub](std::function<void(const std::vector<std::string>&)> f) { return hub->anmelden(std::move(f)); };
    a.abmelden = [hub](int id) { hub->abmelden(id); };
    K_cyrrelnotes k(a);
    k.setzeRate(rate);
    // Hits from 0.4 s on (the script listens from 0.3 s), off any block grid, two of them on
    // one sample and some closer together than the gate of 120 ms, around the whole circle.
    std::vector<std::pair<int64_t, int>> schlaege;
    for (int i = 0; i < 14; ++i)
        schlaege.push_back({19200 + i * 4477 - (i == 6 ? 4477 : 0), (i * 67) % 360});
    Bounce b;
    // Where the slot puts the drum circle's own note of that sample.
    for (const auto& s : schlaege)
        b.faellig.push_back(std::llround(static_cast<double>(s.first) * rate / 48000.0));
    const auto ende = static_cast<int64_t>(1.8 * rate);
    size_t gemeldet = 0;
    vyxvst::KernEreignis e[256];
    for (int64_t pos = 0; pos < ende; pos += block)
    {
        k.transport(true, 120.0, static_cast<double>(pos) / rate * 2.0, 4.0);
        const double bis48 = static_cast<double>(pos + block) * 48000.0 / rate + static_cast<double>(vorlauf48);
        for (; gemeldet < schlaege.size() && static_cast<double>(schlaege[gemeldet].first) < bis48; ++gemeldet)
        {
            std::vector<std::string> w = {"schlag", "777", "0", std::to_string(gemeldet % 16), "100",
                                          std::to_string(schlaege[gemeldet].second), "0", "500"};
            vyxvst::schlagZeitAnhaengen(w, schlaege[gemeldet].first);
            hub->melden(w);
        }
        const int n = k.noten(e, 256, pos, block, true);
        for (int i = 0; i < n; ++i)
            if (pos + e[i].versatz < ende)
                b.midi.push_back({pos + e[i].versatz, e[i].status, e[i].daten1, e[i].daten2});
    }
    return b;
}

// A bounce does not hang on the host's block size: every hit plays on its own sample, not at
// the start of the block that heard of it, whether the drum circle's slot rendered it in the
// same block or ahead, and each note ends on the sample of its gate's end, at every rate.
TEST(CyrrelNotesKern, AnOfflineBounceSendsTheSameMidiOnTheSameSamplesAtEveryBlockSize)
{
    struct Fall
    {
        double rate;
        int64_t vorlauf48;
        std::vector<int> bloecke;
    };
    const Fall faelle[] = {{48000.0, 0, {64, 2048}}, {44100.0, 1100, {100, 4096}}, {96000.0, 1100, {333, 8192}}};
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(f.rate)) + " Hz");
        const Bounce soll = bounce(f.rate, 512, f.vorlauf48);
        std::vector<int64_t> an;
        for (const auto& x : soll.midi)
            if (x[1] == 0x90 && x[3] > 0)
                an.push_back(x[0]);
        EXPECT_EQ(an, soll.faellig) << "a note-on on each hit's sample, in blocks of 512";
        // Each note-off ends a gate of 120 ms (within a sample), or makes way for a new note.
        const auto gate = static_cast<int64_t>(std::llround(0.12 * f.rate));
        std::vector<int64_t> fremd;
        for (const auto& x : soll.midi)
            if (x[1] == 0x80 && std::none_of(an.begin(), an.end(), [&](int64_t t) { return std::llabs(x[0] - t - gate) <= 1 || x[0] == t; }))
                fremd.push_back(x[0]);
        EXPECT_TRUE(fremd.empty()) << fremd.size() << " note-offs on no gate's end, the first at sample " << fremd.front();
        for (int block : f.bloecke)
        {
            const auto v = bounce(f.rate, block, f.vorlauf48).midi;
            const auto [a, b] = std::mismatch(soll.midi.begin(), soll.midi.end(), v.begin(), v.end());
            EXPECT_TRUE(a == soll.midi.end() && b == v.end())
                << "blocks of " << block << ": event " << (a - soll.midi.begin()) << " at sample "
                << (a != soll.midi.end() ? (*a)[0] : -1) << " in blocks of 512, at " << (b != v.end() ? (*b)[0] : -1);
        }
    }
}
} // namespace
