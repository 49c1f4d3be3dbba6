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
#include "SeitenDienst.h"
#include "TestGeraet.h"
#include "TestModul.h"
#include "VyxLook.h"
#include "ZoomStufen.h"
#include "VyxNatives.h"
#include "VyxSeqNatives.h"

using namespace vyxvst;

namespace
{
struct Sitzung
{
    juce::File seiten, arbeit;
    std::unique_ptr<vyxtest::TestModul> modul;
    std::unique_ptr<VyxNatives> natives;
    std::unique_ptr<vyxtest::TestGeraet> geraet;
    std::unique_ptr<VyxSeqNatives> seqNatives;

    // "seq" and "seqhaupt" give a sequencer device (with and without a profile).
    void neu(const std::string& id)
    {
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
            seqNatives->stufenBericht = [](int g, int h) { return zoomStufenJson(ZoomUmgebung {}, g, 1280, h); };
        }
    }

    juce::var rufe(const juce::String& name, const juce::Array<juce::var>& a)
    {
        if (name == "vyx_look") return vyxLook(a, arbeit.getChildFile("look").getChildFile("look_plugin.json"));
        if (name == "vyx_drop") return vyxDrop(*modul, a, dropOrdner(arbeit));
        if (name == "vyx_datei") return juce::var(juce::String());   // no dialog here: cancelled
        if (seqNatives != nullptr)
        {
            for (auto& [n, f] : seqNatives->alle())
                if (n == name) return f(a);
            return juce::var();
        }
        for (auto& [n, f] : natives->alle())
            if (n == name) return f(a);
        return juce::var();
    }

    std::string stand()
    {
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
        json::zahl(s, (double) natives->gegriffen.size());
        s += ",\"folgen\":";
        json::zahl(s, modul->folgen);
        s += ",\"programm\":";
        json::zahl(s, modul->programm);
        s += '}';
        return s;
    }
};

void antworte(juce::StreamingSocket& s, int code, const juce::String& mime, const void* daten, size_t groesse)
{
    juce::String kopf;
    kopf << "HTTP/1.1 " << code << (code == 200 ? " OK" : " Not Found") << "\r\n"
         << "Content-Type: " << mime << "\r\nContent-Length: " << (int) groesse
         << "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    s.write(kopf.toRawUTF8(), (int) kopf.getNumBytesAsUTF8());
    if (groesse > 0) s.write(daten, (int) groesse);
}

void antworte(juce::StreamingSocket& s, int code, const juce::String& mime, const std::string& text)
{
    antworte(s, code, mime, text.data(), text.size());
}

// Reads one request: method, path, body. False on a broken or oversized request.
bool lies(juce::StreamingSocket& s, juce::String& methode, juce::String& pfad, std::string& koerper)
{
    std::string puffer;
    char block[8192];
    size_t kopfEnde = std::string::npos;
    while (kopfEnde == std::string::npos)
    {
        if (s.waitUntilReady(true, 5000) != 1) return false;
        const int n = s.read(block, sizeof block, false);
        if (n <= 0) return false;
        puffer.append(block, (size_t) n);
        kopfEnde = puffer.find("\r\n\r\n");
        if (puffer.size() > (1u << 20)) return false;
    }
    const juce::String kopf(puffer.substr(0, kopfEnde));
    const auto zeilen = juce::StringArray::fromLines(kopf);
    const auto erste = juce::StringArray::fromTokens(zeilen[0], " ", "");
    methode = erste[0];
    pfad = erste[1];
    size_t laenge = 0;
    for (auto& z : zeilen)
        if (z.startsWithIgnoreCase("content-length:")) laenge = (size_t) z.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
    if (laenge > (64u << 20)) return false;
    koerper = puffer.substr(kopfEnde + 4);
    while (koerper.size() < laenge)
    {
        if (s.waitUntilReady(true, 5000) != 1) return false;
        const int n = s.read(block, sizeof block, false);
        if (n <= 0) return false;
        koerper.append(block, (size_t) n);
    }
    return true;
}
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
    sitzung.neu("testmodul");

    juce::StreamingSocket lauscher;
    if (! lauscher.createListener(0, "127.0.0.1"))
    {
        std::cerr << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    std::cout << "PORT " << lauscher.getBoundPort() << std::endl;

    const auto tabelle = eingebauteTabelle();
    for (bool laeuft = true; laeuft;)
    {
        std::unique_ptr<juce::StreamingSocket> s(lauscher.waitForNextConnection());
        if (s == nullptr) continue;
        juce::String methode, url;
        std::string koerper;
        if (! lies(*s, methode, url, koerper)) continue;
        const auto pfad = ohneAnfrage(url);

        if (methode == "POST" && url.startsWith("/__nativ/"))
        {
            const auto name = juce::String(pfad).fromFirstOccurrenceOf("/__nativ/", false, false);
            const auto args = juce::JSON::parse(juce::String::fromUTF8(koerper.data(), (int) koerper.size()));
            juce::Array<juce::var> a;
            if (auto* feld = args.getArray()) a = *feld;
            std::string aus = "{\"ergebnis\":";
            json::wert(aus, json::brueckenSicher(sitzung.rufe(name, a)));
            aus += '}';
            antworte(*s, 200, "application/json", aus);
        }
        else if (methode == "POST" && url.startsWith("/__modul/"))
        {
            sitzung.neu(juce::String(pfad).fromFirstOccurrenceOf("/__modul/", false, false).toStdString());
            antworte(*s, 200, "application/json", std::string("1"));
        }
        else if (pfad == "/__bildtakt")
            antworte(*s, 200, "text/javascript", std::string(bildTaktSkript));
        else if (pfad == "/__stand")
            antworte(*s, 200, "application/json", sitzung.stand());
        else if (pfad == "/__ende")
        {
            antworte(*s, 200, "application/json", std::string("1"));
            laeuft = false;
        }
        else if (auto r = lochRessource(tabelle, url, [&](int art) { return sitzung.modul->k.abfrage(art); }))
            antworte(*s, 200, r->mimeType, r->data.data(), r->data.size());
        else
        {
            const auto datei = sitzung.seiten.getChildFile(juce::String(pfad).trimCharactersAtStart("/"));
            juce::MemoryBlock inhalt;
            if (pfad.find("..") == std::string::npos && datei.isAChildOf(sitzung.seiten) && datei.loadFileAsData(inhalt))
                antworte(*s, 200, mimeTyp(pfad), inhalt.getData(), inhalt.getSize());
            else
                antworte(*s, 404, "text/plain", std::string("not found"));
        }
    }
    return 0;
}
