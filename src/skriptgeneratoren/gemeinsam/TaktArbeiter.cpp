/*
 * Runs the three callbacks in order on one thread, with the flag beenden under sperre as the stop
 * signal. The closing callback also runs when the preparation returns false.
 */
#include "TaktArbeiter.h"

namespace vyxvst
{

void TaktArbeiter::starten(std::function<bool()> vorbereitung, std::function<void()> schritt, std::function<void()> abschluss)
{
    // Needs a faden that is not joinable: assigning over a running thread terminates the program.
    faden = std::thread([this, v = std::move(vorbereitung), s = std::move(schritt), a = std::move(abschluss)] {
        if (v())
            while (!warte(takt))
                s();
        if (a)
            a();
    });
}

bool TaktArbeiter::warte(std::chrono::milliseconds dauer)
{
    std::unique_lock<std::mutex> l(sperre);
    const auto frist = std::chrono::steady_clock::now() + dauer;
    wecker.wait_until(l, frist, [this] { return beenden; });
    return beenden;
}

void TaktArbeiter::anhalten()
{
    {
        std::lock_guard<std::mutex> l(sperre);
        beenden = true;
    }
    wecker.notify_all();
    if (faden.joinable() && faden.get_id() != std::this_thread::get_id())
        faden.join();
}

} // namespace vyxvst
