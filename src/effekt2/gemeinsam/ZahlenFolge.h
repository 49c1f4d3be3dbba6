#pragma once
// Comma-separated numbers of state texts and page commands, read as strtof would read them
// but without the process locale: leading blanks, an optional sign, one "," skipped after
// each number. A missing or non-finite number refuses the whole list.
#include <charconv>
#include <cmath>

namespace vyxvst
{

// Reads anzahl numbers from [c, ende) into ziel; false at the first missing or non-finite one.
inline bool zahlenFolge(const char* c, const char* ende, float* ziel, int anzahl)
{
    for (int i = 0; i < anzahl; ++i)
    {
        while (c < ende && (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r')) ++c;
        if (c < ende && *c == '+') ++c;
        float v;
        const auto r = std::from_chars(c, ende, v);
        if (r.ec != std::errc() || !std::isfinite(v)) return false;
        ziel[i] = v;
        c = r.ptr;
        if (c < ende && *c == ',') ++c;
    }
    return true;
}

} // namespace vyxvst
