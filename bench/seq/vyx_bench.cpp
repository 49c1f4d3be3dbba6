// The main sequencer's worker cost: ten seconds of music at 120 bpm (one position message
// per 1/192 tick, as the engine host sends them) with both tracks on sixteenths, ratchets
// on every stage, the lane modulating both tracks and a scale of 31 steps.
#include <benchmark/benchmark.h>

#include <string>

#include "seq/vyx/VyxMotor.h"

using namespace vyxvst;

static void belegen(VyxMotor& m)
{
    m.setzeParameter("g_skala", 130);
    for (int t = 1; t <= 2; ++t)
    {
        const std::string s = "t" + std::to_string(t);
        m.setzeParameter(s + "_mute", 0);
        m.setzeParameter(s + "_div", 1);
        m.setzeParameter(s + "_len", 8);
        m.setzeParameter(s + "_gtype", 3);
        for (int st = 1; st <= 8; ++st)
        {
            m.setzeParameter(s + "s" + std::to_string(st) + "_ratch", 4);
            m.setzeParameter(s + "s" + std::to_string(st) + "_pitch", (st * 5 + t * 3) % 17 - 8);
            m.setzeParameter(s + "s" + std::to_string(st) + "_prob", 100);
        }
    }
    m.setzeParameter("m1_dest", 1);
    m.setzeParameter("m1_trk", 2);
    for (int st = 1; st <= 8; ++st)
        m.setzeParameter("m1s" + std::to_string(st), (st % 3 - 1) * 60);
}

static void zehnSekundenDicht(benchmark::State& s)
{
    int64_t noten = 0;
    for (auto _ : s)
    {
        s.PauseTiming();
        VyxMotor m(12345u, false);
        m.setzeParameter("g_erststart", 1);
        belegen(m);
        m.setzeTempo(120.0);
        m.nachricht("__run", {"1"});
        const int64_t basis = m.stand();
        s.ResumeTiming();
        for (int64_t t = 0; t < 3840; ++t)
        {
            m.laufeBis(basis + t * 125);
            m.nachricht("__pos", {std::to_string(t)});
            for (const auto& e : m.nimmEreignisse())
                noten += (e.status & 0xF0) == 0x90 && e.daten2 > 0;
        }
    }
    s.counters["notes per 10 s"] = benchmark::Counter(static_cast<double>(noten) / static_cast<double>(s.iterations()));
}
BENCHMARK(zehnSekundenDicht)->Unit(benchmark::kMillisecond);
