// A writer in one process and a reader in another share a real section; the reader
// must never accept a torn image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "BusTestName.h"
#include "host/LeiterBus.h"

using namespace vyxvst;

namespace
{

// Every word of the image after the generation carries the same number, so any mix of
// two publications shows up as two different words.
void bildFuellen(BusPlatz& bild, uint32_t n)
{
    auto* w = reinterpret_cast<uint32_t*>(&bild);
    for (size_t i = 2; i < sizeof(BusPlatz) / 4; ++i)
        w[i] = n;
}

bool bildEinheitlich(const BusPlatz& kopie, uint32_t& n)
{
    const auto* w = reinterpret_cast<const uint32_t*>(&kopie);
    n = w[2];
    for (size_t i = 3; i < sizeof(BusPlatz) / 4; ++i)
        if (w[i] != n)
            return false;
    return true;
}

[[noreturn]] void schreiberLauf(const std::string& name)
{
    BusKopf* k = busAbbilden(name);
    if (k == nullptr)
        _exit(2);
    auto bild = std::make_unique<BusPlatz>();
    BusPlatz* ziel = busPlatz(k, 1);
    // oktave[0] = 1 is the reader's stop sign; oktave[1] = 1 says the writer runs.
    __atomic_store_n(&k->oktave[1], int8_t {1}, __ATOMIC_RELEASE);
    for (uint32_t n = 1; __atomic_load_n(&k->oktave[0], __ATOMIC_ACQUIRE) == 0; ++n)
    {
        bildFuellen(*bild, n);
        busSchreiben(ziel, bild.get());
        // Pauses of varying length, so reads both collide with writes and get through.
        for (volatile uint32_t i = 0; i < (n % 32) * 3000; ++i)
        {
        }
    }
    _exit(0);
}

} // namespace

TEST(BusZweiProzesse, ReaderNeverAcceptsATornImage)
{
    const std::string name = testBusName("zwei");
    BusKopf* k = busAbbilden(name);
    ASSERT_NE(k, nullptr);
    const pid_t kind = fork();
    ASSERT_GE(kind, 0);
    if (kind == 0)
        schreiberLauf(name);

    while (__atomic_load_n(&k->oktave[1], __ATOMIC_ACQUIRE) == 0)
        usleep(100);

    auto kopie = std::make_unique<BusPlatz>();
    const BusPlatz* quelle = busPlatz(k, 1);
    int angenommen = 0, abgelehnt = 0, zerrissen = 0;
    uint32_t letzte = 0, letzteSequenz = 0, letzteGeneration = 0;
    bool rueckwaerts = false;
    const int64_t ende = jetztMs() + 3000;
    while (angenommen < 20000 && jetztMs() < ende)
    {
        uint32_t s = 0;
        if (!busLesen(quelle, kopie.get(), &s))
        {
            ++abgelehnt;
            continue;
        }
        ++angenommen;
        uint32_t n = 0;
        if (!bildEinheitlich(*kopie, n))
            ++zerrissen;
        EXPECT_EQ(s % 2, 0u);
        if (n < letzte || s < letzteSequenz)
            rueckwaerts = true;
        letzte = n;
        letzteGeneration = kopie->generation;
        letzteSequenz = s;
    }
    __atomic_store_n(&k->oktave[0], int8_t {1}, __ATOMIC_RELEASE);
    int status = 0;
    waitpid(kind, &status, 0);
    busEntfernen(name);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(angenommen, 5000) << abgelehnt << " rejected";
    std::printf("%d accepted, %d rejected\n", angenommen, abgelehnt);
    EXPECT_EQ(zerrissen, 0) << angenommen << " accepted, " << abgelehnt << " rejected";
    EXPECT_FALSE(rueckwaerts);
    // The generation counts every publication: it equals the writer's number.
    EXPECT_EQ(letzteGeneration, letzte);
}
