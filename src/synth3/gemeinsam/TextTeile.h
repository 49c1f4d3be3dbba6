#pragma once
// Splitting the readable preset tables into lines, fields and words.
#include <string_view>
#include <vector>
#include "modul/TextZahl.h"

namespace vyxquib
{

// The pieces of s between the separators c, each without surrounding blanks.
inline std::vector<std::string_view> teile(std::string_view s, char c)
{
    std::vector<std::string_view> r;
    size_t a = 0;
    while (true)
    {
        const size_t b = s.find(c, a);
        r.push_back(trimmen(s.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a)));
        if (b == std::string_view::npos) break;
        a = b + 1;
    }
    return r;
}

} // namespace vyxquib
