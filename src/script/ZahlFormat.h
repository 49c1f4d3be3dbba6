#pragma once
// The digit algorithms behind the scripts' exact Number.prototype.toFixed, toPrecision
// and toExponential (installed on every context by jsersatz). Plain C++, no engine.

#include <string>

namespace jsersatz
{
// x > 0 and finite: x == ziffern x 10^-stellen exactly; ziffern has no leading zeros.
void dezimalExakt(double x, std::string& ziffern, int& stellen);
// Rounds the digit string to n digits, an exact half upward; true when the rounding
// carried into a new leading digit (the string then has n + 1 digits).
bool stellenRunden(std::string& ziffern, int n);

// The method results for a finite x and an already checked digit count f.
std::string festText(double x, int f);       // toFixed(f), |x| < 1e21
std::string genauText(double x, int f);      // toPrecision(f), 1 <= f <= 100
std::string exponentText(double x, int f);   // toExponential(f), 0 <= f <= 100
} // namespace jsersatz
