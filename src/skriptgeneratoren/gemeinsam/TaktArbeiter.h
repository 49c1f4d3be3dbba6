#pragma once
// The worker of a script note kernel: prepares once, then ticks every 2 ms until the
// owner stops it. Only stopping wakes it early, so a tick is a fixed wait plus its work.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vyxvst
{

class TaktArbeiter
{
public:
    static constexpr std::chrono::milliseconds takt{2};

    TaktArbeiter() = default;
    ~TaktArbeiter() { anhalten(); }
    TaktArbeiter(const TaktArbeiter&) = delete;
    TaktArbeiter& operator=(const TaktArbeiter&) = delete;

    // Starts the thread: vorbereitung once (false ends the thread), then schritt every
    // tick; abschluss runs last on the thread, so script contexts die where they lived.
    void starten(std::function<bool()> vorbereitung, std::function<void()> schritt, std::function<void()> abschluss = {});
    // Stops and joins the thread (not from the thread itself); repeated calls do nothing.
    void anhalten();
    // On the thread: waits up to dauer; true when stopping was asked for.
    bool warte(std::chrono::milliseconds dauer);

private:
    std::mutex sperre;
    std::condition_variable wecker;
    bool beenden = false;
    std::thread faden;
};

} // namespace vyxvst
