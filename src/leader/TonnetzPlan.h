#pragma once
// The page's Tonnetz walk settings and their saved text "tn1;...". (The walk itself lives
// with the generator.)
#include <cstdint>
#include <string>
#include <string_view>

namespace vyxvst
{

struct TonnetzPlan
{
    bool an = false;
    int32_t start = 1;   // 1..9999
    int32_t takte = 1;   // 1..16
    int32_t wdh = 1;     // 1..8
    int32_t grad = 0;    // 0..99
    bool moll = false;
    std::string wort;    // op letters
    double lage = -300.0;
};

std::string tonnetzPlanText(const TonnetzPlan& p);
// False (and plan unchanged) unless the text is a well-formed "tn1;" text in range.
bool tonnetzPlanLesen(std::string_view text, TonnetzPlan& plan);

} // namespace vyxvst
