#pragma once
// The bifurcation diagram of snarrow's map for its page: per r the values the logistic
// map settles on, to three decimals.
#include <string>
#include <vector>

namespace vyxmuster
{

// The distinct values (rounded to 0.001, ascending) that x <- r x (1 - x) visits from
// 0.31 after a long warm-up.
std::vector<double> snarrowAttraktor(double r);
// The page's table: one row [r, values...] for r = 2.5, 2.51 .. 4.0, as a JSON array.
std::string snarrowBifurkationJson();

} // namespace vyxmuster
