// The effects that snap pitches to a followed scale must finish for any period, even one
// that no follower should let through, and snap exactly as before for real scales.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

#include "effekt1/lorrow/Lorrow.h"
#include "effekt1/ossiv/Ossiv.h"

namespace
{

constexpr double inf = std::numeric_limits<double>::infinity();

// Runs f in a child that is killed after a few seconds; true when it returned.
bool endetRechtzeitig(const std::function<void()>& f)
{
    const pid_t kind = fork();
    if (kind == 0)
    {
        alarm(5);
        f();
        _exit(0);
    }
    int status = 0;
    waitpid(kind, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The nearest tone of the scale over all periods from -40 to 40.
double naechsterTon(double c, double periode, const double* stufen, int n)
{
    double best = 0, abstand = 1e300;
    for (int m = -40; m <= 40; ++m)
        for (int j = 0; j < n; ++j)
        {
            const double k = m * periode + stufen[j];
            if (std::fabs(k - c) < abstand)
            {
                abstand = std::fabs(k - c);
                best = k;
            }
        }
    return best;
}

} // namespace

TEST(SkalaGrenzen, LorrowSnapsToTheNearestToneAndFinishesForAnyPeriod)
{
    const float major[] = {0, 200, 400, 500, 700, 900, 1100};
    const float tritave[] = {0, 146, 293, 439, 585, 732, 878, 1024, 1170, 1317, 1463, 1609, 1756};
    struct Fall { const char* name; const float* cent; int n; float periode; };
    const Fall real[] = {{"major", major, 7, 1200.0f}, {"tritave", tritave, 13, 1901.96f}};
    for (const auto& f : real)
    {
        vyxquib::Lorrow l;
        l.setzeSkala(true, f.cent, f.n, f.periode);
        double stufen[16];
        for (int j = 0; j < f.n; ++j) stufen[j] = f.cent[j];
        for (double x = -23.9; x < 24.0; x += 0.37)
        {
            const double erwartet = std::clamp(naechsterTon(100.0 * x, f.periode, stufen, f.n) / 100.0, -24.0, 24.0);
            EXPECT_DOUBLE_EQ(l.quantisiere(x), erwartet) << f.name << " at " << x;
        }
    }

    // A period next to zero, denormal or infinite: k = floor(c / p) is beyond 2^53 or
    // infinite, where a floating-point loop counter no longer advances.
    const float kleine[] = {0.0f, 1e-30f};
    const float denormal[] = {0.0f, 1e-42f};
    const Fall schlecht[] = {{"tiny last step", kleine, 2, 0.5f}, {"denormal", denormal, 2, 0.1f}};
    for (const auto& f : schlecht)
        EXPECT_TRUE(endetRechtzeitig([&] {
            vyxquib::Lorrow l;
            l.setzeSkala(true, f.cent, f.n, f.periode);
            for (double x = -24; x <= 24; x += 0.5)
                if (!std::isfinite(l.quantisiere(x)))
                    _exit(3);
        })) << f.name;
}

TEST(SkalaGrenzen, OssivPullFinishesForAnyPeriod)
{
    for (const double periode : {1e-30, 4.9e-324, inf, -inf})
        EXPECT_TRUE(endetRechtzeitig([&] {
            vyxquib::OssivSkala s;
            s.periodeCent = periode;
            s.anzahl = 2;
            s.cent[1] = 1e-30;
            double verhaeltnis[16], aus[16];
            for (int k = 0; k < 16; ++k) verhaeltnis[k] = 1.0 + k * 0.7;
            vyxquib::Ossiv::zugZurSkala(verhaeltnis, s, 0.5, aus);
        })) << periode;
}
