// Loopback test server for the sequencer page over a real script device: the device's
// processor made from the plug-in's module catalogue, its engine host and script, the
// real sequencer page natives over it (with the page counted as open), and a render
// thread that plays it in real time while the page polls from the server's thread.
//
//   vyx-seq-server <work folder>   prints "PORT <n>" and serves
//   GET  /<path>              asset table
//   POST /__nativ/<name>      body: JSON array of arguments -> {"ergebnis": reply}
//   POST /__geraet/<id>       a fresh device of that catalogue id (404 when it is none)
//   POST /__spiele/an|aus     the transport plays at 120 bpm, or stands
//   POST /__auswerten         body: script code -> its value as a JSON string
//   GET  /__stand             {"werte": {id: value}} of the device's parameters
//   POST /__ende              stops the server
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>
#include "JsonSchreiber.h"
#include "LoopbackHttp.h"
#include "SeitenDienst.h"
#include "VyxLook.h"
#include "VyxSeqNatives.h"
#include "VyxSeqZugang.h"
#include "ZoomStufen.h"
#include "host/ModulKatalog.h"
#include "seq/VyxSeqProcessor.h"

using namespace vyxvst;
using vyxtest::http::antworte;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// The transport the render thread moves; the engine host reads it from the audio side.
struct Kopf : juce::AudioPlayHead
{
    std::atomic<bool> spielt { false };
    std::atomic<double> ppq { 0.0 };
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setPpqPosition(ppq.load());
        p.setBpm(120.0);
        p.setTimeSignature(TimeSignature { 4, 4 });
        p.setIsPlaying(spielt.load());
        return p;
    }
};

struct Sitzung
{
    juce::File arbeit;
    std::unique_ptr<juce::AudioProcessor> besitz;
    VyxSeqProcessor* geraet = nullptr;
    std::unique_ptr<SeqZugang> zugang;
    std::unique_ptr<VyxSeqNatives> natives;
    Kopf kopf;
    std::atomic<bool> an { false };
    std::thread faden;

    void halte()
    {
        an = false;
        if (faden.joinable()) faden.join();
    }

    bool neu(const std::string& kennung)
    {
        halte();
        if (zugang != nullptr) zugang->setzeEditorOffen(false);
        natives.reset();
        zugang.reset();
        geraet = nullptr;
        besitz.reset();
        const ModulDef* d = findeModul(kennung);
        if (d == nullptr || ! d->fabrik) return false;
        try { besitz = d->fabrik(); } catch (const std::exception&) { return false; }
        geraet = dynamic_cast<VyxSeqProcessor*>(besitz.get());
        if (geraet == nullptr) { besitz.reset(); return false; }
        geraet->setPlayHead(&kopf);
        geraet->prepareToPlay(rate, block);
        kopf.spielt = false;
        kopf.ppq = 0.0;
        zugang = vyxSeqZugang(*geraet);
        natives = std::make_unique<VyxSeqNatives>(*zugang);
        natives->stufenBericht = [](int g, int h) { return zoomStufenJson(ZoomUmgebung {}, g, 1280, h); };
        zugang->setzeEditorOffen(true);
        an = true;
        faden = std::thread([this]
        {
            juce::AudioBuffer<float> puffer(2, block);
            auto takt = std::chrono::steady_clock::now();
            while (an)
            {
                juce::MidiBuffer midi;
                puffer.clear();
                geraet->processBlock(puffer, midi);
                if (kopf.spielt) kopf.ppq = kopf.ppq.load() + block * 2.0 / rate;   // 120 bpm: 2 beats a second
                takt += std::chrono::microseconds((long long) (1e6 * block / rate));
                std::this_thread::sleep_until(takt);
            }
        });
        return true;
    }

    juce::var rufe(const juce::String& name, const juce::Array<juce::var>& a)
    {
        if (name == "vyx_look") return vyxLook(a, arbeit.getChildFile("look").getChildFile("look_plugin.json"));
        if (natives != nullptr)
            for (auto& [n, f] : natives->alle())
                if (n == name) return f(a);
        return juce::var();
    }

    std::string auswerten(const std::string& code)
    {
        std::string s;
        const auto wert = geraet != nullptr ? geraet->einschub()->anfrage(juce::String::fromUTF8(code.c_str())) : std::nullopt;
        json::text(s, wert.has_value() ? wert->toStdString() : std::string());
        return s;
    }

    // Values the script sets reach the host parameters from the device host's message-thread
    // timer; this thread serves requests instead of running a message loop, so each request
    // gives the timer its turn.
    void nachrichten()
    {
        if (geraet != nullptr) geraet->einschub()->timerCallback();
    }

    std::string stand()
    {
        std::string s = "{\"werte\":{";
        for (int i = 0; zugang != nullptr && i < zugang->parameterZahl(); ++i)
        {
            if (i) s += ',';
            json::text(s, zugang->parameterAnsicht(i).id);
            s += ':';
            json::zahl(s, zugang->parameterWert(i));
        }
        return s + "}}";
    }

    ~Sitzung()
    {
        halte();
        if (zugang != nullptr) zugang->setzeEditorOffen(false);
        natives.reset();
        zugang.reset();
        besitz.reset();
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vyx-seq-server <work folder>\n";
        return 2;
    }
    // A leader bus of this server's own, so no running session reaches the device.
    const std::string bus = "/vyxtest_seqseite_" + std::to_string(static_cast<long>(getpid()));
    setenv("VYX_LEITERBUS_NAME", bus.c_str(), 1);
    const juce::ScopedJuceInitialiser_GUI juce;
    zandrupModuleRegistrieren();
    Sitzung sitzung;
    sitzung.arbeit = juce::File(juce::String(argv[1]));
    sitzung.arbeit.createDirectory();

    const auto tabelle = eingebauteTabelle();
    return vyxtest::http::bediene([&](juce::StreamingSocket& s, const vyxtest::http::Anfrage& anfrage)
    {
        sitzung.nachrichten();
        const juce::String pfad(anfrage.pfad);
        if (anfrage.methode == "POST" && pfad.startsWith("/__nativ/"))
            vyxtest::http::antworteNativ(s, anfrage, [&](const juce::String& n, const juce::Array<juce::var>& a) { return sitzung.rufe(n, a); });
        else if (anfrage.methode == "POST" && pfad.startsWith("/__geraet/"))
        {
            const bool gut = sitzung.neu(pfad.fromFirstOccurrenceOf("/__geraet/", false, false).toStdString());
            antworte(s, gut ? 200 : 404, "application/json", std::string(gut ? "1" : "0"));
        }
        else if (anfrage.methode == "POST" && pfad.startsWith("/__spiele/"))
        {
            sitzung.kopf.spielt = pfad == "/__spiele/an";
            antworte(s, 200, "application/json", std::string("1"));
        }
        else if (anfrage.methode == "POST" && pfad == "/__auswerten")
            antworte(s, 200, "application/json", sitzung.auswerten(anfrage.koerper));
        else if (pfad == "/__stand")
            antworte(s, 200, "application/json", sitzung.stand());
        else if (pfad == "/__ende")
        {
            sitzung.halte();
            antworte(s, 200, "application/json", std::string("1"));
            return false;
        }
        else if (auto r = vyxRessource(tabelle, anfrage.url))
            antworte(s, 200, r->mimeType, r->data.data(), r->data.size());
        else
            antworte(s, 404, "text/plain", std::string("not found"));
        return true;
    });
}
