/*
 * Turns a key into a scale and a sample path into a short display name or match message, keeping
 * no state between calls.
 */
#include "GrebbinSuche.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace grebbin
{

nolm::Skala skalaAusTonart(int grundton, int modus)
{
    nolm::Skala s;
    s.grundton = grundton;
    s.periodeCent = 1200.0;
    if (modus == 1)
        s.stufenCent = {0, 200, 400, 500, 700, 900, 1100};
    else if (modus == 2)
        s.stufenCent = {0, 200, 300, 500, 700, 800, 1000};
    else
        s.stufenCent = {0, 200, 400, 700, 900};
    return s;
}

std::string slotAnzeigeName(const std::string& pfad)
{
    if (pfad == "@start")
        return "Start set";
    const auto p = pfad.find_last_of("/\\");
    return p == std::string::npos ? pfad : pfad.substr(p + 1);
}

std::string treffMeldung(const std::string& pfad, double halbtoene)
{
    std::string m = slotAnzeigeName(pfad);
    // Zero, NaN and infinity leave the suffix out.
    if (halbtoene != 0.0 && std::isfinite(halbtoene))
    {
        char z[32];
        // The plus flag prints the sign for upward shifts too: 2 gives " (+2 st)".
        std::snprintf(z, sizeof z, " (%+.0f st)", halbtoene);
        m += z;
    }
    return m;
}

} // namespace grebbin
