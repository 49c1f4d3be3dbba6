#pragma once
// The script clock of a worker kernel. Live, scripts follow the steady clock (rendering
// speed does not matter); while the host bounces offline they follow the rendered samples
// instead: each block waits (bounded, from the moment the worker's script is ready) until
// the worker has ticked up to its end, so an offline render plays what a live run would.
// Offline script time is counted from the samples rendered since the render began, so it is
// the same at every block size, and an event the worker stamps with its script time finds
// its own sample in the block that collects it. The clock never jumps back when the host
// switches between the two. It stands at 0 until the first block, so a render from a fresh
// instance starts at the same script time however long the host took to begin.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <algorithm>
#include <mutex>

#include "OfflineFrist.h"
#include "TransportBild.h"

namespace vyxvst
{

class OfflineUhr
{
public:
    // Audio thread, offline: one more block of anzahl samples at rate Hz; waits (bounded)
    // until the worker has run up to its end.
    void offlineBlock(int anzahl, double rate);
    // Worker: the script is being built, and is ready to tick.
    void skriptBaut() { frist.bauBeginnt(); }
    void skriptBereit() { frist.bauFertig(); }
    // Audio thread, live: the steady clock leads again.
    void live()
    {
        offline.store(false, std::memory_order_relaxed);
        begonnen.store(true);
    }
    // Worker: true while offline with no block beyond the time already reached; such a
    // tick reads no inputs, since the host may be setting up the next block.
    bool ohneNeuenBlock() const { return offline.load() && zielUs.load() <= erreichtUs.load(); }
    // Worker: the transport's position at a tick at steady time jetzt and script time us;
    // offline it comes from the rendered time, not the clock: counted on from where the
    // transport started (or jumped, or changed tempo), so every block size gives the same
    // beat for the same script time, to the bit.
    double schlaege(const TransportBild& t, int64_t jetzt, int64_t us);
    // Worker: true while the host bounces offline.
    bool istOffline() const { return offline.load(); }
    // Worker: the offset in the block being rendered of the sample at script time ms (the
    // first sample that starts at or after it): 0 live or when it lies before the block, at
    // or beyond the block's length when it belongs to a later block.
    int32_t versatzVon(double ms) const;
    // Worker: true when script time ms falls on a sample before the end of the block being
    // rendered (always live): what is due later waits for the tick that hears that block.
    bool vorBlockEnde(double ms) const;
    // Worker, offline: the script time in microseconds, not rounded, at which the sample
    // versatz samples into the block being rendered begins (live: the time reached).
    double zeitVonVersatz(int64_t versatz) const;
    // Worker: the script time in microseconds, given the steady time since the worker's start.
    int64_t zeit(int64_t seitStartUs);
    // Worker: the tick at that time has run.
    void erreicht(int64_t us);
    // Wakes every waiting block for good (the worker is ending or never started).
    void beenden();

private:
    // The sample at script time ms, counted from the offline span's start.
    double probeVon(double ms) const;

    std::atomic<bool> offline{false}, ende{false}, warVorher{true}, begonnen{false};
    std::atomic<int64_t> zielUs{0}, erreichtUs{-1}, letzteUs{0}, blockAnfangUs{0};
    // The offline span: script time ankerUs at its start, samples rendered since then at the
    // block's start, and the rate they are counted at (audio thread writes, worker reads).
    std::atomic<int64_t> ankerUs{0}, blockAnfangProbe{0}, blockEndeProbe{0};
    std::atomic<double> ankerRate{0.0};
    int64_t probenSeitAnker = 0;   // audio thread
    int64_t versatzUs = 0;         // worker: live time = steady time + versatz
    // Worker: where the transport's beat is counted from offline.
    bool schlagAnkerGilt = false;
    int64_t schlagAnkerUs = 0;
    double schlagAnkerPpq = 0.0, schlagAnkerBpm = 0.0;
    std::mutex sperre;
    std::condition_variable weiter;
    OfflineFrist frist;
};

} // namespace vyxvst
