#pragma once
// A file read through its descriptor, at most a length fixed when it was opened. juce::File
// holds its path as a UTF-8 string, which changes the bytes of a name that is no UTF-8, and a
// file that grows after its size was checked must not be read past that size.
#include <atomic>
#include <cstdint>
#include <string>

#include <juce_core/juce_core.h>

namespace vyxbib
{

// Opens a regular file for reading by its bytes, without blocking (a FIFO named like media
// would wait for a writer forever) and not as a controlling terminal. Returns the descriptor
// and its size in bytes, or -1 for anything that is not a regular file.
int regulaereDateiOeffnen(const std::string& pfad, int64_t& bytes);
// True when something other than a regular file (a FIFO, a device, a socket, a folder) stands
// at pfad: for a status that says why a load was refused. stat() does not wait on a FIFO.
bool keineRegulaereDatei(const std::string& pfad);

class DateiStrom final : public juce::InputStream
{
public:
    // Takes over fd and reads at most laenge bytes of it. While abbruch (may be null) is set,
    // every read gives nothing, so a long reader stops soon after its owner asks.
    DateiStrom(int fd, juce::int64 laenge, const std::atomic<bool>* abbruch = nullptr);
    ~DateiStrom() override;

    juce::int64 getTotalLength() override { return laenge; }
    // Also once abbruch is set: a decoder that meets an empty read where no end is would read
    // again for ever (FLAC's frame search does), so a stop must look like the end.
    bool isExhausted() override
    {
        return pos >= laenge || (abbruch != nullptr && abbruch->load(std::memory_order_relaxed));
    }
    juce::int64 getPosition() override { return pos; }
    bool setPosition(juce::int64 neu) override;
    int read(void* ziel, int anzahl) override;

private:
    int fd;
    juce::int64 laenge;
    juce::int64 pos = 0;
    const std::atomic<bool>* abbruch;
};

} // namespace vyxbib
