// The first audio block after a prepare against the blocks that follow, for every module of
// the catalogue alone in its own processor: a module that does a large job on its first
// block (zeroing its memory, building tables) shows it here, where a host plays it at the
// start of every run. Each module is played for a quarter second, so its memory is in use,
// then prepared again and timed, five times over: "erster_us" is the median of the slowest
// of the first four blocks (at 96 kHz a kernel behind the rate conversion may first run in
// the second), "stetig_us" the median block of the 64 after the first eight, "verhaeltnis"
// the one over the other, "erster_pct" the first blocks' slowest in % of a block's budget
// (block / rate), and "ueber_max" the first blocks' slowest over the slowest of the 64: a
// module whose work comes in pieces larger than the block (a 128-sample piece, an analysis
// frame) has a high "verhaeltnis" but an "ueber_max" near 1; a job of the first block alone
// shows in both. Notes (a three-note chord every sixteenth block, never on the first) and
// noise at -12 dB keep instruments and effects busy. Blocks are timed on the steady clock, as in the chain benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include "host/LeiterBus.h"
#include "host/ModulKatalog.h"

namespace
{
double uhrSekunden()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The followers map the leader bus when they are made: a section of this program's own,
// never a running session's, removed at exit.
struct EigenerBus
{
    std::string name = "/vyxbench_erster_" + std::to_string((long) getpid());
    EigenerBus() { setenv("VYX_LEITERBUS_NAME", name.c_str(), 1); }
    ~EigenerBus() { vyxvst::busEntfernen(name); }
} eigenerBus;

struct Kopf : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

class Lauf
{
public:
    Lauf(juce::AudioProcessor& p, double rate, int block) : p(p), rate(rate), block(block)
    {
        kopf.info.setIsPlaying(true);
        kopf.info.setBpm(120.0);
        kopf.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        p.setPlayHead(&kopf);
        puffer.setSize(std::max({2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()}), block);
        midi.ensureSize(4096);
    }

    void vorbereiten()
    {
        p.setRateAndBufferSizeDetails(rate, block);
        p.prepareToPlay(rate, block);
        nr = 0;
    }

    // One block; its time in seconds.
    double block1()
    {
        midi.clear();
        if (nr % 16 == 8)
            for (int i = 0; i < 3; ++i)
            {
                const int taste = 45 + (int) (zufall() % 30);
                midi.addEvent(juce::MidiMessage::noteOn(1, taste, (juce::uint8) 100), 0);
                midi.addEvent(juce::MidiMessage::noteOff(1, taste), block - 1);
            }
        for (int c = 0; c < puffer.getNumChannels(); ++c)
            for (int i = 0; i < block; ++i)
                puffer.setSample(c, i, 0.25f * (float) ((int) (zufall() % 2001) - 1000) / 1000.0f);
        kopf.info.setTimeInSamples(t);
        kopf.info.setPpqPosition((double) t / rate * 2.0);
        const double a = uhrSekunden();
        p.processBlock(puffer, midi);
        const double d = uhrSekunden() - a;
        benchmark::DoNotOptimize(puffer.getReadPointer(0)[0]);
        t += block;
        ++nr;
        return d;
    }

private:
    juce::AudioProcessor& p;
    const double rate;
    const int block;
    Kopf kopf;
    juce::AudioBuffer<float> puffer;
    juce::MidiBuffer midi;
    std::mt19937 zufall{5};
    long t = 0;
    long nr = 0;
};

void ersterBlock(benchmark::State& st, std::string kennung)
{
    static const bool angemeldet = [] { vyxvst::zandrupModuleRegistrieren(); return true; }();
    (void) angemeldet;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto* d = vyxvst::findeModul(kennung);
    if (d == nullptr || !vyxvst::modulVerfuegbar(*d))
    {
        st.SkipWithError("module not registered");
        return;
    }
    const double rate = (double) st.range(0);
    const int block = (int) st.range(1);
    for (auto _ : st)
    {
        auto p = d->fabrik();
        Lauf lauf(*p, rate, block);
        lauf.vorbereiten();
        std::vector<double> erste, stetige, spitzen;
        for (int runde = 0; runde < 5; ++runde)
        {
            for (long n = 0; n < (long) (0.25 * rate) / block; ++n)
                lauf.block1();
            lauf.vorbereiten();
            std::vector<double> z;
            double anfang = 0.0;
            for (int n = 0; n < 8 + 64; ++n)
            {
                const double d1 = lauf.block1();
                if (n < 4)
                    anfang = std::max(anfang, d1);
                if (n >= 8)
                    z.push_back(d1);
            }
            erste.push_back(anfang);
            stetige.push_back(median(z));
            spitzen.push_back(*std::max_element(z.begin(), z.end()));
        }
        const double e = median(erste), s = median(stetige), m = median(spitzen);
        st.counters["erster_us"] = 1e6 * e;
        st.counters["stetig_us"] = 1e6 * s;
        st.counters["verhaeltnis"] = s > 0.0 ? e / s : 0.0;
        st.counters["erster_pct"] = 100.0 * e * rate / block;
        st.counters["ueber_max"] = m > 0.0 ? e / m : 0.0;
        p->releaseResources();
    }
}

// One row per catalogue module, at 48 kHz with 64 and 32 samples and at 96 kHz with 64.
const bool registriert = [] {
    for (const auto& d : vyxvst::modulListe())
        benchmark::RegisterBenchmark(("ersterBlock/" + d.kennung).c_str(), ersterBlock, d.kennung)
            ->ArgNames({"rate", "block"})
            ->Args({48000, 64})
            ->Args({48000, 32})
            ->Args({96000, 64})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace
