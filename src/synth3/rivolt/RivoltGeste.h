#pragma once
// The recorded gesture as state text, and its hand-over between the thread that loads and
// saves the state and the audio thread that records into it and plays it back.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include "RivoltModell.h"

namespace vyxquib::rivolt
{

// Every non-zero value as "index:value;" (index 3 step + channel), each value in the
// shortest form that reads back to the same float, without the process locale.
std::string gesteText(const float* geste);

// Reads such a text into aus (all 768 values, zeros where the text names none). Parsing
// stops at the first bad separator or number; the entries before it count. False when
// not a single entry could be read from a text that is not empty: nothing is written then.
bool gesteLesen(const std::string& text, float* aus);

class GestenUebergabe
{
public:
    // Message thread: a text to be taken at the next block; false (nothing changes) when refused.
    bool laden(const std::string& text);
    // Message thread: the gesture as the audio thread last published it, or a load not yet taken.
    std::string text();

    // Audio thread, block start: copies a new load into geste; true when it did.
    bool abholen(float* geste);
    // Audio thread, after a block that changed the gesture (or took a load).
    void veroeffentlichen(const float* geste);

private:
    std::mutex schreiber;   // message side only: one load or text at a time
    std::atomic<uint32_t> eingangVersion{0};
    std::atomic<float> eingang[gesteWerte] = {};
    std::atomic<uint32_t> ausgangVersion{0};
    std::atomic<float> ausgang[gesteWerte] = {};
    std::atomic<uint32_t> genommen{0};   // the load the published gesture contains

    // Audio thread only
    uint32_t gesehen = 0;
    uint32_t offen = 0;   // taken, not yet published
    float kopie[gesteWerte] = {};
};

} // namespace vyxquib::rivolt
