/*
 * Parses and prints numbers through from_chars and to_chars, which take no notice of the locale,
 * and quotes text for output on one line. Both parsers work alike: trim, drop a leading plus, then
 * require that the whole rest is used up. A failure comes back as an empty optional, so callers
 * choose their own message or default.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vyxrender::NumberText
{

namespace
{
    std::string trimmed(const std::string& text)
    {
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return {};
        const auto last = text.find_last_not_of(" \t\r\n");
        return text.substr(first, last - first + 1);
    }
}

std::optional<double> parseDouble(const std::string& text)
{
    auto t = trimmed(text);
    // from_chars takes a minus sign but no plus, so "+0.5" has to lose its sign first.
    if (! t.empty() && t.front() == '+')
        t.erase(0, 1);
    if (t.empty())
        return std::nullopt;
    double value = 0.0;
    const auto* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data(), end, value, std::chars_format::general);
    // The pointer check refuses trailing text such as "1.5x"; the finite check refuses "inf" and
    // "nan", which from_chars accepts.
    if (ec != std::errc() || ptr != end || ! std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> parseInteger(const std::string& text)
{
    auto t = trimmed(text);
    if (! t.empty() && t.front() == '+')
        t.erase(0, 1);
    if (t.empty())
        return std::nullopt;
    long long value = 0;
    const auto* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data(), end, value);
    // A number too large for long long gives an error code, and "1.5" stops at the point, so both
    // are refused.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::string format(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value,
                                         std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "nan";
    std::string out(buffer, ptr);
    // Nothing but zeros is left when a value rounds to zero: -0.0004 at 3 decimals becomes
    // "0.000", while -0.0006 stays "-0.001".
    if (out == "-0" || out.find_first_not_of("-0.") == std::string::npos)
        if (out.front() == '-')
            out.erase(0, 1); // no "-0.000" for tiny negatives
    return out;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    // As unsigned char, bytes from 0x80 up are not below 0x20, so UTF-8 text passes through
    // unchanged.
    for (const unsigned char c : text)
    {
        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20)
                {
                    char hex[8];
                    std::snprintf(hex, sizeof(hex), "\\x%02x", c);
                    out += hex;
                }
                else
                {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

} // namespace vyxrender::NumberText
