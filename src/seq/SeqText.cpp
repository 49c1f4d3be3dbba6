#include "SeqText.h"

#include <charconv>
#include <climits>

namespace vyxvst
{
namespace
{
std::string_view ohneLeerraum(std::string_view t)
{
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r')))
        ++i;
    return t.substr(i);
}
} // namespace

int fuehrendeGanzzahl(std::string_view text)
{
    std::string_view t = ohneLeerraum(text);
    bool negativ = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-'))
    {
        negativ = t[0] == '-';
        t.remove_prefix(1);
    }
    long long wert = 0;
    for (char c : t)
    {
        if (c < '0' || c > '9')
            break;
        wert = wert * 10 + (c - '0');
        if (wert > static_cast<long long>(INT_MAX) + 1)
        {
            wert = static_cast<long long>(INT_MAX) + 1;
            break;
        }
    }
    if (negativ)
        wert = -wert;
    if (wert > INT_MAX)
        wert = INT_MAX;
    return static_cast<int>(wert);
}

double fuehrendeZahl(std::string_view text)
{
    std::string_view t = ohneLeerraum(text);
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    double wert = 0.0;
    auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    return fehler == std::errc() ? wert : 0.0;
}

} // namespace vyxvst
