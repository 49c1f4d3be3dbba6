#include "SchlagZeit.h"

#include <charconv>
#include <cmath>

namespace vyxvst
{

namespace
{
// Not a number to the scripts, so a listener that leaves it on reads it as a text.
constexpr char zeichen = '@';
} // namespace

void schlagZeitAnhaengen(std::vector<std::string>& worte, int64_t probe48)
{
    if (probe48 >= 0)
        worte.push_back(zeichen + std::to_string(probe48));
}

int64_t schlagZeitNehmen(std::vector<std::string>& worte)
{
    if (worte.size() < 2 || worte.back().size() < 2 || worte.back()[0] != zeichen)
        return -1;
    const std::string& w = worte.back();
    int64_t p = -1;
    const auto r = std::from_chars(w.data() + 1, w.data() + w.size(), p);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size() || p < 0)
        return -1;
    worte.pop_back();
    return p;
}

int64_t schlagZeitProbe(int64_t probe48, double rate)
{
    // As the slot places a converting kernel's own MIDI: its sample t leaves as host sample t / h.
    return std::llround(static_cast<double>(probe48) * rate / 48000.0);
}

} // namespace vyxvst
