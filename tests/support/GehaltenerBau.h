#pragma once
// A kernel rendered offline twice: once as it comes, once while every script build that
// begins is held past a short bound on a block's wait and then let go under the usual
// bound. A block that counted its wait from its own start gave up during the hold, and the
// kernel's first notes came late; the two renders must give the same events.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "gemeinsam/OfflineFrist.h"

namespace vyxtest
{

// An event's sample, status and first data byte.
using BauEreignisse = std::vector<std::array<int64_t, 3>>;

template <class Rendern>
void gleichMitGehaltenemBau(Rendern rendern)
{
    using std::chrono::milliseconds;
    const BauEreignisse frei = rendern();
    ASSERT_FALSE(frei.empty()) << "nothing played";
    BauEreignisse spaet;
    {
        vyxvst::OfflineFrist::Probe probe(milliseconds(50), milliseconds(60000));
        probe.halten();
        std::thread freigabe([&probe] {
            std::this_thread::sleep_for(milliseconds(500));
            probe.grenzen(milliseconds(4000), milliseconds(60000));
            probe.freigeben();
        });
        spaet = rendern();
        freigabe.join();
    }
    ASSERT_FALSE(spaet.empty()) << "nothing played after the held build";
    EXPECT_EQ(spaet.front()[0], frei.front()[0]) << "the first note moved";
    EXPECT_TRUE(spaet == frei) << spaet.size() << " events against " << frei.size();
}

} // namespace vyxtest
