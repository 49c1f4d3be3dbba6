/*
 * Runs a child process that keeps overwriting channel slots on the leader bus, so that a reader
 * elsewhere meets odd values and torn images while it works. The child maps the section, then
 * loops without end: build a whole image in private memory, publish it to a random slot, sleep for
 * less than 1.5 ms. An image is either raw bytes or filled field by field, section after section,
 * with plausible and extreme values mixed. All choices come from one generator, so a seed repeats
 * the same order of choices, though not the clock values or the timing.
 */
#include "BusStoerer.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include "host/LeiterBus.h"

namespace vyxsoak
{
namespace
{
using namespace vyxvst;

// The caller's table is built in full before the pick, so random entries in it advance the
// generator even when they are not chosen.
template <typename T, size_t N>
T eins(std::mt19937_64& z, const T (&w)[N])
{
    return w[z() % N];
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

void abschnittBauen(BusAbschnitt& a, std::mt19937_64& z, double vorher)
{
    const double beginne[] = {vorher + 4.0, vorher, vorher - 1.0, -1e300, 1e300, NAN, -INFINITY, INFINITY, 0.0, 1e-300};
    // Two times in three the start lies 1 to 16 after the previous one, so the order holds;
    // otherwise it may be equal, earlier or not finite.
    a.beginn = z() % 3 ? vorher + 1.0 + (double) (z() % 16) : eins(z, beginne);
    const int32_t ganz[] = {0, 5, 11, 12, -1, 72, 73, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    a.grundton = z() % 2 ? (int32_t) (z() % 12) : eins(z, ganz);
    a.stufenZahl = z() % 2 ? 1 + (int32_t) (z() % busStufenMax) : eins(z, ganz);
    const float perioden[] = {1200.0f, 0.0f, -1200.0f, 1e-30f, 1e-6f, 0.01f, 1.0f, 1e30f, FLT_MAX, nan, INFINITY, 1e-40f, 1.0e7f};
    a.periodeCent = z() % 3 ? 1200.0f : eins(z, perioden);
    // Drawn once for the section: 0 spaces the steps evenly, 1 picks anew for each step, and 2 to
    // 5 fill all steps with that one table entry.
    const int stufenArt = (int) (z() % 6);
    for (int i = 0; i < busStufenMax; ++i)
    {
        // The clamp keeps the divisor at 1 or more when the step count is zero or negative. With
        // 12 steps in 1200 cents, step 7 gets 700.
        const float gleichmaessig = (float) i * a.periodeCent / (float) std::max(1, std::min(a.stufenZahl, busStufenMax));
        const float schrittWerte[] = {gleichmaessig, (float) (z() % 2400) - 1200.0f, 1e30f, -1e30f, nan, 0.0f,
                                      a.periodeCent, (float) (busStufenMax - i) * 100.0f, 1e-40f};
        a.stufenCent[i] = stufenArt == 0 ? gleichmaessig : stufenArt == 1 ? eins(z, schrittWerte) : schrittWerte[stufenArt];
    }
    const int32_t akkorde[] = {0, 1, 3, 8, 9, -1, 255, std::numeric_limits<int32_t>::max()};
    a.akkordZahl = z() % 2 ? (int32_t) (z() % 9) : eins(z, akkorde);
    for (auto& n : a.akkordNoten)
        n = (uint8_t) z();
}

void bildBauen(BusPlatz& b, std::mt19937_64& z)
{
    const int64_t jetzt = jetztMs();
    // The current time is listed three times to make a live stamp more likely; two others lie just
    // either side of 1500 ms of age.
    const int64_t herzen[] = {jetzt, jetzt, jetzt, jetzt + 1000000, jetzt - 1499, jetzt - 1501, 0,
                              std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), -jetzt};
    if (z() % 4 == 0)
    {
        // Random bytes after the header, with a heartbeat that usually says alive.
        auto* bytes = reinterpret_cast<uint8_t*>(&b);
        for (size_t i = 0; i < sizeof(BusPlatz); ++i)
            bytes[i] = (uint8_t) z();
        if (z() % 4 != 0)
            b.herzschlagMs = jetzt;
        return;
    }
    b.herzschlagMs = eins(z, herzen);
    const float a4s[] = {440.0f, 0.0f, -440.0f, nan, INFINITY, 1e30f, 100.0001f, 1e-30f, 20000.0f, 415.3f};
    b.a4Hz = eins(z, a4s);
    const int32_t zahlen[] = {0, 1, 2, 63, 64, 65, -1, 1000, std::numeric_limits<int32_t>::max(),
                              std::numeric_limits<int32_t>::min()};
    b.abschnittZahl = z() % 2 ? (int32_t) (z() % (busAbschnittMax + 1)) : eins(z, zahlen);
    abschnittBauen(b.basis, z, 0.0);
    const uint64_t ketten[] = {0, z(), Kettenwort{KettenModus::abwaerts, {255, 255, 255, 255, 255, 255}}.packen(),
                               Kettenwort{KettenModus::ebenen, {1, 0, 255, 3, 7, 128}}.packen()};
    kettenBitsSetzen(b.basis, eins(z, ketten));
    double vorher = 0.0;
    for (auto& a : b.abschnitte)
    {
        abschnittBauen(a, z, vorher);
        // Keeps the last finite start as the base, since a NaN or infinity would otherwise spread
        // to the starts after it.
        vorher = std::isfinite(a.beginn) ? a.beginn : vorher;
    }
}

[[noreturn]] void schreiberLauf(uint64_t seed)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    BusKopf* kopf = busAbbilden(busName());
    // Leaves without running the exit handlers or flushing the buffers inherited from the parent.
    if (kopf == nullptr)
        _exit(2);
    std::mt19937_64 z(seed);
    auto bild = std::make_unique<BusPlatz>();
    for (;;)
    {
        BusPlatz* ziel = busPlatz(kopf, (int) (z() % busKanalZahl));
        bildBauen(*bild, z);
        if (z() % 5 == 0)
        {
            // Written past the seqlock: the reader may meet a half-written image.
            std::memcpy(reinterpret_cast<uint8_t*>(ziel) + busBildAnfang,
                        reinterpret_cast<const uint8_t*>(bild.get()) + busBildAnfang, busBildGroesse);
        }
        else
            busSchreiben(ziel, bild.get());
        if (z() % 8 == 0)
            kopf->oktave[z() % busKanalZahl] = (int8_t) z();
        usleep((useconds_t) (z() % 1500));
    }
}
} // namespace

pid_t busStoererStarten(uint64_t seed)
{
    const pid_t kind = fork();
    if (kind == 0)
        schreiberLauf(seed);
    // Give the writer a moment to create the section with its first image.
    usleep(20000);
    return kind;
}

} // namespace vyxsoak
