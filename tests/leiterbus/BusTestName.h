#pragma once
// A section name of the test's own, so a test never touches a running session's bus.
#include <string>
#include <unistd.h>

inline std::string testBusName(const char* wozu)
{
    return "/vyxtest_" + std::string(wozu) + "_" + std::to_string(static_cast<long>(getpid()));
}
