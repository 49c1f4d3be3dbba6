#pragma once
// The example pattern: a five-track groove of free-running loops (4, 4, 1.75, 10/3 and
// 5 beats) with the five default sounds, as a state text with its "ui".
#include <string>

namespace moffra
{

// The example state text (pattern and "ui").
const std::string& beispielMuster();
// The start state of a new kernel: the example's loops and sounds without hits and without "folders".
const std::string& startZustand();

} // namespace moffra
