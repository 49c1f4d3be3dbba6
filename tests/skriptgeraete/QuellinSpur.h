#pragma once
// A quellin device state made by hand, for tests that play it in its engine host or through
// the bundle.
#include <string>
#include <vector>

namespace vyxtest
{
// One quarter-beat note of degree 0 on each listed beat of a one-bar track, as a device state.
inline std::string quellinSpur(const std::vector<int>& beats)
{
    static const char* alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.";
    auto ziffern = [](int wert, int n) {
        std::string s(static_cast<size_t>(n), '0');
        for (int i = n - 1; i >= 0; --i, wert /= 64)
            s[static_cast<size_t>(i)] = alphabet[wert % 64];
        return s;
    };
    // Positions are (x + 16) x 16 with x in degrees: the middle of degree 0 is 264.
    std::string t = "M1" + ziffern(16, 2) + ziffern(static_cast<int>(beats.size()) * 2, 2);
    for (int b : beats)
        t += ziffern(b * 192, 3) + ziffern(264, 2) + ziffern(50, 1) + "1" + ziffern(b * 192 + 48, 3) + ziffern(264, 2)
             + ziffern(50, 1) + "0";
    return "{\"v\":1,\"presets\":\"\",\"tracks\":\"" + t + ",,,\"}";
}
} // namespace vyxtest
