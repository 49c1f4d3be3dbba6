#pragma once
// Constants and small helpers shared by the files of VyxProcessor; not for other users.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vyxvst::vyxintern
{
constexpr float keinWert = std::numeric_limits<float>::quiet_NaN();
constexpr int kernStueck = 1024;        // kernel block at 48 kHz
constexpr int umrechnungsSchritt = 32;  // 48 kHz step between rate-conversion passes
constexpr int hostStueck = 512;         // host samples converted per pass

// Appends x with a fixed number of decimals, independent of the locale.
inline void zahlAnhaengen(std::string& s, double x, int nachkomma)
{
    char puffer[64];
    if (!std::isfinite(x))
        x = 0.0;
    auto r = std::to_chars(puffer, puffer + sizeof(puffer), x, std::chars_format::fixed, nachkomma);
    s.append(puffer, r.ec == std::errc() ? r.ptr : puffer);
}
} // namespace vyxvst::vyxintern
