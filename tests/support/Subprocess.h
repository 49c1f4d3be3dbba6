#pragma once

#include <string>
#include <vector>

namespace vyxtest
{
// Runs a program to completion with its output captured, telling a normal exit from a
// crash (which a test must never accept as "failed cleanly").
struct SubprocessResult
{
    int exitCode = -1;   // valid when the program exited
    int signal = 0;      // non-zero when a signal ended it
    bool timedOut = false;
    std::string out;
    std::string err;

    // It exited by itself with this code.
    bool exitedWith(int code) const { return signal == 0 && ! timedOut && exitCode == code; }
    // How it ended, with both outputs, for a failure message.
    std::string describe() const;
};

// Runs args[0] (looked up on PATH) with the rest as its arguments; killed at the timeout.
SubprocessResult runSubprocess(const std::vector<std::string>& args, int timeoutSeconds = 120);
} // namespace vyxtest
