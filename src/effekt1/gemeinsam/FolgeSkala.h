#pragma once
// The scale an effect kernel that follows hands to its engine while no leader is live:
// the major scale on the chosen root, period 1200 cents, A4 = 440 Hz.

namespace vyxvst
{
struct FolgeSkala
{
    static constexpr float stufenCent[7] = {0.0f, 200.0f, 400.0f, 500.0f, 700.0f, 900.0f, 1100.0f};
    static constexpr int stufenZahl = 7;
    static constexpr float periodeCent = 1200.0f;
    static constexpr double a4Hz = 440.0;
};
} // namespace vyxvst
