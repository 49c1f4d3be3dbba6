// Loopback test server for shorrin's page: a Zandrup host with shorrin alone in its chain,
// the page's own files as its editor serves them, and the real page natives over that
// processor; the test moves the host on by blocks and chooses what the dialogs answer.
//
//   vyx-shorrin-server [--fenster] <work folder>   prints "PORT <n>" and serves
//   GET  /<path>              the editor's own files
//   POST /__nativ/<name>      body: JSON array of arguments -> {"ergebnis": reply}
//   POST /__spiel/<n>         n blocks of 512 samples at 48 kHz
//   POST /__dialog            body: the path the file dialogs answer with ("" cancels them)
//   GET  /__stand             {"programm", "werte", "protokoll", "medien", "fokus", "seite"}
//   GET  /__zustandsdatei     writes the host's state chunk to a file, answers its path
//   POST /__zustand           body: the path of a host state chunk (one a host saved):
//                             {"medien", "fokus"} of the shorrin a fresh host makes of it, or null
//   GET  /__fenster           with --fenster: {"display", "xauthority", "fenster", "gestartet",
//                             "browser": [x, y, w, h]}: the plug-in's own editor, open in a
//                             desktop window of the display, and where its page is
//   POST /__ende              stops the server
//
// With --fenster the editor of the processor shows in a top-level window (an X display is
// needed) and every request is handled on the message thread, between the editor's own events.
#include <juce_audio_processors/juce_audio_processors.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include "LoopbackHttp.h"
#include "editors/AssetDienst.h"
#include "editors/JsonSchreiber.h"
#include "editors/NativArgumente.h"
#include "editors/VyxBrowser.h"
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

// What a host state chunk holds for shorrin, read by a fresh host beside the session's.
std::string zustandLesen(const juce::File& datei)
{
    juce::MemoryBlock zustand;
    if (!datei.loadFileAsData(zustand) || zustand.getSize() == 0)
        return "null";
    OmnarelProcessor host(true);
    host.setStateInformation(zustand.getData(), (int) zustand.getSize());
    auto* p = dynamic_cast<wuln::Processor*>(host.modulProzessor(0));
    if (p == nullptr)
        return "null";
    std::string s = "{\"medien\":[";
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0) s += ',';
        json::text(s, p->media().path(i));
    }
    s += "],\"fokus\":";
    json::zahl(s, p->focus.load());
    return s + "}";
}

// Where the editor's window and its page are, for a drag source on the same display.
std::string fensterStand(juce::Component* editor)
{
    std::string s = "{\"display\":";
    json::text(s, juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).toStdString());
    s += ",\"xauthority\":";
    json::text(s, juce::SystemStats::getEnvironmentVariable("XAUTHORITY", {}).toStdString());
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
    s += ",\"fenster\":";
    json::zahl(s, peer != nullptr ? (double) reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()) : 0.0);
    vyxvst::VyxBrowser* browser = nullptr;
    for (auto* c : editor != nullptr ? editor->getChildren() : juce::Array<juce::Component*>())
        if (auto* b = dynamic_cast<vyxvst::VyxBrowser*>(c))
            browser = b;
    s += ",\"gestartet\":";
    s += browser != nullptr && browser->seiteGestartet() ? "true" : "false";
    s += ",\"browser\":[";
    const auto r = browser != nullptr && peer != nullptr ? peer->getComponent().getLocalArea(browser, browser->getLocalBounds())
                                                         : juce::Rectangle<int>();
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0) s += ',';
        json::zahl(s, i == 0 ? r.getX() : i == 1 ? r.getY() : i == 2 ? r.getWidth() : r.getHeight());
    }
    s += "]}";
    return s;
}
} // namespace

extern "C" int juce_gtkWebkitMain(int argc, const char* const* argv);
namespace juce
{
extern bool webBrowserHelperIsThisProgram;
}

int main(int argc, char** argv)
{
    // The editor's web view helper is this program started again, never a bare fork of it.
    if (argc >= 2 && juce::String(argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain(argc, argv);
    juce::webBrowserHelperIsThisProgram = true;
    const bool fenster = argc >= 3 && juce::String(argv[1]) == "--fenster";
    if (argc < 2 || (argc >= 3 && !fenster))
    {
        std::cerr << "usage: vyx-shorrin-server [--fenster] <work folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    zandrupModuleRegistrieren();
    Sitzung sitzung{juce::File(juce::String::fromUTF8(argv[fenster ? 2 : 1]))};
    if (sitzung.p == nullptr)
    {
        std::cerr << "shorrin is not in this build\n";
        return 1;
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto behandle = [&](juce::StreamingSocket& s, const vyxtest::http::Anfrage& anfrage)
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
        else if (anfrage.methode == "POST" && pfad == "/__zustand")
            antworte(s, 200, "application/json", zustandLesen(juce::File(koerper)));
        else if (pfad == "/__fenster" && editor != nullptr)
            antworte(s, 200, "application/json", fensterStand(editor.get()));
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
    };
    if (!fenster)
        return vyxtest::http::bediene(behandle);

    // The editor as a workstation opens it, its own window on the desktop.
    editor.reset(sitzung.p->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "shorrin made no editor\n";
        return 1;
    }
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible(true);
    int ende = 0;
    std::thread dienst([&]
    {
        struct Auftrag
        {
            const decltype(behandle)& f;
            juce::StreamingSocket& s;
            const vyxtest::http::Anfrage& a;
            bool weiter = true;
        };
        ende = vyxtest::http::bediene([&](juce::StreamingSocket& s, const vyxtest::http::Anfrage& a)
        {
            Auftrag auftrag{behandle, s, a};
            juce::MessageManager::getInstance()->callFunctionOnMessageThread([](void* z) -> void*
            {
                auto& t = *static_cast<Auftrag*>(z);
                t.weiter = t.f(t.s, t.a);
                return nullptr;
            }, &auftrag);
            return auftrag.weiter;
        });
        juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    dienst.join();
    editor.reset();
    return ende;
}
