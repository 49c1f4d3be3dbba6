/*
 * Reads n integers, separated by blanks or an optional comma, into the caller's array and reports
 * whether that worked; on failure the numbers read before it are already written.
 */
#include "GanzzahlText.h"

namespace vyxmuster
{
namespace
{
bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

bool ganzzahlenLesen(std::string_view s, int* aus, int n, bool ganz)
{
    size_t i = 0;
    for (int k = 0; k < n; ++k)
    {
        while (i < s.size() && leer(s[i])) ++i;
        bool negativ = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            negativ = s[i++] == '-';
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            return false;
        long long v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        {
            // Digits past the limit are consumed but no longer added, so v cannot overflow and
            // 99999999999 ends as 1000000000.
            if (v < 1000000000LL)
                v = v * 10 + (s[i] - '0');
            ++i;
        }
        if (v > 1000000000LL) v = 1000000000LL;
        aus[k] = (int) (negativ ? -v : v);
        while (i < s.size() && leer(s[i])) ++i;
        if (i < s.size() && s[i] == ',') ++i;
    }
    if (ganz)
        for (; i < s.size(); ++i)
            if (!leer(s[i]))
                return false;
    return true;
}

} // namespace vyxmuster
