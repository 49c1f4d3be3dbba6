#pragma once
// The scale catalogue the sequencer devices name the leader's scale from: the scales of
// the main sequencer's scale table, in the same order.
#include <string>
#include <vector>

namespace vyxvst
{

struct SkalenZeile
{
    std::string name;
    int stufenZahl = 0;
    float periodeCent = 1200.0f;
    std::vector<float> stufenCent;   // one per step, the first one 0
};

const std::vector<SkalenZeile>& skalenKatalog();

// Name of the first row with n steps whose period is within 0.05 cent of periodeCent and
// whose steps each lie within 0.05 cent of stufen[0..n-1], without a leading "Archiv/";
// "" when none matches.
std::string skalenName(int n, float periodeCent, const float* stufen);

} // namespace vyxvst
