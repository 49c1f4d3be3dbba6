// Loopback test server for the leader page: serves the leader's embedded asset table and
// forwards every native call of the page to the real leader natives over a real leader
// processor, which the test can play through blocks of a host transport.
//
//   vyx-tessick-server <work folder>      prints "PORT <n>" and serves
//   GET  /<path>                 the leader's asset table
//   POST /__nativ/<name>         body: JSON array of arguments -> {"ergebnis": reply}
//   POST /__spiel/<ppq>          one 512-sample block playing from ppq (quarter notes)
//   POST /__fremd/<k>            another leader claims channel k (0..3); -1 lets it go again
//   GET  /__stand                parameters, gestures begun, native calls, sections, songs
//   GET  /__bildtakt             the editors' frame-pacing user script
//   GET  /__zustandsdatei/<zoom> the leader's state with its editor at zoom percent, written
//                                to a file of the work folder; answers its path
//   POST /__ende                 stops the server
#include <juce_audio_processors/juce_audio_processors.h>
#include <iostream>
#include <map>
#include "LoopbackHttp.h"
#include "editors/JsonSchreiber.h"
#include "editors/VyxLook.h"
#include "host/LeiterBus.h"
#include "leader/TessickProcessor.h"
#include "leader/editor/TessickNatives.h"
#include "leader/editor/TessickRessource.h"

using namespace vyxvst;
using vyxtest::http::antworte;

namespace
{
struct Kopf : juce::AudioPlayHead
{
    double ppq = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setPpqPosition(ppq);
        p.setBpm(120.0);
        p.setTimeSignature(TimeSignature {4, 4});
        p.setIsPlaying(true);
        return p;
    }
};

struct Gesten : juce::AudioProcessorParameter::Listener
{
    std::map<int, int> begonnen;
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int index, bool anfang) override { if (anfang) ++begonnen[index]; }
};

struct Sitzung
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessickProcessor p;
    TessickNatives natives{p};
    Kopf kopf;
    Gesten gesten;
    std::map<juce::String, int> rufe;
    juce::AudioBuffer<float> puffer{2, 512};

    Sitzung()
    {
        p.setPlayHead(&kopf);
        p.prepareToPlay(48000.0, 512);
        for (auto* q : p.getParameters())
            q->addListener(&gesten);
    }
    ~Sitzung()
    {
        for (auto* q : p.getParameters())
            q->removeListener(&gesten);
    }

    juce::var ruf(const juce::String& name, const juce::Array<juce::var>& a)
    {
        ++rufe[name];
        if (name == "vyx_look") return juce::var(juce::String("\"dark\""));
        for (auto& [n, f] : natives.alle())
            if (n == name) return f(a);
        return {};
    }

    void spiele(double ppq)
    {
        kopf.ppq = ppq;
        juce::MidiBuffer midi;
        puffer.clear();
        p.processBlock(puffer, midi);
    }

    // A writer mark of a leader that is not this processor, stamped now: the leader is kept
    // off that channel for its next blocks (a claim stays fresh for 1500 ms).
    static constexpr uint64_t fremdeKennung = 0xFFFFFFFF00000001ull;
    int fremderKanal = -1;
    void fremd(int kanal)
    {
        SchreiberMarken* m = schreiberMarken();
        if (m == nullptr)
            return;
        if (fremderKanal >= 0)
            kanalFreigeben(m, fremderKanal, fremdeKennung);
        fremderKanal = kanal >= 0 && kanal < busKanalZahl ? kanal : -1;
        if (fremderKanal < 0)
            return;
        // The processor may hold the channel now: its mark is stale as of this claim.
        m->marke[fremderKanal].herzschlagMs = jetztMs() - busLebensdauerMs;
        kanalBeanspruchen(m, fremderKanal, fremdeKennung, jetztMs());
    }

    std::string stand()
    {
        std::string s = "{\"werte\":{";
        bool erst = true;
        for (auto* q : p.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(q))
            {
                if (! erst) s += ',';
                erst = false;
                json::text(s, r->getParameterID());
                s += ':';
                json::zahl(s, r->convertFrom0to1(r->getValue()), 4);
            }
        s += "},\"gesten\":{";
        erst = true;
        for (auto& [index, n] : gesten.begonnen)
        {
            if (! erst) s += ',';
            erst = false;
            json::text(s, dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[index])->getParameterID());
            s += ':';
            json::zahl(s, n);
        }
        s += "},\"rufe\":{";
        erst = true;
        for (auto& [name, n] : rufe)
        {
            if (! erst) s += ',';
            erst = false;
            json::text(s, name);
            s += ':';
            json::zahl(s, n);
        }
        s += "},\"sek\":";
        s += natives.abschnitteJson();
        s += ",\"songs\":";
        json::text(s, p.songTextHolen());
        const auto plan = p.tonnetzPlanHolen();
        s += ",\"tn\":{\"wort\":";
        json::text(s, plan.wort);
        s += ",\"takte\":";
        json::zahl(s, plan.takte);
        s += ",\"moll\":";
        s += plan.moll ? '1' : '0';
        s += ",\"start\":";
        json::zahl(s, plan.start);
        s += "},\"mts\":";
        s += p.mtsAn.load() ? '1' : '0';
        s += ",\"groesse\":";
        json::zahl(s, p.editorGroesse.load());
        s += '}';
        return s;
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vyx-tessick-server <work folder>\n";
        return 2;
    }
    Sitzung sitzung;
    const auto tabelle = tessickTabelle();
    const int ende = vyxtest::http::bediene([&](juce::StreamingSocket& s, const vyxtest::http::Anfrage& anfrage)
    {
        const auto& pfad = anfrage.pfad;
        if (anfrage.methode == "POST" && anfrage.url.startsWith("/__nativ/"))
            vyxtest::http::antworteNativ(s, anfrage, [&](const juce::String& n, const juce::Array<juce::var>& a) { return sitzung.ruf(n, a); });
        else if (anfrage.methode == "POST" && anfrage.url.startsWith("/__spiel/"))
        {
            sitzung.spiele(juce::String(pfad).fromFirstOccurrenceOf("/__spiel/", false, false).getDoubleValue());
            antworte(s, 200, "application/json", std::string("1"));
        }
        else if (anfrage.methode == "POST" && anfrage.url.startsWith("/__fremd/"))
        {
            sitzung.fremd(juce::String(pfad).fromFirstOccurrenceOf("/__fremd/", false, false).getIntValue());
            antworte(s, 200, "application/json", std::string("1"));
        }
        else if (pfad == "/__stand")
            antworte(s, 200, "application/json", sitzung.stand());
        else if (juce::String(pfad).startsWith("/__zustandsdatei/"))
        {
            const int zoom = juce::String(pfad).fromFirstOccurrenceOf("/__zustandsdatei/", false, false).getIntValue();
            const int vorher = sitzung.p.editorGroesse.exchange(zoom);
            juce::MemoryBlock zustand;
            sitzung.p.getStateInformation(zustand);
            sitzung.p.editorGroesse.store(vorher);
            const auto datei = juce::File(juce::String::fromUTF8(argv[1])).getChildFile("tessick-" + juce::String(zoom) + ".state");
            std::string t;
            if (datei.replaceWithData(zustand.getData(), zustand.getSize()))
                json::text(t, datei.getFullPathName());
            antworte(s, t.empty() ? 500 : 200, "application/json", t.empty() ? std::string("\"\"") : t);
        }
        else if (pfad == "/__bildtakt")
            antworte(s, 200, "text/javascript", std::string(bildTaktSkript));
        else if (pfad == "/__ende")
        {
            antworte(s, 200, "application/json", std::string("1"));
            return false;
        }
        else if (auto r = tessickRessource(tabelle, anfrage.url))
            antworte(s, 200, r->mimeType, r->data.data(), r->data.size());
        else
            antworte(s, 404, "text/plain", std::string("not found"));
        return true;
    });
    busEntfernen(busName());
    return ende;
}
