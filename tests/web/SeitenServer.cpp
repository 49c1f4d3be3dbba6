// Loopback test server for the page tests: serves the embedded asset table (plus the
// test pages under tests/web/seiten) and forwards every native call of a page to the
// real module page natives, over a test module whose state the test can read.
//
//   vyx-seiten-server <test page folder> <work folder>   prints "PORT <n>" and serves
//   GET  /<path>                 asset table, then the test page folder
//   POST /__nativ/<name>         body: JSON array of arguments -> {"ergebnis": reply}
//   POST /__modul/<id>           fresh test module with that id
//   GET  /__stand                the test module's state as JSON
//   GET  /__bildtakt             the editors' frame-pacing user script
//   POST /__ende                 stops the server
#include <juce_core/juce_core.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <iostream>
#include <memory>
#include "DateiDienst.h"
#include "JsonSchreiber.h"
#include "LoopbackHttp.h"
#include "SeitenDienst.h"
#include "TestGeraet.h"
#include "TestModul.h"
#include "VyxLook.h"
#include "ZoomStufen.h"
#include "VyxNatives.h"
#include "VyxSeqNatives.h"

using namespace vyxvst;
using vyxtest::http::antworte;

namespace
{
// The state behind all requests. A test module with its natives is there after every neu(), and a
// sequencer device with its own natives comes on top for the two sequencer ids. Whether seqNatives
// is set decides which of the two rufe() and stand() work on.
struct Sitzung
{
    juce::File seiten, arbeit;
    // Each natives object is built over the object declared just before it. Members are destroyed
    // in reverse order, so the natives go first and never outlive what they refer to.
    std::unique_ptr<vyxtest::TestModul> modul;
    std::unique_ptr<VyxNatives> natives;
    std::unique_ptr<vyxtest::TestGeraet> geraet;
    std::unique_ptr<VyxSeqNatives> seqNatives;

    // "seq" and "seqhaupt" give a sequencer device (with and without a profile).
    void neu(const std::string& id)
    {
        // Both natives go before the objects they were built over are replaced below. An old
        // geraet stays behind when the next id is no sequencer, so its presence alone says nothing
        // about the current module.
        natives.reset();
        seqNatives.reset();
        modul = std::make_unique<vyxtest::TestModul>();
        modul->id = id;
        natives = std::make_unique<VyxNatives>(*modul);
        if (id == "seq" || id == "seqhaupt")
        {
            geraet = std::make_unique<vyxtest::TestGeraet>();
            geraet->profil = id == "seq";
            seqNatives = std::make_unique<VyxSeqNatives>(*geraet);
            // The environment and the 1280 are fixed here, so only g and h differ from one report
            // to the next.
            seqNatives->stufenBericht = [](int g, int h) { return zoomStufenJson(ZoomUmgebung {}, g, 1280, h); };
        }
    }

    juce::var rufe(const juce::String& name, const juce::Array<juce::var>& a)
    {
        // These names are answered before either table is searched, so they act the same with and
        // without a sequencer device. The look file and the drop folder are derived from the work
        // folder given on the command line.
        if (name == "vyx_look") return vyxLook(a, arbeit.getChildFile("look").getChildFile("look_plugin.json"));
        if (name == "vyx_drop") return vyxDrop(*modul, a, dropOrdner(arbeit));
        if (name == "vyx_datei") return juce::var(juce::String());   // no dialog here: cancelled
        if (seqNatives != nullptr)
        {
            for (auto& [n, f] : seqNatives->alle())
                if (n == name) return f(a);
            // With a sequencer device the search ends here: a name missing from its table gives an
            // empty reply and does not fall through to the module's natives.
            return juce::var();
        }
        for (auto& [n, f] : natives->alle())
            if (n == name) return f(a);
        return juce::var();
    }

    // Builds the JSON by hand in one of two shapes, so a test must know which kind of module it
    // asked for. Both have werte, befehle and groesse, but the sequencer writes each command as
    // one string and the module as a pair.
    std::string stand()
    {
        // Both are checked because geraet can be left over from an earlier sequencer session,
        // while seqNatives is cleared on every change.
        if (geraet != nullptr && seqNatives != nullptr)
        {
            std::string s = "{\"werte\":[";
            for (size_t i = 0; i < geraet->werte.size(); ++i)
            {
                if (i) s += ',';
                json::zahl(s, geraet->werte[i]);
            }
            s += "],\"befehle\":[";
            for (size_t i = 0; i < geraet->befehle.size(); ++i)
            {
                if (i) s += ',';
                // A command "a" with the arguments "1" and "2" becomes the single string "a 1 2".
                json::text(s, geraet->befehle[i].first + " " + geraet->befehle[i].second.joinIntoString(" "));
            }
            s += "],\"bus\":";
            json::zahl(s, geraet->bus);
            s += ",\"groesse\":";
            json::zahl(s, geraet->zoom.load());
            s += '}';
            return s;
        }
        std::string s = "{\"werte\":[";
        for (size_t i = 0; i < modul->werte.size(); ++i)
        {
            if (i) s += ',';
            json::zahl(s, modul->werte[i]);
        }
        s += "],\"protokoll\":[";
        for (size_t i = 0; i < modul->protokoll.size(); ++i)
        {
            if (i) s += ',';
            json::text(s, modul->protokoll[i]);
        }
        s += "],\"befehle\":[";
        for (size_t i = 0; i < modul->k.befehle.size(); ++i)
        {
            if (i) s += ',';
            s += '[';
            json::text(s, modul->k.befehle[i].first);
            s += ',';
            json::text(s, modul->k.befehle[i].second);
            s += ']';
        }
        s += "],\"groesse\":";
        json::zahl(s, modul->zoom.load());
        s += ",\"basis\":[";
        json::zahl(s, natives->basisBreite);
        s += ',';
        json::zahl(s, natives->basisHoehe);
        s += "],\"gegriffen\":";
        // Only the number of entries goes out, not the entries themselves.
        json::zahl(s, (double) natives->gegriffen.size());
        s += ",\"folgen\":";
        json::zahl(s, modul->folgen);
        s += ",\"programm\":";
        json::zahl(s, modul->programm);
        s += '}';
        return s;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: vyx-seiten-server <test page folder> <work folder>\n";
        return 2;
    }
    Sitzung sitzung;
    sitzung.seiten = juce::File(juce::String(argv[1]));
    sitzung.arbeit = juce::File(juce::String(argv[2]));
    sitzung.arbeit.createDirectory();
    // Needed before the first request: rufe(), stand() and the asset lookup use the module and its
    // natives without a null check.
    sitzung.neu("testmodul");

    const auto tabelle = eingebauteTabelle();
    return vyxtest::http::bediene([&](juce::StreamingSocket& s, const vyxtest::http::Anfrage& anfrage)
    {
        const auto& pfad = anfrage.pfad;
        const auto& url = anfrage.url;
        if (anfrage.methode == "POST" && url.startsWith("/__nativ/"))
            vyxtest::http::antworteNativ(s, anfrage, [&](const juce::String& n, const juce::Array<juce::var>& a) { return sitzung.rufe(n, a); });
        else if (anfrage.methode == "POST" && url.startsWith("/__modul/"))
        {
            // The id comes from the path without its query, so "/__modul/seq?x=1" still gives
            // "seq".
            sitzung.neu(juce::String(pfad).fromFirstOccurrenceOf("/__modul/", false, false).toStdString());
            antworte(s, 200, "application/json", std::string("1"));
        }
        else if (pfad == "/__bildtakt")
            antworte(s, 200, "text/javascript", std::string(bildTaktSkript));
        else if (pfad == "/__stand")
            antworte(s, 200, "application/json", sitzung.stand());
        else if (pfad == "/__ende")
        {
            // The reply must go out before false is returned, since the server loop then ends and
            // drops the socket.
            antworte(s, 200, "application/json", std::string("1"));
            return false;
        }
        else if (auto r = lochRessource(tabelle, url, [&](int art) { return sitzung.modul->k.abfrage(art); }))
            antworte(s, 200, r->mimeType, r->data.data(), r->data.size());
        else
        {
            // With its leading slash the path would count as absolute and getChildFile would
            // ignore the page folder; "/a/b.html" has to become "a/b.html".
            const auto datei = sitzung.seiten.getChildFile(juce::String(pfad).trimCharactersAtStart("/"));
            juce::MemoryBlock inhalt;
            // Any ".." in the path means 404, even inside a file name such as "a..b.js". A bare
            // "/" that the asset table does not answer ends there as well, because the folder is
            // not a child of itself.
            if (pfad.find("..") == std::string::npos && datei.isAChildOf(sitzung.seiten) && datei.loadFileAsData(inhalt))
                antworte(s, 200, mimeTyp(pfad), inhalt.getData(), inhalt.getSize());
            else
                antworte(s, 404, "text/plain", std::string("not found"));
        }
        return true;
    });
}
