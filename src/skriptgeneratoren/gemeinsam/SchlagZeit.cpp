#include "SchlagZeit.h"

#include <charconv>
#include <cmath>

namespace vyxvst
{

namespace
{
// Not a number to the scripts, so a listener that leaves it on reads it as a text; a song's
// time has the second mark after it.
constexpr char zeichen = '@';
constexpr char liedZeichen = 's';
} // namespace

void schlagZeitAnhaengen(std::vector<std::string>& worte, int64_t probe48)
{
    if (probe48 >= 0)
        worte.push_back(zeichen + std::to_string(probe48));
}

void schlagLiedzeitAnhaengen(std::vector<std::string>& worte, int64_t liedProbe)
{
    if (liedProbe >= 0)
        worte.push_back(std::string{zeichen, liedZeichen} + std::to_string(liedProbe));
}

SchlagZeit schlagZeitNehmen(std::vector<std::string>& worte)
{
    if (worte.size() < 2 || worte.back().size() < 2 || worte.back()[0] != zeichen)
        return {};
    const std::string& w = worte.back();
    const bool lied = w[1] == liedZeichen;
    const char* von = w.data() + (lied ? 2 : 1);
    int64_t p = -1;
    const auto r = std::from_chars(von, w.data() + w.size(), p);
    if (von == w.data() + w.size() || r.ec != std::errc() || r.ptr != w.data() + w.size() || p < 0)
        return {};
    worte.pop_back();
    return {p, lied};
}

int64_t schlagZeitProbe(int64_t probe48, double rate)
{
    // As the slot places a converting kernel's own MIDI: its sample t leaves as host sample t / h.
    return std::llround(static_cast<double>(probe48) * rate / 48000.0);
}

} // namespace vyxvst
