#pragma once
// The host transport of one block as a worker kernel's clock partner sees it: written once
// per block on the audio thread, read by threads that relay clock words from other
// instances. A sequence counter instead of a lock, so the audio thread never waits.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vyxvst
{

class TransportUhr
{
public:
    struct Stand
    {
        bool gueltig = false, laeuft = false;
        double ppqStart = 0.0, ppqEnde = 0.0;   // block start and end in quarter notes
        double bpm = 120.0;
        int64_t zeitNs = 0;                     // steady clock at the block
    };

    // Audio thread: the block's transport (a tempo not > 0 reads as 120), stamped now.
    void setzen(bool laeuft, double bpm, double ppqStart, double ppqEnde);
    // The same with a given steady time in nanoseconds.
    void setzen(bool laeuft, double bpm, double ppqStart, double ppqEnde, int64_t zeitNs);
    // A consistent copy of the last block's transport.
    Stand lesen() const;

    // A clock pulse ("puls", sender, delay in 1/480 quarters, ...) from another instance:
    // its delay is lowered by how far the audio output runs ahead of the engine, plus
    // blockFrames at rate, to whole ticks and never below 0. Other messages, and any while
    // not playing, stay.
    void pulsAnpassen(std::vector<std::string>& nachricht, double blockFrames, double rate) const;
    // The same at a given steady time in nanoseconds.
    void pulsAnpassen(std::vector<std::string>& nachricht, double blockFrames, double rate, int64_t jetztNs) const;

    // Steady clock now in nanoseconds.
    static int64_t jetztNs();

private:
    std::atomic<uint32_t> folge{0};   // odd while a block is being written
    std::atomic<bool> gueltig{false}, laeuft{false};
    std::atomic<double> ppqStart{0.0}, ppqEnde{0.0}, bpm{120.0};
    std::atomic<int64_t> zeitNs{0};
};

} // namespace vyxvst
