#pragma once
// The spectral instrument: one sample (at most 30 s) analysed and resynthesised in the
// background into new material, played as a loop in step with the transport or from the
// keyboard with four voices. Parameters and requests are atomics, so the audio thread
// never waits for the worker; results reach it through four slots and one word.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>
#include "SpektralAuftrag.h"
#include "YorvaldInstrument.h"

namespace yorvald
{

constexpr int parameterZahl = 108;
constexpr int anzeigeZahl = 210;
constexpr int maxFrames = 1440000;   // 30 s at 48 kHz

// Parameter indices the engine itself refers to.
namespace p
{
constexpr int mode = 0, width = 1, thresh = 2, group = 3, order = 4, unfold = 5, scatter = 6, copies = 7, spacing = 8,
              poly = 9, rest = 10, follow = 11, pitchmode = 12, bars = 13, autopitch = 14, sourcenote = 15,
              scalemodel = 16, scaleamount = 17, attack = 18, noise = 19, grid = 20, quantize = 21, swing = 22,
              timeamount = 23, protectbass = 24, crossfade = 25, padsync = 26, levelmatch = 27, randomscope = 28,
              renderengine = 29, phasescale = 30, mix = 31, spread = 32, echo = 33, tune = 34, seed = 35, solo0 = 36,
              solo1 = 37, audition = 38, c_on = 39, c_root = 40, c_period = 41, c_n = 42, c_bar = 43, c_c0 = 44, sh0 = 76;
}

// Steady-clock nanoseconds, the time base of job requests.
inline int64_t uhrNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
// The parameter table (built once, shared by all engines).
const vyxquib::ParamInfo& parameterZeile(int i);
// True for the parameters that only playback reads (they never start a job).
bool nurWiedergabe(int i);
// The job settings from a parameter set and tempo.
SpektralAuftrag auftragBauen(const float* werte, double bpm);

class Yorvald : public YorvaldInstrument, public vyxquib::LaufendBend
{
public:
    Yorvald();
    ~Yorvald() override;
    Yorvald(const Yorvald&) = delete;
    Yorvald& operator=(const Yorvald&) = delete;

    const char* name() override { return "yorvald"; }
    int paramAnzahl() override { return parameterZahl; }
    const vyxquib::ParamInfo* paramInfo(int i) override { return &parameterZeile(i); }
    void vorbereiten(int) override {}
    void setzeParam(int i, float wert) override;
    void ereignis(const vyxquib::NotenEreignis& e, int offset) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    int anzeigeWerte(int32_t* ziel, int kapazitaet) override;
    int sampleSlots() override { return 1; }
    void setzeSample(int fach, const SampleDaten* daten) override;
    void setzeTransport(double bpm, bool laeuft) override;
    void setzeSkala(bool an, int grundtonNote, double periodeCent, int anzahl, const double* cent, int taktSchlaege) override;
    void notenBend(int taste, double halbtoene) override;
    void notenDruck(int, double) override {}
    bool materialAusstehend() const override { return ausstehend.load(); }

    // Current value of a parameter.
    float wert(int i) const { return werte[i].load(std::memory_order_relaxed); }
    // 0 no sample, 1 working, 2 done, 3 failed.
    int zustand() const { return status.load(); }
    // Number of results published so far.
    uint32_t ergebnisse() const { return ergebnisZahl.load(); }
    // Number of jobs the worker started (for tests of the request timing).
    uint32_t gestarteteJobs() const { return jobZahl.load(); }
    // The settings of the last job started.
    SpektralAuftrag letzterAuftrag();

private:
    using Uhr = std::chrono::steady_clock;
    struct Stimme
    {
        bool aktiv = false, gehalten = false;
        int taste = 0;
        double pos = 0.0, rate = 1.0, basisRate = 1.0;
        float anschlag = 0.0f, pegel = 0.0f, abfall = 0.0f;
    };
    struct Ereignis
    {
        int64_t offset;
        vyxquib::NotenEreignis e;
    };

    void anfordern(int64_t wartezeitMs);
    void arbeiten();
    std::vector<double> schnappschuss();
    void installieren(SpektralErgebnis&& e, double dauer);
    void notenEreignis(const vyxquib::NotenEreignis& e, const SpektralErgebnis* neu);
    void bendGlaetten();
    const SpektralErgebnis* material(int platz) const;

    std::atomic<float> werte[parameterZahl];
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> laeuft { false }, startMerker { false }, tempoGeaendert { false }, leerenMerker { false };

    SpektralErgebnis plaetze[4];
    std::atomic<uint32_t> platzWort { 0xFFFFFFu };

    std::atomic<int> status { 0 }, fehlerArt { 0 };
    std::atomic<float> lauflage { 0.0f }, rechenzeit { 0.0f }, schnittSek { -1.0f }, probeSek { 0.0f };
    std::atomic<int64_t> startNs { 0 };   // steady clock when the running job started
    std::atomic<bool> klingt { false };
    std::atomic<bool> ausstehend { false };
    std::atomic<float> anzeige[anzeigeZahl];
    std::atomic<int> anzeigeZaehler { 0 };
    std::atomic<uint32_t> ergebnisZahl { 0 }, jobZahl { 0 };

    // Requests from any thread: atomics only, so the audio thread never takes the worker's mutex.
    std::atomic<bool> wartet { false }, geaendert { false }, ende { false };
    std::atomic<int64_t> frist { 0 };   // steady-clock ns before which a requested job must not start

    std::mutex sperre;   // the sample copy and the last job's settings
    std::condition_variable wecker;
    bool hatSample = false;
    std::vector<float> probe;
    int kanalZahl = 0, frames = 0;
    float schnitt = -1.0f;
    uint32_t probeRev = 0;
    std::vector<double> letzteWerte;
    SpektralAuftrag auftragZuletzt;

    int aktPlatz = 255, vorPlatz = 255, blendLaenge = 0, blendPos = 0;
    int64_t schleifenPos = 0;
    Stimme stimmen[4];
    Ereignis ereignisse[64];
    int ereignisZahl = 0;
    struct
    {
        double akt[4] = {}, ziel[4] = {};
        bool aktiv = false;
        int zaehler = 0;
    } bend;

    std::thread arbeiter;
};

} // namespace yorvald
