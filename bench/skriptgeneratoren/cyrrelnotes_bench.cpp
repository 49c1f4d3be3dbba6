// cyrrelnotes' script worker: ten seconds of transport as its kernel's worker runs it, one
// call every 2 ms, with the drum circle's hits arriving at a given density. The time shown
// divided by 10 s is the worker's share of one core.
#include <benchmark/benchmark.h>

#include <string>

#include "cyrrelnotes/CyrrelNotes.h"
#include "gemeinsam/BusNachricht.h"

static void cyrrelnotesZehnSekunden(benchmark::State& s)
{
    const int hitsProSekunde = static_cast<int>(s.range(0));
    for (auto _ : s)
    {
        s.PauseTiming();
        vyxquib::CyrrelNotes m(0, 48000.0, 4242.0);
        int noten = 0;
        m.notiz = [&](const vyxquib::CyrrelNotesNote&) { ++noten; };
        m.anzeige = [](const std::string& t) { benchmark::DoNotOptimize(t.size()); };
        m.setzeParam(0, "walk", 40);
        m.setzeParam(0, "motiv", 4);
        m.setzeParam(0, "g_folgen", 0);
        m.transport(0, true, 120.0, 0);
        s.ResumeTiming();
        int naechster = 0;
        for (int64_t t = 96; t <= 480000; t += 96)
        {
            for (; naechster * 48000LL / hitsProSekunde <= t; ++naechster)
                m.busWorte(t, vyxvst::worteAlsJsWerte({"schlag", "777", "0", std::to_string(naechster % 8),
                                                      std::to_string(40 + naechster * 7 % 87),
                                                      std::to_string(naechster * 53 % 360), "0", "500"}));
            if (t % 480 == 0)
                m.transport(t, true, 120.0, t * 192 / 24000);
            m.laufeBis(t);
        }
        s.counters["noten"] = noten;
    }
}
// Argument: hits a second (8: eighths at 120 bpm; 64: a dense circle of eight points).
BENCHMARK(cyrrelnotesZehnSekunden)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
