// colvane's audio thread never waits for the message thread: while one thread formats the
// state text and the status JSON, loads states, applies fits, sets the lattice and chooses
// programs without pause, every audio block on another thread takes no lock, allocates
// nothing and never sleeps (counted by the real-time test's call catcher).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "colvane/ColvaneMotor.h"
#include "echtzeit/EchtzeitZaehler.h"

namespace ez = vyxtest::echtzeit;

TEST(ColvaneEchtzeit, BloeckeWartenNieAufDenNachrichtenFaden)
{
    if (!ez::abfangAktiv()) GTEST_SKIP() << "the sanitizer catches these calls itself";
    {
        // the catcher sees a lock taken on a counting thread
        std::mutex probe;
        ez::Zaehlung z;
        ez::zaehlen(&z);
        probe.lock();
        probe.unlock();
        ez::zaehlen(nullptr);
        ASSERT_GT(z.anzahl[ez::sperre], 0);
    }
    colvane::ColvaneMotor m;
    m.setzeParam(colvane::pMono, 0);
    std::atomic<bool> fertig {false};
    std::atomic<int> runden {0};
    std::thread nachrichten([&] {
        const float g[24] = {3, -2, 1.5f};
        const uint8_t p[24] = {0, 0, 1};
        int i = 0;
        while (!fertig.load())
        {
            const auto text = m.zustand();
            (void) m.anzeigeJson();
            m.fitAnwenden(g, p, 0.1f, "Held Tone");
            m.ladeZustand(text);
            m.befehl("lat_gain", std::to_string(i % 24) + " " + std::to_string(i % 7));
            m.befehl("note_on", std::to_string(48 + i % 12) + " 0.7");
            m.befehl("lat_preset", (i & 1) ? "odd" : "pin");
            if (i % 16 == 0) m.presetWaehlen(i % 92);
            ++i;
            runden.store(i);
        }
    });
    std::vector<float> l(512), r(512);
    for (int k = 0; k < 4; ++k)
    {
        vyxquib::NotenEreignis e;
        e.typ = 1;
        e.a = (uint8_t) (40 + 5 * k);
        e.b = 100;
        m.ereignis(e);
    }
    int blocke = 0, schlecht = 0;
    const char* erster = nullptr;
    while (blocke < 400 || runden.load() < 200)
    {
        ez::Zaehlung z;
        ez::zaehlen(&z);
        m.rechne(l.data(), r.data(), 512);
        ez::zaehlen(nullptr);
        if (z.summe() > 0)
        {
            ++schlecht;
            if (!erster) erster = z.erster;
        }
        ++blocke;
        if (blocke > 20000) break;
    }
    fertig.store(true);
    nachrichten.join();
    EXPECT_GE(runden.load(), 200);
    EXPECT_EQ(schlecht, 0) << "first caught call: " << (erster ? erster : "");
}
