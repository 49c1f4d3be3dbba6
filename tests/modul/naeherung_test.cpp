#include <gtest/gtest.h>

#include <cmath>

#include "modul/Naeherung.h"

using vyxquib::Naeherung;

// The single-precision sine against the library's, over whole and fractional turns, both
// signs and phases far from zero (a voice's phase after hours, a harmonic's multiple).
TEST(Naeherung, SingleSineStaysWithinItsPrecisionEverywhere)
{
    const double basis[] = {0.0, 1.0, -3.0, 12345.0, -98765.0, 1099511627776.0};
    double schlechteste = 0.0;
    for (double b : basis)
        for (int i = 0; i <= 4000; ++i)
        {
            const double phase = b + (i / 4000.0 - 0.5);
            const double wahr = std::sin(2.0 * M_PI * (phase - std::round(phase)));
            const double fehler = std::abs((double) Naeherung::sinZweiPiEinfach(phase) - wahr);
            schlechteste = std::max(schlechteste, fehler);
        }
    EXPECT_LT(schlechteste, 2e-7);
    // Quarter turns land on the extremes and the zeros.
    EXPECT_NEAR(Naeherung::sinZweiPiEinfach(0.25), 1.0f, 1e-7f);
    EXPECT_NEAR(Naeherung::sinZweiPiEinfach(-0.25), -1.0f, 1e-7f);
    EXPECT_EQ(Naeherung::sinZweiPiEinfach(7.0), 0.0f);
    EXPECT_NEAR(Naeherung::sinZweiPiEinfach(0.5), 0.0f, 1e-7f);
}
