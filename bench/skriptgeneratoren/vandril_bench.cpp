// vandril's script worker: ten seconds of transport as its kernel's worker runs it (a tick
// every 2 ms with the position every 10 ms and one harvest per tick). The time shown divided
// by 10 s is the worker's share of one core.
#include <benchmark/benchmark.h>

#include "vandril/VandrilSkript.h"

using vyxvst::JsWert;

static void vandrilZehnSekunden(benchmark::State& s)
{
    for (auto _ : s)
    {
        s.PauseTiming();
        vyxvst::VandrilSkript v(4242.0);
        int noten = 0;
        v.midi = [&](int st, int, int) { noten += (st & 0xF0) == 0x90; };
        v.auswerten("__now=0");
        v.rufe("bang", {});
        v.rufe("tempo", {JsWert(120)});
        v.laufeBis(600);
        v.rufe("e_preset", {JsWert(static_cast<int>(s.range(0)))});
        v.rufe("p", {JsWert("m_modus"), JsWert(static_cast<int>(s.range(1)))});
        v.rufe("run", {JsWert(1)});
        s.ResumeTiming();
        vyxvst::VandrilSkript::Ernte e;
        for (int t = 2; t <= 10000; t += 2)
        {
            v.laufeBis(600.0 + t);
            if (t % 10 == 0)
                v.rufe("pos", {JsWert(t / 500.0)});
            v.ernten(e);
        }
        s.counters["noten"] = noten;
    }
}
// Arguments: the program and the pole mode. 0 "Slow cyrrel" (five points) in hit mode; 63
// "Scatter Dense" (four moving points with Euclid patterns) with continuous poles.
BENCHMARK(vandrilZehnSekunden)->Args({0, 0})->Args({63, 1})->Unit(benchmark::kMillisecond);
