// The whole plug-in under a workstation's load: eight-module chains (four instruments,
// four effects) in the real Zandrup processor, dense notes, at 44.1/48/96 kHz and 64/128/
// 512-sample blocks. Thread CPU time is taken per block, after one second of pre-roll:
// "kern_pct" is the cost in % of one core, "p999_pct" the slowest 0.1% block and
// "max_pct" the slowest block, both in % of the block's own time budget (block / rate).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <juce_events/juce_events.h>
#include "host/LeiterBus.h"
#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"

namespace
{
double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Kette
{
    const char* name;
    const char* module[8];
};

// Instruments first (each adds to the sum), then the effects over the sum. The two
// unoptimised 96 kHz synths (glimmet, caddrow) stay out: alone they take a third of a core.
const Kette ketten[] = {
    {"synth1+effekte", {"tavrik", "mulvo", "bruntar", "sefiro", "fennik", "ossiv", "striva", "lorrow"}},
    {"synth2+effekte", {"stoquin", "quadrev", "parvex", "sefiro", "nebbin", "lucenth", "ossiv", "lorrow"}},
};

struct Kopf : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

// The followers map the leader bus when they are made: a section of this program's own,
// never a running session's, removed at exit.
struct EigenerBus
{
    std::string name = "/vyxbench_" + std::to_string((long) getpid());
    EigenerBus() { setenv("VYX_LEITERBUS_NAME", name.c_str(), 1); }
    ~EigenerBus() { vyxvst::busEntfernen(name); }
} eigenerBus;

constexpr double vorlaufSekunden = 1.0;

// Seconds measured after the pre-roll: 8, or VYX_KETTE_SEKUNDEN (a shorter run under callgrind).
double messDauer()
{
    const char* s = std::getenv("VYX_KETTE_SEKUNDEN");
    const double d = s != nullptr ? std::atof(s) : 0.0;
    return d > 0.0 ? d : 8.0;
}

void ketteRendern(benchmark::State& st)
{
    static const bool angemeldet = [] { vyxvst::zandrupModuleRegistrieren(); return true; }();
    (void) angemeldet;
    juce::ScopedJuceInitialiser_GUI juce;
    const Kette& k = ketten[st.range(0)];
    const double rate = (double) st.range(1);
    const int block = (int) st.range(2);
    const double messSekunden = messDauer();
    st.SetLabel(k.name);

    for (auto _ : st)
    {
        vyxvst::OmnarelProcessor z;
        for (const char* m : k.module)
            if (!z.fuegeEin(m, -1))
            {
                st.SkipWithError(("could not insert " + std::string(m)).c_str());
                return;
            }
        Kopf kopf;
        kopf.info.setIsPlaying(true);
        kopf.info.setBpm(120.0);
        kopf.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        z.setPlayHead(&kopf);
        z.setRateAndBufferSizeDetails(rate, block);
        z.prepareToPlay(rate, block);
        juce::AudioBuffer<float> puffer(2, block);
        juce::MidiBuffer midi;
        midi.ensureSize(8192);

        // Dense notes: a three-note chord every eighth note at 120 bpm, each held for a
        // half note, so about a dozen notes sound at once.
        std::mt19937 zufall(11);
        struct Aus { long zeit; int taste; };
        std::vector<Aus> offen;
        offen.reserve(256);
        const long achtel = (long) (rate * 0.25), dauer = (long) (rate * 1.0);
        const long vorlauf = (long) (rate * vorlaufSekunden), gesamt = vorlauf + (long) (rate * messSekunden);
        std::vector<double> zeiten;
        zeiten.reserve((size_t) (gesamt / block + 1));
        double summe = 0.0;
        for (long t = 0; t < gesamt; t += block)
        {
            midi.clear();
            for (long s = ((t + achtel - 1) / achtel) * achtel; s < t + block; s += achtel)
                for (int i = 0; i < 3; ++i)
                {
                    const int taste = 40 + (int) (zufall() % 40);
                    midi.addEvent(juce::MidiMessage::noteOn(1, taste, (juce::uint8) (60 + zufall() % 60)), (int) (s - t));
                    offen.push_back({s + dauer, taste});
                }
            for (size_t i = 0; i < offen.size();)
                if (offen[i].zeit < t + block)
                {
                    midi.addEvent(juce::MidiMessage::noteOff(1, offen[i].taste), (int) std::max(0L, offen[i].zeit - t));
                    offen[i] = offen.back();
                    offen.pop_back();
                }
                else
                    ++i;
            kopf.info.setTimeInSamples(t);
            kopf.info.setPpqPosition((double) t / rate * 2.0);
            const double a = cpuSekunden();
            z.processBlock(puffer, midi);
            const double d = cpuSekunden() - a;
            benchmark::DoNotOptimize(puffer.getReadPointer(0)[0]);
            if (t >= vorlauf)
            {
                zeiten.push_back(d);
                summe += d;
            }
        }
        std::sort(zeiten.begin(), zeiten.end());
        const double budget = block / rate;
        const size_t p999 = std::min(zeiten.size() - 1, (size_t) ((double) zeiten.size() * 0.999));
        st.counters["kern_pct"] = 100.0 * summe / messSekunden;
        st.counters["p999_pct"] = 100.0 * zeiten[p999] / budget;
        st.counters["max_pct"] = 100.0 * zeiten.back() / budget;
    }
}
BENCHMARK(ketteRendern)
    ->ArgNames({"kette", "rate", "block"})
    ->ArgsProduct({{0, 1}, {44100, 48000, 96000}, {64, 128, 512}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
} // namespace
