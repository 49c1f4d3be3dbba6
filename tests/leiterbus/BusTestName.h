#pragma once
// A section name of the test's own, so a test never touches a running session's bus.
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

inline std::string testBusName(const char* wozu)
{
    return "/vyxtest_" + std::string(wozu) + "_" + std::to_string(static_cast<long>(getpid()));
}

// The size of a named section as the system keeps it.
inline off_t abschnittGroesse(const std::string& name)
{
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    struct stat st {};
    fstat(fd, &st);
    close(fd);
    return st.st_size;
}
