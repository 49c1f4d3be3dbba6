#pragma once
// A short text written by one thread (the audio thread) and read by others, without a
// lock: the words are atomics and a sequence counter lets a reader retry a torn copy.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace vyxplekka
{

template <int Bytes>
class TextFach
{
public:
    static_assert(Bytes % 8 == 0);

    // Stores text (cut to Bytes - 1 bytes); one writer only. Never allocates.
    void schreiben(const char* text)
    {
        char puffer[Bytes] = {};
        if (text != nullptr) std::memcpy(puffer, text, std::min<size_t>(std::strlen(text), Bytes - 1));
        const uint32_t s = sequenz.load(std::memory_order_relaxed);
        sequenz.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (int i = 0; i < Bytes / 8; ++i)
        {
            uint64_t w = 0;
            std::memcpy(&w, puffer + 8 * i, 8);
            worte[i].store(w, std::memory_order_relaxed);
        }
        sequenz.store(s + 2, std::memory_order_release);
    }

    // Copies the text into ziel (Bytes long); the last complete text when a write interferes.
    void lesen(char* ziel) const
    {
        for (int versuch = 0; versuch < 64; ++versuch)
        {
            const uint32_t s = sequenz.load(std::memory_order_acquire);
            if (s & 1u) continue;
            for (int i = 0; i < Bytes / 8; ++i)
            {
                const uint64_t w = worte[i].load(std::memory_order_relaxed);
                std::memcpy(ziel + 8 * i, &w, 8);
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequenz.load(std::memory_order_relaxed) == s) break;
        }
        ziel[Bytes - 1] = 0;
    }

    std::string text() const
    {
        char puffer[Bytes];
        lesen(puffer);
        return puffer;
    }

private:
    std::atomic<uint32_t> sequenz{0};
    std::atomic<uint64_t> worte[Bytes / 8] = {};
};

} // namespace vyxplekka
