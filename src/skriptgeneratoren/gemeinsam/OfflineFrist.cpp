/*
 * Holds the wait bounds and the test gate behind OfflineFrist. Both are shared by the whole
 * process, so a Probe affects every instance. The worker brackets each engine build with
 * bauBeginnt and bauFertig, whose time stamps tell warten where to count from.
 */
#include "OfflineFrist.h"


namespace vyxvst
{
namespace
{
constexpr int64_t standardBlockNs = 4'000'000'000;
constexpr int64_t standardBauNs = 60'000'000'000;
std::atomic<int64_t> blockNs{standardBlockNs}, bauNs{standardBauNs};
std::mutex torSperre;
std::condition_variable torAuf;
bool torZu = false;
} // namespace

OfflineFrist::Probe::Probe(std::chrono::milliseconds block, std::chrono::milliseconds bau) { grenzen(block, bau); }

OfflineFrist::Probe::~Probe()
{
    blockNs.store(standardBlockNs);
    bauNs.store(standardBauNs);
    freigeben();
}

void OfflineFrist::Probe::grenzen(std::chrono::milliseconds block, std::chrono::milliseconds bau)
{
    blockNs.store(std::chrono::nanoseconds(block).count());
    bauNs.store(std::chrono::nanoseconds(bau).count());
}

void OfflineFrist::Probe::halten()
{
    std::lock_guard<std::mutex> l(torSperre);
    torZu = true;
}

void OfflineFrist::Probe::freigeben()
{
    {
        std::lock_guard<std::mutex> l(torSperre);
        torZu = false;
    }
    torAuf.notify_all();
}

int64_t OfflineFrist::blockGrenzeNs() { return blockNs.load(); }

int64_t OfflineFrist::bauGrenzeNs() { return bauNs.load(); }

void OfflineFrist::bauBeginnt()
{
    // Stamped before imBau is set, so a wait that sees this build never measures it from an older
    // start.
    bauAnfangNs.store(jetztNs());
    imBau.store(true);
    // Time held at the gate counts towards the build's bound.
    std::unique_lock<std::mutex> l(torSperre);
    torAuf.wait(l, [] { return !torZu; });
}

void OfflineFrist::bauFertig()
{
    bereitNs.store(jetztNs());
    imBau.store(false);
}

} // namespace vyxvst
