// plekka's engine per block: one 512-sample block at 48 kHz of a running transport, as
// the host calls it, for the program given (its pattern, strokes and hub records). The
// link and the bus are those of a chain with bruntar after plekka and no leader.
#include <benchmark/benchmark.h>

#include <memory>

#include "plekka/PlekkaMotor.h"

namespace
{
struct Hub : vyxplekka::HubSeite
{
    int anschlaege = 0;
    void setzeVerbunden(bool) override {}
    void setzeKlang(int, float, float) override {}
    void daempfen() override {}
    void anschlag(const vyxplekka::HubAnschlag&) override { ++anschlaege; }
    void leeren() override {}
};
} // namespace

static void plekkaBlock(benchmark::State& s)
{
    vyxplekka::PlekkaMotor m;
    m.setzeBusQuelle(+[]() -> vyxvst::BusKopf* { return nullptr; });
    auto hub = std::make_shared<Hub>();
    m.anschliessen(hub, [](int, int, double, int) {}, [](char* z, int kap) {
        static const char liste[] = "[{\"uid\":2,\"name\":\"Bruntar\",\"inst\":1,\"p\":[]}]";
        const int n = (int) sizeof liste - 1;
        if (n > kap) return -1;
        for (int i = 0; i < n; ++i) z[i] = liste[i];
        return n;
    });
    m.presetLaden((int) s.range(0));
    vyxvst::KernEreignis e[256];
    int64_t sample = 0;
    double ppq = 0.0;
    int64_t ereignisse = 0;
    for (auto _ : s)
    {
        m.transport(true, 120.0, ppq, 4.0);
        ereignisse += m.renderEreignisse(e, 256, sample, 512);
        sample += 512;
        ppq += 512 * 120.0 / (60.0 * 48000.0);
    }
    s.counters["ereignisse/block"] = benchmark::Counter((double) ereignisse / (double) s.iterations());
}
// Argument: the program. 0 "Marvish Acoustic Plekka", 6 "Ossel 16th Funk Chucks" (chucks
// on sixteenths), 14 "Gallop 16th Chug" (palm mutes), 20 "Cinematic Open Add9 Arps".
BENCHMARK(plekkaBlock)->Arg(0)->Arg(6)->Arg(14)->Arg(20)->Unit(benchmark::kMicrosecond);
