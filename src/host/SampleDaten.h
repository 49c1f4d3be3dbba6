#pragma once
#include <cstdint>

// Non-owning view of a loaded sample handed to engines. The samples are always at
// 48 kHz; `rate` is the rate of the source file. `rechts` equals `links` for mono.
struct SampleDaten
{
    const float* links = nullptr;
    const float* rechts = nullptr;
    int64_t frames = 0;
    int32_t kanaele = 1;
    double rate = 48000.0;
    const char* name = "";
};
