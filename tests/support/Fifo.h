#pragma once
// A FIFO named like a sample or state file, for tests of loaders that must refuse it without
// opening it (open() for reading waits for a writer for good). At the end anything that still
// waits to read it is let go, so a loader that did open it cannot hold the test for ever.
// Header only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace vyxtest
{

struct Fifo
{
    std::string pfad;
    bool da = false;

    explicit Fifo(std::string p) : pfad(std::move(p)) { da = ::mkfifo(pfad.c_str(), 0600) == 0; }
    ~Fifo()
    {
        const int fd = ::open(pfad.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        ::unlink(pfad.c_str());
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
};

} // namespace vyxtest
