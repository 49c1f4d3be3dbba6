/*
 * Iterates the bare logistic map, without the reseeding of snarrowKarte, and writes the values it
 * settles on as JSON rows for 151 values of r.
 */
#include "SnarrowBifurkation.h"

#include <algorithm>
#include <cmath>
#include "modul/JsonText.h"

namespace vyxmuster
{

std::vector<double> snarrowAttraktor(double r)
{
    // Near a period doubling the orbit creeps towards its cycle, hence the long warm-up.
    constexpr int vorlauf = 20000, proben = 512;
    double x = 0.31;
    for (int i = 0; i < vorlauf; ++i)
        x = r * x * (1.0 - x);
    // Whole thousandths make duplicates compare equal; doubles near the same cycle point can
    // differ in their last bits.
    std::vector<int> tausendstel;
    for (int i = 0; i < proben; ++i)
    {
        x = r * x * (1.0 - x);
        tausendstel.push_back((int) std::lround(x * 1000.0));
    }
    std::sort(tausendstel.begin(), tausendstel.end());
    tausendstel.erase(std::unique(tausendstel.begin(), tausendstel.end()), tausendstel.end());
    std::vector<double> werte;
    for (int t : tausendstel)
        werte.push_back(t / 1000.0);
    return werte;
}

std::string snarrowBifurkationJson()
{
    std::string s = "[";
    for (int k = 0; k <= 150; ++k)
    {
        // Dividing a whole number keeps r free of accumulated error: k = 70 gives 3.2, whose row
        // holds 0.513 and 0.799.
        const double r = (250 + k) / 100.0;
        s += k ? ",\n[" : "\n[";
        vyxquib::json::zahl(s, r, 2);
        for (double v : snarrowAttraktor(r))
        {
            s += ',';
            vyxquib::json::zahl(s, v, 3);
        }
        s += ']';
    }
    s += "\n]";
    return s;
}

} // namespace vyxmuster
