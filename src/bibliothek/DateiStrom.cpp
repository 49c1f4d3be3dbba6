/*
 * Opens regular files as descriptors and serves them as a stream that reads by explicit offset and
 * stops at the length it was given.
 */
#include "DateiStrom.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyxbib
{

int regulaereDateiOeffnen(const std::string& pfad, int64_t& bytes)
{
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    // The check uses the open descriptor, not the path, so the file that was judged is the one
    // that gets read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return -1;
    }
    bytes = int64_t(st.st_size);
    return fd;
}

bool keineRegulaereDatei(const std::string& pfad)
{
    struct stat st;
    return ::stat(pfad.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

DateiStrom::DateiStrom(int fd, juce::int64 laenge, const std::atomic<bool>* abbruch)
    : fd(fd), laenge(std::max<juce::int64>(0, laenge)), abbruch(abbruch)
{
}

DateiStrom::~DateiStrom()
{
    ::close(fd);
}

bool DateiStrom::setPosition(juce::int64 neu)
{
    pos = std::clamp<juce::int64>(neu, 0, laenge);
    return true;
}

int DateiStrom::read(void* ziel, int anzahl)
{
    int gelesen = 0;
    // With laenge 100 and pos 90, a request for 50 becomes 10; a negative request becomes 0.
    anzahl = int(std::min<juce::int64>(std::max(anzahl, 0), laenge - pos));
    while (gelesen < anzahl)
    {
        if (abbruch != nullptr && abbruch->load(std::memory_order_relaxed))
            break;
        const ssize_t n = ::pread(fd, static_cast<char*>(ziel) + gelesen, size_t(anzahl - gelesen), off_t(pos));
        if (n < 0 && errno == EINTR)
            continue;
        // An error or an early end of the file gives a short count, not an exception.
        if (n <= 0)
            break;
        gelesen += int(n);
        pos += n;
    }
    return gelesen;
}

} // namespace vyxbib
