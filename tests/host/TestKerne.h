/*
 * Supplies small deterministic kernels whose output or records show exactly what the host told
 * them and when. Sound kernels answer through the audio buffers, note generators through the
 * events they return from noten, and several keep lists a test can read afterwards. Sample
 * counters advance in rechne, so a value or event that is logged with such a counter is placed
 * between rendered samples. testModuleRegistrieren binds the kernels to catalogue ids and has to
 * run before a test inserts those modules; the sefiro kernels write into one log shared by the
 * whole process.
 */
#pragma once
// Fake module kernels for the host tests, registered under real catalogue ids through
// the same seam the plug-in uses.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "host/Kern.h"
#include "host/ModulBeschreibung.h"
#include "host/ModulKatalog.h"

namespace vyxtest
{
using vyxvst::Kern;
using vyxvst::KernEreignis;
using vyxvst::NotenEreignis;
using vyxvst::ParamInfo;

// Everything a kernel was told, for the assertions.
struct Protokoll
{
    std::vector<NotenEreignis> ereignisse;
    std::vector<std::pair<int, float>> params;
    std::vector<std::string> aufrufe;
    int allesAus = 0;
    int gerechnet = 0;
    // Holds bends and pressures together in call order: a bend under its key k, a pressure under
    // -k - 1. Key 60 gives 60 for a bend and -61 for a pressure, and key 0 stays distinguishable
    // because its pressure is -1.
    std::vector<std::pair<int, float>> bends;
    std::vector<int> bendProben;   // samples rendered before each bend or pressure
    // The value -1 here and in akkordAnzahl means that no call has been logged yet.
    int skalaGrundton = -1;
    int akkordAnzahl = -1;
    std::vector<uint8_t> akkord;
    bool stufenAkkord = false;
    std::vector<int> kettenPlaetze;
    std::string geladenerZustand;
};

// Instrument: a sine at the key's frequency and full amplitude while a note is held.
class SinusKern : public Kern
{
public:
    static inline const ParamInfo infos[] = {
        {"gain", "Gain", 0.0f, 1.0f, 1.0f, 1.0f, ""},
        {"tuning", "Tuning", 0.0f, 2.0f, 0.0f, 1.0f, ""},
        {"steps", "Steps", 0.0f, 7.0f, 3.0f, 1.0f, ""},
    };
    // A null log switches recording off. The latency is merely reported; rechne does not delay the
    // sine by it.
    explicit SinusKern(Protokoll* p = nullptr, bool leiter = false, int latenzProben = 0)
        : log(p), mitLeiter(leiter), lat(latenzProben)
    {
    }
    bool istInstrument() override { return true; }
    int paramAnzahl() override { return 3; }
    const ParamInfo* paramInfo(int i) override { return (i >= 0 && i < 3) ? &infos[i] : nullptr; }
    bool istGanzzahlig(int i) override { return i == 2; }
    void vorbereiten(int) override {}
    // Gain is the one parameter that changes the sound. The others are recorded, so a test can
    // check that they arrived.
    void setzeParam(int i, float w) override
    {
        if (i == 0) gain = w;
        if (log) log->params.push_back({i, w});
    }
    void rechne(float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            float s = 0.0f;
            if (taste >= 0)
            {
                s = gain * (float) std::sin(phase);
                // The step assumes the 48 kHz kernel rate: 440 Hz advances about 0.0576 radians
                // per sample. Since the step stays below a full turn for MIDI keys, one
                // subtraction is enough to wrap the phase.
                phase += 2.0 * M_PI * freq / 48000.0;
                if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
            }
            l[i] = s;
            r[i] = s;
        }
        // Added after the loop, so a bend that arrives between two calls is stamped with the
        // number of samples already finished.
        if (log) log->gerechnet += n;
    }
    void ereignis(const NotenEreignis& e) override
    {
        if (log) log->ereignisse.push_back(e);
        // One voice, last key wins. After on 60, on 64, off 60 the key 64 keeps sounding, because
        // a release counts only for the current key; off 64 then gives silence and does not return
        // to 60. The phase runs on across notes.
        if (e.typ == 1)
        {
            taste = e.a;
            // Equal temperament around key 69 = 440 Hz; key 81 gives 880 Hz.
            freq = 440.0 * std::pow(2.0, (e.a - 69) / 12.0);
        }
        else if (e.typ == 0 && e.a == taste)
            taste = -1;
    }
    void allesAus() override
    {
        taste = -1;
        if (log) log->allesAus++;
    }
    bool hatLeiterParameter() override { return mitLeiter; }
    int latenz() override { return lat; }
    std::string zustand() override { return zustandText; }
    void ladeZustand(const std::string& t) override
    {
        zustandText = t;
        if (log) log->geladenerZustand = t;
    }
    void notenBend(int k, float h) override
    {
        // The comma operator puts both pushes under the one if, which keeps bends and bendProben
        // the same length and paired by index.
        if (log) log->bends.push_back({k, h}), log->bendProben.push_back(log->gerechnet);
    }
    void notenDruck(int k, float w) override
    {
        if (log) log->bends.push_back({-k - 1, w}), log->bendProben.push_back(log->gerechnet);
    }
    void setzeSkala(int g, const float*, int, float, double) override { if (log) log->skalaGrundton = g; }
    void setzeAkkord(const uint8_t* noten, int anzahl, int) override
    {
        if (!log) return;
        log->akkordAnzahl = anzahl;
        // A null pointer yields an empty chord, while akkordAnzahl still shows the count that was
        // passed.
        log->akkord.assign(noten, noten + (noten ? anzahl : 0));
    }
    void setzeStufenAkkord(bool s) override { if (log) log->stufenAkkord = s; }
    void setzeKettenPlatz(int p, int, int) override { if (log) log->kettenPlaetze.push_back(p); }
    void setzeFolgeGrundton(bool f, int g) override { if (log) log->aufrufe.push_back("folge " + std::to_string(f) + " " + std::to_string(g)); }

    // Not owned; the log must outlive the kernel.
    Protokoll* log;
    bool mitLeiter;
    int lat;
    float gain = 1.0f;
    int taste = -1;
    double freq = 440.0;
    double phase = 0.0;
    // Returned by zustand until ladeZustand replaces it, so a test can tell a restored state from
    // a fresh one.
    std::string zustandText = "sinus";
    bool midiAus = false;
    std::vector<KernEreignis> ausgabe;
    bool gibtMidiAus() override { return midiAus; }
    int midiAbholen(KernEreignis* ziel, int max, int) override
    {
        int k = 0;
        // Hands over at most max events and then empties the list, so events beyond max are not
        // delivered by a later call.
        for (auto& e : ausgabe)
            if (k < max) ziel[k++] = e;
        ausgabe.clear();
        return k;
    }
};

// Effect: gain, optionally delayed by a fixed number of 48 kHz samples.
class GainKern : public Kern
{
public:
    static inline const ParamInfo infos[] = {{"gain", "Gain", 0.0f, 2.0f, 1.0f, 1.0f, "x"}};
    // The ring holds one element more than the delay because a sample is written before the oldest
    // one is read. linieR copies linie, which relies on linie being declared first.
    explicit GainKern(int verzoegerung = 0) : lat(verzoegerung), linie((size_t) verzoegerung + 1, 0.0f), linieR(linie) {}
    bool istInstrument() override { return false; }
    int paramAnzahl() override { return 1; }
    const ParamInfo* paramInfo(int i) override { return i == 0 ? &infos[0] : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float w) override { gain = w; }
    void rechne(float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            if (lat > 0)
            {
                // With a delay of 2 the ring has 3 places: x0 goes to place 0, x1 to 1, x2 to 2,
                // and after that third write pos wraps to 0 and reads x0, two samples late. The
                // first two outputs are zero.
                linie[pos] = l[i];
                linieR[pos] = r[i];
                pos = (pos + 1) % linie.size();
                l[i] = linie[pos];
                r[i] = linieR[pos];
            }
            // Gain acts after the delay, so a new value also applies to samples already waiting in
            // the ring.
            l[i] *= gain;
            r[i] *= gain;
        }
    }
    void allesAus() override
    {
        // Clears the delayed tail. pos can stay where it is, since a ring full of zeros reads the
        // same from any place.
        std::fill(linie.begin(), linie.end(), 0.0f);
        std::fill(linieR.begin(), linieR.end(), 0.0f);
    }
    int latenz() override { return lat; }
    int lat;
    float gain = 1.0f;
    std::vector<float> linie, linieR;
    size_t pos = 0;
};

// Note generator: passes its MIDI input on, transposed by +12, and consumes the input.
class TransponierKern : public Kern
{
public:
    static inline const ParamInfo infos[] = {{"shift", "Shift", -24.0f, 24.0f, 12.0f, 1.0f, "st"}};
    bool istInstrument() override { return true; }
    bool istNotengeber() override { return true; }
    // Tells the host whether this kernel uses up its MIDI input; kraddle is registered with false.
    bool nimmtMidi() override { return verbrauchen; }
    int paramAnzahl() override { return 1; }
    const ParamInfo* paramInfo(int i) override { return i == 0 ? &infos[0] : nullptr; }
    bool istGanzzahlig(int) override { return true; }
    void vorbereiten(int) override {}
    void setzeRate(double r) override { rate = r; }
    void setzeParam(int, float w) override { shift = (int) w; }
    void rechne(float*, float*, int) override {}
    void allesAus() override { eingang.clear(); }
    void midiEin(int64_t position, int status, int d1, int d2) override
    {
        // versatz temporarily holds the absolute position here; noten turns it into an offset
        // within the block.
        eingang.push_back({status, d1, d2, (int32_t) position});
    }
    int noten(KernEreignis* ziel, int max, int64_t position, int anzahl, bool) override
    {
        int k = 0;
        for (auto& e : eingang)
        {
            if (k >= max) break;
            KernEreignis x = e;
            const int typ = x.status & 0xF0;
            // The mask drops the channel, so note-offs and note-ons of every channel are shifted
            // alike and a held note gets its matching release. Other messages pass unchanged. The
            // clamp keeps data in MIDI range: 120 + 12 becomes 127.
            if (typ == 0x80 || typ == 0x90)
                x.daten1 = std::clamp(x.daten1 + shift, 0, 127);
            // An event stored at 1050 and fetched for a block starting at 1024 gets offset 26.
            x.versatz = (int32_t) (e.versatz - position);
            ziel[k++] = x;
        }
        eingang.clear();
        // Unlike eingang, extra is not cleared: its events go out again on each call, with their
        // offsets taken as already relative to the block.
        for (auto& e : extra)
            if (k < max) ziel[k++] = e;
        (void) anzahl;
        return k;
    }
    std::vector<KernEreignis> eingang;
    std::vector<KernEreignis> extra;
    int shift = 12;
    bool verbrauchen = true;
    double rate = 0.0;
};

// Instrument whose latency differs offline (1024 samples live, none offline), as a
// kernel that computes ahead on a worker live and waits for it offline.
class OfflineLatenzKern : public SinusKern
{
public:
    // The base class stores a latency too, but this override ignores it and follows the offline
    // flag, so the reported value changes as soon as setzeOffline is called.
    int latenz() override { return offline ? 0 : 1024; }
    void setzeOffline(bool o) override { offline = o; }
    bool offline = false;
};

// Instrument that sends a note-on together with an impulse of 0.5 on the same kernel
// sample, every periode samples from erste on. Its MIDI offsets count the kernel samples
// rendered since the last fetch, spread over the span it is asked for, as the drum kernels do.
class ImpulsMidiKern : public Kern
{
public:
    bool istInstrument() override { return true; }
    int paramAnzahl() override { return 0; }
    const ParamInfo* paramInfo(int) override { return nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void allesAus() override {}
    bool gibtMidiAus() override { return true; }
    void rechne(float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i, ++zeit)
        {
            // With the default values, hits fall on samples 3000, 4499, 5998 and so on,
            // independent of how rendering is cut into blocks.
            const bool schlag = zeit >= erste && (zeit - erste) % periode == 0;
            l[i] = r[i] = schlag ? 0.5f : 0.0f;
            // The offset counts from the last fetch, not from this call, because several rechne
            // calls may come between two fetches. Once 256 events are waiting, further hits still
            // sound but add no event.
            if (schlag && zahl < 256)
                puffer[zahl++] = {0x99, 36, 100, (int32_t) (spanne + i)};
        }
        spanne += n;
    }
    int midiAbholen(KernEreignis* ziel, int max, int anzahl) override
    {
        const int k = std::min(max, zahl);
        for (int i = 0; i < k; ++i)
        {
            ziel[i] = puffer[i];
            // Scales kernel samples to the requested span: offset 256 of 512 rendered samples
            // becomes 512 when 1024 are asked for. The product is formed in 64 bits to avoid
            // overflow, the result is held to the last sample of the span, and nothing rendered
            // gives 0.
            ziel[i].versatz = spanne > 0 ? (int) std::min<int64_t>((int64_t) puffer[i].versatz * anzahl / spanne,
                                                                   std::max(anzahl - 1, 0))
                                         : 0;
        }
        zahl = 0;
        // Reset together with zahl, so the next offsets start from this fetch.
        spanne = 0;
        return k;
    }
    int64_t zeit = 0;
    int erste = 3000, periode = 1499;
    KernEreignis puffer[256];
    int zahl = 0, spanne = 0;
};

// A kernel with n plain parameters "p0".."p<n-1>" (mapping tests).
class ParameterKern : public Kern
{
public:
    explicit ParameterKern(int anzahl, bool effekt = false) : inst(!effekt)
    {
        for (int i = 0; i < anzahl; ++i)
        {
            ids.push_back("p" + std::to_string(i));
            labels.push_back("Param " + std::to_string(i));
        }
        // A second loop on purpose: infos keeps raw pointers into ids and labels, and growing
        // those vectors could move the strings. Neither vector may change after this. The
        // parameters run from 0 to 10 with default 1.
        for (int i = 0; i < anzahl; ++i)
            infos.push_back({ids[(size_t) i].c_str(), labels[(size_t) i].c_str(), 0.0f, 10.0f, 1.0f, 1.0f, ""});
    }
    bool istInstrument() override { return inst; }
    int paramAnzahl() override { return (int) infos.size(); }
    const ParamInfo* paramInfo(int i) override { return (i >= 0 && i < (int) infos.size()) ? &infos[(size_t) i] : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int i, float w) override { gesetzt.push_back({i, w}); }
    void rechne(float* l, float* r, int n) override
    {
        // An instrument writes silence; an effect leaves its input in the buffers and so passes it
        // through.
        if (inst)
            for (int i = 0; i < n; ++i) l[i] = r[i] = 0.0f;
    }
    void allesAus() override {}
    bool hatLeiterParameter() override { return leiter; }
    int presetZahl() override { return (int) presets.size(); }
    // The index is not checked, so a test has to fill presetNamen with one name for each entry in
    // presets.
    const char* presetName(int i) override { return presetNamen[(size_t) i].c_str(); }
    const float* presetWerte(int i, int* anzahl) override
    {
        *anzahl = (int) presets[(size_t) i].size();
        // The pointer stays with the kernel and holds only until that preset's values are changed
        // or moved.
        return presets[(size_t) i].data();
    }
    void presetGewaehlt(int i) override { gewaehlt.push_back(i); }
    std::string zustand() override { return zustandText; }
    void ladeZustand(const std::string& t) override { zustandText = t; }
    // Kept apart from gesetzt, so a test can tell a value reported as loaded from an ordinary
    // setzeParam.
    void parameterGeladen(int i, float w) override { geladen.push_back({i, w}); }

    bool inst;
    bool leiter = false;
    std::vector<std::string> ids, labels;
    std::vector<ParamInfo> infos;
    std::vector<std::pair<int, float>> gesetzt, geladen;
    std::vector<std::vector<float>> presets;
    std::vector<std::string> presetNamen;
    std::vector<int> gewaehlt;
    std::string zustandText;
};

// Instrument or effect whose output is its one parameter's value on every sample: the signal
// shows from which sample on the kernel heard each value.
class PegelKern : public Kern
{
public:
    static inline const ParamInfo infos[] = {{"level", "Level", 0.0f, 1.0f, 0.25f, 1.0f, ""}};
    explicit PegelKern(bool effekt = false) : inst(!effekt) {}
    bool istInstrument() override { return inst; }
    int paramAnzahl() override { return 1; }
    const ParamInfo* paramInfo(int i) override { return i == 0 ? &infos[0] : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float w) override
    {
        pegel = w;
        // A value set after 512 rendered samples is stored as {512, w}: sample 512, counted from
        // 0, is the first one that carries it.
        if (gehoert != nullptr)
            gehoert->push_back({gerendert, w});
    }
    void rechne(float* l, float* r, int n) override
    {
        // Overwrites the input in the effect case as well, so the output depends on the parameter
        // alone.
        std::fill(l, l + n, pegel);
        std::fill(r, r + n, pegel);
        gerendert += n;
    }
    void allesAus() override {}
    bool inst;
    float pegel = 0.25f;
    // When set: every value with the kernel sample it is heard from (the samples rendered before it).
    std::vector<std::pair<int64_t, float>>* gehoert = nullptr;
    int64_t gerendert = 0;
};

// Note generator that overrides parameter 0 of the module with uid ziel at given host
// samples (NaN ends the override), each write stamped with its sample in the block.
class SchreibKern : public TransponierKern
{
public:
    struct Schreiben
    {
        // Absolute host sample, compared with the block position in noten.
        int64_t probe;
        double wert;
    };
    int noten(KernEreignis* z, int max, int64_t position, int anzahl, bool offline) override
    {
        for (const auto& s : plan)
            if (s.probe >= position && s.probe < position + anzahl && setzeFremdParameter)
                setzeFremdParameter(ziel->load(), 0, s.wert, (int) (s.probe - position));
        return TransponierKern::noten(z, max, position, anzahl, offline);
    }
    std::vector<Schreiben> plan;
    // Not owned, and read at the moment of each write, so a test can change the target uid while
    // the kernel is in use.
    std::atomic<int>* ziel = nullptr;
};

inline Protokoll& gemeinsamesProtokoll()
{
    // Lives until the process ends and carries entries over from one test to the next, so a test
    // that counts calls has to start from a known state.
    static Protokoll p;
    return p;
}

// Binds a set of fake kernels to catalogue rows (idempotent).
inline void testModuleRegistrieren()
{
    using vyxvst::registriereKernFabrik;
    registriereKernFabrik("tavrik", [] { return std::make_unique<SinusKern>(); });
    // Logs into the shared protocol and reports ladder parameters, which the plain tavrik sine
    // does not.
    registriereKernFabrik("sefiro", [] { return std::make_unique<SinusKern>(&gemeinsamesProtokoll(), true); });
    registriereKernFabrik("lorrow", [] { return std::make_unique<GainKern>(); });
    registriereKernFabrik("fennik", [] { return std::make_unique<GainKern>(0); });
    // The 64 and 128 sample delays here and below are real as well as reported, which lets tests
    // check latency compensation in the audio.
    registriereKernFabrik("ossiv", [] { return std::make_unique<GainKern>(64); });
    registriereKernFabrik("nebbin", [] { return std::make_unique<GainKern>(128); });
    registriereKernFabrik("fronwy", [] { return std::make_unique<TransponierKern>(); });
    registriereKernFabrik("kraddle", [] {
        auto k = std::make_unique<TransponierKern>();
        k->verbrauchen = false;
        return k;
    });
    registriereKernFabrik("mulvo", [] { return std::make_unique<ParameterKern>(10); });
    // Sixty parameters exceed the 32 slots and 16 extras of one module, while mulvo's ten leave
    // slots empty.
    registriereKernFabrik("vesk", [] { return std::make_unique<ParameterKern>(60); });
    // A note generator that drives later modules' parameters, as vandril's kernel does.
    vyxvst::ModulBeschreibung vandril;
    vandril.kennung = "vandril";
    vandril.kernFabrik = [] { return std::make_unique<TransponierKern>(); };
    // This flag is part of the description, so the module is registered whole instead of through
    // registriereKernFabrik.
    vandril.fremdeParameter = true;
    vyxvst::registriereModul(std::move(vandril));
}

} // namespace vyxtest
