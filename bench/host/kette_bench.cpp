// The whole plug-in under a workstation's load: eight-module chains (four instruments,
// four effects) in the real Zandrup processor, dense notes, at 44.1/48/96 kHz and 64/128/
// 512-sample blocks, after one second of pre-roll: "kern_pct" is the thread's CPU time
// over the measured part in % of one core, "p999_pct" the slowest 0.1% block and "max_pct"
// the slowest block, both the block's time in % of its own budget (block / rate). Blocks
// are timed on the steady clock: the thread's CPU clock is a system call here (over a
// microsecond, and it disturbs the caches), which taken twice per block would add a cost
// that doubles with the number of blocks. With VYX_KETTE_AUSGABE=<folder>, ketteRendern
// writes every block's output (left, right interleaved) to <folder>/kette<k>-<rate>-<block>.f32,
// so a faster build can be compared with an earlier one to the bit (cmp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

double uhrSekunden()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Kette
{
    const char* name;
    const char* module[8];
};

// Instruments first (each adds to the sum), then the effects over the sum. The two
// 96 kHz synths (glimmet, caddrow) stay out: alone each takes a tenth of a core or more.
const Kette ketten[] = {
    {"synth1+effekte", {"tavrik", "mulvo", "bruntar", "sefiro", "fennik", "ossiv", "striva", "lorrow"}},
    {"synth2+effekte", {"stoquin", "quadrev", "parvex", "sefiro", "nebbin", "lucenth", "ossiv", "lorrow"}},
    {"synth3+effekte", {"quessa", "harlune", "rivolt", "scrivane", "teintel", "bondray", "lucenth", "lorrow"}},
    {"synth4+effekte", {"pyrrel", "shorrin", "purlo", "colvane", "teintel", "bondray", "fennik", "lorrow"}},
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

// One Zandrup holding a chain, fed dense notes: a three-note chord every eighth note at
// 120 bpm, each held for a half note, so about a dozen notes sound at once.
class KettenLauf
{
public:
    KettenLauf(const Kette& k, double rate, int block) : rate(rate), block(block), puffer(2, block)
    {
        for (const char* m : k.module)
            if (!z.fuegeEin(m, -1))
            {
                fehler = "could not insert " + std::string(m);
                return;
            }
        kopf.info.setIsPlaying(true);
        kopf.info.setBpm(120.0);
        kopf.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        z.setPlayHead(&kopf);
        z.setRateAndBufferSizeDetails(rate, block);
        z.prepareToPlay(rate, block);
        midi.ensureSize(8192);
        offen.reserve(256);
    }

    // Renders the blocks up to the given second; with messen, their thread CPU time and each
    // block's time are kept.
    void bisSekunde(double sekunde, bool messen)
    {
        const long ende = (long) (rate * sekunde);
        const long achtel = (long) (rate * 0.25), dauer = (long) (rate * 1.0);
        const double cpuAnfang = cpuSekunden();
        for (; t < ende; t += block)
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
            const double a = uhrSekunden();
            z.processBlock(puffer, midi);
            const double d = uhrSekunden() - a;
            benchmark::DoNotOptimize(puffer.getReadPointer(0)[0]);
            if (ausgabe != nullptr)
                ausgabeSchreiben();
            if (messen)
                zeiten.push_back(d);
        }
        if (messen)
        {
            cpu += cpuSekunden() - cpuAnfang;
            gemessen += (double) ende / rate - sekundeBisher;
        }
        sekundeBisher = (double) ende / rate;
    }

    // % of one core over the measured parts.
    double kernProzent() const { return gemessen > 0.0 ? 100.0 * cpu / gemessen : 0.0; }

    // The block time at the given fraction of the sorted times, in % of a block's budget.
    double blockProzent(double anteil)
    {
        if (zeiten.empty())
            return 0.0;
        std::sort(zeiten.begin(), zeiten.end());
        const size_t i = std::min(zeiten.size() - 1, (size_t) ((double) zeiten.size() * anteil));
        return 100.0 * zeiten[i] * rate / block;
    }

    std::string fehler;
    std::FILE* ausgabe = nullptr;   // the blocks' output goes here when set

private:
    void ausgabeSchreiben()
    {
        verschraenkt.resize(2 * (size_t) block);
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < 2; ++c)
                verschraenkt[2 * (size_t) i + (size_t) c] = puffer.getReadPointer(c)[i];
        std::fwrite(verschraenkt.data(), sizeof(float), verschraenkt.size(), ausgabe);
    }

    struct Aus
    {
        long zeit;
        int taste;
    };
    const double rate;
    const int block;
    vyxvst::OmnarelProcessor z;
    Kopf kopf;
    juce::AudioBuffer<float> puffer;
    juce::MidiBuffer midi;
    std::mt19937 zufall{11};
    std::vector<Aus> offen;
    std::vector<double> zeiten;
    std::vector<float> verschraenkt;
    long t = 0;
    double cpu = 0.0, gemessen = 0.0, sekundeBisher = 0.0;
};

void anmelden()
{
    static const bool angemeldet = [] { vyxvst::zandrupModuleRegistrieren(); return true; }();
    (void) angemeldet;
}

void ketteRendern(benchmark::State& st)
{
    anmelden();
    juce::ScopedJuceInitialiser_GUI juce;
    const Kette& k = ketten[st.range(0)];
    st.SetLabel(k.name);
    for (auto _ : st)
    {
        KettenLauf lauf(k, (double) st.range(1), (int) st.range(2));
        if (!lauf.fehler.empty())
        {
            st.SkipWithError(lauf.fehler.c_str());
            return;
        }
        if (const char* ordner = std::getenv("VYX_KETTE_AUSGABE"))
        {
            const std::string datei = std::string(ordner) + "/kette" + std::to_string(st.range(0)) + "-"
                                      + std::to_string(st.range(1)) + "-" + std::to_string(st.range(2)) + ".f32";
            lauf.ausgabe = std::fopen(datei.c_str(), "wb");
        }
        lauf.bisSekunde(vorlaufSekunden, false);
        lauf.bisSekunde(vorlaufSekunden + messDauer(), true);
        if (lauf.ausgabe != nullptr)
            std::fclose(lauf.ausgabe);
        st.counters["kern_pct"] = lauf.kernProzent();
        st.counters["p999_pct"] = lauf.blockProzent(0.999);
        st.counters["max_pct"] = lauf.blockProzent(1.0);
    }
}
BENCHMARK(ketteRendern)
    ->ArgNames({"kette", "rate", "block"})
    ->ArgsProduct({{0, 1, 2, 3}, {44100, 48000, 96000}, {64, 128, 512}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The rates' ratios from one run: the same chain at 44.1, 48 and 96 kHz in three
// processors, rendered in turns of a quarter second each (the order turning every round),
// so that a shared machine's changing speed falls on all three alike. "k441_pct", "k48_pct"
// and "k96_pct" are each rate's % of one core, "plus441_pct" and "plus96_pct" how much
// 44.1 and 96 kHz cost above 48 kHz.
void ketteVerhaeltnis(benchmark::State& st)
{
    anmelden();
    juce::ScopedJuceInitialiser_GUI juce;
    const Kette& k = ketten[st.range(0)];
    const int block = (int) st.range(1);
    st.SetLabel(k.name);
    for (auto _ : st)
    {
        KettenLauf l441(k, 44100.0, block), l48(k, 48000.0, block), l96(k, 96000.0, block);
        KettenLauf* laeufe[] = {&l441, &l48, &l96};
        for (KettenLauf* l : laeufe)
        {
            if (!l->fehler.empty())
            {
                st.SkipWithError(l->fehler.c_str());
                return;
            }
            l->bisSekunde(vorlaufSekunden, false);
        }
        constexpr double runde = 0.25;
        const int runden = (int) std::lround(messDauer() / runde);
        for (int n = 0; n < runden; ++n)
            for (int j = 0; j < 3; ++j)
                laeufe[(n + j) % 3]->bisSekunde(vorlaufSekunden + (n + 1) * runde, true);
        const double p48 = l48.kernProzent();
        st.counters["k441_pct"] = l441.kernProzent();
        st.counters["k48_pct"] = p48;
        st.counters["k96_pct"] = l96.kernProzent();
        st.counters["plus441_pct"] = 100.0 * (l441.kernProzent() / p48 - 1.0);
        st.counters["plus96_pct"] = 100.0 * (l96.kernProzent() / p48 - 1.0);
    }
}
BENCHMARK(ketteVerhaeltnis)
    ->ArgNames({"kette", "block"})
    ->ArgsProduct({{0, 1, 2, 3}, {64, 128, 512}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
} // namespace
