#pragma once
// Keeps the process's leader-bus mapping within an audio thread's reach without the audio
// thread ever mapping it: the owner's constructor maps the section (message thread), and
// while that fails a worker thread of the owner retries about once a second until the
// mapping exists or the owner goes. The audio thread only loads an atomic pointer. The
// mapping is the process's own and is never unmapped, so it outlives every reader. A
// writer's binding maps the writer marks beside the bus as well.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include "LeiterBus.h"

namespace vyxvst
{

class BusAnbindung
{
public:
    enum class Rolle { leser, schreiber };

    // Maps the bus (and for a writer its marks) now, blocking briefly; starts the retry
    // worker when that fails.
    explicit BusAnbindung(Rolle rolle = Rolle::leser);
    // Stops and joins the retry worker.
    ~BusAnbindung();
    BusAnbindung(const BusAnbindung&) = delete;
    BusAnbindung& operator=(const BusAnbindung&) = delete;

    // The mapping, or null while none exists. One atomic load: safe on the audio thread.
    BusKopf* kopf() const noexcept { return leiterBusEchtzeit(); }
    // The writer marks, or null while none exist (or for a reader). One atomic load.
    SchreiberMarken* marken() const noexcept { return schreiber ? schreiberMarkenEchtzeit() : nullptr; }
    // True while the retry worker runs (tests).
    bool versuchtNoch() const noexcept { return sucht.load(std::memory_order_acquire); }

private:
    void wiederholen();
    bool abgebildet() const;

    const bool schreiber;
    std::mutex m;
    std::condition_variable wecker;
    bool ende = false;
    std::atomic<bool> sucht{false};
    std::thread arbeiter;
};

} // namespace vyxvst
