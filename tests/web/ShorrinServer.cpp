// Loopback test server for shorrin's page: a Zandrup host with shorrin alone in its chain,
// the page's own files as its editor serves them, and the real page natives over that
// processor; the test moves the host on by blocks and chooses what the dialogs answer.
//
//   vyx-shorrin-server <work folder>   prints "PORT <n>" and serves
//   GET  /<path>              the editor's own files
//   POST /__nativ/<name>      body: JSON array of arguments -> {"ergebnis": reply}
//   POST /__spiel/<n>         n blocks of 512 samples at 48 kHz
//   POST /__dialog            body: the path the file dialogs answer with ("" cancels them)
//   GET  /__stand             {"programm", "werte", "protokoll", "medien", "fokus", "seite"}
//   GET  /__zustandsdatei     writes the host's state chunk to a file, answers its path
//   POST /__ende              stops the server
#include <juce_audio_processors/juce_audio_processors.h>
#include <iostream>
#include <memory>
#include <mutex>
#include "LoopbackHttp.h"
#include "editors/AssetDienst.h"
#include "editors/JsonSchreiber.h"
#include "editors/NativArgumente.h"
#include "host/OmnarelProcessor.h"
#include "shorrin/Editor.h"
#include "shorrin/PageNatives.h"
#include "shorrin/Processor.h"
#include "zandrup/ModulAnmeldungen.h"

using namespace vyxvst;
using vyxtest::http::antworte;

namespace
{
struct Protokoll : juce::AudioProcessorListener
{
    std::vector<std::string> zeilen;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    // By layout row, as the page addresses parameters (the host's list leaves out empty rows).
    static int zeile(juce::AudioProcessor* p, int i)
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*>(p->getParameters()[i]);
        return r != nullptr ? wuln::slotOfId(r->getParameterID().toStdString()) : -1;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* p, int i) override { zeilen.push_back("begin " + std::to_string(zeile(p, i))); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* p, int i) override { zeilen.push_back("end " + std::to_string(zeile(p, i))); }
};

struct Sitzung
{
    juce::File arbeit;
    std::unique_ptr<OmnarelProcessor> host = std::make_unique<OmnarelProcessor>(true);
    wuln::Processor* p = nullptr;
    std::unique_ptr<wuln::PageNatives> natives;
    Protokoll protokoll;
    juce::String dialogAntwort;
    juce::AudioBuffer<float> puffer{2, 512};

    explicit Sitzung(const juce::File& ordner) : arbeit(ordner)
    {
        if (host->fuegeEin("shorrin", -1))
            p = dynamic_cast<wuln::Processor*>(host->modulProzessor(0));
        if (p == nullptr)
            return;
        host->prepareToPlay(48000.0, 512);
        spiele(1);
        p->addListener(&protokoll);
        natives = std::make_unique<wuln::PageNatives>(*p);
    }
    ~Sitzung()
    {
        natives.reset();
        if (p != nullptr)
            p->removeListener(&protokoll);
    }

    void spiele(int n)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < n; ++i)
        {
            puffer.clear();
            host->processBlock(puffer, midi);
        }
    }

    // The dialogs answer as the editor's do: a folder's path, or what the processor made of a file.
    juce::var datei(const juce::Array<juce::var>& a)
    {
        if (a.size() < 2)
            return false;
        const auto art = arg::text(a, 0);
        const juce::File gewaehlt = juce::File::isAbsolutePath(dialogAntwort) ? juce::File(dialogAntwort) : juce::File();
        if (art == "folder")
            return wuln::PageNatives::forBridge(gewaehlt == juce::File() ? juce::String() : gewaehlt.getFullPathName());
        if (art != "open" && art != "save" && art != "portable" && art != "sample" && art != "video")
            return false;
        return gewaehlt == juce::File() ? false : p->fileCommand(art, arg::ganz(a, 1), gewaehlt);
    }

    juce::var ruf(const juce::String& name, const juce::Array<juce::var>& a)
    {
        if (name == "vyx_look") return juce::var(juce::String("\"dark\""));
        if (name == "vyx_datei") return datei(a);
        for (auto& [n, f] : natives->all())
            if (n == name) return f(a);
        return {};
    }

    std::string stand()
    {
        std::string s = "{\"programm\":";
        json::zahl(s, p->getCurrentProgram());
        s += ",\"werte\":[";
        for (int i = 0; i < 868; ++i)
        {
            if (i > 0) s += ',';
            json::zahl(s, p->parameterValue(i), 6);
        }
        s += "],\"protokoll\":[";
        for (size_t i = 0; i < protokoll.zeilen.size(); ++i)
        {
            if (i > 0) s += ',';
            json::text(s, protokoll.zeilen[i]);
        }
        s += "],\"medien\":[";
        for (int i = 0; i < 4; ++i)
        {
            if (i > 0) s += ',';
            json::text(s, p->media().path(i));
        }
        s += "],\"fokus\":";
        json::zahl(s, p->focus.load());
        s += ",\"seite\":";
        json::zahl(s, p->page.load());
        s += ",\"start\":";
        s += p->startPending.load() ? "true" : "false";
        s += '}';
        return s;
    }

    std::string zustandsDatei()
    {
        juce::MemoryBlock zustand;
        host->getStateInformation(zustand);
        const auto datei = arbeit.getChildFile("shorrin.state");
        datei.replaceWithData(zustand.getData(), zustand.getSize());
        std::string s;
        json::text(s, datei.getFullPathName());
        return s;
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vyx-shorrin-server <work folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    zandrupModuleRegistrieren();
    Sitzung sitzung{juce::File(juce::String::fromUTF8(argv[1]))};
    if (sitzung.p == nullptr)
    {
        std::cerr << "shorrin is not in this build\n";
        return 1;
    }
    const int ende = vyxtest::http::bediene([&](juce::StreamingSocket& s, const vyxtest::http::Anfrage& anfrage)
    {
        const juce::String pfad(anfrage.pfad);
        const auto koerper = juce::String::fromUTF8(anfrage.koerper.data(), (int) anfrage.koerper.size());
        if (anfrage.methode == "POST" && pfad.startsWith("/__nativ/"))
            vyxtest::http::antworteNativ(s, anfrage, [&](const juce::String& n, const juce::Array<juce::var>& a) { return sitzung.ruf(n, a); });
        else if (anfrage.methode == "POST" && pfad.startsWith("/__spiel/"))
        {
            sitzung.spiele(juce::jlimit(0, 2000, pfad.fromFirstOccurrenceOf("/__spiel/", false, false).getIntValue()));
            antworte(s, 200, "application/json", std::string("1"));
        }
        else if (anfrage.methode == "POST" && pfad == "/__dialog")
        {
            sitzung.dialogAntwort = koerper;
            antworte(s, 200, "application/json", std::string("1"));
        }
        else if (pfad == "/__stand")
            antworte(s, 200, "application/json", sitzung.stand());
        else if (pfad == "/__zustandsdatei")
            antworte(s, 200, "application/json", sitzung.zustandsDatei());
        else if (pfad == "/__ende")
        {
            antworte(s, 200, "application/json", std::string("1"));
            return false;
        }
        else if (auto r = wuln::Editor::provideResource(vyxvst::ohneAnfrage(anfrage.url)))
            antworte(s, 200, r->mimeType, r->data.data(), r->data.size());
        else
            antworte(s, 404, "text/plain", std::string("not found"));
        return true;
    });
    return ende;
}
