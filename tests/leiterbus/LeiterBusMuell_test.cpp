// Another process can write anything into the leader bus. While a forked writer keeps
// publishing garbage (random images and crafted scale values, mostly with a live heartbeat,
// every few rounds with one no leader writes) on a private section, vyx-render plays every
// module of this build in a Zandrup slot, Follow on as inserted. Each render must end, with
// finite audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "BusTestName.h"
#include "support/RenderTool.h"
#include "host/LeiterBus.h"
#include "host/ModulKatalog.h"

using namespace vyxvst;

namespace
{

constexpr int renderSekunden = 60;   // far beyond a normal render: longer means it hangs
constexpr float keineZahl = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct Zufall
{
    uint64_t s;
    uint64_t naechste()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    int bis(int n) { return static_cast<int>(naechste() % static_cast<uint64_t>(n)); }
    float zahl() { const uint32_t b = static_cast<uint32_t>(naechste()); float f; std::memcpy(&f, &b, 4); return f; }
};

// Values that have broken followers or would: the frozen-lorrow image first.
const float bosePerioden[] = {0.5f, 1e-30f, 1e-40f, -0.0f, 0.0f, keineZahl, inf, -inf, 3e38f, 1.0001f, 9.99f, -1200.0f, 1e6f};
const float boseStufen[] = {1e-30f, 1e-40f, keineZahl, inf, -inf, 3e38f, -3e38f, 1200.0f, -1200.0f, 0.0f};
const int32_t boseZahlen[] = {0, 1, 72, 73, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 8, 9};

void abschnittVerderben(BusAbschnitt& a, Zufall& z)
{
    a.grundton = z.bis(3) == 0 ? static_cast<int32_t>(z.naechste()) : z.bis(12);
    a.stufenZahl = z.bis(3) == 0 ? boseZahlen[z.bis(std::size(boseZahlen))] : 1 + z.bis(busStufenMax);
    a.periodeCent = z.bis(4) == 0 ? 1200.0f : bosePerioden[z.bis(std::size(bosePerioden))];
    for (int i = 0; i < busStufenMax; ++i)
        a.stufenCent[i] = z.bis(2) == 0 ? boseStufen[z.bis(std::size(boseStufen))] : z.zahl();
    if (z.bis(2) == 0)
    {
        // The frozen-lorrow image: tiny period, a last step next to zero.
        a.periodeCent = 0.5f;
        a.stufenZahl = 2;
        a.stufenCent[0] = 0.0f;
        a.stufenCent[1] = 1e-30f;
    }
    a.akkordZahl = boseZahlen[z.bis(std::size(boseZahlen))];
    for (auto& n : a.akkordNoten)
        n = static_cast<uint8_t>(z.naechste());
    const double anfaenge[] = {0.0, -1.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 0.25 * z.bis(64)};
    a.beginn = anfaenge[z.bis(std::size(anfaenge))];
}

void bildVerderben(BusPlatz& b, Zufall& z)
{
    if (z.bis(3) == 0)
    {
        // Random bytes after the header.
        auto* w = reinterpret_cast<uint32_t*>(&b);
        for (size_t i = 1; i < sizeof(BusPlatz) / 4; ++i)
            w[i] = static_cast<uint32_t>(z.naechste());
    }
    else
    {
        abschnittVerderben(b.basis, z);
        for (auto& a : b.abschnitte)
            abschnittVerderben(a, z);
        const float a4[] = {440.0f, keineZahl, inf, 0.0f, -440.0f, 1e30f, 100.5f};
        b.a4Hz = a4[z.bis(std::size(a4))];
    }
    b.abschnittZahl = z.bis(8) == 0 ? boseZahlen[z.bis(std::size(boseZahlen))] : z.bis(busAbschnittMax + 1);
    b.herzschlagMs = jetztMs();
}

// The writer process: publishes on all four channels and keeps the heartbeats fresh until
// killed, or until its parent is gone.
[[noreturn]] void schreiberLauf(const std::string& name, pid_t eltern)
{
    BusKopf* k = busAbbilden(name);
    if (k == nullptr)
        _exit(2);
    auto bild = std::make_unique<BusPlatz>();
    std::memset(static_cast<void*>(bild.get()), 0, sizeof(BusPlatz));
    Zufall z {0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(getpid())};
    for (uint64_t n = 0; getppid() == eltern; ++n)
    {
        const int kanal = static_cast<int>(n % busKanalZahl);
        bildVerderben(*bild, z);
        busSchreiben(busPlatz(k, kanal), bild.get());
        // Heartbeats that overflowed or wrapped a follower's age into a live one.
        const int64_t jetzt = jetztMs();
        const int64_t boseHerzen[] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min() + 1, -1,
                                      std::numeric_limits<int64_t>::max(), jetzt + 60000, jetzt + 86400000};
        for (int c = 0; c < busKanalZahl; ++c)
            herzschlagSetzen(busPlatz(k, c), (n + c) % 4 == 0 ? boseHerzen[z.bis(std::size(boseHerzen))] : jetzt);
        k->oktave[z.bis(busKanalZahl)] = static_cast<int8_t>(z.naechste());
        usleep(100);
    }
    _exit(0);
}

// A private section with its writer, both gone however the test ends.
struct MuellBus
{
    std::string name = testBusName("muell");
    pid_t schreiber = -1;

    MuellBus()
    {
        busEntfernen(name);
        setenv("VYX_LEITERBUS_NAME", name.c_str(), 1);
        const pid_t ich = getpid();
        schreiber = fork();
        if (schreiber == 0)
            schreiberLauf(name, ich);
    }
    ~MuellBus()
    {
        if (schreiber > 0)
        {
            kill(schreiber, SIGKILL);
            waitpid(schreiber, nullptr, 0);
        }
        busEntfernen(name);
        unsetenv("VYX_LEITERBUS_NAME");
    }
    bool schreibt() const { return schreiber > 0 && waitpid(schreiber, nullptr, WNOHANG) == 0; }
};

struct Ergebnis
{
    std::string kennung;
    vyxtest::SubprocessResult lauf;
    bool gehalten = false;
    vyxtest::WavFacts wav;
};

std::string pfad(const juce::File& f) { return f.getFullPathName().toStdString(); }

// One module in a slot (an effect behind an instrument that feeds it), played with the
// transport running in small blocks, so the bus is read often.
Ergebnis rendern(const juce::File& ordner, const ModulDef& def)
{
    Ergebnis e;
    e.kennung = def.kennung;
    const auto demo = ordner.getChildFile(def.kennung);
    demo.createDirectory();
    demo.getChildFile("demo.notes").replaceWithText("0 C3 120 2\n0 G4 110 1\n1 E5 127 1\n");
    const std::string kette = def.art == ModulArt::effekt ? "tavrik\n" + def.kennung + "\n" : def.kennung + "\n";
    demo.getChildFile("demo.modules").replaceWithText(kette);
    const auto aus = ordner.getChildFile(def.kennung + ".wav");
    e.lauf = vyxtest::vyxRender({"--demo", pfad(demo), "--plugin", vyxtest::zandrupBundle(), "--out", pfad(aus),
                                 "--seconds", "2", "--block", "32", "--play", "--json"},
                                renderSekunden);
    if (!e.lauf.exitedWith(0))
        return e;
    const auto summe = juce::JSON::parse(juce::String(e.lauf.out));
    const auto* gehalten = summe["modules"].getArray();
    e.gehalten = gehalten != nullptr && gehalten->contains(juce::String(def.kennung));
    if (e.gehalten)
        e.wav = vyxtest::readWav(aus);
    return e;
}

} // namespace

TEST(BusMuell, EveryModuleRendersToTheEndWhileGarbageIsPublished)
{
    MuellBus bus;
    ASSERT_GT(bus.schreiber, 0) << "fork failed";
    const auto ordner = vyxtest::workFolder();

    // Three renders at a time: the machine is shared.
    const auto& liste = modulListe();
    std::vector<Ergebnis> ergebnisse(liste.size());
    std::mutex m;
    size_t naechstes = 0;
    std::vector<std::thread> arbeiter;
    for (int t = 0; t < 3; ++t)
        arbeiter.emplace_back([&] {
            for (;;)
            {
                size_t i;
                {
                    std::lock_guard<std::mutex> l(m);
                    if (naechstes >= liste.size())
                        return;
                    i = naechstes++;
                }
                ergebnisse[i] = rendern(ordner, liste[i]);
            }
        });
    for (auto& t : arbeiter)
        t.join();
    EXPECT_TRUE(bus.schreibt()) << "the garbage writer stopped before the renders ended";

    int gespielt = 0;
    for (const auto& e : ergebnisse)
    {
        SCOPED_TRACE(e.kennung);
        ASSERT_FALSE(e.lauf.timedOut) << "render still running after " << renderSekunden << " s: hung";
        ASSERT_TRUE(e.lauf.exitedWith(0)) << e.lauf.describe();
        if (!e.gehalten)
            continue;   // not in this build
        ++gespielt;
        ASSERT_TRUE(e.wav.readable);
        EXPECT_EQ(e.wav.channels, 2);
        EXPECT_GT(e.wav.frames, 0);
        EXPECT_EQ(e.wav.nonFinite, 0);
    }
    EXPECT_GT(gespielt, 0) << "no module of the catalogue is in this build";
}
