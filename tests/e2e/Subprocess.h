#pragma once

#include <string>
#include <vector>

// Runs a program to completion with its output captured, telling a normal exit from a
// crash (which a test must never accept as "failed cleanly").
struct SubprocessResult
{
    int exitCode = -1;   // valid when the program exited
    int signal = 0;      // non-zero when a signal ended it
    bool timedOut = false;
    std::string out;
    std::string err;

    bool exitedWith(int code) const { return signal == 0 && ! timedOut && exitCode == code; }
    std::string describe() const;
};

SubprocessResult runSubprocess(const std::vector<std::string>& args, int timeoutSeconds = 120);
