// Loopback test server for the page tests that need a real module: a Zandrup host with
// the plug-in's own module catalogue, the module under test in the last slot (an
// instrument alone in slot 0), the embedded pages, and the real module page natives over
// that slot's processor; it renders the host on request
// and reports what the result sounds like.
//
//   vyx-klang-server <work folder>   prints "PORT <n>" and serves
//   GET  /<path>              asset table; "/__hole/<n>" answers the module's query n, as the editor does
//   POST /__nativ/<name>      body: JSON array of arguments -> {"ergebnis": reply}
//   POST /__modul/<id>        fresh host with that module: an instrument plays alone in
//                             slot 0, an effect gets sefiro before it
//   POST /__modul/<id>/<inst> a note device in slot 0 playing instrument <inst> after it;
//                             its renders run a transport at 120 bpm from beat 0
//   POST /__wieder            the page's host saved and reopened: a fresh host loaded from
//                             its state takes its place, as a project opened again
//   GET  /__stand             {"programm": n, "werte": [...], "protokoll": [...]} of the
//                             module's processor; the protocol lists its gestures
//   POST /__spiele/an|aus     renders the host in real time with a held chord, or stops
//   GET  /__seite/<id>        the page the module page editor opens for the module ("" generic)
//   GET  /__zustandsdatei     writes the host's state chunk to a file, answers its path
//   GET  /__kettenzustand/<id>/<zoom>  the state file of a fresh host holding only that
//                             module (a sequencer device too) with its editor at zoom percent
//   GET  /__klang             renders the page's host as it stands
//   GET  /__klang/zustand     renders a fresh host loaded from the page host's state
//   GET  /__klang/<n>         renders a fresh host whose module got program n directly
//   POST /__dialog            body: the path the host's file dialogs answer with from now on,
//                             applied as the editor applies a choice ("" cancels them)
//   POST /__skriptruf         body: JSON array [name, words...]: a host-side call of that
//                             script function in an amdrel kernel under test (past the page's list)
//   POST /__ende              stops the server
#include <juce_audio_processors/juce_audio_processors.h>
#include <cmath>
#include <cstdlib>
#include <complex>
#include <iostream>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "DateiDienst.h"
#include "JsonSchreiber.h"
#include "LoopbackHttp.h"
#include "NativArgumente.h"
#include "SeitenDienst.h"
#include "VyxLook.h"
#include "VyxModulZugang.h"
#include "VyxNatives.h"
#include "amdrel/K_amdrel.h"
#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"
#include "seq/VyxSeqProcessor.h"
#include "shorrin/Processor.h"

using namespace vyxvst;
using vyxtest::http::antworte;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// The module under test is the host's last slot, or the first when a note device plays
// an instrument after it.
VyxProcessor* slot0(OmnarelProcessor& host, bool geraet = false)
{
    return dynamic_cast<VyxProcessor*>(host.modulProzessor(geraet ? 0 : host.modulAnzahl() - 1));
}

// The transport of a note device's renders: 120 bpm, moved on by the rendering thread.
struct Kopf : juce::AudioPlayHead
{
    std::atomic<double> ppq { 0.0 };
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setPpqPosition(ppq.load());
        p.setBpm(120.0);
        p.setTimeSignature(TimeSignature { 4, 4 });
        p.setIsPlaying(true);
        return p;
    }
    void weiter(int n) { ppq = ppq.load() + n * 2.0 / rate; }
};

// An instrument stays alone in slot 0; an effect hears the chord through sefiro before it;
// a note device (instrument given) plays that instrument after it.
std::unique_ptr<OmnarelProcessor> neuerHost(const std::string& id, const std::string& instrument = {})
{
    auto host = std::make_unique<OmnarelProcessor>(true);
    if (! host->fuegeEin(id, -1)) return nullptr;
    if (! instrument.empty()) return host->fuegeEin(instrument, -1) ? std::move(host) : nullptr;
    auto* p = slot0(*host);
    if (p != nullptr && p->kernel() != nullptr && ! p->kernel()->istInstrument())
    {
        host = std::make_unique<OmnarelProcessor>(true);
        if (! host->fuegeEin("sefiro", -1) || ! host->fuegeEin(id, -1)) return nullptr;
    }
    return host;
}

// The gestures and value changes the module's processor reports to its host.
struct Protokoll : juce::AudioProcessorListener
{
    std::mutex m;
    std::vector<std::string> zeilen;
    void schreibe(std::string z) { std::lock_guard<std::mutex> l(m); zeilen.push_back(std::move(z)); }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int i) override { schreibe("begin " + std::to_string(i)); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int i) override { schreibe("end " + std::to_string(i)); }
};

// Renders the host in real time from its own thread, a chord held throughout, while the
// page polls from the server's thread as it would from the message thread.
struct Spieler
{
    std::atomic<bool> an { false };
    std::thread faden;
    Kopf kopf;

    // takt: the host plays on a running transport from beat 0.
    void starte(OmnarelProcessor& host, bool takt)
    {
        halte();
        kopf.ppq = 0.0;
        host.setPlayHead(takt ? &kopf : nullptr);
        host.prepareToPlay(rate, block);
        an = true;
        faden = std::thread([this, &host]
        {
            juce::AudioBuffer<float> puffer(2, block);
            bool erster = true;
            auto takt = std::chrono::steady_clock::now();
            while (an)
            {
                juce::MidiBuffer midi;
                if (erster)
                    for (int t : { 48, 55, 60, 64 }) midi.addEvent(juce::MidiMessage::noteOn(1, t, (juce::uint8) 100), 0);
                erster = false;
                puffer.clear();
                host.processBlock(puffer, midi);
                kopf.weiter(block);
                takt += std::chrono::microseconds((long long) (1e6 * block / rate));
                std::this_thread::sleep_until(takt);
            }
        });
    }
    void halte()
    {
        an = false;
        if (faden.joinable()) faden.join();
    }
    ~Spieler() { halte(); }
};

// In-place radix-2 transform; n is a power of two.
void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t laenge = 2; laenge <= n; laenge <<= 1)
    {
        const auto w = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi / (double) laenge);
        for (size_t i = 0; i < n; i += laenge)
        {
            std::complex<double> z(1.0);
            for (size_t k = 0; k < laenge / 2; ++k, z *= w)
            {
                const auto a = x[i + k], b = x[i + k + laenge / 2] * z;
                x[i + k] = a + b;
                x[i + k + laenge / 2] = a - b;
            }
        }
    }
}

// Plays a held chord for 1.2 s and lets it ring to 2 s at 48 kHz; answers the level,
// the energy in 16 log-spaced bands from 40 Hz to 16 kHz (in dB, Hann frames of 2048)
// and whether the output stayed finite.
std::string klang(OmnarelProcessor& host, bool takt)
{
    Kopf kopf;
    host.setPlayHead(takt ? &kopf : nullptr);
    host.prepareToPlay(rate, block);
    const int bloecke = (int) (2.0 * rate) / block, loslassen = (int) (1.2 * rate) / block;
    const int tasten[] = { 48, 55, 60, 64 };
    std::vector<float> mono;
    mono.reserve((size_t) (bloecke * block));
    bool endlich = true;
    juce::AudioBuffer<float> puffer(2, block);
    for (int b = 0; b < bloecke; ++b)
    {
        juce::MidiBuffer midi;
        for (int t : tasten)
        {
            if (b == 0) midi.addEvent(juce::MidiMessage::noteOn(1, t, (juce::uint8) 100), 0);
            if (b == loslassen) midi.addEvent(juce::MidiMessage::noteOff(1, t), 0);
        }
        puffer.clear();
        host.processBlock(puffer, midi);
        kopf.weiter(block);
        for (int i = 0; i < block; ++i)
        {
            const float v = 0.5f * (puffer.getSample(0, i) + puffer.getSample(1, i));
            endlich = endlich && std::isfinite(v);
            mono.push_back(std::isfinite(v) ? v : 0.0f);
        }
    }

    host.setPlayHead(nullptr);   // the transport lives only as long as this render

    double summe = 0.0;
    for (float v : mono) summe += (double) v * v;
    const double rms = std::sqrt(summe / (double) mono.size());

    constexpr int n = 2048, baender = 16;
    std::vector<double> energie(baender, 0.0);
    std::vector<std::complex<double>> x(n);
    for (size_t start = 0; start + n <= mono.size(); start += n / 2)
    {
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = mono[start + (size_t) i] * (0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / (n - 1)));
        fft(x);
        for (int k = 1; k < n / 2; ++k)
        {
            const double f = k * rate / n;
            const int band = (int) std::floor(baender * std::log(f / 40.0) / std::log(16000.0 / 40.0));
            if (band >= 0 && band < baender) energie[(size_t) band] += std::norm(x[(size_t) k]);
        }
    }
    std::string s = "{\"rms\":";
    json::zahl(s, rms);
    s += ",\"endlich\":";
    s += endlich ? "true" : "false";
    s += ",\"baender\":[";
    for (int b = 0; b < baender; ++b)
    {
        if (b) s += ',';
        json::zahl(s, 10.0 * std::log10(energie[(size_t) b] + 1e-20));
    }
    return s + "]}";
}

struct Sitzung
{
    juce::File arbeit;
    std::string id, instrument;   // instrument: the one a note device under test plays
    std::unique_ptr<OmnarelProcessor> host;
    std::unique_ptr<ModulZugang> zugang;
    std::unique_ptr<VyxNatives> natives;
    Protokoll protokoll;
    Spieler spieler;
    juce::String dialogAntwort;   // what the file dialogs answer; "" cancels

    VyxProcessor* pruefling() { return host != nullptr ? slot0(*host, ! instrument.empty()) : nullptr; }

    // kennung: "<id>" or "<id>/<instrument>".
    bool neu(const std::string& kennung)
    {
        spieler.halte();
        dialogAntwort.clear();
        if (pruefling() != nullptr) pruefling()->removeListener(&protokoll);
        natives.reset();
        zugang.reset();
        const auto strich = kennung.find('/');
        id = kennung.substr(0, strich);
        instrument = strich == std::string::npos ? std::string() : kennung.substr(strich + 1);
        host = neuerHost(id, instrument);
        return einrichten();
    }

    // The host saved and loaded into a fresh one, which takes its place.
    bool wieder()
    {
        if (host == nullptr) return false;
        juce::MemoryBlock zustand;
        host->getStateInformation(zustand);
        spieler.halte();
        dialogAntwort.clear();
        if (pruefling() != nullptr) pruefling()->removeListener(&protokoll);
        natives.reset();
        zugang.reset();
        host = std::make_unique<OmnarelProcessor>(true);
        host->setStateInformation(zustand.getData(), (int) zustand.getSize());
        return einrichten();
    }

    bool einrichten()
    {
        if (pruefling() == nullptr) return false;
        // A workstation prepares an inserted plug-in and runs its blocks at once; the script
        // kernels' clocks stand until that first block.
        host->prepareToPlay(rate, block);
        {
            juce::AudioBuffer<float> puffer(2, block);
            juce::MidiBuffer midi;
            puffer.clear();
            host->processBlock(puffer, midi);
        }
        zugang = vyxModulZugang(*pruefling());
        natives = std::make_unique<VyxNatives>(*zugang);
        {
            std::lock_guard<std::mutex> l(protokoll.m);
            protokoll.zeilen.clear();
        }
        pruefling()->addListener(&protokoll);
        return true;
    }

    // The host chunk a workstation would save, written where vyx-render can load it.
    std::string zustandsDatei()
    {
        if (host == nullptr) return "\"\"";
        juce::MemoryBlock zustand;
        host->getStateInformation(zustand);
        const auto datei = arbeit.getChildFile(juce::String(id) + ".state");
        datei.replaceWithData(zustand.getData(), zustand.getSize());
        std::string s;
        json::text(s, datei.getFullPathName());
        return s;
    }

    // What the plug-in's editor opens on when the module is alone in the chain: the editor
    // keeps its zoom in the module's state. The host ran one block, as a workstation's does.
    std::string kettenZustand(const std::string& was)
    {
        const auto strich = was.find('/');
        const auto kennung = was.substr(0, strich);
        const int zoom = strich == std::string::npos ? 100 : std::atoi(was.c_str() + strich + 1);
        OmnarelProcessor kette(true);
        if (! kette.fuegeEin(kennung, -1)) return {};
        auto* p = kette.modulProzessor(0);
        if (auto* m = dynamic_cast<VyxProcessor*>(p)) m->uiGroesse.store(zoom);
        else if (auto* g = dynamic_cast<VyxSeqProcessor*>(p)) g->groesse.store(zoom);
        else if (auto* w = dynamic_cast<wuln::Processor*>(p)) w->size.store(zoom);
        else return {};
        kette.prepareToPlay(rate, block);
        {
            juce::AudioBuffer<float> puffer(2, block);
            juce::MidiBuffer midi;
            puffer.clear();
            kette.processBlock(puffer, midi);
        }
        juce::MemoryBlock zustand;
        kette.getStateInformation(zustand);
        kette.releaseResources();
        const auto datei = arbeit.getChildFile(juce::String(kennung) + "-" + juce::String(zoom) + ".state");
        datei.replaceWithData(zustand.getData(), zustand.getSize());
        std::string s;
        json::text(s, datei.getFullPathName());
        return s;
    }

    juce::var rufe(const juce::String& name, const juce::Array<juce::var>& a)
    {
        if (name == "vyx_look") return vyxLook(a, arbeit.getChildFile("look").getChildFile("look_plugin.json"));
        if (name == "vyx_datei")
        {
            const auto art = arg::text(a, 0, "datei");
            const juce::File gewaehlt = juce::File::isAbsolutePath(dialogAntwort) ? juce::File(dialogAntwort) : juce::File();
            if (zugang == nullptr || ! ergebnisGueltig(dialogArt(art, id), gewaehlt)) return juce::var(juce::String());
            ergebnisAnwenden(*zugang, art, dialogArt(art, id), gewaehlt);
            return juce::var(gewaehlt.getFullPathName());
        }
        if (natives != nullptr)
            for (auto& [n, f] : natives->alle())
                if (n == name) return f(a);
        return juce::var();
    }

    std::string stand()
    {
        auto* p = pruefling();
        if (p == nullptr) return "{}";
        std::string s = "{\"programm\":";
        json::zahl(s, p->getCurrentProgram());
        s += ",\"werte\":[";
        for (int i = 0; p->kernel() != nullptr && i < p->kernel()->paramAnzahl(); ++i)
        {
            if (i) s += ',';
            json::zahl(s, p->parameterWert(i));
        }
        s += "],\"protokoll\":[";
        std::lock_guard<std::mutex> l(protokoll.m);
        for (size_t i = 0; i < protokoll.zeilen.size(); ++i)
        {
            if (i) s += ',';
            json::text(s, protokoll.zeilen[i]);
        }
        return s + "]}";
    }

    // "" the page's host, "zustand" a copy through its state, a number that program.
    std::string klangVon(const std::string& was)
    {
        if (host == nullptr) return "{}";
        spieler.halte();
        const bool takt = ! instrument.empty();
        if (was.empty()) return klang(*host, takt);
        if (was == "zustand")
        {
            juce::MemoryBlock zustand;
            host->getStateInformation(zustand);
            OmnarelProcessor kopie(true);
            kopie.setStateInformation(zustand.getData(), (int) zustand.getSize());
            return kopie.modulAnzahl() == host->modulAnzahl() ? klang(kopie, takt) : "{}";
        }
        auto direkt = neuerHost(id, instrument);
        if (direkt == nullptr) return "{}";
        slot0(*direkt, takt)->setCurrentProgram(juce::String(was).getIntValue());
        return klang(*direkt, takt);
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vyx-klang-server <work folder>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    zandrupModuleRegistrieren();
    Sitzung sitzung;
    sitzung.arbeit = juce::File(juce::String(argv[1]));
    sitzung.arbeit.createDirectory();

    const auto tabelle = eingebauteTabelle();
    return vyxtest::http::bediene([&](juce::StreamingSocket& s, const vyxtest::http::Anfrage& anfrage)
    {
        const juce::String pfad(anfrage.pfad);
        if (anfrage.methode == "POST" && pfad.startsWith("/__nativ/"))
            vyxtest::http::antworteNativ(s, anfrage, [&](const juce::String& n, const juce::Array<juce::var>& a) { return sitzung.rufe(n, a); });
        else if (anfrage.methode == "POST" && pfad.startsWith("/__modul/"))
        {
            const bool gut = sitzung.neu(pfad.fromFirstOccurrenceOf("/__modul/", false, false).toStdString());
            antworte(s, gut ? 200 : 404, "application/json", std::string(gut ? "1" : "0"));
        }
        else if (anfrage.methode == "POST" && pfad == "/__wieder")
        {
            const bool gut = sitzung.wieder();
            antworte(s, gut ? 200 : 404, "application/json", std::string(gut ? "1" : "0"));
        }
        else if (anfrage.methode == "POST" && pfad.startsWith("/__spiele/"))
        {
            if (pfad == "/__spiele/an" && sitzung.host != nullptr) sitzung.spieler.starte(*sitzung.host, ! sitzung.instrument.empty());
            else sitzung.spieler.halte();
            antworte(s, 200, "application/json", std::string("1"));
        }
        else if (pfad.startsWith("/__seite/"))
        {
            std::string t;
            json::text(t, modulSeite(pfad.fromFirstOccurrenceOf("/__seite/", false, false).toStdString()));
            antworte(s, 200, "application/json", t);
        }
        else if (anfrage.methode == "POST" && pfad == "/__dialog")
        {
            sitzung.dialogAntwort = juce::String::fromUTF8(anfrage.koerper.data(), (int) anfrage.koerper.size());
            antworte(s, 200, "application/json", std::string("1"));
        }
        else if (anfrage.methode == "POST" && pfad == "/__skriptruf")
        {
            auto* kern = sitzung.pruefling() != nullptr ? dynamic_cast<K_amdrel*>(sitzung.pruefling()->kernel()) : nullptr;
            const auto worte = juce::JSON::parse(juce::String::fromUTF8(anfrage.koerper.data(), (int) anfrage.koerper.size()));
            std::vector<std::string> rest;
            for (int i = 1; worte.isArray() && i < worte.size(); ++i)
                rest.push_back(worte[i].toString().toStdString());
            if (kern != nullptr && worte.isArray() && worte.size() > 0)
                kern->skriptRufen(worte[0].toString().toStdString(), std::move(rest));
            antworte(s, kern != nullptr ? 200 : 404, "application/json", std::string(kern != nullptr ? "1" : "0"));
        }
        else if (pfad == "/__zustandsdatei")
            antworte(s, 200, "application/json", sitzung.zustandsDatei());
        else if (pfad.startsWith("/__kettenzustand/"))
        {
            const auto t = sitzung.kettenZustand(pfad.fromFirstOccurrenceOf("/__kettenzustand/", false, false).toStdString());
            antworte(s, t.empty() ? 404 : 200, "application/json", t.empty() ? std::string("\"\"") : t);
        }
        else if (pfad == "/__stand")
            antworte(s, 200, "application/json", sitzung.stand());
        else if (pfad == "/__klang" || pfad.startsWith("/__klang/"))
            antworte(s, 200, "application/json", sitzung.klangVon(pfad.fromFirstOccurrenceOf("/__klang/", false, false).toStdString()));
        else if (pfad == "/__ende")
        {
            sitzung.spieler.halte();
            antworte(s, 200, "application/json", std::string("1"));
            return false;
        }
        else if (auto r = lochRessource(tabelle, anfrage.url, [&](int art) { return sitzung.zugang != nullptr ? sitzung.zugang->kern().abfrage(art) : std::string(); }))
            antworte(s, 200, r->mimeType, r->data.data(), r->data.size());
        else
            antworte(s, 404, "text/plain", std::string("not found"));
        return true;
    });
}
