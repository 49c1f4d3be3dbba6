#pragma once
// Parameter writes one module makes on a later module of the chain, queued by any thread
// (a sequencer's audio thread inside the chain, a script worker) without a lock, and
// applied by the host where it may touch its modules: inside the chain's block before the
// module they drive runs (at their sample of the block), after the block, or at once on a
// thread that gets the host mutex. Fixed capacity; a full queue drops writes.
#include <array>
#include <atomic>
#include <cstdint>

namespace vyxvst
{

class FremdSchlange
{
public:
    static constexpr uint32_t groesse = 1024;   // a power of two

    struct Schreiben
    {
        int uid = 0;
        int index = 0;
        double wert = 0.0;   // normalised; NaN ends the override
        int versatz = -1;    // sample of the writer's block, -1 for none
    };

    FremdSchlange();

    // Any thread, never waits: false when the queue is full.
    bool einreihen(const Schreiben& s);
    // One consumer at a time (the host mutex held): the oldest write, false when none.
    bool nehmen(Schreiben& aus);

private:
    struct Zelle
    {
        std::atomic<uint32_t> sequenz{0};
        Schreiben daten;
    };
    std::array<Zelle, groesse> zellen;
    std::atomic<uint32_t> schreibPos{0};
    uint32_t lesePos = 0;
};

} // namespace vyxvst
