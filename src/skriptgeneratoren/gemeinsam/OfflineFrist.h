#pragma once
// How long an offline block waits for the script worker of its kernel. The bound counts from
// the moment the worker's script engine is ready, so building the engine (slow on a loaded
// machine or under a sanitizer) never eats a block's wait: the block waits for the build,
// then as long as the bound for the script. A script that hangs holds each block no longer
// than the bound, a build that hangs holds the render no longer than the build's own bound.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vyxvst
{

class OfflineFrist
{
public:
    using Uhr = std::chrono::steady_clock;

    // Tests: other bounds while the probe lives; halten() holds every engine build that
    // begins until freigeben() (or the probe's end).
    struct Probe
    {
        Probe(std::chrono::milliseconds block, std::chrono::milliseconds bau);
        ~Probe();
        Probe(const Probe&) = delete;
        Probe& operator=(const Probe&) = delete;
        void grenzen(std::chrono::milliseconds block, std::chrono::milliseconds bau);
        void halten();
        void freigeben();
    };

    // Building until the worker says otherwise: the worker may not have begun yet.
    OfflineFrist() : bauAnfangNs(jetztNs()) {}

    // Worker: a script engine is being built (again).
    void bauBeginnt();
    // Worker: the engine is ready, or failed (then the owner's waits must end by their condition).
    void bauFertig();

    // Audio thread, offline: waits under l on cv until fertig() holds, for the build and
    // then at most the bound; false when a bound ran out first.
    template <class Fertig>
    bool warten(std::unique_lock<std::mutex>& l, std::condition_variable& cv, Fertig fertig) const
    {
        const int64_t anfang = jetztNs();
        for (;;)
        {
            if (fertig())
                return true;
            const int64_t jetzt = jetztNs();
            if (imBau.load())
            {
                // The end of a build wakes no one: look again every few milliseconds.
                const int64_t ende = bauAnfangNs.load() + bauGrenzeNs();
                if (jetzt >= ende)
                    return false;
                cv.wait_until(l, zeitpunkt(std::min(ende, jetzt + scheibeNs)), fertig);
            }
            else
            {
                const int64_t ende = std::max(anfang, bereitNs.load()) + blockGrenzeNs();
                if (jetzt >= ende)
                    return false;
                cv.wait_until(l, zeitpunkt(ende), fertig);
            }
        }
    }

private:
    static constexpr int64_t scheibeNs = 5'000'000;
    static int64_t jetztNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Uhr::now().time_since_epoch()).count(); }
    static Uhr::time_point zeitpunkt(int64_t ns) { return Uhr::time_point(std::chrono::duration_cast<Uhr::duration>(std::chrono::nanoseconds(ns))); }
    static int64_t blockGrenzeNs();
    static int64_t bauGrenzeNs();

    std::atomic<bool> imBau{true};
    std::atomic<int64_t> bauAnfangNs{0}, bereitNs{0};
};

} // namespace vyxvst
